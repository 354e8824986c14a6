/*
 * Copies the system's IPv4 entries into plain records, then filters them in a step that makes no
 * system call and so works on any list. Addresses stay in network byte order; only the loopback
 * test converts one.
 */
#include "os/HostAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace os {

std::vector<uint32_t> PickHostAddresses(const std::vector<InterfaceAddress>& interfaces) {
    std::vector<uint32_t> out;
    for (const InterfaceAddress& i : interfaces) {
        if (!i.up || i.loopback || i.address == 0) continue;
        // 127.x.x.x is loopback even on an interface that does not say so.
        if ((ntohl(i.address) >> 24) == 127) continue;
        out.push_back(i.address);
        if (out.size() == HOST_ADDRESS_MAX) break;
    }
    return out;
}

std::vector<uint32_t> ListHostAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::vector<InterfaceAddress> interfaces;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An entry may carry no address at all, so the null test must come before the family is
        // read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        InterfaceAddress i;
        i.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        i.up = (a->ifa_flags & IFF_UP) != 0;
        i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        interfaces.push_back(i);
    }
    freeifaddrs(list);
    return PickHostAddresses(interfaces);
}

bool ParseIPv4(const std::string& text, uint32_t* out) {
    in_addr a{};
    // Only a result of 1 means success; on failure the caller's value is left untouched.
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    *out = a.s_addr;
    return true;
}

}  // namespace os
