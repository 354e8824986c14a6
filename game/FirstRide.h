// The first ride: until the race session exists, a loaded world is raced
// here. The player on the default keys and three computer riders stand on
// the start line while "Main Camera" flies over the track, then hands over
// to the race camera director; three seconds later the riders are released.
// Esc ends the ride and releases everything it made.
#pragma once

#include <cstdint>

#include "frame/FrameLoop.h"

class RenderDeviceAdapter;
struct CameraObject;
struct DynamicLight;
struct PlayerInputRecord;
struct RiderEntity;

constexpr int32_t FIRST_RIDE_RACERS = 4;
constexpr int32_t FIRST_RIDE_START_WAIT_MS = 3000;  // in phase 3, before the riders go
// The phase the riders race in once released (bailing is allowed from it on).
constexpr int32_t FIRST_RIDE_RACING_PHASE = 8;
constexpr uint32_t FIRST_RIDE_SIM_SEED = 2000;
// Racer world collision: world objects and fences.
constexpr uint32_t FIRST_RIDE_COLLIDE_FLAGS = 17;

struct FirstRideState {
    int32_t started = 0;
    RiderEntity* racers[FIRST_RIDE_RACERS] = {};
    int32_t racerCount = 0;
    PlayerInputRecord* input = nullptr;
    CameraObject* camera = nullptr;
    CameraObject* previousCamera = nullptr;
    int32_t startClock = 0;   // ms spent in phase 3
    int32_t released = 0;
    int32_t worldLoaded = 0;
    int32_t worldListed = 0;  // its world-list entry was added here
    int32_t cameraKeysBound = 0;
    DynamicLight* ambientLight = nullptr;  // the race's two lights
    DynamicLight* sunLight = nullptr;
    int32_t particleClock = 0;             // ms gathered towards the next particle update
    StepHook previousPreStep = nullptr;
    StepHook previousPostStep = nullptr;
    RenderHook previousPreRender = nullptr;
    RenderHook previousPostRender = nullptr;
    int32_t hooksSet = 0;
};
extern FirstRideState FirstRide;

// Loads the world (by path, game spelling; a null adapter loads it without
// textures), places the racers, creates the camera and installs the hooks:
// 0, or the failing status with everything released again.
int32_t StartFirstRide(const char* worldPath, RenderDeviceAdapter* adapter);
// Removes the hooks and releases the racers, the camera, the input and the world.
void StopFirstRide();
// Start, frames until Esc or the window closes, stop. 0 after a ride, else the
// start's status (nothing ran).
int32_t RunFirstRide(const char* worldPath, RenderDeviceAdapter* adapter);

// The ride's hooks.
void FirstRidePreStep(int32_t stepMs);
void FirstRidePostStep(int32_t stepMs);
void FirstRideRenderWorld(RenderContext* context);
void FirstRideRenderOverlay(RenderContext* context);
