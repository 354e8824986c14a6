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
ReplayBufferRecord ReplayBuffer;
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
