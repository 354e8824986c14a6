/*
 * Models a motorbike's parts from boxes, tubes and rings, and stores them with their textures in a
 * data file. The mesh functions start a MeshBuilder, add a material, pass its index to the shapes
 * and end with Build. Parts have their own frames, with y forward and z up: the body's origin is
 * the swing-arm pivot, the swing arm's is the rear axle. AddDemoBike writes the meshes, paints the
 * pictures and adds the marker, arrow and shadow.
 */
#include "tools/gendemo/DemoBike.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/BmpWriter.h"
#include "tools/MeshWriter.h"
#include "tools/gendemo/DemoSkins.h"

namespace tools {

namespace {

constexpr float kTurn = 6.2831855f;

// The swing-arm pivot to the steering head; the rear axle to the pivot.
constexpr Vec3 kHead = {0.0f, 2.13199f, 1.70005f};
constexpr Vec3 kPivot = {0.0f, 1.64561f, 0.48575f};
// The fork's axle and its travel.
constexpr Vec3 kAxle = {0.0f, 0.51f, -1.0199f};

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// The skin's picture spans the whole texture; each part takes a strip.
UvRect Strip(int i) { return {0.0f, static_cast<float>(i) / 8.0f, 1.0f, static_cast<float>(i + 1) / 8.0f}; }

// Turns a ring built round z into one round x (a rotation: z to x, x to y, y to z).
MeshSource AboutX(MeshSource m) {
    // The copy is needed because v.x is overwritten before v.y is worked out from it. Normals turn
    // with the points, and as a rotation mirrors nothing, the triangles keep their winding: (0, 0,
    // 1) goes to (1, 0, 0).
    for (MeshVertex& v : m.vertices) {
        const MeshVertex o = v;
        v.x = o.z;
        v.y = o.x;
        v.z = o.y;
        v.nx = o.nz;
        v.ny = o.nx;
        v.nz = o.ny;
    }
    return m;
}

struct Rgb {
    uint8_t r, g, b;
};

// Calls colourAt once for each pixel, row by row. The auto parameter makes this a template, so
// lambdas are taken directly; size_t keeps the products from wrapping in 32 bits.
BmpPicture Flat(uint32_t w, uint32_t h, auto colourAt) {
    std::vector<uint8_t> rgb(size_t{w} * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const Rgb c = colourAt(x, y);
            uint8_t* p = &rgb[(size_t{y} * w + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    return BmpFromRgb24(w, h, rgb);
}

BmpPicture Grey(uint32_t w, uint32_t h, auto alphaAt) {
    std::vector<uint8_t> px(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) px[size_t{y} * w + x] = alphaAt(x, y);
    std::vector<uint32_t> ramp;
    // Entry i is grey level i, so a pixel's index is its alpha value.
    for (uint32_t i = 0; i < 256; ++i) ramp.push_back(BmpColour(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)));
    return BmpFromIndexed(w, h, px, ramp);
}

// Tread blocks round the tyre, silver spokes; rear darker.
BmpPicture WheelPicture(bool rear) {
    return Flat(64, 64, [rear](uint32_t x, uint32_t y) -> Rgb {
        // Blocks of 4 x 8 pixels alternate: (5, 3) gives 1 + 0, odd and dark, and (5, 9) gives 1 +
        // 1, even and light. In DemoBikeWheel the tyre takes v up to 0.6 and the spokes from 0.7,
        // rows 38 and 45 of 64, so the change at row 40 falls between them.
        if (y < 40) return ((x / 4 + y / 8) % 2) ? Rgb{25, 25, 28} : Rgb{55, 55, 60};
        return rear ? Rgb{150, 150, 160} : Rgb{200, 200, 210};
    });
}

}  // namespace

MeshSource DemoBikeBody(int variant) {
    MeshBuilder b;
    const uint16_t skin = b.AddMaterial("body", 0);
    // Nothing but the engine's width varies: 0.35, 0.43 and 0.51 for variants 0 to 2.
    const float engine = 0.35f + 0.08f * static_cast<float>(variant);
    // Frame tubes from the pivot up to the steering head and under the engine.
    b.AddTube({0.0f, 0.0f, 0.3f}, Add(kHead, {0.0f, -0.1f, -0.1f}), 0.1f, 0.1f, 6, skin, skin, Strip(0));
    b.AddTube({0.0f, 0.1f, -0.2f}, Add(kHead, {0.0f, -0.2f, -0.5f}), 0.09f, 0.09f, 6, skin, skin, Strip(0));
    // Engine, tank, seat, side plates and the rear fender.
    b.AddBox({0.0f, 1.0f, -0.05f}, {engine, 0.55f, 0.45f}, skin, Strip(1));
    b.AddBox({0.0f, 1.55f, 1.45f}, {0.42f, 0.55f, 0.3f}, skin, Strip(2));
    b.AddBox({0.0f, 0.25f, 1.25f}, {0.32f, 0.95f, 0.12f}, skin, Strip(3));
    b.AddBox({0.0f, -0.35f, 0.95f}, {0.4f, 0.35f, 0.3f}, skin, Strip(4));
    b.AddBox({0.0f, -1.35f, 1.18f}, {0.25f, 0.9f, 0.05f}, skin, Strip(5));
    // Exhaust along the right side.
    b.AddTube({0.45f, 0.9f, 0.2f}, {0.5f, -1.2f, 0.95f}, 0.12f, 0.12f, 6, skin, skin, Strip(6));
    // Number plate on the front.
    b.AddBox(Add(kHead, {0.0f, 0.25f, 0.35f}), {0.45f, 0.04f, 0.35f}, skin, Strip(7));
    return b.Build();
}

MeshSource DemoBikeWheel() {
    MeshBuilder b;
    const uint16_t tyre = b.AddMaterial("tyre", 0);
    const uint16_t hub = b.AddMaterial("hub", 0);
    b.AddTorus({0.0f, 0.0f, 0.0f}, 1.02f, 0.18f, 20, 6, tyre, {0.0f, 0.0f, 1.0f, 0.6f});
    for (int s = 0; s < 8; ++s) {
        const float a = kTurn * static_cast<float>(s) / 8.0f;
        // Spokes leave the hub on alternate sides and meet in the middle plane at the rim. Their
        // ends are hidden: they start at radius 0.18, inside the hub's 0.22, and stop at 0.9,
        // inside a tyre whose ring reaches in to 1.02 - 0.18 = 0.84.
        const float side = (s % 2) ? 0.12f : -0.12f;
        b.AddTube({0.18f * std::cos(a), 0.18f * std::sin(a), side}, {0.9f * std::cos(a), 0.9f * std::sin(a), 0.0f},
                  0.025f, 0.025f, 3, -1, tyre, {0.0f, 0.7f, 1.0f, 1.0f});
    }
    b.AddTube({0.0f, 0.0f, -0.22f}, {0.0f, 0.0f, 0.22f}, 0.22f, 0.22f, 8, hub, hub, Strip(1));
    // Built round z, where cos and sin place the spokes directly, and turned last so that the axle
    // lies along x.
    return AboutX(b.Build());
}

MeshSource DemoBikeSwingArm() {
    MeshBuilder b;
    const uint16_t skin = b.AddMaterial("swingarm", 0);
    for (float x : {-0.32f, 0.32f})
        b.AddTube({x, 0.0f, 0.0f}, {x * 0.8f, kPivot.y, kPivot.z}, 0.09f, 0.12f, 6, skin, skin, Strip(6));
    b.AddTube({-0.3f, kPivot.y - 0.1f, kPivot.z}, {0.3f, kPivot.y - 0.1f, kPivot.z}, 0.1f, 0.1f, 6, skin, skin,
              Strip(6));
    // The shock up toward the seat.
    b.AddTube({0.0f, kPivot.y - 0.4f, kPivot.z + 0.05f}, {0.0f, kPivot.y + 0.2f, kPivot.z + 1.0f}, 0.08f, 0.08f, 6,
              skin, skin, Strip(5));
    return b.Build();
}

MeshSource DemoBikeHandlebar() {
    MeshBuilder b;
    const uint16_t skin = b.AddMaterial("handlebar", 0);
    b.AddTube({0.0f, 0.0f, 0.0f}, {0.0f, -0.2f, 0.45f}, 0.1f, 0.1f, 6, skin, skin, Strip(7));
    b.AddTube({-1.05f, -0.3f, 0.55f}, {1.05f, -0.3f, 0.55f}, 0.05f, 0.05f, 6, skin, skin, Strip(7));
    // The two signs of x mirror the grips. They run from 0.945 in to 0.72 with radius 0.08,
    // thicker than the bar's 0.05, so they cover it.
    for (float x : {-0.9f, 0.9f})
        b.AddTube({x * 1.05f, -0.3f, 0.55f}, {x * 0.8f, -0.3f, 0.55f}, 0.08f, 0.08f, 6, skin, skin, Strip(2));
    b.AddBox({0.0f, -0.05f, -0.05f}, {0.45f, 0.18f, 0.06f}, skin, Strip(7));
    return b.Build();
}

MeshSource DemoBikeForks() {
    MeshBuilder b;
    const uint16_t skin = b.AddMaterial("forks", 0);
    // Along the travel (0, 1, -2) down to the axle, from near the steering head.
    const float k = 1.0f / std::sqrt(5.0f);
    for (float x : {-0.38f, 0.38f}) {
        const Vec3 axle = {x, kAxle.y, kAxle.z};
        const Vec3 top = {x, kAxle.y - 2.3f * k * 1.0f, kAxle.z + 2.3f * k * 2.0f};
        b.AddTube(axle, top, 0.1f, 0.1f, 6, skin, skin, Strip(6));
    }
    // Front fender over the wheel.
    b.AddBox({0.0f, kAxle.y + 0.1f, kAxle.z + 1.35f}, {0.22f, 0.8f, 0.04f}, skin, Strip(5));
    return b.Build();
}

MeshSource DemoCourseMarker() {
    MeshBuilder b;
    const uint16_t m = b.AddMaterial("zada", 0);
    // A ring on a pole, seen from far; drawn 10 below the course point.
    b.AddTube({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 16.0f}, 0.3f, 0.3f, 6, m, m, {0.0f, 0.5f, 1.0f, 1.0f});
    // The pole's top at 16 meets the ring's lowest point, 18 - 2, so the two parts join without a
    // gap.
    b.AddTorus({0.0f, 0.0f, 18.0f}, 2.0f, 0.35f, 16, 6, m, {0.0f, 0.0f, 1.0f, 0.5f});
    return b.Build();
}

MeshSource DemoDirectionArrow() {
    MeshBuilder b;
    const uint16_t m = b.AddMaterial("arrow", 0);
    // Pointing along +y, 20 times its drawn size.
    b.AddBox({0.0f, -10.0f, 0.0f}, {6.0f, 14.0f, 2.0f}, m);
    // The upper and lower faces have their own vertices because their normals point opposite ways.
    const uint16_t tip = b.AddVertex({0.0f, 24.0f, 0.0f}, {0, 0, 1}, 0.5f, 0.0f);
    const uint16_t l = b.AddVertex({-16.0f, 4.0f, 2.0f}, {0, 0, 1}, 0.0f, 1.0f);
    const uint16_t r = b.AddVertex({16.0f, 4.0f, 2.0f}, {0, 0, 1}, 1.0f, 1.0f);
    const uint16_t lb = b.AddVertex({-16.0f, 4.0f, -2.0f}, {0, 0, -1}, 0.0f, 1.0f);
    const uint16_t rb = b.AddVertex({16.0f, 4.0f, -2.0f}, {0, 0, -1}, 1.0f, 1.0f);
    const uint16_t tb = b.AddVertex({0.0f, 24.0f, -2.0f}, {0, 0, -1}, 0.5f, 0.0f);
    // The winding makes this face look up; the next lists right before left to look down, and the
    // quad closes the back, toward -y. Swapping two corners would turn a face round.
    b.AddTriangle(tip, l, r, m);
    b.AddTriangle(tb, rb, lb, m);
    b.AddQuad(l, lb, rb, r, m);
    return b.Build();
}

void AddDemoBike(DemoDataFile& data) {
    const char* bodies[3] = {"BIKES\\Body125.JM5", "BIKES\\Body250.JM5", "BIKES\\Body500.JM5"};
    // The index picks both the file name and the variant, so bodies must stay in the order of the
    // engine sizes.
    for (int i = 0; i < 3; ++i) data.Add(bodies[i], WriteJm5(DemoBikeBody(i)), true);
    data.Add("BIKES\\Wheel.JM5", WriteJm5(DemoBikeWheel()), true);
    data.Add("BIKES\\rearfrks.JM5", WriteJm5(DemoBikeSwingArm()), true);
    data.Add("BIKES\\handleb.JM5", WriteJm5(DemoBikeHandlebar()), true);
    data.Add("BIKES\\forks.JM5", WriteJm5(DemoBikeForks()), true);
    data.Add("BIKES\\TEXTURES\\BIKET03.BMP", WriteBmp(DemoSkinPicture(3, false)), true);
    data.Add("BIKES\\TEXTURES\\FrntWhel.bmp", WriteBmp(WheelPicture(false)), true);
    data.Add("BIKES\\TEXTURES\\RearWhel.bmp", WriteBmp(WheelPicture(true)), true);
    const auto opaque = [](uint32_t, uint32_t) -> uint8_t { return 255; };
    data.Add("BIKES\\TEXTURES\\FrntWhelA.bmp", WriteBmp(Grey(64, 64, opaque)), true);
    data.Add("BIKES\\TEXTURES\\RearWhelA.bmp", WriteBmp(Grey(64, 64, opaque)), true);
    data.Add("ZADA\\ainode.JM5", WriteJm5(DemoCourseMarker()), true);
    data.Add("ZADA\\ainode.bmp", WriteBmp(Flat(32, 32, [](uint32_t x, uint32_t y) -> Rgb {
                 return ((x / 8 + y / 8) % 2) ? Rgb{250, 220, 30} : Rgb{30, 30, 30};
             })),
             true);
    data.Add("ZADA\\ainode_a.bmp", WriteBmp(Grey(32, 32, [](uint32_t, uint32_t) -> uint8_t { return 220; })), true);
    data.Add("dirarow\\arrow.JM5", WriteJm5(DemoDirectionArrow()), true);
    // In the last row, 31, green is 150 + 93 = 243; a picture of more than 36 rows would pass 255
    // and wrap.
    data.Add("dirarow\\arrow.bmp",
             WriteBmp(Flat(32, 32, [](uint32_t, uint32_t y) -> Rgb { return {40, static_cast<uint8_t>(150 + y * 3), 60}; })),
             true);
    // As large as the built-in alpha it takes.
    data.Add("Textures\\shadow.bmp", WriteBmp(Flat(64, 64, [](uint32_t, uint32_t) -> Rgb { return {20, 20, 20}; })), true);
}

}  // namespace tools
