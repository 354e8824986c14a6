// Particle systems: one pool of particle records for a race, six lists drawn
// as screen quads, the animated texture cells, the templates of dirt and
// exhaust particles and the 40 ms update. Particles are presentation only:
// their random choices come from os::Rand, never from the simulation.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Maths.h"
#include "render/QuadBatcher.h"

class RenderDeviceAdapter;
struct RenderContext;

constexpr int32_t PARTICLE_LIST_COUNT = 6;
constexpr int32_t PARTICLE_LIST_EXHAUST = 5;
// The emitters' id for exhaust smoke; no ground map gives it (ids are bytes).
constexpr int32_t PARTICLE_EXHAUST_ID = 0x100;
constexpr int32_t PARTICLE_TEXTURE_COUNT = 7;
constexpr int32_t PARTICLE_CELL_TABLES = 3;

struct Particle {
    Particle* previous;
    Particle* next;
    Vec3 position;
    Vec3 velocity;      // units per second
    Vec3 acceleration;
    float sizeX, sizeY;
    float growth;
    int32_t frameTimer, frameDuration;  // ms
    uint32_t colour;
    const float* cell;  // left u, top v, right u, bottom v
    float drag;         // velocity factor per update
    int32_t frameIndex;
    int32_t word0;
    int32_t frameCount;
    int32_t sizeClass;  // 0 .. 2
    int32_t cellTable;  // 0: 16 x 16, 1: 8 x 8, 2: 4 x 4
    int32_t life, fullLife;  // ms
};

struct ParticleList {
    Particle* head = nullptr;  // newest first
    int32_t count = 0;
};

struct ParticleSystemState {
    std::vector<Particle> pool;
    Particle* freeHead = nullptr;
    std::vector<ScreenQuad> quads;  // two per record
    ParticleList lists[PARTICLE_LIST_COUNT];
    std::vector<float> cells[PARTICLE_CELL_TABLES];  // four floats per cell
    int32_t textures[PARTICLE_TEXTURE_COUNT] = {};   // adapter numbers, 0 = none
    RenderDeviceAdapter* adapter = nullptr;
    int32_t capacity = 0;
    int32_t live = 0;
};
extern ParticleSystemState ParticleSystems;

// The race's pool size for a detail level: 128, 256, 512, or 0 (no pool).
int32_t ParticlePoolSizeForDetail(int32_t detail);
// Builds the pool of n records and the quads, loads the textures (a missing
// picture draws untextured). 0, or 0x8007000E.
int32_t LoadParticleSystems(RenderDeviceAdapter* adapter, int32_t n);
void FreeParticleSystems();
bool ParticlePoolExists();
// The list a ground id's particles go to (PARTICLE_EXHAUST_ID: the exhaust list).
int32_t ParticleListForGround(int32_t groundId);
// The template of a dirt particle (colour from the ground, position already
// raised above it) or of exhaust smoke; q is the squared speed fraction.
void MakeDirtParticle(Particle* out, const Vec3& position, const Vec3& velocity, int32_t sizeClass, float q,
                      uint32_t colour);
void MakeExhaustParticle(Particle* out, const Vec3& position, const Vec3& velocity, int32_t sizeClass);
// Copies the template into a free record at the head of the list; null when
// the pool is empty or missing.
Particle* SpawnParticle(const Particle* templ, int32_t list);
void UpdateParticleSystems(int32_t dtMs);
// dirt 3, dirt 4, dirt 1, dirt 2, exhaust, dirt 0, each with its texture.
void DrawParticleSystems(RenderContext* context, RenderDeviceAdapter* adapter);
// One list's quads as the draw makes them; the number kept.
int32_t BuildParticleQuads(const ParticleList& list, const Matrix4* viewProjection, ScreenQuad* out, int32_t room);
