/*
 * Simulates a fallen rider as point masses joined by springs, and feeds that body the ground,
 * water and contacts acting on it. UpdateRagdollObject turns elapsed milliseconds into sub-steps;
 * a sub-step applies stored pushes, switches joint-limit springs, eases bone lengths, runs the
 * spring solver and at intervals the terrain pass. The particles are then shifted as one body,
 * copied into collision spheres around the pelvis, and the object is collided with the world.
 * OnRagdollContact changes the same particles and leaves object pushes in timers for later
 * sub-steps. PrepareJointLimits reads positions and rest lengths, so both must be in place before
 * it runs.
 */
#include "sim/RiderRagdoll.h"

#include <cstring>
#include <new>

#include "base/ByteOrder.h"
#include "sim/BikeBody.h"
#include "sim/RiderEntity.h"
#include "sim/RiderState.h"
#include "sim/SimRandom.h"
#include "sim/EventSoundPlay.h"
#include "sim/RiderVoices.h"
#include "world/GroundMaps.h"
#include "world/Terrain.h"
#include "world/Water.h"
#include "world/World.h"

// Target rest lengths for springs 0 to 10, in the order of kSprings; the settling loop moves the
// bones towards them.
const float RagdollStandardBoneLengths[RAGDOLL_BONES] = {
    1.1276f, 1.22669f, 1.29815f, 0.766621f, 0.82217f, 0.711838f,
    0.73918f, 1.69039f, 1.88072f, 1.79497f, 1.84097f,
};
const Vec3 RagdollUp = {0.0f, 0.0f, 1.0f};

namespace {

// Indices into spring.types; the type also decides whether a spring starts enabled.
constexpr uint32_t kBoneType = 0;
constexpr uint32_t kLimitType = 1;

struct SpringLayout {
    uint8_t first, second, type;
};

// Order matters: settling takes entries 0 to 10 as its bones, and kJointLimits refers to springs
// by index, with 11 to 18, 23 and 24 as limit springs. Entries 19 to 22 are bone springs too, but
// settling leaves their lengths alone.
constexpr SpringLayout kSprings[RAGDOLL_SPRINGS] = {
    {0, 1, 0},  {1, 2, 0},  {2, 0, 0}, {0, 3, 0}, {3, 4, 0},  {1, 5, 0}, {5, 6, 0},
    {2, 7, 0},  {7, 8, 0},  {2, 9, 0}, {9, 10, 0},
    {3, 1, 1},  {4, 0, 1},  {5, 0, 1}, {1, 6, 1}, {1, 7, 1},  {2, 8, 1}, {0, 9, 1}, {2, 10, 1},
    {11, 0, 0}, {11, 1, 0}, {11, 2, 0}, {11, 12, 0},
    {12, 2, 1}, {7, 9, 1},
};

constexpr float kMasses[RAGDOLL_PARTICLES] = {4, 4, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr Vec3 kLayout[RAGDOLL_PARTICLES] = {
    {0, 0, 0}, {6, 0, 0},   {3, 0, -7},  {-3, 0, 0}, {-6, 0, 0},  {9, 0, 0}, {12, 0, 0},
    {1, 0, -10}, {-1, 0, -13}, {5, 0, -10}, {7, 0, -13}, {3, 0, 0}, {3, 0, 3},
};

// Each limit spring must join the same two outer particles as its row. The first row watches
// particles 1 and 3 about joint 0 through spring 11, which joins 3 and 1; its cosine of -0.6 asks
// for an opening of at least about 127 degrees. The last column is filled in by
// PrepareJointLimits.
constexpr JointLimit kJointLimits[RAGDOLL_JOINT_LIMITS] = {
    {1, 0, 3, 11, 0, 3, -0.6f, 0.0f},   {0, 3, 4, 12, 3, 4, -0.9f, 0.0f},
    {0, 1, 5, 13, 0, 5, -0.6f, 0.0f},   {1, 5, 6, 14, 5, 6, -0.9f, 0.0f},
    {1, 2, 7, 15, 1, 7, -0.975f, 0.0f}, {2, 7, 8, 16, 7, 8, -0.95f, 0.0f},
    {0, 2, 9, 17, 2, 9, -0.975f, 0.0f}, {2, 9, 10, 18, 9, 10, -0.95f, 0.0f},
    {12, 11, 2, 23, 21, 22, -0.8f, 0.0f}, {7, 2, 9, 24, 7, 9, 0.7f, 0.0f},
};

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vec3 a) { return GetVec3Length(&a); }

// Infinities and NaNs have all exponent bits set, so testing the bits needs no floating-point
// comparison.
bool Finite(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7F800000u) != 0x7F800000u;
}
bool FiniteVec(const Vec3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

// A bone's rest length may be set from a bent pose, so A² + B² - 2ABc can
// come out a hair below zero.
float SideOpposite(float a, float b, float cosine) {
    // Law of cosines: sides 3 and 4 give about 5 at cosine 0, and about 7 at cosine -1, where the
    // joint is straight.
    const float sq = a * a + b * b - 2.0f * a * b * cosine;
    return FastSqrt(sq > 0.0f ? sq : 0.0f);
}

// Switching a spring off leaves both lengths as they were; switching it on overwrites them
// together.
void SetLimitSpring(Spring& s, uint8_t enabled, float length) {
    s.enabled = enabled;
    if (enabled) s.restLength = s.lastLength = length;
}

}  // namespace

