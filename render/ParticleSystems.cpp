/*
 * Runs particles out of one fixed pool held in the global ParticleSystems. LoadParticleSystems
 * must come first: it chains the records into a free list, cuts the cell tables and loads the
 * textures. SpawnParticle moves a record from the free list to the head of a draw list, and the
 * update ages it and hands it back when it ends. DrawParticleSystems projects each list into the
 * shared quad array and passes that to the quad batcher, which needs its own set-up. Records never
 * move within the pool, so the links between them hold until FreeParticleSystems.
 */
#include "render/ParticleSystems.h"

#include <algorithm>
#include <new>

#include "os/Rand.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"

ParticleSystemState ParticleSystems;

namespace {

constexpr int32_t CELL_GRIDS[PARTICLE_CELL_TABLES] = {16, 8, 4};
constexpr int32_t TEXTURE_DUST = 0;
constexpr int32_t TEXTURE_EXHAUST = 1;

struct ParticlePicture {
    const char* name;
    const char* picture;
    const char* alpha;
};
// The position in this table is the index into ParticleSystems.textures, so TEXTURE_DUST and
// TEXTURE_EXHAUST must keep matching the first two rows.
constexpr ParticlePicture PICTURES[PARTICLE_TEXTURE_COUNT] = {
    {"Dust", "Textures\\Particles\\dust.bmp", "Textures\\Particles\\dust-a.bmp"},
    {"Exhaust", "Textures\\Particles\\exhaust.bmp", "Textures\\Particles\\exhaust-a.bmp"},
    {"Grass", "Textures\\Particles\\grass.bmp", "Textures\\Particles\\grass-a.bmp"},
    {"Mud", "Textures\\Particles\\mud.bmp", "Textures\\Particles\\mud-a.bmp"},
    {"Snow", "Textures\\Particles\\snow.bmp", "Textures\\Particles\\snow-a.bmp"},
    {"Water", "Textures\\Particles\\water.bmp", "Textures\\Particles\\water-a.bmp"},
    {"Sand", "Textures\\Particles\\sand.bmp", "Textures\\Particles\\sand-a.bmp"},
};

constexpr int32_t DRAW_ORDER[PARTICLE_LIST_COUNT] = {3, 4, 1, 2, PARTICLE_LIST_EXHAUST, 0};

// Returns 0, meaning no texture, when the picture cannot be had or the adapter sets no number. A
// missing alpha picture is tolerated: the texture is then used without one.
int32_t LoadPicture(RenderDeviceAdapter* adapter, const ParticlePicture& p) {
    ImageBuffer* image = LoadCachedBitmap(p.picture);
    if (!image) return 0;
    int32_t number = 0;
    adapter->LoadTexture(p.name, image, &number, 0);
    if (number != 0) {
        if (ImageBuffer* alpha = LoadCachedBitmap(p.alpha)) adapter->SetTextureAlpha(number, alpha, 0);
    }
    return number;
}

// The frame is clamped into the table, so with 64 cells frame 70 yields cell 63. The result points
// into the cell vector and dies with it; null makes the batcher use the whole texture.
const float* CellOf(int32_t table, int32_t frame) {
    const std::vector<float>& cells = ParticleSystems.cells[table];
    const int32_t count = static_cast<int32_t>(cells.size() / 4);
    if (count == 0) return nullptr;
    return &cells[static_cast<size_t>(std::clamp(frame, 0, count - 1)) * 4];
}

void Unlink(ParticleList& list, Particle* p) {
    if (p->previous) p->previous->next = p->next;
    else list.head = p->next;
    if (p->next) p->next->previous = p->previous;
    --list.count;
    p->previous = nullptr;
    p->next = ParticleSystems.freeHead;
    ParticleSystems.freeHead = p;
    --ParticleSystems.live;
}

void UpdateList(ParticleList& list, int32_t dt) {
    const float t = static_cast<float>(dt) / 1000.0f;
    for (Particle* p = list.head; p;) {
        // Unlink reuses p->next for the free list, so the successor has to be read before the
        // particle can be removed.
        Particle* next = p->next;
        p->life -= dt;
        // A life of exactly 0 survives. With 23 frames, a particle that reaches index 22 keeps
        // that cell until the next update, which removes it.
        if (p->life < 0 || p->frameIndex >= p->frameCount - 1) {
            Unlink(list, p);
            p = next;
            continue;
        }
        // The timer is tested before dt is taken off and is reset without carrying the remainder,
        // so a frame advances at most once per update. With a duration of 33 and updates of 40 ms,
        // the first leaves -7 and each later one advances a frame.
        if (p->frameTimer < 0) {
            p->frameTimer = p->frameDuration;
            ++p->frameIndex;
            // Growth rises with the share of life used up: at 396 of 792 ms left, half of
            // p->growth is added. The max guards against dividing by a fullLife of 0.
            const float grow =
                (1.0f - static_cast<float>(p->life) / static_cast<float>(std::max(p->fullLife, 1))) * p->growth;
            p->sizeX += grow;
            p->sizeY += grow;
        }
        p->frameTimer -= dt;
        p->cell = CellOf(p->cellTable, p->frameIndex);
        // Drag applies per update whatever dt is. The position step below uses the velocity from
        // before this update's acceleration, which the half t squared term makes up for.
        p->velocity = {p->velocity.x * p->drag, p->velocity.y * p->drag, p->velocity.z * p->drag};
        const float h = t * t * 0.5f;
        p->position.x += p->velocity.x * t + p->acceleration.x * h;
        p->position.y += p->velocity.y * t + p->acceleration.y * h;
        p->position.z += p->velocity.z * t + p->acceleration.z * h;
        p->velocity.x += p->acceleration.x * t;
        p->velocity.y += p->acceleration.y * t;
        p->velocity.z += p->acceleration.z * t;
        p = next;
    }
}

}  // namespace

