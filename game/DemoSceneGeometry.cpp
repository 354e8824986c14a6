/*
 * Fills the two meshes of the shared DemoSceneGeometry record: a flat square grid with a tinted
 * ring, and an eight-sided post with a cap. Both are built in world space around the origin, with
 * lighting and tint baked into the vertex colours, so nothing is lit at draw time. Each builder
 * ends by copying the world vertices to the screen array, which gives the per-frame transform an
 * output of the right size with the colours already in it. Building again replaces the old
 * contents, and freeing leaves empty meshes.
 */
#include "game/DemoSceneGeometry.h"

#include "game/DemoScene.h"

#include <algorithm>
#include <cmath>

DemoSceneGeometryRecord DemoSceneGeometry;

namespace {

// A dirt ring round the post, as a tint over the ground picture.
constexpr float RING_RADIUS = 100.0f;
constexpr float RING_HALF_WIDTH = 25.0f;

constexpr int32_t POST_SIDES = 8;
constexpr int32_t POST_BANDS = 3;
constexpr float POST_RADIUS = 8.0f;
constexpr float POST_HEIGHT = 30.0f;

// Channels are clamped to 0..255 before the cast, then lose their fraction; alpha is fully opaque.
uint32_t Argb(float r, float g, float b) {
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
    return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}

TLVertex WorldVertex(float x, float y, float z, uint32_t diffuse, float u, float v) {
    return TLVertex{x, y, z, 1.0f, diffuse, 0xFF000000u, u, v};
}

void BuildGround(DemoMesh& mesh) {
    // 2 * 600 / 25 gives 48 cells and so 49 vertices a side, 2401 in all. Indices are 16 bits
    // wide, so the grid can't grow past 256 vertices a side: a cell size of 4 would need 301 and
    // wrap round.
    const int32_t cells = static_cast<int32_t>(2.0f * DEMO_GROUND_HALF_SIZE / DEMO_GROUND_CELL);
    const int32_t side = cells + 1;
    mesh.world.clear();
    mesh.indices.clear();
    for (int32_t j = 0; j < side; ++j) {
        for (int32_t i = 0; i < side; ++i) {
            const float x = -DEMO_GROUND_HALF_SIZE + static_cast<float>(i) * DEMO_GROUND_CELL;
            const float y = -DEMO_GROUND_HALF_SIZE + static_cast<float>(j) * DEMO_GROUND_CELL;
            const float r = std::sqrt(x * x + y * y);
            // The tint is strongest on the ring's centre line and fades evenly to nothing at its
            // edges. At (100, 0) t is 1 and the colour is 200, 160, 120; at (125, 0) t is 0 and
            // the picture keeps its own colours.
            const float t = std::clamp(1.0f - std::fabs(r - RING_RADIUS) / RING_HALF_WIDTH, 0.0f, 1.0f);
            const uint32_t tint = Argb(255.0f - 55.0f * t, 255.0f - 95.0f * t, 255.0f - 135.0f * t);
            // One cell advances the texture by 25 / 50 = 0.5, and the coordinates run from -12 to
            // 12, so the picture has to repeat outside 0..1.
            mesh.world.push_back(WorldVertex(x, y, 0.0f, tint, x / DEMO_GROUND_TEXTURE_REPEAT,
                                             y / DEMO_GROUND_TEXTURE_REPEAT));
        }
    }
    for (int32_t j = 0; j < cells; ++j) {
        for (int32_t i = 0; i < cells; ++i) {
            // Corners go round the cell: a, its neighbour in x, the one diagonally opposite, and
            // the one a row further in y. The first cell gives 0, 1, 50, 49, split along the
            // diagonal from a to c.
            const auto a = static_cast<uint16_t>(j * side + i);
            const auto b = static_cast<uint16_t>(a + 1);
            const auto c = static_cast<uint16_t>(a + side + 1);
            const auto d = static_cast<uint16_t>(a + side);
            mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
        }
    }
    mesh.screen = mesh.world;
}

// A red and white chequered post, its sides shaded by a fixed sun.
void BuildPost(DemoMesh& mesh) {
    mesh.world.clear();
    mesh.indices.clear();
    const float sun[3] = {0.53f, 0.32f, 0.78f};
    const float step = 6.2831855f / POST_SIDES;
    for (int32_t s = 0; s < POST_SIDES; ++s) {
        const float a0 = step * static_cast<float>(s), a1 = a0 + step, mid = a0 + step * 0.5f;
        // Each side is lit by the direction its middle faces, with 0.55 as the floor for sides
        // turned away. Side 0 faces 22.5 degrees and gets about 0.55 + 0.45 * 0.61 = 0.83, which
        // turns the red of 220 into 181.
        const float light = 0.55f + 0.45f * std::max(0.0f, std::cos(mid) * sun[0] + std::sin(mid) * sun[1]);
        for (int32_t band = 0; band < POST_BANDS; ++band) {
            // Neighbouring tiles differ in parity, both round the post and up it. The pattern
            // closes without a seam only while POST_SIDES is even.
            const bool red = ((s + band) & 1) != 0;
            const uint32_t colour = red ? Argb(220.0f * light, 30.0f * light, 30.0f * light)
                                        : Argb(245.0f * light, 245.0f * light, 245.0f * light);
            const float z0 = POST_HEIGHT * static_cast<float>(band) / POST_BANDS;
            const float z1 = POST_HEIGHT * static_cast<float>(band + 1) / POST_BANDS;
            // Taken before the four corners are added, so it is the index of the first. Tiles
            // don't share vertices because each has a flat colour of its own.
            const auto base = static_cast<uint16_t>(mesh.world.size());
            const float x0 = POST_RADIUS * std::cos(a0), y0 = POST_RADIUS * std::sin(a0);
            const float x1 = POST_RADIUS * std::cos(a1), y1 = POST_RADIUS * std::sin(a1);
            mesh.world.push_back(WorldVertex(x0, y0, z1, colour, 0, 0));
            mesh.world.push_back(WorldVertex(x1, y1, z1, colour, 1, 0));
            mesh.world.push_back(WorldVertex(x1, y1, z0, colour, 1, 1));
            mesh.world.push_back(WorldVertex(x0, y0, z0, colour, 0, 1));
            mesh.indices.insert(mesh.indices.end(), {base, static_cast<uint16_t>(base + 1),
                                                     static_cast<uint16_t>(base + 2), base,
                                                     static_cast<uint16_t>(base + 2),
                                                     static_cast<uint16_t>(base + 3)});
        }
    }
    // The cap is a fan: after the 8 * 3 * 4 = 96 side vertices the centre is number 96 and the rim
    // runs from 97 to 104.
    const auto centre = static_cast<uint16_t>(mesh.world.size());
    const uint32_t top = Argb(250.0f, 250.0f, 250.0f);
    mesh.world.push_back(WorldVertex(0, 0, POST_HEIGHT, top, 0, 0));
    for (int32_t s = 0; s < POST_SIDES; ++s) {
        const float a = step * static_cast<float>(s);
        mesh.world.push_back(WorldVertex(POST_RADIUS * std::cos(a), POST_RADIUS * std::sin(a), POST_HEIGHT, top, 0, 0));
        const auto here = static_cast<uint16_t>(centre + 1 + s);
        // The remainder closes the fan: for the last side, here is 104 and next wraps back to 97.
        const auto next = static_cast<uint16_t>(centre + 1 + (s + 1) % POST_SIDES);
        mesh.indices.insert(mesh.indices.end(), {centre, here, next});
    }
    mesh.screen = mesh.world;
}

}  // namespace

void BuildDemoSceneGeometry() {
    BuildGround(DemoSceneGeometry.ground);
    BuildPost(DemoSceneGeometry.post);
}

// Swaps in an empty record; the draw code then finds no vertices and skips both meshes.
void FreeDemoSceneGeometry() { DemoSceneGeometry = DemoSceneGeometryRecord{}; }
