/*
 * Packs the race's outgoing messages into byte buffers for SendGameMessage and connects incoming
 * ones to the game. RegisterNetRaceHandlers gives the session its callbacks and must run before
 * race messages can reach OnRaceMessage. The start grid takes another way: the session holds it
 * until TakeReceivedStartGrid asks for it.
 */
#include "game/NetRace.h"

#include "base/ByteOrder.h"
#include "game/GameFlow.h"
#include "game/RaceSession.h"
#include "net/NetSession.h"
#include "os/Clock.h"
#include "os/Services.h"
#include "sim/LapTimes.h"
#include "sim/RiderControllers.h"
#include "world/AiTrack.h"

namespace {

// Returns at once when no clock service is set.
void SleepReal(uint32_t ms) {
    if (os::Clock* c = os::GetServices().clock) c->Sleep(ms);
}

// Builds a small message: length, type, sender's slot and a zero byte, then the value from byte 4
// with its low byte first. A negative own slot is sent as 0.
void SendWord(uint8_t type, int32_t value, int32_t slot) {
    const int32_t own = GetLocalSlot();
    uint8_t m[GM_SMALL_BYTES] = {GM_SMALL_BYTES, type, static_cast<uint8_t>(own > 0 ? own : 0), 0};
    WriteU32LE(m + 4, static_cast<uint32_t>(value));
    SendGameMessage(m, sizeof m, slot, 1, 0);
}

// A race phase takes effect at once, while other messages are queued. The size test comes first
// because the phase is read from bytes 4 to 7; a message too short for that goes to the queue.
void OnRaceMessage(const uint8_t* m, size_t size) {
    if (size >= GM_SMALL_BYTES && m[1] == GM_RACE_PHASE) SetRacePhase(ReadU32LE(m + 4), 1);
    else QueueRaceMessage(m, size);
}

int32_t RaceRunningNow() { return RaceRunning; }

}  // namespace

void (*NetWaitSleep)(uint32_t ms) = SleepReal;

void SendPlayerPaused(int32_t paused) { SendWord(GM_PLAYER_PAUSED, paused, 0); }

void SendReady() {
    const int32_t own = GetLocalSlot();
    const uint8_t m[GM_HEADER_BYTES] = {GM_HEADER_BYTES, GM_READY, static_cast<uint8_t>(own > 0 ? own : 0), 0};
    SendGameMessage(m, sizeof m, 1, 1, 0);
}

void SendStartGrid(int32_t count, const Vec3* points) {
    if (!points || count < NET_GRID_MIN || count > static_cast<int32_t>(GM_START_GRID_POINTS)) return;
    // The first byte can hold only the low 8 bits of this message's length.
    uint8_t m[GM_START_GRID_BYTES] = {static_cast<uint8_t>(GM_START_GRID_BYTES & 0xFF), GM_START_GRID, 0, 0};
    WriteU32LE(m + 4, static_cast<uint32_t>(count));
    // Writes the full array whatever the count, so the caller must supply GM_START_GRID_POINTS
    // points. Point i starts at byte 8 + 12 * i: point 2 has x at 32, y at 36 and z at 40.
    for (uint32_t i = 0; i < GM_START_GRID_POINTS; ++i) {
        WriteF32LE(m + 8 + 12 * i, points[i].x);
        WriteF32LE(m + 12 + 12 * i, points[i].y);
        WriteF32LE(m + 16 + 12 * i, points[i].z);
    }
    SendGameMessage(m, sizeof m, 0, 1, 0);
}

int32_t TakeReceivedStartGrid() {
    float p[3 * GM_START_GRID_POINTS];
    const int32_t count = DefaultNetSession().ReceivedStartGrid(p);
    if (count <= 0) return -1;
    Vec3 points[GM_START_GRID_POINTS];
    // The session hands out a flat list of floats, three to a point, so point 2 comes from p[6] to
    // p[8].
    for (int32_t i = 0; i < count; ++i) points[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
    return SetStartGrid(count, points);
}

void RegisterNetRaceHandlers() {
    SetRaceMessageHandler(OnRaceMessage);
    RegisterRacerMessages();
    SetRaceRunningSource(RaceRunningNow);
    SetRaceClockSource(GetRaceClock);
}
