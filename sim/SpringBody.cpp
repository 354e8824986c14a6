/*
 * Owns the particle and spring arrays of a body and advances them one step at a time. The caller
 * sets the counts, allocates, fills in masses, positions and spring ends, then prepares the body,
 * which derives the inverse masses, rest lengths and inverse time step. A step turns spring
 * stretch into particle forces, integrates them and clears the accumulators, so outside forces
 * have to be added before the step that should feel them.
 */
#include "sim/SpringBody.h"

#include <new>

namespace {

// The spring array keeps its count in front of it, as a counted array.
Spring* AllocSpringArray(uint32_t count) {
    void* block = ::operator new(sizeof(Spring) * count + sizeof(uint64_t), std::nothrow);
    if (!block) return nullptr;
    *static_cast<uint64_t*>(block) = count;
    // The caller's pointer lies past the count, so the array must be released by FreeSpringArray,
    // which steps back to the start of the block.
    Spring* springs = reinterpret_cast<Spring*>(static_cast<uint64_t*>(block) + 1);
    for (uint32_t i = 0; i < count; ++i) {
        Spring& s = springs[i];
        s = Spring{};
        s.enabled = 1;
        s.restFromCurrent = 1;
    }
    return springs;
}

void FreeSpringArray(Spring* springs) {
    if (springs) ::operator delete(reinterpret_cast<uint64_t*>(springs) - 1);
}

}  // namespace

// Overwrites the array pointers without freeing them, so use it on a body that holds no arrays. It
// must come before AllocSpringBody, which first frees whatever the pointers hold.
void InitSpringBody(SpringBody* body) {
    body->timeStep = 0.01f;
    body->gravity = {0.0f, 0.0f, 0.0f};
    body->particles = nullptr;
    body->springs = nullptr;
}

void FreeSpringBody(SpringBody* body) {
    delete[] body->particles;
    body->particles = nullptr;
    FreeSpringArray(body->springs);
    body->springs = nullptr;
}

void AllocSpringBody(SpringBody* body) {
    FreeSpringBody(body);
    body->particles = new (std::nothrow) SpringParticle[body->particleCount];
    body->springs = AllocSpringArray(body->springCount);
}

void PrepareSpringBody(SpringBody* body) {
    if (!body->particles) return;
    ClearSpringForces(body);
    for (uint32_t i = 0; i < body->particleCount; ++i) {
        SpringParticle& p = body->particles[i];
        // The mass must be set and nonzero by now; IntegrateParticles uses only the inverse.
        p.inverseMass = 1.0f / p.mass;
        p.velocity = {0.0f, 0.0f, 0.0f};
        p.contactTimer = 0;
    }
    if (body->springs) {
        for (uint32_t i = 0; i < body->springCount; ++i) {
            Spring& s = body->springs[i];
            Vec3 d;
            SubtractVec3(&body->particles[s.first].position, &body->particles[s.second].position, &d);
            const float length = GetVec3Length(&d);
            s.lastLength = length;
            if (s.restFromCurrent) s.restLength = length;
        }
    }
    // Damping uses this inverse, so a changed time step needs it worked out again.
    body->inverseTimeStep = 1.0f / body->timeStep;
}

void ClearSpringForces(SpringBody* body) {
    if (!body->particles) return;
    for (uint32_t i = 0; i < body->particleCount; ++i) body->particles[i].force = {0.0f, 0.0f, 0.0f};
}

void AddParticleForce(SpringBody* body, uint32_t particle, const Vec3* force) {
    if (!body->particles || particle >= body->particleCount) return;
    AddVec3(&body->particles[particle].force, force, &body->particles[particle].force);
}