// Works on raw storage: everything is zeroed first, so later null checks hold even if an
// allocation below fails.
RiderRagdoll* ConstructRiderRagdoll(RiderRagdoll* r) {
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    InitSpringBody(&r->spring);
    // The counts go in before AllocSpringBody, which is given nothing but the body to work from.
    r->spring.particleCount = RAGDOLL_PARTICLES;
    r->spring.springCount = RAGDOLL_SPRINGS;
    AllocSpringBody(&r->spring);
    r->spring.types[kBoneType] = {400.0f, 35.0f, 10.0f};
    r->spring.types[kLimitType] = {225.0f, 47.0f, 4.0f};
    r->spring.gravity = {0.0f, 0.0f, -30.0f};
    r->spring.timeStep = 0.001f;
    if (SpringParticle* p = r->spring.particles) {
        for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
            p[i] = SpringParticle{};
            p[i].mass = kMasses[i];
            p[i].radius = 1.0f;
            p[i].position = kLayout[i];
            p[i].contactNormal = RagdollUp;
        }
    }
    if (Spring* s = r->spring.springs) {
        for (int32_t i = 0; i < RAGDOLL_SPRINGS; ++i) {
            s[i] = Spring{};
            s[i].first = kSprings[i].first;
            s[i].second = kSprings[i].second;
            s[i].type = kSprings[i].type;
            s[i].restFromCurrent = 1;
            // Limit springs start switched off; ApplyJointLimits turns them on when a joint closes
            // too far.
            s[i].enabled = kSprings[i].type == kBoneType ? 1 : 0;
        }
    }
    r->jointLimits = new (std::nothrow) JointLimit[RAGDOLL_JOINT_LIMITS];
    if (r->jointLimits) std::memcpy(r->jointLimits, kJointLimits, sizeof kJointLimits);
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) r->spheres[i].radius = 1.0f;
    PrepareSpringBody(&r->spring);
    r->timeAccount = 0.0f;
    r->groundCounter = 0;
    return r;
}

// Releases what the ragdoll owns before the ragdoll itself. It ends in delete, so the pointer must
// come from new, as in CreateRiderRagdoll; null is accepted.
void DestroyRiderRagdoll(RiderRagdoll* r) {
    if (!r) return;
    delete[] r->jointLimits;
    r->jointLimits = nullptr;
    FreeSpringBody(&r->spring);
    delete r;
}

RiderRagdoll* CreateRiderRagdoll(BikeBody*) {
    auto* r = new (std::nothrow) RiderRagdoll;
    if (!r) return nullptr;
    return ConstructRiderRagdoll(r);
}

