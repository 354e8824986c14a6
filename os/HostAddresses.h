// The machine's own IPv4 addresses as other machines would reach it: the
// interfaces that are up, loopback left out, at most four, in the order the
// system lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

constexpr size_t HOST_ADDRESS_MAX = 4;

struct InterfaceAddress {
    uint32_t address = 0;  // network byte order
    bool up = false;
    bool loopback = false;
};

// The addresses worth publishing from a list of interfaces.
std::vector<uint32_t> PickHostAddresses(const std::vector<InterfaceAddress>& interfaces);
// The system's interfaces through PickHostAddresses; empty when none can be read.
std::vector<uint32_t> ListHostAddresses();
// A dotted IPv4 text (network byte order); false for anything else.
bool ParseIPv4(const std::string& text, uint32_t* out);

}  // namespace os
