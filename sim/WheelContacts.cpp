// Wheel and body contacts with the ground, surfaces and tyre friction.

#include "sim/BikeBody.h"
#include "world/GroundMaps.h"
#include "world/Terrain.h"
#include "world/Water.h"

const float NoiseTable[256] = {
#include "sim/NoiseTableData.inc"
};

namespace {

// The values that differ between surfaces; the 0.7 in SurfaceParams is the same for all, so it has
// no column.
struct SurfaceRow {
    int32_t id;
    float rolling, side, bump, soft;
};
// Searched by id from the front, so the order of rows is free as long as ids stay unique.
constexpr SurfaceRow kSurfaces[] = {
    {0, 0.001f, 0.1f, 0.3f, 0.3f},     {1, 0.001f, 0.1f, 1.0f, 0.5f},     {2, 0.001f, 0.1f, 1.0f, 0.5f},
    {16, 0.001f, 0.05f, 0.0f, 0.3f},   {17, 0.003f, 0.3f, 0.1f, 1.0f},    {32, 0.001f, 0.02f, 0.0f, 0.3f},
    {33, 0.003f, 0.3f, 0.1f, 1.0f},    {48, 0.0003f, 0.003f, 0.15f, 0.1f}, {49, 0.0001f, 0.002f, 0.0f, 0.0f},
    {64, 0.001f, 0.03f, 0.0f, 0.3f},   {65, 0.003f, 0.3f, 0.1f, 1.3f},    {80, 0.001f, 0.08f, 0.15f, 0.2f},
    {81, 0.003f, 0.2f, 0.3f, 1.0f},    {96, 0.001f, 0.1f, 0.0f, 0.0f},    {97, 0.001f, 0.1f, 0.0f, 0.0f},
    {112, 0.001f, 0.03f, 0.2f, 0.2f},  {128, 0.001f, 0.1f, 0.0f, 0.0f},   {129, 0.001f, 0.1f, 0.0f, 0.0f},
};

// Takes the given share of the velocity along dir, which must have unit length. For (4,3,0) along
// (1,0,0), a factor of 0.5 leaves (2,3,0).
void RemoveAlong(Vec3* v, const Vec3& dir, float factor) {
    const Vec3 cut = ScaleVector(dir, DotVec3(v, &dir) * factor);
    SubtractVec3(v, &cut, v);
}

}  // namespace

float SampleNoise(float a, float b, float c) {
    // The mask keeps the index within the 256 entries, also for negative sums: -1 reads entry 255.
    // Points with the same a + b share a value.
    return NoiseTable[static_cast<uint64_t>(FloatToInt(a + b)) & 255u] * c;
}

void GetSurfaceParams(int32_t id, SurfaceParams* out) {
    *out = {id, 0.001f, 0.1f, 0.7f, 0.0f, 0.0f};
    // An id without a row keeps the defaults written above.
    for (const SurfaceRow& r : kSurfaces) {
        if (r.id == id) {
            *out = {id, r.rolling, r.side, 0.7f, r.bump, r.soft};
            return;
        }
    }
}

void GetWaterLevelParams(int32_t id, SurfaceParams* out, float* depth) {
    const float d = static_cast<float>(id - 144) * 0.009009009f;
    *out = {999, d * 0.01f + 0.001f, (d + 1.0f) * 0.1f, 0.7f, 0.0f, 0.0f};
    if (depth) *depth = d;
}

