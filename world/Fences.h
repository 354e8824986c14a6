// Fences: vertical textured ribbons (track-side fences and tapes) along
// curves over the terrain, read from the "FENC" chunk, cut into quads on the
// terrain after loading, batched for culling, drawn a texture at a time and
// collided with bodies. A breakable quad hit hard enough takes on its broken
// material, stops colliding and plays that material's sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Maths.h"
#include "base/Spline.h"
#include "render/MeshModel.h"

class DataStream;
class RenderDeviceAdapter;
class SoundObject;
struct CollisionBody;
struct RenderContext;

constexpr uint32_t FENCE_VERSION = 1002;
constexpr uint32_t FENCE_OLD_VERSION = 1000;
constexpr uint32_t FENCE_MATERIAL_SIZE = 272;
constexpr uint32_t FENCE_OLD_MATERIAL_SIZE = 268;
constexpr uint32_t FENCE_MATERIAL_NAME_SIZE = 256;
constexpr uint32_t FENCE_MAX_TEXTURES = 127;
constexpr float FENCE_BATCH_TURN = 0.86f;       // cosine a batch may turn through
// A long straight fence still comes in short batches, so a body near one
// end does not test the whole of it.
constexpr int32_t FENCE_BATCH_MAX_SEGMENTS = 16;
constexpr float FENCE_SIDE_MARGIN = -1.3f;      // of the quad inside test
constexpr float FENCE_UNBREAKABLE = 3.4028235e38f;
constexpr int32_t FENCE_E_DAMAGED = static_cast<int32_t>(0x8123F6FDu);
inline constexpr const char* FENCE_NO_SOUND = "None";

struct FenceMaterial {
    int32_t breakable = 0;
    float strength = 0.0f;
    int32_t broken = 0;             // 0-based material a broken quad takes on
    std::string name;
    std::string sound = FENCE_NO_SOUND;
};

struct Fence {
    SplineCurve* curve = nullptr;   // freed with FreeAnimTrack
    std::vector<int32_t> materials; // per segment, 1 .. T
    float height = 0.0f;
};

// Vertices: 0 ground at the start, 1 ground at the end, 2 top of the start, 3 top of the end.
struct FenceSegment {
    MeshVertex v[4];
};

struct FenceBatch {
    std::vector<FenceSegment> segments;
    std::vector<Vec3> normals;
    std::vector<float> distances;   // normal . vertex 0
    std::vector<int32_t> materials;
    std::vector<uint8_t> hit;       // 1: broken, never collides again
    std::vector<uint8_t> flat;      // 1: no plane (no height, or its points coincide)
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct FenceState {
    std::vector<int32_t> textures;  // numbers in FenceTextures, texture t for material t
    std::vector<FenceMaterial> materials;
    std::vector<Fence> fences;
    std::vector<FenceBatch> batches;
    std::vector<int32_t> visible;   // batches of the current frame
    std::vector<SoundObject*> sounds;
    std::vector<TLVertex> drawBuffer;
    std::vector<uint16_t> drawIndices;
};
extern FenceState Fences;

// Reads a "FENC" body with FenceTextures current; a chunk read before is
// freed first. 0, a failed texture's status, or FENCE_E_DAMAGED for a body
// that breaks its counts or a version other than 1000 and 1002 (no fences).
int32_t LoadFences(DataStream* stream, uint32_t bodySize, RenderDeviceAdapter* adapter);
// The materials of the older layout: T records of 268 bytes, no sounds.
int32_t ReadOldFenceRecord(uint32_t version, DataStream* stream, uint64_t available, uint32_t count,
                           std::vector<FenceMaterial>* out);
// One curve (a word, a 16-byte header, the points, the knots) when it fits in
// `available`; bytes read = 20 + 16 x N. Null for fewer than 4 points.
SplineCurve* ReadFenceCurve(DataStream* stream, uint64_t available, uint32_t* bytesRead);
void BuildFences();
void RenderFences(RenderContext* context, RenderDeviceAdapter* adapter);
// 1 when any segment reported a contact, else 0.
int32_t CollideWithFences(CollisionBody* body);
void FreeFences(RenderDeviceAdapter* adapter);
