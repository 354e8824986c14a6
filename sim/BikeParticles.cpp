/*
 * Decides at each physics step whether a bike throws up dirt, smoke or dust, and spawns the
 * particles. Timers in the body gain a fixed amount per step and are spent when something is
 * emitted, with the spacing of dirt and dust set by speed and sideways slip. A ridden bike and a
 * fallen one take separate branches, both ending in EmitParticles, which picks the template and
 * list from the ground id.
 */
#include "sim/BikeParticles.h"

#include <algorithm>

#include "os/Rand.h"
#include "render/ParticleSystems.h"
#include "sim/BikeBody.h"
#include "sim/RiderEntity.h"
#include "sim/RiderRagdoll.h"
#include "world/GroundMaps.h"
#include "world/Terrain.h"

namespace {

// A zero or NaN length gives the zero vector instead of a division by zero.
Vec3 Unit(Vec3 v) {
    const float q = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(q > 0.0f)) return {0.0f, 0.0f, 0.0f};
    const float s = 1.0f / FastSqrt(q);
    return {v.x * s, v.y * s, v.z * s};
}

float Length(const Vec3& v) { return FastSqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Uniform in 0 .. 1, from the presentation stream.
float Unit01() { return static_cast<float>(os::Rand()) / static_cast<float>(os::RAND_LIMIT); }

float Ground(float x, float y) { return TerrainLoaded() ? GetTerrainHeight(x, y) : 0.0f; }

}  // namespace

int32_t BikeParticleInterval(const BikeBody* b) {
    const BikePoseSnapshot& pose = b->poseSnapshots[SNAPSHOT_SHOWN];
    const Vec3 f = Unit({pose.position[BIKE_BAR].x - pose.position[BIKE_SEAT].x,
                         pose.position[BIKE_BAR].y - pose.position[BIKE_SEAT].y,
                         pose.position[BIKE_BAR].z - pose.position[BIKE_SEAT].z});
    const Vec3& n = b->spring.particles[BIKE_REAR].contactNormal;
    // Crossing the seat-to-bar direction with the rear contact normal gives the sideways direction
    // along the ground, so k measures side slip, reaching 1 at a sideways speed of 30.
    Vec3 cross;
    CrossVec3(&f, &n, &cross);
    const Vec3 side = Unit(cross);
    // A zero side (no pose yet) leaves k at 0.
    const Vec3& v = b->meanVelocity;
    float k = std::abs(side.x * v.x + side.y * v.y + side.z * v.z) / 30.0f;
    if (b->throttle && b->speedFraction < 0.1f) k += 0.5f;
    k = std::clamp(k, 0.0f, 1.0f);
    // Faster than 150 would make the interval negative.
    const float a = std::clamp(b->absSpeedFraction, 0.0f, 1.0f);
    // The result runs from 0 to 100. At half speed without slip it is 50, with k at 0.5 it is 25 +
    // 50 = 75, and with k at 1 it is 100 whatever the speed.
    return static_cast<int32_t>(FloatToInt(200.0f * 0.5f * (1.0f - a) * (1.0f - k) + 100.0f * k));
}

void EmitParticles(const BikeBody* body, const Vec3& position, const Vec3& velocity, int32_t groundId,
                   int32_t sizeClass) {
    if (!ParticlePoolExists() || !ParticleSystems.freeHead) return;
    Particle p;
    if (groundId == PARTICLE_EXHAUST_ID) {
        MakeExhaustParticle(&p, position, velocity, sizeClass);
    } else {
        const float q = body ? body->absTopSpeedFraction * body->absTopSpeedFraction : 0.0f;
        Vec3 at = position;
        // Lifts dirt clear of the terrain, since callers pass points below the bike: over ground
        // at 10, a rear particle at 12 is passed as 8 and spawns at 10.8.
        at.z = std::max(at.z, Ground(at.x, at.y) + 0.8f);
        MakeDirtParticle(&p, at, velocity, sizeClass, q, GetGroundColourAt(at.x, at.y));
    }
    SpawnParticle(&p, ParticleListForGround(groundId));
}

