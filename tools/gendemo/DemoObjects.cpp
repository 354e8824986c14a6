#include "tools/gendemo/DemoObjects.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tools/TextureChunk.h"
#include "tools/gendemo/DemoMeshes.h"
#include "tools/gendemo/DemoTrack.h"
#include "tools/gendemo/DemoTrackPath.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kSamples = 2000;
constexpr float kHalfWidth = 28.0f;   // of the dirt

struct LoopPoint {
    float x, y;    // centre line
    float tx, ty;  // direction of travel
    float s;
};

LoopPoint At(float s) {
    s -= std::floor(s);
    LoopPoint p{};
    p.s = s;
    DemoTrackCentre(s, &p.x, &p.y);
    float ax, ay, bx, by;
    DemoTrackCentre(s - 0.002f, &ax, &ay);
    DemoTrackCentre(s + 0.002f, &bx, &by);
    const float len = std::hypot(bx - ax, by - ay);
    p.tx = (bx - ax) / len;
    p.ty = (by - ay) / len;
    return p;
}

// Signed turn at s: positive to the left.
float Turn(float s) {
    const LoopPoint a = At(s - 0.01f), b = At(s + 0.01f);
    float d = std::atan2(b.ty, b.tx) - std::atan2(a.ty, a.tx);
    while (d > kPi) d -= 2 * kPi;
    while (d < -kPi) d += 2 * kPi;
    return d;
}

// Rotation about z that lays a mesh's own x along (dx, dy) (the mirrored
// frame turns it the other way and flips x: both ends of an x-symmetric
// mesh end up along the line).
float AlongAngle(float dx, float dy) { return std::atan2(dy, dx); }
// Rotation about z that turns the mesh's -y face towards (dx, dy).
float FacingAngle(float dx, float dy) { return std::atan2(dx, -dy); }

WorldObjectPlacement Place(uint32_t mesh, float x, float y, float angle, uint32_t id) {
    WorldObjectPlacement p;
    p.mesh = mesh;
    p.x = x;
    p.y = y;
    p.z = DemoTrackHeight(x, y);
    p.rotationZ = angle;
    p.id = id;
    return p;
}

// A deterministic scatter for the trees.
float Hash01(uint32_t i) {
    uint32_t h = i * 2654435761u;
    h = (h ^ (h >> 15)) * 2246822519u;
    return static_cast<float>((h ^ (h >> 13)) & 0xFFFF) / 65535.0f;
}

BmpPicture KeyAlpha(const BmpPicture& colour) {
    std::vector<uint8_t> levels(size_t{colour.width} * colour.height);
    for (size_t i = 0; i < levels.size(); ++i) {
        const uint8_t* p = &colour.pixels[i * 3];
        levels[i] = (p[0] | p[1] | p[2]) ? 255 : 0;
    }
    return GreyAlphaPicture(colour.width, colour.height, levels);
}

}  // namespace

MeshSource ForWorldObjects(MeshSource mesh) {
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    return mesh;
}

