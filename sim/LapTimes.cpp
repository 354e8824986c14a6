#include "sim/LapTimes.h"

#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"
#include "net/NetSession.h"
#include "net/NetSession.h"
#include "sim/BikeBody.h"
#include "sim/RiderEntity.h"

namespace {

uint32_t RaceClock = 0;

bool NetworkPlay() { return GetNetSessionState() != 0; }

// In event mode 2 one lap is the whole run to the course points.
int32_t LapsToFinish() { return Config.eventMode == 2 ? 1 : Config.laps; }

bool IsRemote(const RiderEntity* racer) { return racer->body && racer->body->kind == BODY_PASSIVE; }

}  // namespace

int32_t ResetLapTimes(RiderEntity* racer) {
    if (!racer) return 0;
    racer->lapIndex = 0;
    racer->reportedLaps = 0;
    racer->bestLap = 0;
    for (int32_t& t : racer->lapTimes) t = 0;
    return 0;
}

int32_t AddLapTime(RiderEntity* racer, uint32_t ms) {
    if (!racer) return 0;
    if (racer->lapIndex >= 0 && racer->lapIndex < MAX_LAPS)
        racer->lapTimes[racer->lapIndex] = static_cast<int32_t>(static_cast<uint32_t>(racer->lapTimes[racer->lapIndex]) + ms);
    return 0;
}

int32_t CompleteLap(RiderEntity* racer) {
    if (!racer) return 0;
    const bool network = NetworkPlay();
    if (network && IsRemote(racer)) return 0;
    if (racer->lapIndex < 0 || racer->lapIndex >= MAX_LAPS) return 0;
    const uint32_t t = static_cast<uint32_t>(racer->lapTimes[racer->lapIndex]);
    if (racer->bestLap == 0 || t < static_cast<uint32_t>(racer->bestLap)) racer->bestLap = static_cast<int32_t>(t);
    if (network) {
        uint8_t m[GM_LAP_TIME_BYTES];
        m[0] = GM_LAP_TIME_BYTES;
        m[1] = GM_LAP_TIME;
        m[2] = static_cast<uint8_t>(GetLocalSlot());
        m[3] = 0;
        WriteU32LE(m + 4, static_cast<uint32_t>(racer->lapIndex));
        WriteU32LE(m + 8, static_cast<uint32_t>(racer->bestLap));
        WriteU32LE(m + 12, t);
        const int32_t place = racer->finishPlace ? racer->finishPlace : racer->place;
        const int32_t claim = place < 1 ? 1 : place > RACE_PLACES ? RACE_PLACES : place;
        WriteU32LE(m + 16, static_cast<uint32_t>(claim));
        // The transport may carry the five copies in one datagram: the first
        // goes guaranteed, so no peer misses a lap, least of all a finish.
        for (int32_t i = 0; i < LAP_MESSAGE_COPIES; ++i) SendGameMessage(m, sizeof m, 0, i == 0 ? 1 : 0, 0);
        ++racer->lapIndex;
        // A finish keeps the place it told the others, not one worked out a
        // step later, when passing the line may have lifted it past a rider
        // whose own finish has not arrived yet.
        if (RacerLapsDone(racer) && racer->finishPlace == 0) racer->finishPlace = claim;
        return 0;
    }
    ++racer->lapIndex;
    return 0;
}

int32_t LapMessagePlace(const uint8_t* message, size_t size) {
    if (!message || size != GM_LAP_TIME_BYTES || message[0] != GM_LAP_TIME_BYTES) return 0;
    const uint32_t p = ReadU32LE(message + 16);
    return p < 1 ? 1 : p > RACE_PLACES ? RACE_PLACES : static_cast<int32_t>(p);
}

bool RacerLapsDone(const RiderEntity* racer) { return racer->lapIndex >= LapsToFinish(); }

int32_t ApplyLapMessage(RiderEntity* racer, const uint8_t* message, size_t size) {
    if (!racer || !NetworkPlay() || !IsRemote(racer)) return 0;
    if (!message || size != GM_LAP_TIME_BYTES || message[0] != GM_LAP_TIME_BYTES) return -1;
    const uint32_t lap = ReadU32LE(message + 4);
    if (racer->lapIndex < 0 || lap >= static_cast<uint32_t>(MAX_LAPS)) return 0;
    // Five copies of every lap arrive, and an old one may come late. The lap
    // index is no guide: the racer's states carry it too, and the state sent
    // just after the line may come before the lap's message.
    if (racer->reportedLaps < 0 || lap < static_cast<uint32_t>(racer->reportedLaps)) return 0;
    racer->reportedLaps = static_cast<int32_t>(lap) + 1;
    racer->lapTimes[lap] = static_cast<int32_t>(ReadU32LE(message + 12));
    racer->bestLap = static_cast<int32_t>(ReadU32LE(message + 8));
    if (racer->lapIndex < racer->reportedLaps) racer->lapIndex = racer->reportedLaps;
    if (racer->finishPlace == 0 && racer->reportedLaps >= LapsToFinish()) racer->finishPlace = racer->place;
    return 0;
}

int32_t ResetRaceClock() {
    RaceClock = 0;
    return 0;
}

int32_t AddRaceClock(uint32_t ms) {
    RaceClock += ms;
    return 0;
}

uint32_t GetRaceClock() { return RaceClock; }
