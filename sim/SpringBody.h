// The one physics primitive of the simulation: point masses joined by damped
// springs, stepped with a fixed time step by an explicit integrator.
#pragma once

#include <cstdint>

#include "base/Maths.h"

constexpr int32_t SPRING_TYPE_COUNT = 20;
constexpr float SPRING_FORCE_LIMIT = 5000.0f;
constexpr float SPRING_SPEED_LIMIT = 300.0f;

struct SpringType {
    float stiffness;
    float damping;
    float scale;
};

struct SpringParticle {
    float mass;
    float inverseMass;
    float radius;          // height of the centre above a surface it rests on
    Vec3 position;
    Vec3 velocity;
    Vec3 force;            // accumulated during the current step
    uint8_t pinned;
    int32_t contactTimer;  // steps of remaining ground contact (owned by the contact code)
    Vec3 contactNormal;
};

struct Spring {
    float force;
    float previousForce;
    uint32_t first;
    uint32_t second;
    uint32_t type;
    float lastLength;
    float restLength;
    uint8_t limit;         // acts only outside [minLength, maxLength]
    float minLength;
    float maxLength;
    uint8_t enabled;
    uint8_t restFromCurrent;
};

struct SpringBody {
    float timeStep;
    float inverseTimeStep;
    SpringParticle* particles;
    SpringType types[SPRING_TYPE_COUNT];
    Spring* springs;
    uint32_t springCount;
    uint32_t particleCount;
    Vec3 gravity;
};

void InitSpringBody(SpringBody* body);
void FreeSpringBody(SpringBody* body);
// Releases any arrays, then allocates the counts. A failed allocation leaves
// that array absent; owners check before stepping.
void AllocSpringBody(SpringBody* body);
void PrepareSpringBody(SpringBody* body);
void ClearSpringForces(SpringBody* body);
void AddParticleForce(SpringBody* body, uint32_t particle, const Vec3* force);
void ApplySpringForces(SpringBody* body);
void IntegrateParticles(SpringBody* body);
void StepSpringBody(SpringBody* body);
