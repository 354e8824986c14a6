/*
 * Keeps a fixed pool of lights and works out on the processor the diffuse colour they give to mesh
 * vertices. CreateLightPool must run before AddLight can succeed; it sizes the arrays and installs
 * LightVertices as the adapter's lighting function. AddLight takes a free slot, optionally pairs
 * it with a scene object and appends it to the active list, which LightVertices walks for every
 * run of vertices. LightRun sums the lights into the shared work array and then packs each sum
 * into one colour.
 */
#include "render/DynamicLights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "render/RenderDeviceAdapter.h"

// Entries of active are pointers into slots, so slots must not be resized while lights exist.
LightPoolState LightPool;

namespace {

// Only the pointer is kept, so the table must stay alive for as long as it is set here.
const LightObjectCalls* g_objectCalls = nullptr;

// Below this |h| (the direction's horizontal length) the direction counts as vertical.
constexpr float VERTICAL_H = 1e-4f;

// The negated test sends a zero length and a NaN alike to the zero vector, so the division never
// sees them.
Vec3 Unit(Vec3 v) {
    const float q = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(q > 0.0f)) return {0.0f, 0.0f, 0.0f};
    const float s = 1.0f / FastSqrt(q);
    return {v.x * s, v.y * s, v.z * s};
}

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Starts from the stored position and lets the scene object overwrite it, so a callback that
// leaves the output alone gives the place where the light was added.
Vec3 LightPosition(const DynamicLight& light) {
    Vec3 p = light.position;
    if (g_objectCalls && light.object && g_objectCalls->position) g_objectCalls->position(light.object, &p);
    return p;
}

// Clamping comes before the narrowing, so a sum of 300 becomes 255 and does not spill into the
// neighbouring colour byte.
uint32_t Channel(float value) {
    const int64_t v = FloatToInt(value);
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
}

// One run of at most the work array's size.
void LightRun(const Matrix4* objectMatrix, float objectRadius, const uint8_t* in, os::TLVertex* out, int32_t n,
              int32_t alpha) {
    float* w = LightPool.work.data();
    // The work array still holds the previous run's sums. It is cleared only when the first light
    // really contributes, which spares the clearing for meshes out of reach.
    bool applied = false;
    const float* m = objectMatrix->m;
    const Vec3 origin{m[12], m[13], m[14]};
    for (const DynamicLight* light : LightPool.active) {
        if (light->intensity == 0.0f) continue;
        if (light->kind == LIGHT_AMBIENT) {
            if (!applied) std::fill(w, w + 3 * n, 0.0f);
            applied = true;
            for (int32_t i = 0; i < n; ++i) {
                w[3 * i] += light->litRed;
                w[3 * i + 1] += light->litGreen;
                w[3 * i + 2] += light->litBlue;
            }
            continue;
        }
        if (light->kind != LIGHT_POINT) continue;
        const Vec3 lw = LightPosition(*light);
        const Vec3 d{lw.x - origin.x, lw.y - origin.y, lw.z - origin.z};
        // Compares the spheres of object and light by squares, without a root. With radius 5 and
        // outer range 20 the reach is 25, so a light 30 away is skipped because 625 is less than
        // 900.
        const float reach = objectRadius + light->outerRange;
        if (reach * reach < Dot(d, d)) continue;
        // Into the object's space by the inverse of its rotation.
        const Vec3 r0 = Unit({m[0], m[1], m[2]}), r1 = Unit({m[4], m[5], m[6]}), r2 = Unit({m[8], m[9], m[10]});
        // The unit rows are the object's axes in the world, so these dot products give the light's
        // offset measured along each axis.
        const Vec3 lp{Dot(d, r0), Dot(d, r1), Dot(d, r2)};
        // One direction, from the object's origin to the light, serves all vertices; only the
        // distance is taken per vertex. A light exactly at the origin gives a zero direction and
        // so adds nothing.
        const Vec3 l = Unit(lp);
        if (!applied) std::fill(w, w + 3 * n, 0.0f);
        applied = true;
        for (int32_t i = 0; i < n; ++i) {
            // Position and normal are the first six floats of the 32-byte vertex; the texture
            // coordinates are not needed here.
            float v[6];
            std::memcpy(v, in + static_cast<size_t>(i) * 32, sizeof v);
            const float c = v[3] * l.x + v[4] * l.y + v[5] * l.z;
            if (c <= 0.0f) continue;
            const Vec3 e{lp.x - v[0], lp.y - v[1], lp.z - v[2]};
            const float q = Dot(e, e);
            // With equal ranges a vertex that passes this test is also inside the inner range, so
            // the infinite falloff is never multiplied in. With ranges 10 and 20, a vertex at
            // distance 15 gets (400 - 225) / 300, about 0.58 of the full strength.
            if (q >= light->outerSquared) continue;
            // Full strength inside the inner range, then down to nothing at the outer one.
            const float k = q <= light->innerSquared ? c : c * (light->outerSquared - q) * light->falloff;
            w[3 * i] += k * light->litRed;
            w[3 * i + 1] += k * light->litGreen;
            w[3 * i + 2] += k * light->litBlue;
        }
    }
    const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24;
    if (!applied) {
        for (int32_t i = 0; i < n; ++i) out[i].diffuse = a;
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        out[i].diffuse = a | Channel(w[3 * i]) << 16 | Channel(w[3 * i + 1]) << 8 | Channel(w[3 * i + 2]);
}

}  // namespace