void UpdateWheelContacts(BikeBody* b) {
    const bool sparse = b->kind == BODY_COMPUTER || b->kind == BODY_SHOWCASE;
    if (sparse) {
        // Computer and showcase bodies are checked on every third call: after a check the counter
        // goes 2, 1, 0, and the next call drops below zero and runs.
        --b->contactThrottle;
        if (b->contactThrottle >= 0) return;
        b->contactThrottle = 2;
    }
    // Timers fall only on calls that do the check, so 5 lasts about 15 calls for sparse bodies.
    const int32_t fresh = sparse ? 5 : 20;
    SpringParticle* ps = b->spring.particles;
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        SpringParticle& p = ps[i];
        // A timer already at zero is put back there, and the normal falls back to world up.
        // Particle 0 is handled first, so its timer is up to date when particle 1 tests it.
        if (--p.contactTimer < 0) {
            // Both wheels out of contact: the bike is in the air.
            if (i == 1 && ps[0].contactTimer == 0) b->wasAirborne = 1;
            p.contactTimer = 0;
            p.contactNormal = b->worldUp;
        }
        const float x = p.position.x, y = p.position.y;
        const float h = GetTerrainHeight(x, y);
        const int32_t s = GetGroundSurfaceAt(x, y);
        SurfaceParams sp;
        float ground;
        bool deep = false;
        if (!IsWaterLevel(s)) {
            GetSurfaceParams(s, &sp);
            const float k = b->sliding ? 0.3f : 1.3f;
            // Soft ground lets the wheel sink, by 0.3 at softness 1. Bumps grow with speed, so a
            // standing bike rests on level ground.
            ground = h - sp.softness * 0.3f + SampleNoise(x, y, sp.bumpiness * b->speedFraction * k);
        } else {
            float d;
            GetWaterLevelParams(s, &sp, &d);
            // Under water the bed lies below the terrain height: a depth of 0.5 lowers it by 5.
            ground = h - d * 10.0f;
            deep = d > 0.3f;
            b->crashedRiderDust = 0;
        }
        const float c = ground + p.radius;
        if (i == 0) {
            b->rearClearance = p.position.z - c;
            if (b->rearClearance < 0.1f) b->rearClearance = 0.0f;
        }
        if (p.position.z < c) {
            if (deep) b->riding = 0;
            Vec3 n;
            GetTerrainNormal(x, y, h, &n);
            p.position.z = c;
            // Particles from 2 up are not wheels. Their touching the ground ends the ride if the
            // bike has tipped over or they hit faster than 40 along the normal.
            if (i >= 2) {
                p.contactTimer = 5;
                p.contactNormal = n;
                if (b->up.z < 0.2f || DotVec3(&p.velocity, &n) < -40.0f) b->riding = 0;
            } else {
                const float dOld = DotVec3(&p.contactNormal, &b->up);
                const float dNew = DotVec3(&n, &b->up);
                const float fz = b->forward.z < 0.0f ? -b->forward.z : b->forward.z;
                // The wheel holds if the old or new normal roughly agrees with the bike's up, or
                // the bike is not pitched steeply. Otherwise the rider falls.
                if (dNew > 0.4f || dOld > 0.4f || fz < 0.7f) {
                    if (p.contactTimer == 0 && b->riding) {
                        // Measured against the normal held so far, so it has to come before that
                        // is replaced below.
                        const float impact = -DotVec3(&p.contactNormal, &p.velocity);
                        if (impact > 45.0f) {
                            PlayLandingSound(b->soundSet, 1);
                        } else if (impact > 20.0f) {
                            PlayLandingSound(b->soundSet, 0);
                        }
                    }
                    // A wheel still in contact after a flight takes a new normal only if it fits
                    // the bike's up better than the old one.
                    if (p.contactTimer == 0 || dNew > dOld || b->wasAirborne == 0) {
                        p.contactTimer = fresh;
                        p.contactNormal = n;
                        // One surface serves both wheels in ApplyWheelFriction: the last one
                        // accepted here.
                        b->handling.surface = sp;
                        b->wasAirborne = 0;
                    }
                } else {
                    b->riding = 0;
                }
            }
            Vec3 reflected;
            ReflectVec3(&p.velocity, &p.contactNormal, &reflected);
            const float d = DotVec3(&reflected, &p.contactNormal);
            // While riding, the whole bounce along the normal is removed; after a crash a tenth
            // stays, so a bounce of 20 becomes 2.
            const Vec3 cut = ScaleVector(p.contactNormal, d * (b->riding ? 1.0f : 0.9f));
            SubtractVec3(&reflected, &cut, &p.velocity);
            if (!b->riding && d > 5.0f) {
                const float dd = d < 60.0f ? d : 60.0f;
                // The second argument runs from -5500 at a bounce of 5 to about 0 at 60; 32.5
                // gives about -2750.
                PlayCrashSound(b->soundSet, static_cast<int32_t>(FloatToInt((1.0f - (dd - 5.0f) * 0.018181818f) * -5500.0f)));
            }
        }
        float water = 0.0f;
        if (GetWaterHeight(x, y, &water) && p.position.z < water) {
            if (i >= 2) b->riding = 0;
            ScaleVec3(&p.velocity, &p.velocity, 0.95f);
            b->crashedRiderDust = 0;
        }
    }
    // A wheel without contact normally adds world up, which pulls the mean normal towards upright.
    AddVec3(&ps[0].contactNormal, &ps[1].contactNormal, &b->contactNormal);
    NormalizeVec3(&b->contactNormal);
}

void ApplyWheelFriction(BikeBody* b) {
    SpringParticle* ps = b->spring.particles;
    if (!b->riding) {
        for (int32_t i = 0; i < BIKE_PARTICLES; ++i)
            if (ps[i].contactTimer != 0) ScaleVec3(&ps[i].velocity, &ps[i].velocity, 0.98f);
        return;
    }
    const SurfaceParams& s = b->handling.surface;
    float side, axial;
    // Moving or under control, the surface decides the grip. Almost at rest with no controls,
    // strong side grip and doubled rolling drag keep the bike from creeping.
    if (b->speedFraction > 0.05f || b->throttle || b->brake) {
        side = s.sideGrip;
        axial = s.rolling;
        // Throttle halves the rolling drag below the cut-off speed and removes it from there on.
        if (b->throttle) axial = b->speed < b->driveCutOff ? s.rolling * 0.5f : 0.0f;
    } else {
        side = 0.5f;
        axial = 2.0f * s.rolling;
    }
    if (b->contactBits & 1) {
        const float a = side * b->wheelGains[1], c = axial * b->wheelGains[0];
        // The wheel and the particle paired with it get the same factors, so friction acts on that
        // end of the bike as a whole.
        for (uint32_t i : {BIKE_REAR, BIKE_SEAT}) {
            RemoveAlong(&ps[i].velocity, b->rearSide, a);
            RemoveAlong(&ps[i].velocity, b->driveDirection, c);
        }
    }
    if (b->contactBits & 2) {
        const float a = side * b->wheelGains[3], c = axial * b->wheelGains[2];
        for (uint32_t i : {BIKE_FRONT, BIKE_BAR}) {
            RemoveAlong(&ps[i].velocity, b->frontSide, a);
            RemoveAlong(&ps[i].velocity, b->driveDirection, c);
        }
    }
    // In the air only a slight sideways damping remains.
    if (b->contactBits == 0)
        for (int32_t i = 0; i < BIKE_PARTICLES; ++i) RemoveAlong(&ps[i].velocity, b->side, 0.0016f);
}
