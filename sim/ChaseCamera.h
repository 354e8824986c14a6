// The chase camera: follows a wanted eye point and a wanted look point with
// per-millisecond exponential smoothing, keeps eye and look point at the
// distance its mode asks for and lifts the eye so that the near rectangle
// stays clear of the ground. One instance serves the fly-over and the race
// camera director.
#pragma once

#include <cstdint>

#include "base/Maths.h"

constexpr int32_t CHASE_DISTANCE_FIXED = 0;
constexpr int32_t CHASE_DISTANCE_FREE = 1;
constexpr float CHASE_GROUND_CLEARANCE = 2.0f;

struct ChaseCamera {
    Vec3 position;
    Vec3 lookPoint;
    Vec3 goalPosition;
    Vec3 goalLook;
    Matrix4 matrix;          // rows right, forward, up, eye
    float positionDeadZone;
    float lookDeadZone;
    float positionSmoothing;
    float lookSmoothing;
    int32_t distanceMode;    // CHASE_DISTANCE_FREE or CHASE_DISTANCE_FIXED
    float lookIn;            // free mode: fraction of the way from eye to look point
    int32_t minDistanceFlag;
    int32_t maxDistanceFlag;
    float maxDistance;
    float minDistance;
    float fixedDistance;
};

// The instance the fly-over and the director share.
extern ChaseCamera RaceChaseCamera;

void InitChaseCamera(ChaseCamera* camera);
void SnapChaseCamera(ChaseCamera* camera, const Vec3* position, const Vec3* lookPoint);
void SetChaseTarget(ChaseCamera* camera, const Vec3* position, const Vec3* lookPoint);
// n = 0 jumps to the goals; otherwise n one-millisecond smoothing iterations.
void UpdateChaseCamera(ChaseCamera* camera, int32_t n);
// The distance rule, then the ground rule; stores the matrix and copies it to out.
Matrix4* ConstrainChaseCamera(ChaseCamera* camera, Matrix4* out);
