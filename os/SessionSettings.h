// Where network sessions listen and where discovery asks, from the settings
// store (key "Software\Morvex\Trelk2000\Network"): "GamePort" and
// "DiscoveryPort" (numbers, default 27910 and 27911), "BindAddress" and
// "DiscoveryTarget" (dotted IPv4 strings; default any, and the broadcast
// address). A missing or unreadable value keeps its default.
#pragma once

#include "os/SessionService.h"

namespace os {

class Registry;

constexpr const char* SESSION_SETTINGS_KEY = "Software\\Morvex\\Trelk2000\\Network";

SessionNetSettings ReadSessionNetSettings(Registry* registry);
// Dotted IPv4 to network byte order; false when it is not one.
bool ParseIpv4(const std::string& text, uint32_t* out);

}  // namespace os
