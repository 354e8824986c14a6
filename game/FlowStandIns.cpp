#include "game/FlowStandIns.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "game/BikeSetup.h"
#include "game/FrontEndCalls.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/Profile.h"
#include "net/NetSession.h"
#include "net/RiderStateSlots.h"
#include "os/FolderList.h"
#include "os/Rand.h"
#include "platform/DataStream.h"
#include "platform/PackDirectory.h"
#include "sim/BikeBody.h"
#include "sim/LapTimes.h"
#include "sim/PlayerInput.h"
#include "sim/RaceStandIns.h"
#include "sim/RiderEntity.h"
#include "world/Camera.h"
#include "world/Terrain.h"
#include "world/World.h"
#include "world/WorldList.h"

HudStandInRecord HudStandIn;
ReplayBufferRecord ReplayBuffer;
FlowMovieCounts FlowMovies;
uint32_t SelectedTrackId = 0;
uint32_t SelectedTrackCategory = 0;
int32_t EventList[EVENT_LIST_SIZE] = {};
int32_t EventCount = 0;
int32_t SpareTrackList[EVENT_LIST_SIZE] = {};
int32_t SpareTrackCount = 0;
int32_t ScreenAfterProfile = 0;
NetPlayerTableRecord NetPlayers;
uint32_t NetTrackId = 0;
volatile int32_t StartRequested = 0;
volatile int32_t GridReceived = 0;
volatile int32_t ReadyFlags[NET_PLAYERS] = {};

namespace {

std::mutex PlayerTableMutex;

void SleepNothing(uint32_t) {}

}  // namespace

void (*NetWaitSleep)(uint32_t ms) = SleepNothing;

// ---- HUD --------------------------------------------------------------------------------------------

void InitRaceOverlays(RenderDeviceAdapter*) { HudStandIn.loaded = 1; }
void FreeRaceOverlays() { HudStandIn.loaded = 0; }

void DrawRaceHud(RiderEntity** racers, uint32_t, uint32_t playerRacer, RenderContext* context) {
    ++HudStandIn.draws;
    const RiderEntity* p = playerRacer < RACE_SLOTS ? racers[playerRacer] : nullptr;
    if (!p) return;
    const uint32_t clock = GetRaceClock();
    const int32_t lap = p->lapIndex + 1 > Config.laps ? Config.laps : p->lapIndex + 1;
    const int32_t place = p->finishPlace ? p->finishPlace : p->place;
    std::snprintf(HudStandIn.lastLine, sizeof HudStandIn.lastLine, "LAP %d/%d  PLACE %d  %u:%02u.%02u", lap,
                  Config.laps, place, clock / 60000u, clock / 1000u % 60u, clock / 10u % 100u);
    DrawFontText(context, 20, 20, HudStandIn.lastLine, 3, 0, 60);
    if (p->messageTime > 0 && p->messageText[0]) DrawFontText(context, 320, 200, p->messageText, 3, 1, 60);
}

// ---- Replay buffer ----------------------------------------------------------------------------------

int32_t AllocReplayBuffer(size_t size) {
    FreeReplayBuffer();
    ReplayBuffer.bytes = new (std::nothrow) uint8_t[size];
    if (!ReplayBuffer.bytes) return -1;
    ReplayBuffer.size = size;
    return 0;
}
void FreeReplayBuffer() {
    delete[] ReplayBuffer.bytes;
    ReplayBuffer = ReplayBufferRecord{};
}
void RewindReplay() { ReplayBuffer.position = 0; }
void ReplayMenuUpdate(int32_t) {}

// ---- Events and points -------------------------------------------------------------------------------

namespace {
constexpr const char* kAiNames[] = {"DUSTY", "RAZOR", "MONGO", "TWIST", "BLAZE", "SKIDS", "GRIT", "TURBO"};
constexpr int32_t kRacePoints[RACE_SLOTS] = {250, 220, 200, 180, 160, 150, 140, 130};

void OrderBy(ResultEntry* table, bool byScore) {
    for (int32_t i = 0; i < RACE_SLOTS; ++i) ResultOrder[i] = i;
    const int32_t n = RiderCount < 0 ? 0 : RiderCount > RACE_SLOTS ? RACE_SLOTS : RiderCount;
    // Insertion sort: stable, and only a handful of riders.
    for (int32_t i = 1; i < n; ++i) {
        const int32_t v = ResultOrder[i];
        int32_t j = i - 1;
        while (j >= 0) {
            const ResultEntry& a = table[ResultOrder[j]];
            const ResultEntry& b = table[v];
            const bool after = byScore ? a.score < b.score : (a.place > b.place);
            if (!after) break;
            ResultOrder[j + 1] = ResultOrder[j];
            --j;
        }
        ResultOrder[j + 1] = v;
    }
}
}  // namespace