int32_t ParticlePoolSizeForDetail(int32_t detail) {
    switch (detail) {
        case 0: return 128;
        case 1: return 256;
        case 2: return 512;
        default: return 0;
    }
}

// Frees any earlier pool first, so a repeated call starts afresh. A count of 0 or less leaves no
// pool and still returns 0.
int32_t LoadParticleSystems(RenderDeviceAdapter* adapter, int32_t n) {
    FreeParticleSystems();
    if (n <= 0) return 0;
    try {
        ParticleSystems.pool.assign(static_cast<size_t>(n), Particle{});
        ParticleSystems.quads.assign(static_cast<size_t>(n) * 2, ScreenQuad{});
        for (int32_t t = 0; t < PARTICLE_CELL_TABLES; ++t) {
            const int32_t g = CELL_GRIDS[t];
            std::vector<float>& cells = ParticleSystems.cells[t];
            cells.resize(static_cast<size_t>(g * g) * 4);
            for (int32_t i = 0; i < g * g; ++i) {
                const float col = static_cast<float>(i % g), row = static_cast<float>(i / g), s = static_cast<float>(g);
                float* c = &cells[static_cast<size_t>(i) * 4];
                // In the 8 x 8 table cell 10 is column 2, row 1, giving u 0.25 to 0.375 and v
                // 0.125 to 0.25.
                c[0] = col / s, c[1] = row / s, c[2] = (col + 1.0f) / s, c[3] = (row + 1.0f) / s;
            }
        }
    } catch (const std::bad_alloc&) {
        // Drops whatever was already allocated; capacity returns to 0, so ParticlePoolExists
        // reports no pool.
        FreeParticleSystems();
        return static_cast<int32_t>(0x8007000Eu);
    }
    for (int32_t i = 0; i < n; ++i)
        ParticleSystems.pool[static_cast<size_t>(i)].next = i + 1 < n ? &ParticleSystems.pool[static_cast<size_t>(i) + 1] : nullptr;
    ParticleSystems.freeHead = &ParticleSystems.pool[0];
    ParticleSystems.capacity = n;
    ParticleSystems.adapter = adapter;
    if (adapter) {
        for (int32_t t = 0; t < PARTICLE_TEXTURE_COUNT; ++t) ParticleSystems.textures[t] = LoadPicture(adapter, PICTURES[t]);
    }
    return 0;
}

// Releases the textures through the adapter given at load, which must therefore still exist. Every
// Particle pointer handed out by SpawnParticle is invalid afterwards.
void FreeParticleSystems() {
    if (ParticleSystems.adapter) {
        for (int32_t number : ParticleSystems.textures) {
            if (number != 0) ParticleSystems.adapter->ReleaseTexture(number);
        }
    }
    ParticleSystems = ParticleSystemState{};
}

bool ParticlePoolExists() { return ParticleSystems.capacity > 0; }

int32_t ParticleListForGround(int32_t groundId) {
    switch (groundId) {
        case 0: case 1: case 2: return 0;
        case 32: case 33: return 2;
        case 64: case 65: return 3;
        case 80: case 81: return 4;
        case PARTICLE_EXHAUST_ID: return PARTICLE_LIST_EXHAUST;
        default: return 1;
    }
}

void MakeDirtParticle(Particle* out, const Vec3& position, const Vec3& velocity, int32_t sizeClass, float q,
                      uint32_t colour) {
    Particle p = {};
    p.position = position;
    p.velocity = velocity;
    p.life = p.fullLife = 33 * 24;
    p.frameDuration = p.frameTimer = 33;
    p.frameCount = 23;
    // Starting at frame 0, 1 or 2 keeps particles spawned together from animating in step.
    p.frameIndex = os::Rand() % 3;
    p.drag = 0.99f;
    p.colour = colour;
    // At q = 1 the base size is 6.7 and the base growth 0.5; size class 2 turns these into 26.13
    // and 0.55.
    const float b = 6.0f + 0.7f * q, g = 0.2f + 0.3f * q;
    static constexpr float SIZE[3] = {1.0f, 1.5f, 3.9f}, GROWTH[3] = {1.0f, 0.9f, 1.1f};
    p.sizeClass = std::clamp(sizeClass, 0, 2);
    p.sizeX = p.sizeY = b * SIZE[p.sizeClass];
    p.growth = g * GROWTH[p.sizeClass];
    p.cellTable = 1;
    *out = p;
}

