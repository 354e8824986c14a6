// Game messages into the receive paths of a host's and a client's session,
// each record led by the transport slot it came from, a session byte and a
// 16-bit length; after every record the main thread's step runs the queued
// work, and the player table, chat lines, flags, start grid and rider
// states are read as the lobby and the race would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/ConfigRecord.h"
#include "net/NetSession.h"

namespace {

void CheckSession(NetGameSession& s) {
    s.RunQueuedNetMessages();
    NetPlayerInfo* t = s.LockPlayerTable();
    for (int32_t p = 0; p < NET_PLAYERS; ++p) {
        if (t[p].name[NET_NAME_BYTES - 1] != 0) std::abort();
        if (t[p].roundTrip > NET_ROUND_TRIP_MAX_MS) std::abort();
    }
    s.UnlockPlayerTable();
    ChatLines lines;
    s.CopyChatLines(&lines);
    for (const auto& line : lines.lines)
        if (std::memchr(line, 0, CHAT_LINE_BYTES) == nullptr) std::abort();
    float grid[3 * GM_START_GRID_POINTS];
    const int32_t count = s.ReceivedStartGrid(grid);
    if (count != 0 && (count < NET_GRID_MIN || count > static_cast<int32_t>(GM_START_GRID_POINTS))) std::abort();
    for (int32_t i = 0; i < 3 * count; ++i)
        if (!(grid[i] - grid[i] == 0.0f)) std::abort();
    uint8_t state[NET_RIDER_STATE_BYTES];
    for (int32_t slot = 0; slot < NET_PLAYERS; ++slot) s.ReadRiderState(slot, state, sizeof state);
    s.IsPlayerPending();
}

void DropRaceMessage(const uint8_t* m, size_t size) {
    if (!m || size < GM_HEADER_BYTES) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ConfigRecord hostConfig{}, clientConfig{};
    static NetGameSession host(nullptr, &hostConfig), client(nullptr, &clientConfig);
    host.StartInMemory(2, NET_TICK_LAN_MS, 1);
    client.StartInMemory(1, NET_TICK_LAN_MS, 2);
    SetRaceMessageHandler(DropRaceMessage);
    SetRacerMessageHandler(DropRaceMessage);
    size_t at = 0;
    while (at + 4 <= size) {
        const int32_t slot = data[at] % 10;
        NetGameSession& s = (data[at + 1] & 1) ? client : host;
        const size_t n = data[at + 2] | (static_cast<size_t>(data[at + 3]) << 8);
        at += 4;
        if (n > size - at || n > TRANSPORT_BUFFER_BYTES) break;
        std::vector<uint8_t> m(data + at, data + at + n);  // exact size, so ASan sees any overread
        at += n;
        s.HandleGameMessage(m.data(), static_cast<uint32_t>(m.size()), slot);
        CheckSession(s);
        if (hostConfig.laps != 0 || clientConfig.laps < 0 || clientConfig.laps > NET_LAPS_MAX) std::abort();
        s.outbox.clear();
    }
    return 0;
}