// Restarts a fall from the current pose: clears pushes, starts settling and the contact-free
// period, and turns each limit cosine into a distance between the outer particles, using the
// present bone rest lengths.
void PrepareJointLimits(RiderRagdoll* r) {
    if (!r || !r->spring.particles || !r->spring.springs || !r->jointLimits) return;
    r->settling = 1;
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        r->pushTimers[i] = 0;
        r->pushForces[i] = {0.0f, 0.0f, 0.0f};
    }
    r->contactFreeTimer = RAGDOLL_CONTACT_FREE_STEPS;
    const SpringParticle* p = r->spring.particles;
    const Spring* s = r->spring.springs;
    for (int32_t i = 0; i < RAGDOLL_JOINT_LIMITS; ++i) {
        JointLimit& j = r->jointLimits[i];
        Vec3 a = Sub(p[j.outerA].position, p[j.joint].position);
        Vec3 b = Sub(p[j.outerB].position, p[j.joint].position);
        NormalizeVec3(&a);
        NormalizeVec3(&b);
        const float c = Dot(a, b);
        const float lengthA = s[j.secondBone].restLength, lengthB = s[j.firstBone].restLength;
        // A larger cosine means a tighter bend. A joint already bent past its limit is tracked
        // from its present distance instead, so that it isn't thrown open at once.
        if (c <= j.limitCosine) {
            r->tracking[i] = 0;
        } else {
            r->tracking[i] = 1;
            r->setupDistance[i] = SideOpposite(lengthA, lengthB, c);
        }
        j.limitDistance = SideOpposite(lengthA, lengthB, j.limitCosine);
    }
}

// Treats a limit as a minimum distance between the outer particles: the spring is on while they
// are too close and off otherwise. A tracked joint uses its setup distance as that minimum until
// it has opened beyond the real limit, and from then on the real limit holds.
void ApplyJointLimits(RiderRagdoll* r) {
    if (!r || !r->spring.particles || !r->spring.springs || !r->jointLimits) return;
    const SpringParticle* p = r->spring.particles;
    for (int32_t i = 0; i < RAGDOLL_JOINT_LIMITS; ++i) {
        const JointLimit& j = r->jointLimits[i];
        Spring& s = r->spring.springs[j.limitSpring];
        const float d = Length(Sub(p[j.outerA].position, p[j.outerB].position));
        if (r->tracking[i]) {
            if (d >= r->setupDistance[i]) {
                s.enabled = 0;
                if (d > j.limitDistance) r->tracking[i] = 0;
            } else {
                SetLimitSpring(s, 1, r->setupDistance[i]);
            }
        } else if (d >= j.limitDistance) {
            s.enabled = 0;
        } else {
            SetLimitSpring(s, 1, j.limitDistance);
        }
    }
}

// Works on each particle's deviation from the plain, unweighted mean velocity, so the fall of the
// whole body isn't slowed. With mean 10 and limit 25 along one axis, a particle at 50 deviates by
// 40 and ends at 35. A negative limit skips the clamp, and a factor of 0 means no scaling, not a
// standstill.
void LimitRagdollVelocities(RiderRagdoll* r, float limit, float factor) {
    SpringParticle* p = r->spring.particles;
    if (!p) return;
    Vec3 mean = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) mean = Add(mean, p[i].velocity);
    r->meanVelocity = Scale(mean, 1.0f / static_cast<float>(RAGDOLL_PARTICLES));
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        Vec3 d = Sub(p[i].velocity, r->meanVelocity);
        if (limit >= 0.0f) {
            const float length = Length(d);
            if (length > limit) d = Scale(d, limit / length);
        }
        if (factor != 0.0f) d = Scale(d, factor);
        p[i].velocity = Add(r->meanVelocity, d);
    }
}

