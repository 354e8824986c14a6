// The particle emitters of one bike, run at the end of every physics step:
// dirt from the rear wheel, exhaust smoke, and dust where the fallen bike or
// rider scrapes the ground. Emission reads the body and never changes how it
// moves; without a particle pool nothing happens at all.
#pragma once

#include <cstdint>

#include "base/Maths.h"

struct BikeBody;
struct RiderEntity;

// What one emission adds to each timer every step (the particle update's dt).
constexpr int32_t BIKE_PARTICLE_TIMER_STEP = 40;

void EmitBikeParticles(RiderEntity* owner);
// One particle from the template of the ground id (PARTICLE_EXHAUST_ID for
// smoke) into its list; nothing when the pool is empty.
void EmitParticles(const BikeBody* body, const Vec3& position, const Vec3& velocity, int32_t groundId,
                   int32_t sizeClass);
// The emission interval in ms for the body's present state.
int32_t BikeParticleInterval(const BikeBody* body);
