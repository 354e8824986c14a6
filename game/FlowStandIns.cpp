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

RaceCameraStateRecord RaceCameraState;
FlowSoundCounts FlowSounds;
FlowEffectCounts FlowEffects;
HudStandInRecord HudStandIn;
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

float GroundAt(float x, float y) { return TerrainLoaded() ? GetTerrainHeight(x, y) : 0.0f; }

}  // namespace

void (*NetWaitSleep)(uint32_t ms) = SleepNothing;

// ---- Cameras ----------------------------------------------------------------------------------

int32_t UpdateFlyoverCamera(SceneObject*, uint32_t stepMs, void* data) {
    auto* camera = static_cast<CameraObject*>(data);
    if (RacePhase == 1) {
        RacePhase = 2;
        RaceCameraState.flyoverMs = 0;
    }
    if (RacePhase != 2) return 0;
    RaceCameraState.flyoverMs += static_cast<int32_t>(stepMs);
    // A straight pass along the world's middle, high up, looking ahead.
    const float t = static_cast<float>(RaceCameraState.flyoverMs) / static_cast<float>(FLYOVER_STANDIN_MS);
    const float x0 = WorldBounds.minX + (WorldBounds.maxX - WorldBounds.minX) * (0.2f + 0.6f * t);
    const float y0 = (WorldBounds.minY + WorldBounds.maxY) * 0.5f;
    if (camera) PointCameraAt(camera, {x0, y0, GroundAt(x0, y0) + 120.0f}, {x0 + 200.0f, y0 + 60.0f, GroundAt(x0 + 200.0f, y0)});
    if (RaceCameraState.flyoverMs >= FLYOVER_STANDIN_MS) {
        if (camera && camera->object) SetSceneObjectBehaviour(camera->object, UpdateRaceCamera);
        RacePhase = 3;
    }
    return 0;
}

int32_t UpdateRaceCamera(SceneObject*, uint32_t, void* data) {
    auto* camera = static_cast<CameraObject*>(data);
    if (RaceCameraState.nextViewRequest) {
        RaceCameraState.nextViewRequest = 0;
        RaceCameraState.viewMode = (RaceCameraState.viewMode + 1) % 3;
    }
    if (!camera || !camera->target || !camera->target->body) return 0;
    const BikeBody* b = camera->target->body;
    Vec3 ahead = camera->target->facing;
    const Vec3 c = b->centre;
    const float back = RaceCameraState.viewMode == 1 ? 25.0f : 15.0f;
    PointCameraAt(camera, {c.x - ahead.x * back, c.y - ahead.y * back, c.z + 6.0f}, {c.x, c.y, c.z + 1.5f});
    return 0;
}

void RequestNextRaceView() { RaceCameraState.nextViewRequest = 1; }

// ---- Sounds ---------------------------------------------------------------------------------------

int32_t LoadBikeSounds(int32_t, int32_t engineClass) {
    ++FlowSounds.bikeSoundsLoaded;
    FlowSounds.engineClass = engineClass;
    return 0;
}
void FreeBikeSounds() {
    if (FlowSounds.bikeSoundsLoaded > 0) --FlowSounds.bikeSoundsLoaded;
}
void UpdateBikeSounds(int32_t) {}
void LoadRiderVoices() { ++FlowSounds.voicesLoaded; }
void FreeRiderVoices() {
    if (FlowSounds.voicesLoaded > 0) --FlowSounds.voicesLoaded;
}
void LoadEventSounds() { ++FlowSounds.eventSoundsLoaded; }
void FreeEventSounds() {
    if (FlowSounds.eventSoundsLoaded > 0) --FlowSounds.eventSoundsLoaded;
}

// ---- Lights, particles, flare ---------------------------------------------------------------------

int32_t AddLight(const LightDesc* desc, LightRecord** out) {
    if (out) *out = nullptr;
    if (!desc || !out) return -1;
    auto* light = new (std::nothrow) LightRecord{};
    if (!light) return -1;
    light->desc = *desc;
    std::snprintf(light->name, sizeof light->name, "%s", desc->name ? desc->name : "");
    light->desc.name = light->name;
    ++FlowEffects.lights;
    *out = light;
    return 0;
}