void EmitBikeParticles(RiderEntity* owner) {
    if (!owner || !owner->body || !ParticlePoolExists()) return;
    BikeBody* b = owner->body;
    const SpringParticle* p = b->spring.particles;
    if (!p) return;
    const int32_t interval = BikeParticleInterval(b);
    // Kept as tuned: the timers gain a whole particle update every 5 ms step.
    b->exhaustTimer += BIKE_PARTICLE_TIMER_STEP;
    for (int32_t& t : b->emissionTimers) {
        // Stopping at 200 limits the credit saved up while nothing is emitted, so a landing brings
        // only a short burst.
        if (t < 200) t += BIKE_PARTICLE_TIMER_STEP;
    }
    int32_t ground[BIKE_PARTICLES];
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) ground[i] = GetGroundSurfaceAt(p[i].position.x, p[i].position.y);
    const float a = std::clamp(b->absSpeedFraction, 0.0f, 1.0f);
    const Vec3& v = b->meanVelocity;

    if (b->riding) {
        const SpringParticle& rear = p[BIKE_REAR];
        if (!b->wasAirborne && b->emissionTimers[0] > interval && rear.contactTimer != 0 &&
            (std::abs(b->speed) > 10.0f || b->throttle || b->stepsSinceContactChange < 100)) {
            // Subtracting keeps the remainder, so the average rate holds: with interval 50 the
            // timer goes 40, 80, emits and keeps 30.
            b->emissionTimers[0] -= interval;
            const Vec3& n = rear.contactNormal;
            const Vec3& s = b->side;
            const float r1 = Unit01(), r2 = 2.0f * Unit01() - 1.0f;
            // The throw grows with speed: along the normal it is 0 to 1 at rest and 0 to 3 at full
            // speed, and sideways it spans the same size in both directions.
            const float e1 = 2.0f * r1 * (a + 0.5f), e2 = 2.0f * r2 * (a + 0.5f);
            const Vec3 velocity{0.5f * v.x + e1 * n.x + e2 * s.x, 0.5f * v.y + e1 * n.y + e2 * s.y,
                                0.5f * v.z + e1 * n.z + e2 * s.z};
            EmitParticles(b, {rear.position.x, rear.position.y, rear.position.z - 4.0f}, velocity, ground[BIKE_REAR],
                          os::Rand() % 2);
        }
        // Smoke needs throttle and some contact, plus either a high pitch measure or a contact
        // change within the last 70 steps, 0.35 seconds. Its timer restarts from zero, so it puffs
        // at most every second step.
        if (b->exhaustTimer > 50 && b->throttle && b->contactBits != 0 &&
            (b->pitchMeasure > 0.6f || b->stepsSinceContactChange < 70)) {
            b->exhaustTimer = 0;
            const Vec3& seat = p[BIKE_SEAT].position;
            EmitParticles(b, {seat.x - b->up.x * 1.5f, seat.y - b->up.y * 1.5f, seat.z - b->up.z * 1.5f}, v,
                          PARTICLE_EXHAUST_ID, os::Rand() % 2);
        }
        return;
    }

    bool touching = false;
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) touching = touching || p[i].contactTimer != 0;
    // From here the bike is not being ridden. Timer 0 is shared with the rider's first particle
    // below, so a puff here can delay that one.
    if (touching && !b->wasAirborne && b->emissionTimers[0] > interval && Length(p[BIKE_REAR].velocity) > 5.0f) {
        b->emissionTimers[0] -= interval;
        EmitParticles(b, {b->centre.x, b->centre.y, b->centre.z - 2.0f}, v, ground[BIKE_REAR], 1 + os::Rand() % 2);
    }
    const RiderRagdoll* r = b->ragdoll;
    if (!b->crashedRiderPresent || !r || !r->spring.particles || r->spring.particleCount < 3) return;
    for (int32_t i = 0; i < 3; ++i) {
        const SpringParticle& q = r->spring.particles[i];
        const bool wet = r->inWater != 0;
        // Water counts as contact and waives the speed limit of 20, so even a still rider gives
        // off particles there, with a little extra upward speed.
        if ((q.contactTimer != 0 || wet) && !r->torsoContact && b->emissionTimers[i] > interval &&
            (Length(q.velocity) > 20.0f || wet)) {
            b->emissionTimers[i] -= interval;
            const Vec3 velocity{q.velocity.x, q.velocity.y, q.velocity.z + (wet ? 1.0f : 0.0f)};
            EmitParticles(b, q.position, velocity, ground[i], os::Rand() % 2);
        }
    }
}