WorldObjectsDesc DemoWorldObjects() {
    WorldObjectsDesc d;
    const struct {
        const char* name;
        MeshSource (*build)();
        const char* sound1;
        const char* sound2;
    } meshes[DEMO_OBJECT_MESH_COUNT] = {
        {"HayBale", DemoHayBale, "bangdull.wav", "bangdul2.wav"},
        {"TyreStack", DemoTyreStack, "bangbig.wav", "bangramp small.wav"},
        {"Tree", DemoTree, "brushtree.wav", "leaves.wav"},
        {"Banner", DemoBanner, "bangsign.wav", "bangsign small.wav"},
        {"StartGate", DemoStartGate, "bangpost.wav", "bangrail.wav"},
        {"Flag", DemoFlag, "bangtape.wav", "bangpost.wav"},
    };
    // One picture per mesh, numbered in order: texture k + 1 is mesh k's.
    for (uint32_t k = 0; k < DEMO_OBJECT_MESH_COUNT; ++k) {
        const BmpPicture picture = DemoMeshPicture(meshes[k].name);
        if (k == DEMO_OBJECT_TREE) {
            const BmpPicture alpha = KeyAlpha(picture);
            d.textureChunks.push_back(WriteTextureChunk(meshes[k].name, picture, &alpha));
        } else {
            d.textureChunks.push_back(WriteTextureChunk(meshes[k].name, picture));
        }
        WorldObjectMeshDesc m;
        m.name = meshes[k].name;
        m.mesh = ForWorldObjects(meshes[k].build());
        m.textures.assign(m.mesh.materialRecords.size(), k + 1);
        m.hitSound1 = meshes[k].sound1;
        m.hitSound2 = meshes[k].sound2;
        d.meshes.push_back(std::move(m));
    }

    uint32_t id = 1;
    auto add = [&](WorldObjectPlacement p) {
        p.id = id++;
        d.instances.push_back(p);
    };

    // The start gate across the line at the path's start node.
    const AiTrackDesc path = DemoTrackPath();
    const AiNodeDesc& start = path.nodes[static_cast<size_t>(path.startNode)];
    add(Place(DEMO_OBJECT_START_GATE, start.target[0], start.target[1],
              AlongAngle(start.gateB[0] - start.gateA[0], start.gateB[1] - start.gateA[1]), 0));

    // The four sharpest turns, apart from each other: eight bales round the
    // outside of each and a flag at either end.
    std::vector<std::pair<float, float>> turns;
    for (int i = 0; i < kSamples; ++i) {
        const float s = static_cast<float>(i) / kSamples;
        turns.push_back({std::fabs(Turn(s)), s});
    }
    std::sort(turns.begin(), turns.end(), std::greater<>());
    std::vector<float> corners;
    for (const auto& t : turns) {
        bool apart = true;
        for (float c : corners) apart = apart && std::fabs(std::remainder(t.second - c, 1.0f)) > 0.08f;
        if (apart) corners.push_back(t.second);
        if (corners.size() == 4) break;
    }
    for (float c : corners) {
        const float outside = Turn(c) > 0 ? -1.0f : 1.0f;   // right of travel in a left turn
        for (int k = -4; k < 4; ++k) {
            const LoopPoint p = At(c + (static_cast<float>(k) + 0.5f) * 0.0016f);
            const float ox = p.ty * outside, oy = -p.tx * outside;
            add(Place(DEMO_OBJECT_HAY_BALE, p.x + ox * (kHalfWidth + 3.0f), p.y + oy * (kHalfWidth + 3.0f),
                      AlongAngle(p.tx, p.ty), 0));
        }
        for (float e : {-0.009f, 0.009f}) {
            const LoopPoint p = At(c + e);
            const float ox = p.ty * outside, oy = -p.tx * outside;
            add(Place(DEMO_OBJECT_FLAG, p.x + ox * (kHalfWidth + 6.0f), p.y + oy * (kHalfWidth + 6.0f),
                      FacingAngle(-ox, -oy), 0));
        }
    }

    // Tyre stacks either side of each jump's take-off.
    for (float jump : {0.06f, 0.27f, 0.46f, 0.71f, 0.86f}) {
        for (float e : {-0.014f, -0.008f}) {
            const LoopPoint p = At(jump + e);
            for (float side : {-1.0f, 1.0f}) {
                const float ox = p.ty * side, oy = -p.tx * side;
                add(Place(DEMO_OBJECT_TYRE_STACK, p.x + ox * (kHalfWidth + 2.0f), p.y + oy * (kHalfWidth + 2.0f), 0, 0));
            }
        }
    }

    // Banners facing the line along the straights, clear of the corners.
    int banners = 0;
    for (int i = 0; i < 400 && banners < 16; ++i) {
        const float s = static_cast<float>(i) / 400.0f;
        if (std::fabs(Turn(s)) > 0.05f || i % 25 != 0) continue;
        const LoopPoint p = At(s);
        const float side = banners % 2 ? 1.0f : -1.0f;
        const float ox = p.ty * side, oy = -p.tx * side;
        add(Place(DEMO_OBJECT_BANNER, p.x + ox * (kHalfWidth + 8.0f), p.y + oy * (kHalfWidth + 8.0f),
                  FacingAngle(-ox, -oy), 0));
        ++banners;
    }

    // Trees scattered beyond the run-off, turned to the camera when drawn.
    for (uint32_t k = 0; d.instances.size() < 120 && k < 10000; ++k) {
        const LoopPoint p = At(Hash01(k * 3 + 1));
        const float side = Hash01(k * 3 + 2) < 0.5f ? -1.0f : 1.0f;
        const float reach = 70.0f + 120.0f * Hash01(k * 3 + 3);
        const float x = p.x + p.ty * side * reach, y = p.y - p.tx * side * reach;
        // Not on another stretch of the loop.
        bool clear = true;
        for (int j = 0; j < 200 && clear; ++j) {
            const LoopPoint q = At(static_cast<float>(j) / 200.0f);
            clear = std::hypot(q.x - x, q.y - y) > 60.0f;
        }
        if (!clear) continue;
        WorldObjectPlacement tree = Place(DEMO_OBJECT_TREE, x, y, 0, 0);
        tree.flags = 0x20;
        add(tree);
    }
    return d;
}

}  // namespace tools