// Terrain pass: lifts particles out of the ground, bounces and slows them, then limits how far
// their velocities spread. Particles 0 and 1 come first, so inWater is settled before the rest of
// the body is tested for pain.
void StepRiderRagdoll(RiderRagdoll* r) {
    SpringParticle* p = r->spring.particles;
    if (!p) return;
    r->inWater = 0;
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        SpringParticle& q = p[i];
        // Once the timer has run out, the last contact normal is forgotten and replaced by
        // straight up.
        if (--q.contactTimer < 0) {
            q.contactTimer = 0;
            q.contactNormal = RagdollUp;
        }
        const float h = GetTerrainHeight(q.position.x, q.position.y);
        const int32_t surface = GetGroundSurfaceAt(q.position.x, q.position.y);
        const bool water = IsWaterLevel(surface);
        float ground;
        if (!water) {
            // The ground is raised at random in proportion to speed, which makes a slide uneven:
            // with f at 0.5 and speed 20 the level is h + 0.7.
            const float f = static_cast<float>(SimRand()) / static_cast<float>(SIM_RAND_LIMIT);
            ground = h + 0.5f + f * Length(q.velocity) * 0.02f;
        } else {
            if (i <= RAGDOLL_RIGHT_SHOULDER && q.position.z < h) {
                q.velocity = Scale(q.velocity, 0.98f);
                r->inWater = 1;
            }
            // Over water h acts as the surface and the bed lies lower, by about 0.09 for each
            // surface step above 144; a value of 155 puts it about 0.99 below h.
            ground = h - static_cast<float>(surface - 144) * 0.009009009f * 10.0f;
        }
        if (q.position.z < ground) {
            if (!r->inWater) PlayPainVoice(r);
            q.contactTimer = 10;
            Vec3 n;
            GetTerrainNormal(q.position.x, q.position.y, h, &n);
            q.contactNormal = n;
            q.position.z = ground;
            Vec3 v;
            ReflectVec3(&q.velocity, &n, &v);
            const float up = Dot(n, RagdollUp);
            // Cubing the upward part of the normal makes flat ground absorb far more bounce than a
            // slope. On the flat a limb loses its whole rebound and particles 0 to 2 lose 70
            // percent; where up is 0.8 the shares are about 51 and 36 percent.
            const float k = up * up * up * Dot(v, n);
            if (i <= RAGDOLL_PELVIS) {
                r->torsoContact = 0;
                v = Sub(v, Scale(n, 0.7f * k));
            } else {
                v = Sub(v, Scale(n, k));
            }
            // Slow particles lose proportionally more speed, so the body comes to rest: the factor
            // rises from 0.94 near standstill to 0.955 at speed 50 and stays at 0.97 from 100 up.
            const float m = Length(v) * 0.01f;
            q.velocity = Scale(v, 0.94f + 0.03f * (m < 1.0f ? m : 1.0f));
        }
    }
    LimitRagdollVelocities(r, 25.0f, 0.0f);
}

// One sub-step. Forces, limits and bone lengths are all set before StepSpringBody so that it works
// with current values.
void UpdateRiderRagdoll(RiderRagdoll* r) {
    SpringParticle* p = r->spring.particles;
    Spring* s = r->spring.springs;
    if (!p || !s) return;
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        // The count drops before it is tested, so a timer of 10 gives nine sub-steps of force.
        if (r->pushTimers[i] > 0) --r->pushTimers[i];
        if (r->pushTimers[i] > 0) AddParticleForce(&r->spring, static_cast<uint32_t>(i), &r->pushForces[i]);
        float water = 0.0f;
        if (i <= RAGDOLL_RIGHT_SHOULDER && GetWaterHeight(p[i].position.x, p[i].position.y, &water) &&
            p[i].position.z < water) {
            r->inWater = 1;
            p[i].velocity = Scale(p[i].velocity, 0.98f);
        }
    }
    if (r->contactFreeTimer > 0) --r->contactFreeTimer;
    ApplyJointLimits(r);
    // Bones change by at most 0.02 per sub-step to avoid a jolt. One that is 0.05 too long shrinks
    // twice by 0.02, then takes the target exactly; settling ends on the first pass that changes
    // no bone.
    if (r->settling) {
        bool moved = false;
        for (int32_t i = 0; i < RAGDOLL_BONES; ++i) {
            const float target = RagdollStandardBoneLengths[i];
            const float d = target - s[i].restLength;
            if (d > 0.02f) {
                s[i].restLength += 0.02f;
                moved = true;
            } else if (d < -0.02f) {
                s[i].restLength -= 0.02f;
                moved = true;
            } else if (d != 0.0f) {
                s[i].restLength = target;
                moved = true;
            }
        }
        if (!moved) r->settling = 0;
    }
    StepSpringBody(&r->spring);
    // The counter runs 10 down to 0 and wraps, so the terrain pass runs on one sub-step in eleven.
    if (--r->groundCounter < 0) r->groundCounter = 10;
    if (r->groundCounter == 0) StepRiderRagdoll(r);
}