void ApplySpringForces(SpringBody* body) {
    if (!body->particles || !body->springs) return;
    for (uint32_t i = 0; i < body->springCount; ++i) {
        Spring& s = body->springs[i];
        if (!s.enabled) continue;
        SpringParticle& a = body->particles[s.first];
        SpringParticle& b = body->particles[s.second];
        Vec3 d;
        SubtractVec3(&b.position, &a.position, &d);
        const float length = GetVec3Length(&d);
        // Ends at the same point give no direction. The zero vector avoids a division by zero and
        // makes the push vanish.
        if (length != 0.0f) {
            DivideVec3(&d, &d, length);
        } else {
            d = {0.0f, 0.0f, 0.0f};
        }
        const SpringType& t = body->types[s.type];
        float x;
        bool acts = true;
        // With limits 1 and 2, a length of 2.5 gives x = 0.5, 0.8 gives -0.2, and 1.5 leaves the
        // spring slack.
        if (!s.limit) {
            x = length - s.restLength;
        } else if (length > s.maxLength) {
            x = length - s.maxLength;
        } else if (length < s.minLength) {
            x = length - s.minLength;
        } else {
            x = 0.0f;
            acts = false;
        }
        const float dL = length - s.lastLength;
        // Stored even when the spring is slack, so the next damping term sees the change of one
        // step only.
        s.lastLength = length;
        if (!acts) continue;
        const float f = (t.stiffness * x + t.damping * dL * body->inverseTimeStep) * t.scale;
        const float f1 = s.force, f2 = s.previousForce;
        // Extrapolates from the last two forces. A steady 10, 10, 10 applies 10, while a rise of
        // 0, 10, 20 applies 0.5 * (20 - 10 + 40) = 25.
        const float applied = 0.5f * (2.0f * (f - f1) - (f1 - f2) + 2.0f * f);
        s.previousForce = f1;
        s.force = f;
        Vec3 push;
        ScaleVec3(&d, &push, applied);
        // A stretched spring has a positive x and pulls its ends together; the equal and opposite
        // pushes leave the total momentum unchanged.
        AddVec3(&a.force, &push, &a.force);
        SubtractVec3(&b.force, &push, &b.force);
    }
}

void IntegrateParticles(SpringBody* body) {
    if (!body->particles) return;
    const float dt = body->timeStep;
    for (uint32_t i = 0; i < body->particleCount; ++i) {
        SpringParticle& p = body->particles[i];
        if (p.pinned) continue;
        const float forceLength = GetVec3Length(&p.force);
        // Caps the length and keeps the direction: a force of 10000 is halved.
        if (forceLength > SPRING_FORCE_LIMIT) {
            ScaleVec3(&p.force, &p.force, SPRING_FORCE_LIMIT);
            DivideVec3(&p.force, &p.force, forceLength);
        }
        Vec3 a;
        ScaleVec3(&p.force, &a, p.inverseMass);
        AddVec3(&a, &body->gravity, &a);
        Vec3 moved, half;
        ScaleVec3(&p.velocity, &moved, dt);
        AddVec3(&p.position, &moved, &moved);
        ScaleVec3(&a, &half, 0.5f);
        ScaleVec3(&half, &half, dt);
        ScaleVec3(&half, &half, dt);
        // Position moves with the velocity from before this step plus half the acceleration term,
        // so it must be updated before the velocity. At dt 0.01, velocity 10 and acceleration -10
        // move it 0.0995 and leave a velocity of 9.9.
        AddVec3(&moved, &half, &p.position);
        Vec3 dv;
        ScaleVec3(&a, &dv, dt);
        AddVec3(&p.velocity, &dv, &p.velocity);
        const float speed = GetVec3Length(&p.velocity);
        if (speed > SPRING_SPEED_LIMIT) {
            ScaleVec3(&p.velocity, &p.velocity, SPRING_SPEED_LIMIT);
            DivideVec3(&p.velocity, &p.velocity, speed);
        }
    }
}

void StepSpringBody(SpringBody* body) {
    if (!body->particles || !body->springs) return;
    ApplySpringForces(body);
    IntegrateParticles(body);
    ClearSpringForces(body);
}