void ShuffleAiNicknames() {
    for (ResultEntry* t : {RaceResults, ChampionshipTotals, ChampionshipBonus})
        for (int32_t i = 0; i < RACE_SLOTS; ++i) {
            t[i] = ResultEntry{};
            // Rider 0 is the local player; computer rider c races as rider c + 1.
            if (i > 0) SetResultName(t[i], GetAiNickname(i - 1));
        }
}
const char* GetAiNickname(int32_t index) { return kAiNames[(index % 8 + 8) % 8]; }
void SortRaceResults() { OrderBy(RaceResults, false); }
void AwardRacePoints() {
    for (int32_t k = 0; k < RiderCount && k < RACE_SLOTS; ++k) {
        const int32_t rider = ResultOrder[k];
        RaceResults[rider].points = kRacePoints[k];
    }
}
void SortFreestyleResults() { OrderBy(RaceResults, true); }
void RateFreestyleScores(const WorldListEntry*) {}
void ComputeAiFreestyleScores(const WorldListEntry*) {}
void ShuffleRunOrder() {}
void AssignRandomPlaces() {
    if (RiderCount > 0) RaceResults[0].place = RiderCount;
}
void SortChampionshipStandings() {
    for (int32_t i = 0; i < RACE_SLOTS; ++i) ResultOrder[i] = i;
    const int32_t n = RiderCount < 0 ? 0 : RiderCount > RACE_SLOTS ? RACE_SLOTS : RiderCount;
    for (int32_t i = 1; i < n; ++i) {
        const int32_t v = ResultOrder[i];
        int32_t j = i - 1;
        while (j >= 0 && ChampionshipTotals[ResultOrder[j]].points < ChampionshipTotals[v].points) {
            ResultOrder[j + 1] = ResultOrder[j];
            --j;
        }
        ResultOrder[j + 1] = v;
    }
}
void AwardChampionshipPoints() {
    for (int32_t k = 0; k < RiderCount && k < RACE_SLOTS; ++k) ChampionshipBonus[ResultOrder[k]].points = k < 3 ? 300 - 100 * k : 0;
}

// ---- Movies and clean-up --------------------------------------------------------------------------------

const char* RewardMovies[REWARD_MOVIE_COUNT] = {"reward01.bik", "reward02.bik", "reward03.bik", "reward04.bik",
                                                "reward05.bik", "reward06.bik", "reward07.bik", "reward08.bik",
                                                "reward09.bik", "reward10.bik", "reward11.bik", "reward12.bik",
                                                "reward13.bik"};
const char* GameOverMovies[GAME_OVER_MOVIE_COUNT] = {"over01.bik", "over02.bik", "over03.bik", "over04.bik",
                                                     "over05.bik", "over06.bik", "over07.bik", "over08.bik"};

void PlayGameOverMovie(int32_t state) {
    ++FlowMovies.gameOver;
    FlowMovies.lastGameOverState = state;
}
void PlayRewardMovie() { ++FlowMovies.reward; }
void PlayPodiumMovie(int32_t) { ++FlowMovies.podium; }
void FreeFrontEndTextures() {}
void ReleaseRaceControls(int32_t) { ReleaseControllerDevice(); }
void FillPlayerRiderSlot() {
    if (CurrentProfile) FillBikeChoiceFromProfile(*CurrentProfile);
}

// ---- Network ------------------------------------------------------------------------------------------------

void LockPlayerTable() { PlayerTableMutex.lock(); }
void UnlockPlayerTable() { PlayerTableMutex.unlock(); }

namespace {
void SendSmall(uint8_t type, int32_t value, int32_t slot) {
    uint8_t m[8] = {8, type, static_cast<uint8_t>(GetLocalSlot() > 0 ? GetLocalSlot() : 0), 0};
    m[4] = static_cast<uint8_t>(value);
    m[5] = static_cast<uint8_t>(value >> 8);
    m[6] = static_cast<uint8_t>(value >> 16);
    m[7] = static_cast<uint8_t>(value >> 24);
    SendGameMessage(m, sizeof m, slot, 1, 0);
}
}  // namespace

void SendPlayerPaused(int32_t paused) { SendSmall(GM_PLAYER_PAUSED, paused, 0); }
void SendReady() { SendSmall(GM_READY, 0, 1); }
void SendStartGrid(int32_t count, const Vec3*) { SendSmall(GM_START_GRID, count, 0); }
void UpdateHostDirectoryEntry() {}