bool IsRagdollPointUsable(const Vec3& position, const Vec3& velocity) {
    if (position.x == 0.0f) return false;
    if (!FiniteVec(position) || !FiniteVec(velocity)) return false;
    // The margin on each side is the full extent of that axis: bounds of 0 to 1000 accept -1000 to
    // 2000. Velocity components get no margin beyond 10000 either way.
    const WorldBoundsRecord& b = WorldBounds;
    const float wx = b.maxX - b.minX, wy = b.maxY - b.minY, wz = b.maxZ - b.minZ;
    const auto within = [](float v, float lo, float hi, float w) { return v >= lo - w && v <= hi + w; };
    return within(position.x, b.minX, b.maxX, wx) && within(position.y, b.minY, b.maxY, wy) &&
           within(position.z, b.minZ, b.maxZ, wz) && within(velocity.x, -1e4f, 1e4f, 0.0f) &&
           within(velocity.y, -1e4f, 1e4f, 0.0f) && within(velocity.z, -1e4f, 1e4f, 0.0f);
}

// Frame update for the crashed-rider object; returns 0 whether or not there is a ragdoll to move.
int32_t UpdateRagdollObject(SceneObject* object, uint32_t stepMs, void* data) {
    auto* e = static_cast<RiderEntity*>(data);
    BikeBody* body = e ? e->body : nullptr;
    RiderRagdoll* r = body ? body->ragdoll : nullptr;
    if (!r || !r->spring.particles || !r->spring.springs) return 0;
    SpringParticle* p = r->spring.particles;

    // Ten milliseconds add 11 sub-steps; a fraction left over is carried to the next call.
    r->timeAccount += static_cast<float>(stepMs) * 1.1f;
    while (r->timeAccount >= 1.0f) {
        UpdateRiderRagdoll(r);
        r->timeAccount -= 1.0f;
    }

    if (body->bail || r->inWater) {
        body->riding = 0;
        const Vec3& shoulder = p[RAGDOLL_LEFT_SHOULDER].position;
        if (body->crashedRiderPresent && shoulder.z - GetTerrainHeight(shoulder.x, shoulder.y) < 50.0f) {
            // The lift is added after this call's sub-steps, so the solver meets it no earlier
            // than the next call.
            const Vec3 lift = Scale(RagdollUp, 8000.0f);
            for (uint32_t i = 0; i <= RAGDOLL_PELVIS; ++i) AddParticleForce(&r->spring, i, &lift);
        }
    }

    Vec3& pelvis = p[RAGDOLL_PELVIS].position;
    Vec3 shift = {0.0f, 0.0f, 0.0f};
    GetTerrainWrapOffset(pelvis.x, pelvis.y, &shift.x, &shift.y);
    if (body->kind == BODY_PASSIVE && !body->bail) {
        uint8_t* at = e->payload + NET_STATE_RAGDOLL;
        const Vec3 rp = {ReadF32LE(at), ReadF32LE(at + 4), ReadF32LE(at + 8)};
        const Vec3 rv = {ReadF32LE(at + 12), ReadF32LE(at + 16), ReadF32LE(at + 20)};
        if (IsRagdollPointUsable(rp, rv)) {
            // The whole body moves by one shift, which keeps its pose. The pelvis lands on the
            // received point plus any wrap offset.
            shift.x -= pelvis.x - rp.x;
            shift.y -= pelvis.y - rp.y;
            shift.z = rp.z - pelvis.z;
            // Taking the same difference from all particles gives the pelvis the received velocity
            // while motion relative to it survives.
            const Vec3 dv = Sub(p[RAGDOLL_PELVIS].velocity, rv);
            for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) p[i].velocity = Sub(p[i].velocity, dv);
        }
        // Zero in x marks the point as used, so IsRagdollPointUsable refuses it until a new one
        // arrives.
        WriteF32LE(at, 0.0f);
    }
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) p[i].position = Add(p[i].position, shift);

    if (object) SetSceneObjectPosition(object, pelvis.x, pelvis.y, pelvis.z);
    // Offsets are taken after the shift, when pelvis already refers to the moved position. Old
    // values are saved before being overwritten, because the object push compares both.
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        RagdollSnapshot& s = r->snapshots[i];
        s.previousOffset = s.offset;
        s.offset = Sub(p[i].position, pelvis);
        s.weight = 1.0f;
        r->spheres[i].previousCentre = r->spheres[i].centre;
        r->spheres[i].centre = s.offset;
    }
    if (object) CollideObjectWithWorld(object, 0);
    return 0;
}

