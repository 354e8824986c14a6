/*
 * Builds the session network settings from the registry: a value is read, checked for its type and
 * form, and replaces the default just when it passes.
 */
#include "os/SessionSettings.h"

#include <arpa/inet.h>

#include "os/Registry.h"

namespace os {

bool ParseIpv4(const std::string& text, uint32_t* out) {
    in_addr a{};
    // inet_pton wants all four decimal parts, so "10.1" is refused. On failure *out is untouched.
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    if (out) *out = a.s_addr;
    return true;
}

namespace {

uint16_t ReadPort(Registry* r, const char* name, uint16_t fallback) {
    RegistryValue v;
    if (r->ReadValue(SESSION_SETTINGS_KEY, name, v) != RegistryStatus::Ok || v.type != RegistryValueType::Number)
        return fallback;
    const uint32_t port = v.AsNumber();
    // The range is checked before the cast, which would turn 70000 into 4464.
    return port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : fallback;
}

bool ReadAddress(Registry* r, const char* name, uint32_t* out) {
    RegistryValue v;
    if (r->ReadValue(SESSION_SETTINGS_KEY, name, v) != RegistryStatus::Ok || v.type != RegistryValueType::String)
        return false;
    return ParseIpv4(v.AsString(), out);
}

}  // namespace

SessionNetSettings ReadSessionNetSettings(Registry* registry) {
    SessionNetSettings s;
    if (!registry) return s;
    s.gamePort = ReadPort(registry, "GamePort", s.gamePort);
    s.discoveryPort = ReadPort(registry, "DiscoveryPort", s.discoveryPort);
    uint32_t a = 0;
    // a is used only after its own read succeeds, so one address cannot carry over to the other.
    if (ReadAddress(registry, "BindAddress", &a)) s.bindAddress = a;
    if (ReadAddress(registry, "DiscoveryTarget", &a)) s.discoveryTargets = {a};
    return s;
}

}  // namespace os
