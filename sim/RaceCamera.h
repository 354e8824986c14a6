// The race camera director and the pre-race fly-over: the two behaviours of
// "Main Camera". The fly-over flies once round the track along a spline
// through the computer riders' path, then hands over to the director, which
// places the camera for the watched racer in one of five modes. Both feed the
// shared chase camera and give its matrix to the camera object.
#pragma once

#include <cstdint>

#include "base/Maths.h"
#include "base/Spline.h"

struct CameraObject;
struct RiderEntity;
struct SceneObject;

constexpr int32_t RACE_CAMERA_ZONES = 0;
constexpr int32_t RACE_CAMERA_TRAILING = 1;
constexpr int32_t RACE_CAMERA_ORBIT = 2;
constexpr int32_t RACE_CAMERA_ON_BIKE = 3;
constexpr int32_t RACE_CAMERA_FREE = 4;

// Request flags, key-binding targets (held ones follow the key, pressed ones
// are cleared when the director acts on them).
constexpr int32_t CAMERA_FLAG_VIEW = 0;          // keypad 0, pressed: next mode
constexpr int32_t CAMERA_FLAG_HEADING_A = 1;     // keypad 4, held: orbit yaw up
constexpr int32_t CAMERA_FLAG_HEADING_B = 2;     // keypad 6, held: orbit yaw down
constexpr int32_t CAMERA_FLAG_ELEVATION_A = 3;   // keypad 8, held: orbit pitch up
constexpr int32_t CAMERA_FLAG_ELEVATION_B = 4;   // keypad 2, held: orbit pitch down
constexpr int32_t CAMERA_FLAG_DISTANCE_A = 5;    // keypad +, held: zoom in
constexpr int32_t CAMERA_FLAG_DISTANCE_B = 6;    // keypad -, held: zoom out
constexpr int32_t CAMERA_FLAG_FREE = 7;          // keypad Enter, pressed: free camera
constexpr int32_t CAMERA_FLAGS = 8;

constexpr float RACE_CAMERA_START_DISTANCE = 15.0f;
constexpr float RACE_CAMERA_MIN_DISTANCE = 6.0f;
constexpr float RACE_CAMERA_MAX_DISTANCE = 100.0f;
constexpr float RACE_CAMERA_MAX_PITCH = 1.2566371f;   // 72 degrees
constexpr int32_t RACE_CAMERA_LABEL_MS = 2000;
constexpr float RACE_CAMERA_CRASH_BLEND_MS = 500.0f;
constexpr float FLYOVER_REST = -0.05f;
constexpr float FLYOVER_STEP = 0.0004f;
constexpr float FLYOVER_END = 0.95f;
constexpr float FLYOVER_LOOK_AHEAD = 0.05f;
constexpr float FLYOVER_CLEARANCE = 50.0f;

struct RaceCameraState {
    int32_t mode = RACE_CAMERA_TRAILING;
    int32_t rememberedMode = RACE_CAMERA_TRAILING;
    int32_t labelTimer = 0;              // ms; the race display shows the mode's label while above 0
    float trailingDistance = RACE_CAMERA_START_DISTANCE;
    float orbitDistance = RACE_CAMERA_START_DISTANCE;
    float freeDistance = RACE_CAMERA_START_DISTANCE;
    float orbitYaw = 0.0f;               // 0 .. 2 pi
    float orbitPitch = 0.0f;             // within plus or minus RACE_CAMERA_MAX_PITCH
    float slopeTilt = 0.0f;
    float crashBlend = RACE_CAMERA_CRASH_BLEND_MS;
    float lookRise = 0.0f;
    Vec3 lookLead = {0.0f, 0.0f, 0.0f};  // z always 0
    int32_t lastZone = -1;
    SplineCurve* flyover = nullptr;
    float flyoverParameter = FLYOVER_REST;
    int32_t requests[CAMERA_FLAGS] = {};
    int32_t chaseReady = 0;              // the chase camera has been initialised
};
extern RaceCameraState RaceCamera;

// The frame loop's pause flag, when the game gives it (slow motion does not
// speed the camera up while paused).
extern int32_t* RaceCameraPausedFlag;

// Behaviours of "Main Camera"; data is its CameraObject. Both return 0.
int32_t UpdateFlyoverCamera(SceneObject* object, uint32_t stepMs, void* data);
int32_t UpdateRaceCamera(SceneObject* object, uint32_t stepMs, void* data);

// The distance of a mode that has one (1, 2 and 4), else null.
float* RaceCameraDistance(int32_t mode);
// Race loading: the three distances back to their start and the director's
// mode (a network race starts there without a fly-over).
void SetRaceCameraStart(int32_t mode);
// Releases the fly-over spline and puts every value, the chase camera's
// too, back to its start.
void ResetRaceCamera();
// A racer that wraps round the world moves the chase camera with it, when
// "Main Camera" watches it.
void ShiftRaceCameraPoints(const RiderEntity* entity, float dx, float dy);
