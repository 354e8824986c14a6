// Lap times and best lap of every racer, and the race clock. The race adds
// time in its racing steps, the track progress ends laps, and in network play
// the local racer's laps go out as lap messages that set the remote racers'.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/GameMessages.h"

struct RiderEntity;
// A lap message goes out this often, unguaranteed, so one loss does not matter.
constexpr int32_t LAP_MESSAGE_COPIES = 5;
constexpr int32_t RACE_PLACES = 8;

int32_t ResetLapTimes(RiderEntity* racer);
// Adds to the lap in progress; nothing once MAX_LAPS laps are done.
int32_t AddLapTime(RiderEntity* racer, uint32_t ms);
// Ends the lap in progress (a remote racer's laps come by message only).
int32_t CompleteLap(RiderEntity* racer);
// A remote racer's lap from a received lap message; -1 for a size other than
// 20. A lap already told is ignored (the copies, a late one).
int32_t ApplyLapMessage(RiderEntity* racer, const uint8_t* message, size_t size);
// The place a lap message carries, held to 1-8; 0 when the length is wrong.
int32_t LapMessagePlace(const uint8_t* message, size_t size);
// A racer is done with its laps: the settings' laps, one lap in event mode 2.
bool RacerLapsDone(const RiderEntity* racer);

int32_t ResetRaceClock();
int32_t AddRaceClock(uint32_t ms);
uint32_t GetRaceClock();
