// Stand-ins for the session calls the menus make before the transport exists:
// a settable session state, the session's start flag, a counted shutdown and
// a recording publisher of the local player's settings.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t NET_SETUP_BYTES = 24;

// What a player tells the others about his ride: skins and the bike setup's bytes.
struct NetPlayerSettings {
    uint32_t bikeSkinId = 0;
    uint32_t riderSkinId = 0;
    uint8_t setup[NET_SETUP_BYTES] = {};
};

struct NetSessionStandInRecord {
    int32_t shutdowns = 0;       // sessions ended by ShutdownNetSession
    int32_t published = 0;       // PublishPlayerSettings calls
    NetPlayerSettings last = {};
};
extern NetSessionStandInRecord NetSessionStandIn;

// 0 none, 1 client, 2 host; anything else is taken as none.
void SetNetSessionStateForTest(int32_t state);
int32_t IsNetSessionInitialised();
void PublishPlayerSettings(const NetPlayerSettings& settings);
