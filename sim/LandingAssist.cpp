/*
 * Turns a falling bike below a height of 30 towards the slope of the ground under its centre, with
 * a damped spring on roll and then one on pitch. Each push is paired with an opposite one, so the
 * forces turn the body without driving it as a whole. The last height and errors stay in the body
 * between calls, and the rates are differences per call.
 */
#include "sim/BikeBody.h"
#include "sim/TrackProgress.h"
#include "world/Terrain.h"

namespace {

constexpr float kRateGain = 2500.0f;
constexpr float kErrorGain = 100.0f;
constexpr float kFreezeHeight = 30.0f;

void Push(BikeBody* b, uint32_t particle, const Vec3& dir, float magnitude) {
    const Vec3 f = ScaleVector(dir, magnitude);
    AddParticleForce(&b->spring, particle, &f);
}

}  // namespace

void AssistLanding(BikeBody* b) {
    if (!b->spring.particles) return;
    const float g = GetTerrainHeight(b->centre.x, b->centre.y);
    Vec3 n;
    GetTerrainNormal(b->centre.x, b->centre.y, g, &n);
    const float height = b->centre.z - g;
    const float dh = height - b->assistPreviousHeight;
    b->assistPreviousHeight = height;
    if (height >= kFreezeHeight || dh >= 0.0f) {
        // High or rising: hold the attitude.
        LimitRelativeVelocities(b, 0.0f, 0.0f);
        return;
    }
    const float r = DotVec3(&b->side, &n);
    const float dr = r - b->assistRollError;
    b->assistRollError = r;
    if (r != 0.0f) {
        b->poseTargets[2] += r >= 0.0f ? -0.05f : 0.05f;
        // With r = 0.1, up 0.01 since the last call, f = -(25 + 10) = -35: the wheels go against
        // the side vector, seat and bar along it.
        const float f = -(kRateGain * dr + kErrorGain * r);
        Push(b, BIKE_REAR, b->side, f);
        Push(b, BIKE_FRONT, b->side, f);
        Push(b, BIKE_SEAT, b->side, -f);
        Push(b, BIKE_BAR, b->side, -f);
    }
    const float p = DotVec3(&b->forward, &n);
    const float dp = p - b->assistPitchError;
    b->assistPitchError = p;
    if (p == 0.0f) return;
    b->poseTargets[1] += p > 0.0f ? 0.05f : -0.05f;
    const float f = -(kRateGain * dp + kErrorGain * p);
    Push(b, BIKE_FRONT, b->up, f);
    Push(b, BIKE_SEAT, b->up, -f);
}

// With the previous height at 0, the next call on a body above the ground counts as rising and
// adds no righting force.
void ClearLandingAssistMemory(BikeBody* b) {
    if (!b) return;
    b->assistPreviousHeight = 0.0f;
    b->assistRollError = 0.0f;
    b->assistPitchError = 0.0f;
}