const LightObjectCalls* SetLightObjectCalls(const LightObjectCalls* calls) {
    const LightObjectCalls* previous = g_objectCalls;
    g_objectCalls = calls;
    return previous;
}

// Frees the old pool first, which makes every DynamicLight pointer handed out earlier invalid. On
// failure the pool is left empty.
int32_t CreateLightPool(int32_t vertexCapacity, int32_t lightCapacity) {
    FreeLightPool();
    if (vertexCapacity <= 0 || lightCapacity <= 0) return LIGHT_E_OUTOFMEMORY;
    try {
        LightPool.work.assign(static_cast<size_t>(vertexCapacity) * 3, 0.0f);
        LightPool.slots.assign(static_cast<size_t>(lightCapacity), DynamicLight{});
        // AddLight refuses a light beyond this capacity, so its push_back never has to allocate.
        LightPool.active.reserve(static_cast<size_t>(lightCapacity));
    } catch (const std::bad_alloc&) {
        FreeLightPool();
        return LIGHT_E_OUTOFMEMORY;
    }
    LightPool.vertexCapacity = vertexCapacity;
    LightPool.capacity = lightCapacity;
    LightPool.count = 0;
    AdapterLightVertices = LightVertices;
    return 0;
}

void FreeLightPool() {
    // Memory only: the scene objects are gone with the object manager by now.
    if (AdapterLightVertices == LightVertices) AdapterLightVertices = nullptr;
    LightPool = LightPoolState{};
}

// Direction (0, 1, 0) gives the identity matrix. Otherwise right is the direction's horizontal
// part turned by a quarter and scaled to length 1, and up completes the set.
void LightOrientation(float dx, float dy, float dz, Matrix4* out) {
    Vec3 f = Unit({std::isfinite(dx) ? dx : 0.0f, std::isfinite(dy) ? dy : 0.0f, std::isfinite(dz) ? dz : 0.0f});
    if (f.x == 0.0f && f.y == 0.0f && f.z == 0.0f) f = {0.0f, 0.0f, 1.0f};
    Vec3 right, up;
    const float hh = f.x * f.x + f.y * f.y;
    // Dividing by a tiny h would be unstable, so the direction is snapped to exactly vertical and
    // right is fixed. Direction (0, 0, -1) then gives up (0, 1, 0).
    if (hh < VERTICAL_H * VERTICAL_H) {
        right = {1.0f, 0.0f, 0.0f};
        f = {0.0f, 0.0f, f.z < 0.0f ? -1.0f : 1.0f};
        up = {right.y * f.z - right.z * f.y, right.z * f.x - right.x * f.z, right.x * f.y - right.y * f.x};
    } else {
        const float h = FastSqrt(hh);
        right = {f.y / h, -f.x / h, 0.0f};
        up = {-f.x * f.z / h, -f.y * f.z / h, h};
    }
    SetIdentityMatrix4(out);
    float* m = out->m;
    m[0] = right.x, m[1] = right.y, m[2] = right.z;
    m[4] = f.x, m[5] = f.y, m[6] = f.z;
    m[8] = up.x, m[9] = up.y, m[10] = up.z;
}