void MakeExhaustParticle(Particle* out, const Vec3& position, const Vec3& velocity, int32_t sizeClass) {
    Particle p = {};
    p.position = position;
    p.velocity = velocity;
    p.acceleration = {0.0f, 0.0f, 7.0f};
    // 500 ms at 25 ms a frame matches the 20 frames below.
    p.life = p.fullLife = 500;
    p.frameDuration = p.frameTimer = 25;
    p.frameCount = 20;
    p.drag = 0.99f;
    p.colour = 0xFFFFFFFFu;
    p.sizeClass = std::clamp(sizeClass, 0, 2);
    p.sizeX = p.sizeY = 1.0f + static_cast<float>(p.sizeClass);
    p.growth = 0.7f;
    p.cellTable = 1;
    *out = p;
}

Particle* SpawnParticle(const Particle* templ, int32_t list) {
    if (!templ || list < 0 || list >= PARTICLE_LIST_COUNT) return nullptr;
    Particle* p = ParticleSystems.freeHead;
    if (!p) return nullptr;
    // The free link must be taken before the template is copied over the record, because the copy
    // overwrites both links.
    ParticleSystems.freeHead = p->next;
    *p = *templ;
    p->cellTable = std::clamp(p->cellTable, 0, PARTICLE_CELL_TABLES - 1);
    // The cell is set here so that the particle can be drawn before its first update.
    p->cell = CellOf(p->cellTable, p->frameIndex);
    ParticleList& l = ParticleSystems.lists[list];
    p->previous = nullptr;
    p->next = l.head;
    if (l.head) l.head->previous = p;
    l.head = p;
    ++l.count;
    ++ParticleSystems.live;
    return p;
}

void UpdateParticleSystems(int32_t dtMs) {
    if (!ParticlePoolExists()) return;
    for (ParticleList& list : ParticleSystems.lists) UpdateList(list, dtMs);
}

int32_t BuildParticleQuads(const ParticleList& list, const Matrix4* viewProjection, ScreenQuad* out, int32_t room) {
    if (!viewProjection) return 0;
    const float* m = viewProjection->m;
    int32_t kept = 0;
    for (const Particle* p = list.head; p && kept < room; p = p->next) {
        const Vec3& v = p->position;
        // Position is a row vector times the matrix. Depth comes from the second column and screen
        // height from the third, as BuildProjectionMatrices lays them out.
        const float w = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
        // Behind the eye (or at it) the division flips or fails: never drawn.
        if (!(w > 0.0f)) continue;
        const float d = (v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13]) / w;
        // Written as a negated test so that a NaN depth is dropped too.
        if (!(d > 0.0f && d < 1.0f)) continue;
        const float x = (v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12]) / w;
        const float y = (v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]) / w;
        // Half extents shrink with w: size 6 at w = 10 gives 0.046875 across and 0.0625 down,
        // which is 30 pixels each way at 640 x 480.
        const float hx = p->sizeX * 50.0f / 640.0f / w, hy = p->sizeY * 50.0f / 480.0f / w;
        const ScreenQuad q{0.5f + 0.5f * x - hx, 0.5f - 0.5f * y - hy, 0.5f + 0.5f * x + hx, 0.5f - 0.5f * y + hy,
                           d, p->colour, p->cell};
        // Only quads wholly outside the screen are dropped; one that crosses an edge is kept
        // whole.
        if (q.x1 < 0.0f || q.y1 < 0.0f || q.x0 > 1.0f || q.y0 > 1.0f) continue;
        out[kept++] = q;
    }
    return kept;
}

void DrawParticleSystems(RenderContext* context, RenderDeviceAdapter* adapter) {
    if (!ParticlePoolExists() || !context || !adapter) return;
    ScreenQuad* quads = ParticleSystems.quads.data();
    const auto room = static_cast<int32_t>(ParticleSystems.quads.size());
    // The batcher takes at most its capacity at a time: longer lists go in runs.
    const int32_t run = std::max(QuadBatch.capacity, 1);
    for (int32_t list : DRAW_ORDER) {
        const ParticleList& l = ParticleSystems.lists[list];
        if (!l.head) continue;
        const int32_t kept = BuildParticleQuads(l, context->viewProjectionMatrix, quads, room);
        adapter->SetTexture(ParticleSystems.textures[list == PARTICLE_LIST_EXHAUST ? TEXTURE_EXHAUST : TEXTURE_DUST]);
        // With a capacity of 100, 250 quads go as 100, 100 and 50. DrawQuads copies them into its
        // vertices, so the next list can reuse the array.
        for (int32_t first = 0; first < kept; first += run) DrawQuads(quads + first, std::min(run, kept - first));
    }
}