int32_t RemoveLight(LightRecord* light) {
    if (!light) return -1;
    delete light;
    --FlowEffects.lights;
    return 0;
}

void LoadParticleSystems(RenderDeviceAdapter*, int32_t poolSize) { FlowEffects.particlePool = poolSize; }
void FreeParticleSystems() { FlowEffects.particlePool = 0; }
void UpdateParticleSystems(int32_t) { ++FlowEffects.particleUpdates; }
void DrawParticleSystems(RenderContext*, RenderDeviceAdapter*) {}
void LoadLensFlare(RenderDeviceAdapter*) { FlowEffects.lensFlare = 1; }
void ReleaseLensFlare() { FlowEffects.lensFlare = 0; }
void DrawLensFlare(RenderContext*) {}

void PageInRiderModel() {}
void PageInBikeModel() {}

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
    DrawFontText(context, 20, 20, HudStandIn.lastLine, 3, 0, 0);
    if (p->messageTime > 0 && p->messageText[0]) DrawFontText(context, 320, 200, p->messageText, 3, 1, 0);
}

// ---- Track list ----------------------------------------------------------------------------------------

namespace {

struct KnownTrack {
    const char* file;
    uint32_t id;
    uint32_t category;
};
constexpr KnownTrack kKnownTracks[] = {
    {"MxValley.wld", 1001, 0}, {"Quarry.wld", 1006, 0}, {"Arena.wld", 2001, 1}, {"_select.wld", 0, 0xFFFFFFFFu},
};

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void IdentifyEntry(WorldListEntry& e) {
    const std::string base = BaseName(e.fileName);
    for (const KnownTrack& k : kKnownTracks) {
        if (EqualNoCase(base.c_str(), k.file)) {
            e.trackId = k.id;
            e.category = k.category;
            e.name = base.substr(0, base.size() - 4);
            return;
        }
    }
    e.trackId = 9001 + static_cast<uint32_t>(GetWorldCount());
    e.category = 3;
    e.name = base;
}

}  // namespace

int32_t BuildWorldList(const char* trackArchivePath, const char* tracksFolder, RenderDeviceAdapter*) {
    FreeWorldList();
    if (trackArchivePath && trackArchivePath[0]) {
        WorldList.archivePath = trackArchivePath;
        DataStream stream;
        if (stream.Open(trackArchivePath, "rb", 0, 0, -1) == kStreamOk) {
            std::vector<PackEntry> entries;
            if (ReadPackDirectory(stream, kPackMaxNameData, entries) == 0) {
                for (const PackEntry& p : entries) {
                    if (p.offset == 0 || p.packedSize != 0) continue;  // the reader takes stored members only
                    WorldListEntry e;
                    e.fileName = p.name;
                    e.archiveOffset = p.offset;
                    e.size = p.size;
                    IdentifyEntry(e);
                    AddWorldListEntry(e);
                }
            }
            stream.Close();
        }
    }
    if (tracksFolder && tracksFolder[0]) {
        for (const std::string& name : os::ListFolderFiles(tracksFolder, "*.wld")) {
            if (FindWorldByFileName(BaseName(name).c_str())) continue;
            AddWorldFileToList((std::string(tracksFolder) + BaseName(name)).c_str(), nullptr);
        }
    }
    return 0;
}

WorldListEntry* AddWorldFileToList(const char* path, RenderDeviceAdapter*) {
    if (!path || !path[0]) return nullptr;
    if (WorldListEntry* known = FindWorldByFileName(path)) return known;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    std::fclose(f);
    WorldListEntry e;
    e.fileName = path;
    IdentifyEntry(e);
    AddWorldListEntry(e);
    return GetWorldEntry(GetWorldCount() - 1);
}

WorldListEntry* GetWorldEntryInCategory(int32_t n, uint32_t category) {
    for (int32_t i = 0; i < GetWorldCount(); ++i) {
        WorldListEntry* e = GetWorldEntry(i);
        if (e->category == category && n-- == 0) return e;
    }
    return nullptr;
}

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