int32_t AddLight(const LightDesc* desc, DynamicLight** out) {
    if (out) *out = nullptr;
    if (!desc) return E_INVALIDARG_CODE;
    if (LightPool.count >= LightPool.capacity) return LIGHT_E_OUTOFMEMORY;
    DynamicLight* slot = nullptr;
    for (DynamicLight& s : LightPool.slots) {
        if (s.kind == 0) {
            slot = &s;
            break;
        }
    }
    if (!slot) return LIGHT_E_OUTOFMEMORY;
    // One character longer than strncpy may write and filled with zeros, so a shortened name still
    // ends in a zero.
    char name[LIGHT_NAME_CHARS + 1] = {};
    if (desc->name) std::strncpy(name, desc->name, LIGHT_NAME_CHARS);
    SceneObject* object = nullptr;
    if (g_objectCalls && g_objectCalls->create) {
        // The slot's kind is still 0 here, so returning on a failure leaves the slot free.
        const int32_t status = g_objectCalls->create(&object, name, desc->x, desc->y, desc->z, slot, desc->behaviour);
        if (status != 0) return status;
    }
    DynamicLight& l = *slot;
    l.object = object;
    l.red = desc->red, l.green = desc->green, l.blue = desc->blue;
    // A description without a kind becomes a point light; a kind of 0 in the slot would mark it as
    // free.
    l.kind = desc->kind != 0 ? desc->kind : LIGHT_POINT;
    l.innerRange = desc->innerRange, l.outerRange = desc->outerRange;
    l.innerSquared = l.innerRange * l.innerRange;
    l.outerSquared = l.outerRange * l.outerRange;
    const float span = l.outerSquared - l.innerSquared;
    l.falloff = span != 0.0f ? 1.0f / span : std::numeric_limits<float>::infinity();
    l.position = {desc->x, desc->y, desc->z};
    // Must follow the colours, since it multiplies them by the intensity.
    SetLightIntensity(&l, desc->intensity);
    LightOrientation(desc->dx, desc->dy, desc->dz, &l.orientation);
    if (object && g_objectCalls->setOrientation) g_objectCalls->setOrientation(object, &l.orientation);
    LightPool.active.push_back(&l);
    ++LightPool.count;
    if (out) *out = &l;
    return 0;
}

int32_t RemoveLight(DynamicLight* light) {
    // Compares addresses without reading through the pointer, so removing a light twice changes
    // nothing the second time unless its slot has been reused.
    const auto it = std::find(LightPool.active.begin(), LightPool.active.end(), light);
    if (!light || it == LightPool.active.end()) return 0;
    LightPool.active.erase(it);
    --LightPool.count;
    if (light->object && g_objectCalls && g_objectCalls->destroy) g_objectCalls->destroy(light->object);
    *light = DynamicLight{};
    return 0;
}

void SetLightIntensity(DynamicLight* light, float intensity) {
    if (!light) return;
    light->intensity = intensity;
    light->litRed = light->red * intensity;
    light->litGreen = light->green * intensity;
    light->litBlue = light->blue * intensity;
}

int32_t GetLightCount() { return LightPool.count; }

// Splits the mesh so that each run fits the work array: 10000 vertices with a capacity of 4096
// become runs of 4096, 4096 and 1808. A null matrix means the identity.
void LightVertices(const Matrix4* objectMatrix, float objectRadius, const void* modelVertices, os::TLVertex* out,
                   int32_t count, int32_t alpha) {
    if (!modelVertices || !out || count <= 0) return;
    Matrix4 identity;
    if (!objectMatrix) {
        SetIdentityMatrix4(&identity);
        objectMatrix = &identity;
    }
    const auto* in = static_cast<const uint8_t*>(modelVertices);
    // At least 1, so the loop below always advances.
    const int32_t run = std::max(LightPool.vertexCapacity, 1);
    if (LightPool.work.empty()) {
        // No pool: nothing lights, every vertex is black.
        const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24;
        for (int32_t i = 0; i < count; ++i) out[i].diffuse = a;
        return;
    }
    for (int32_t first = 0; first < count; first += run) {
        const int32_t n = std::min(run, count - first);
        LightRun(objectMatrix, objectRadius, in + static_cast<size_t>(first) * 32, out + first, n, alpha);
    }
}