// Applies a contact to the particle whose index equals the sphere index. The result is 1 on every
// path, including bad input.
int32_t OnRagdollContact(int32_t event, ContactInfo* info, void* user) {
    auto* body = static_cast<BikeBody*>(user);
    RiderRagdoll* r = body ? body->ragdoll : nullptr;
    if (!info || !r || !r->spring.particles || info->ownSphereIndex >= RAGDOLL_PARTICLES) return 1;
    const uint32_t i = info->ownSphereIndex;
    SpringParticle& q = r->spring.particles[i];
    switch (event) {
    case CONTACT_EVENT_SURFACE: {
        ContactSurface& c = info->surface;
        c.strength = 0.0f;
        q.position = Add(c.point, Scale(c.normal, q.radius));
        Vec3 v;
        ReflectVec3(&q.velocity, &c.normal, &v);
        // Pain is voiced here if the rebound along the normal exceeds 20, whereas a triangle
        // contact voices it at any speed.
        if (Dot(v, c.normal) > 20.0f) PlayPainVoice(r);
        q.contactTimer = 10;
        q.velocity = Scale(v, 0.98f);
        break;
    }
    case CONTACT_EVENT_TRIANGLE: {
        const ContactTriangle& c = info->triangle;
        q.contactNormal = c.normal;
        PlayPainVoice(r);
        q.position = Add(c.point, Scale(c.normal, q.radius));
        Vec3 v;
        ReflectVec3(&q.velocity, &c.normal, &v);
        const float d = Dot(v, c.normal);
        // A rebound of 10 keeps 3 while riding is set and 8 once it is cleared. The hit sound
        // below tests d from before this damping.
        v = Sub(v, Scale(c.normal, d * (body->riding ? 0.7f : 0.2f)));
        q.velocity = Scale(v, 0.98f);
        q.contactTimer = 10;
        if (c.hitSound1 != -1 && d > 5.0f) {
            PlayEventHit(GetEventSound(c.hitSound1), q.position);
        }
        break;
    }
    case CONTACT_EVENT_OBJECT: {
        // No object pushes until the contact-free period from PrepareJointLimits is over.
        if (r->contactFreeTimer != 0) break;
        const ContactObject& c = info->object;
        if (!c.other || !c.otherSphere || !info->ownSphere) break;
        const SceneObject* own = body->crashedRider;
        if (!own) break;
        const Vec3 ownNow = Add(own->body.position, info->ownSphere->centre);
        const Vec3 ownThen = Add(own->body.previousPosition, info->ownSphere->previousCentre);
        const Vec3 otherNow = Add(c.other->body.position, c.otherSphere->centre);
        const Vec3 otherThen = Add(c.other->body.previousPosition, c.otherSphere->previousCentre);
        const float R = info->ownSphere->radius + c.otherSphere->radius;
        const Vec3 between = Sub(ownNow, otherNow);
        const float dist = Length(between);
        const float s = dist - R;
        const float sPrev = Length(Sub(ownThen, otherThen)) - R;
        // Coincident centres give no direction, hence no push.
        const Vec3 u = dist != 0.0f ? Scale(between, 1.0f / dist) : Vec3{0.0f, 0.0f, 0.0f};
        // Spring plus damper on the gap between the spheres: an overlap of 0.1 that was 0 before
        // gives 200 + 10 = 210, pushing away from the other object. The force is stored and then
        // held constant while its timer runs.
        const float f = -(2000.0f * s + 100.0f * (s - sPrev));
        r->pushTimers[i] = 10;
        r->pushForces[i] = Scale(u, f);
        break;
    }
    default:
        return 1;
    }
    if (i <= RAGDOLL_PELVIS) r->torsoContact = 1;
    return 1;
}
