// The performance test's scene: the "Ambient Light", the front end's preview
// rider turning in front of the camera, the current loading screen behind it
// and text 171 over it. Installed into the test's hooks by the program's wiring.
#pragma once

#include <cstdint>

#include "base/Maths.h"

struct DynamicLight;
struct RiderEntity;

struct PerformanceSceneState {
    DynamicLight* light = nullptr;
    RiderEntity* rider = nullptr;
    Matrix4 turn{};        // the turntable so far, kept orthonormal
    uint32_t frames = 0;   // frames the rider was advanced and drawn
};
extern PerformanceSceneState PerformanceSceneRecord;

// Where the rider stands for the menu camera (at the origin, looking along +y).
// It stands above text 171, which the frame draws before it.
constexpr float PERFORMANCE_RIDER_DISTANCE = 15.0f;
constexpr float PERFORMANCE_RIDER_HEIGHT = 0.6f;
// Where the turntable starts: the bike three-quarters side on.
constexpr float PERFORMANCE_START_TURN = 2.2f;
// The turn of one frame, radians (the rider's 10 ms of a frame).
constexpr float PERFORMANCE_TURN_PER_FRAME = 0.0104719755f;  // 0.6 degrees

void InstallPerformanceScene();
// The hooks themselves (tests call them one by one).
void CreatePerformanceScene();
void DestroyPerformanceScene();
// Rows 0 and 1 made unit and perpendicular again, row 2 their cross product:
// a rotation multiplied into itself every frame would otherwise drift into a
// shear and a scale.
void OrthonormaliseRotation(Matrix4* m);
