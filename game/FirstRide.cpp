/*
 * Loads one world, puts up to four racers on its start line and drives them from the shared frame
 * loop through four hooks. StartFirstRide builds everything in order and records each step in
 * FirstRide; StopFirstRide reads those records to undo what was done, so it also cleans up after a
 * start that failed half way. In between, the pre-step hook moves the world, the particles and the
 * start countdown, the post-step hook collides the racers with the world, and the render hooks
 * draw. RacePhase goes from 1 at the start to FIRST_RIDE_RACING_PHASE at the release and back to 0
 * at the stop.
 */
#include "game/FirstRide.h"


#include "game/PlayerEntrant.h"
#include "net/NetSession.h"
#include "os/Log.h"
#include "base/ConfigRecord.h"
#include "render/LensFlare.h"
#include "render/ParticleSystems.h"
#include "render/RaceEffects.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/BikeBody.h"
#include "sim/PlayerInput.h"
#include "sim/RaceCamera.h"
#include "sim/RaceGlobals.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
#include "sim/SimRandom.h"
#include "world/AiTrack.h"
#include "world/Camera.h"
#include "world/RaceLights.h"
#include "world/World.h"
#include "world/WorldList.h"
#include "world/WorldObjects.h"

FirstRideState FirstRide;

namespace {

constexpr uint8_t ESCAPE_CHAR = 27;
constexpr int32_t LOOP_EXIT_QUIT = 1;
constexpr const char* kRacerNames[FIRST_RIDE_RACERS] = {"Player", "Rider 2", "Rider 3", "Rider 4"};

// True while the racer resources were loaded by this ride. It lives outside FirstRide, so the stop
// clears it separately.
bool RacerResourcesOwned = false;

// Writes the settings out as bytes and packs each four into a word, lowest byte first, whatever
// the machine's own order: bytes 44, 1, 0, 0 give 44 + 256 = 300. The casts to unsigned keep a top
// byte of 128 or more from overflowing a signed shift.
void HandlingWords(const HandlingSettings& h, int32_t out[HANDLING_WORDS]) {
    uint8_t bytes[HANDLING_BYTES];
    WriteHandlingSettings(h, bytes);
    for (int32_t i = 0; i < HANDLING_WORDS; ++i)
        out[i] = static_cast<int32_t>(static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                                      static_cast<uint32_t>(bytes[4 * i + 2]) << 16 |
                                      static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
}

// Middle-of-the-range bikes, a little faster down the grid.
HandlingSettings RacerHandling(int32_t index, bool player) {
    HandlingSettings h{};
    h.controlScheme = player ? 2 : 0;
    h.engineMix = 0.5f;
    // Grid place 0 gets 0, place 3 gets 0.375.
    h.topSpeed = static_cast<float>(index) / 8.0f;
    h.airControl = 0.5f;
    GetSurfaceParams(0, &h.surface);
    return h;
}

// Creates the riders in grid order, the player first. On the first failure it returns false and
// leaves the riders already made in FirstRide.racers, where the stop finds and destroys them.
bool PlaceRacers() {
    // Computer riders need a path to follow.
    const int32_t count = GetAiTrackNodeCount() > 3 ? FIRST_RIDE_RACERS : 1;
    for (int32_t i = 0; i < count; ++i) {
        const bool player = i == 0;
        RiderEntityDesc d{};
        d.name = kRacerNames[i];
        d.kind = player ? RIDER_KIND_PLAYER : RIDER_KIND_AI;
        Vec3 at{}, facing{};
        // The grid size passed is the full four even when the player rides alone.
        GetStartPosition(i, FIRST_RIDE_RACERS, &at, &facing);
        d.startX = at.x;
        d.startY = at.y;
        d.startZ = at.z;
        d.facing = facing;
        d.markerColour = player ? 0xFFFF0000u : 0xFFFFFFFFu;
        d.riderId = i;
        // The device must exist by now, which is why the start creates it before placing anyone.
        d.input = player ? FirstRide.input : nullptr;
        if (player) {
            d.bikeSkin = StandInPlayerEntrant.bikeSkinIndex;
            d.riderSkin = StandInPlayerEntrant.riderSkinIndex;
        } else {
            d.bikeSkin = d.riderSkin = i;
        }
        HandlingWords(RacerHandling(i, player), d.handling);
        RiderEntity* e = CreateRiderEntity(&d);
        if (!e) return false;
        // The count grows only after a successful creation, so the entries below racerCount are
        // never null and the hooks need not test them.
        FirstRide.racers[FirstRide.racerCount++] = e;
    }
    return true;
}

int32_t LoadFirstRideWorld(const char* path, RenderDeviceAdapter* adapter) {
    // The front end builds the world list; until it races, the one world is listed here.
    if (!FindWorldByFileName(path)) {
        WorldListEntry entry;
        entry.fileName = path;
        AddWorldListEntry(entry);
        // Tells the stop to free the world list; a list that already held this world is left to
        // its owner.
        FirstRide.worldListed = 1;
    }
    // As a race loads them: the particle pool of the detail setting and the
    // flare before the world, the lights (in the track's colours) after it.
    if (const int32_t n = ParticlePoolSizeForDetail(Config.particleDetail); n > 0) LoadParticleSystems(adapter, n);
    LoadLensFlare(adapter);
    // A failed load can leave parts behind: the stop unloads either way.
    FirstRide.worldLoaded = 1;
    const int32_t status = LoadWorld(path, adapter, nullptr);
    if (status != 0) return status;
    AddRaceLights(&FirstRide.ambientLight, &FirstRide.sunLight);
    PrelightWorldObjects();
    return 0;
}

}  // namespace

void FirstRidePreStep(int32_t stepMs) {
    if (LastTypedChar == ESCAPE_CHAR) {
        // Consumes the key, so one press asks for one exit.
        LastTypedChar = 0;
        RequestLoopExit(LOOP_EXIT_QUIT);
    }
    AnimateWorld(stepMs);
    FirstRide.particleClock += stepMs;
    // Particles advance in fixed 40 ms updates, at most one per step, and the remainder is carried
    // over. With 25 ms steps the clock reads 25, then 50, which runs an update and leaves 10.
    if (FirstRide.particleClock > 40) {
        UpdateParticleSystems(40);
        FirstRide.particleClock -= 40;
    }
    // Stand-in phase driver: the fly-over's hand-over sets phase 3; the start
    // follows after a wait.
    if (RacePhase == 3 && !FirstRide.released) {
        // Time counts only in phase 3. The released flag and the phase change below make the
        // release happen once per ride.
        FirstRide.startClock += stepMs;
        if (FirstRide.startClock >= FIRST_RIDE_START_WAIT_MS) {
            for (int32_t i = 0; i < FirstRide.racerCount; ++i)
                if (FirstRide.racers[i]->body) FirstRide.racers[i]->body->beforeStart = 0;
            FirstRide.released = 1;
            RacePhase = FIRST_RIDE_RACING_PHASE;
        }
    }
}

void FirstRidePostStep(int32_t) {
    for (int32_t i = 0; i < FirstRide.racerCount; ++i)
        if (FirstRide.racers[i]->object) CollideObjectWithWorld(FirstRide.racers[i]->object, FIRST_RIDE_COLLIDE_FLAGS);
}

void FirstRideRenderWorld(RenderContext* context) {
    if (!context || !context->adapter) return;
    // With culling off, faces are drawn from both sides.
    context->adapter->SetRenderState(RS_CULLMODE, CULL_NONE);
    RenderWorld(context);
}

void FirstRideRenderOverlay(RenderContext* context) {
    if (!context || !context->adapter) return;
    // Queued translucent triangles are drawn first, so the race effects come after them.
    context->adapter->FlushAlphaTriangles();
    DrawRaceEffects(context, context->adapter);
}

int32_t StartFirstRide(const char* worldPath, RenderDeviceAdapter* adapter) {
    if (FirstRide.started) StopFirstRide();
    FirstRide = FirstRideState{};
    // Set before anything is loaded, because StopFirstRide returns at once without it and a failed
    // start would then release nothing.
    FirstRide.started = 1;
    if (!worldPath) return WORLD_E_NOT_LISTED;
    if (const int32_t status = LoadFirstRideWorld(worldPath, adapter); status != 0) {
        StopFirstRide();
        return status;
    }

    // The racers' models and textures, until the front end's start loads
    // them; the ride frees only what it loaded itself.
    if (!SharedRacerAssets.adapter) {
        LoadRacerResources(nullptr);
        RacerResourcesOwned = true;
    }

    // A fixed seed gives each ride the same sequence of simulation random numbers.
    SeedSimRandom(FIRST_RIDE_SIM_SEED);
    ResetPlayerInput();
    RegisterRacerMessages();
    ResetRaceCamera();
    SetRaceCameraStart(RACE_CAMERA_TRAILING);
    RaceCameraPausedFlag = &Paused;

    CameraObject* camera = nullptr;
    if (const int32_t status = CreateCamera(&camera, "Main Camera", UpdateFlyoverCamera); status != 0) {
        StopFirstRide();
        return status;
    }
    FirstRide.camera = camera;
    FirstRide.previousCamera = SetActiveCamera(camera);
    // If the new camera was already the active one, keeping it here would make the stop reactivate
    // a camera it has just destroyed.
    if (FirstRide.previousCamera == camera) FirstRide.previousCamera = nullptr;

    FirstRide.input = CreateControllerDevice();
    BindCameraKeys();
    FirstRide.cameraKeysBound = 1;
    if (!FirstRide.input || !PlaceRacers()) {
        os::Log(os::LogLevel::Error, "game", "the racers could not be placed");
        StopFirstRide();
        return WORLD_E_NOT_LISTED;
    }
    // Entry 0 is the player, and PlaceRacers has succeeded, so it exists.
    camera->target = FirstRide.racers[0];

    // The hooks go in last, so no frame can reach a half-built ride. The ones they replace are
    // kept for the stop to put back.
    FirstRide.previousPreStep = SetPreStepHook(FirstRidePreStep);
    FirstRide.previousPostStep = SetPostStepHook(FirstRidePostStep);
    FirstRide.previousPreRender = SetPreRenderHook(FirstRideRenderWorld);
    FirstRide.previousPostRender = SetPostRenderHook(FirstRideRenderOverlay);
    FirstRide.hooksSet = 1;
    RacePhase = 1;
    return 0;
}

// Undoes the start, and does nothing when no ride is started. The hooks go first, so no callback
// can touch what is released after them, and the racers go before the input, the camera and the
// world.
void StopFirstRide() {
    if (!FirstRide.started) return;
    if (FirstRide.hooksSet) {
        SetPostRenderHook(FirstRide.previousPostRender);
        SetPreRenderHook(FirstRide.previousPreRender);
        SetPostStepHook(FirstRide.previousPostStep);
        SetPreStepHook(FirstRide.previousPreStep);
    }
    for (int32_t i = FirstRide.racerCount - 1; i >= 0; --i) DestroyRiderEntity(FirstRide.racers[i]);
    if (FirstRide.cameraKeysBound) UnbindCameraKeys();
    if (FirstRide.input) ReleaseControllerDevice();
    if (FirstRide.camera) DestroyCamera(FirstRide.camera);
    if (FirstRide.previousCamera) SetActiveCamera(FirstRide.previousCamera);
    ResetRaceCamera();
    RaceCameraPausedFlag = nullptr;
    SetRacerMessageHandler(nullptr);
    ReleaseLensFlare();
    RemoveRaceLights(&FirstRide.ambientLight, &FirstRide.sunLight);
    if (FirstRide.worldLoaded) UnloadWorld();
    FreeParticleSystems();
    if (FirstRide.worldListed) FreeWorldList();
    if (RacerResourcesOwned) FreeRacerResources();
    RacerResourcesOwned = false;
    RacePhase = 0;
    FirstRide = FirstRideState{};
}

int32_t RunFirstRide(const char* worldPath, RenderDeviceAdapter* adapter) {
    if (const int32_t status = StartFirstRide(worldPath, adapter); status != 0) return status;
    // An Esc typed before the ride would otherwise end it at the first step.
    LastTypedChar = 0;
    RunMessageLoop();
    StopFirstRide();
    return 0;
}
