#include "tools/gendemo/DemoMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace tools {

namespace {

constexpr float TURN = 6.2831855f;

struct Rgb {
    uint8_t r, g, b;
};

class Picture {
public:
    Picture(uint32_t w, uint32_t h) : w_(w), h_(h), rgb_(size_t{w} * h * 3) {}
    void Set(uint32_t x, uint32_t y, Rgb c) {
        if (x >= w_ || y >= h_) return;
        uint8_t* p = &rgb_[(size_t{y} * w_ + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Rgb c) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) Set(x, y, c);
    }
    BmpPicture Bmp() const { return BmpFromRgb24(w_, h_, rgb_); }

private:
    uint32_t w_, h_;
    std::vector<uint8_t> rgb_;
};

int32_t Grain(uint32_t x, uint32_t y) {
    uint32_t h = x * 2654435761u ^ y * 40503u;
    h = (h ^ (h >> 15)) * 2246822519u;
    return static_cast<int32_t>((h ^ (h >> 13)) % 31u) - 15;
}

uint8_t Shade(uint8_t v, int32_t d) { return static_cast<uint8_t>(std::clamp(v + d, 0, 255)); }
Rgb Shade(Rgb c, int32_t d) { return {Shade(c.r, d), Shade(c.g, d), Shade(c.b, d)}; }

// The straw of the side in the top half, the cut end's rings in the bottom half.
BmpPicture HayBalePicture() {
    Picture p(64, 64);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x) p.Set(x, y, Shade({214, 180, 90}, Grain(x, y) + ((x % 8) < 2 ? -30 : 0)));
    for (uint32_t y = 32; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const float dx = static_cast<float>(x) - 31.5f, dy = static_cast<float>(y) - 47.5f;
            const int ring = static_cast<int>(std::sqrt(dx * dx + dy * dy)) / 3;
            p.Set(x, y, Shade({190, 150, 70}, Grain(x, y) + (ring % 2 ? -25 : 10)));
        }
    return p.Bmp();
}

// Rubber with a white band and tread blocks across it.
BmpPicture TyrePicture() {
    Picture p(64, 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            Rgb c = ((x / 4) % 2 && (y < 10 || y > 22)) ? Rgb{20, 20, 22} : Rgb{45, 45, 50};
            if (y >= 14 && y <= 17) c = (x / 8) % 2 ? Rgb{230, 230, 230} : Rgb{200, 30, 30};
            p.Set(x, y, Shade(c, Grain(x, y) / 3));
        }
    return p.Bmp();
}

// The cloth in red and white stripes with a dark band, the poles grey at the right.
BmpPicture BannerPicture() {
    Picture p(128, 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 112; ++x) {
            Rgb c = (x / 14) % 2 ? Rgb{240, 240, 240} : Rgb{210, 30, 40};
            if (y >= 24 && y < 40) c = Rgb{20, 40, 110};
            if (y >= 28 && y < 36 && (x / 6) % 3 == 0) c = Rgb{250, 200, 40};
            p.Set(x, y, c);
        }
    p.Fill(112, 0, 128, 64, {150, 150, 160});
    return p.Bmp();
}

// Bark in the left quarter; a round leafy crown on black elsewhere.
BmpPicture TreePicture() {
    Picture p(128, 128);
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 32; ++x) p.Set(x, y, Shade({110, 75, 45}, Grain(x, y) + ((x % 6) < 2 ? -25 : 0)));
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 32; x < 128; ++x) {
            const float dx = (static_cast<float>(x) - 80.0f) / 46.0f, dy = (static_cast<float>(y) - 64.0f) / 62.0f;
            const float edge = 1.0f - 0.12f * std::sin(static_cast<float>(x) * 0.9f) * std::cos(static_cast<float>(y) * 0.7f);
            if (dx * dx + dy * dy < edge * edge) {
                // Never quite black, so only the background is see-through.
                p.Set(x, y, Shade({50, 130, 45}, Grain(x, y) * 2 + ((x + y) % 9 == 0 ? 40 : 0)));
            }
        }
    return p.Bmp();
}

// Grey and white post stripes in the left quarter, the beam's chequered
// banner with a dark band across it in the rest.
BmpPicture StartGatePicture() {
    Picture p(128, 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 32; ++x) p.Set(x, y, (y / 8) % 2 ? Rgb{230, 230, 230} : Rgb{40, 40, 48});
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 32; x < 128; ++x) {
            Rgb c = ((x / 8) + (y / 8)) % 2 ? Rgb{250, 250, 250} : Rgb{20, 20, 20};
            if (y >= 20 && y < 44) c = Rgb{200, 40, 30};
            p.Set(x, y, c);
        }
    return p.Bmp();
}

// Yellow cloth with a black check in the right half, the pole grey at the left.
BmpPicture FlagPicture() {
    Picture p(64, 32);
    p.Fill(0, 0, 16, 32, {170, 170, 175});
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 16; x < 64; ++x) p.Set(x, y, ((x / 8) + (y / 8)) % 2 ? Rgb{250, 220, 30} : Rgb{30, 30, 30});
    return p.Bmp();
}

}  // namespace

MeshSource DemoStartGate() {
    MeshBuilder b;
    const uint16_t post = b.AddMaterial("gate post", 0);
    const uint16_t beam = b.AddMaterial("gate beam", 0);
    b.AddBox({-31.4f, 0, 4.5f}, {0.6f, 0.6f, 4.5f}, post, {0, 0, 0.25f, 1});
    b.AddBox({31.4f, 0, 4.5f}, {0.6f, 0.6f, 4.5f}, post, {0, 0, 0.25f, 1});
    b.AddBox({0, 0, 8.25f}, {32.0f, 0.6f, 0.75f}, beam, {0.25f, 0, 1, 1});
    return b.Build();
}

MeshSource DemoFlag() {
    MeshBuilder b;
    const uint16_t pole = b.AddMaterial("flag pole", 0);
    const uint16_t cloth = b.AddMaterial("flag cloth", MESH_MATERIAL_NO_CULL);
    b.AddTube({0, 0, 0}, {0, 0, 4.2f}, 0.1f, 0.1f, 6, pole, pole, {0, 0, 0.25f, 1}, {0, 0, 0.25f, 1});
    const uint16_t a = b.AddVertex({0.1f, 0, 4.2f}, {0, -1, 0}, 0.25f, 0);
    const uint16_t c = b.AddVertex({1.5f, 0, 4.2f}, {0, -1, 0}, 1, 0);
    const uint16_t d = b.AddVertex({1.5f, 0, 3.0f}, {0, -1, 0}, 1, 1);
    const uint16_t e = b.AddVertex({0.1f, 0, 3.0f}, {0, -1, 0}, 0.25f, 1);
    b.AddQuad(e, d, c, a, cloth);
    return b.Build();
}

MeshSource DemoHayBale() {
    MeshBuilder b;
    const uint16_t straw = b.AddMaterial("straw", 0);
    const uint16_t ends = b.AddMaterial("bale end", 0);
    b.AddTube({-1.5f, 0, 1.5f}, {1.5f, 0, 1.5f}, 1.5f, 1.5f, 16, ends, straw, {0, 0, 2, 0.5f}, {0, 0.5f, 1, 1});
    return b.Build();
}

MeshSource DemoTyreStack() {
    MeshBuilder b;
    const uint16_t rubber = b.AddMaterial("tyre", 0);
    constexpr float tube = 0.35f, ring = 1.2f - tube;
    for (int k = 0; k < 5; ++k)
        b.AddTorus({0, 0, tube + 2.0f * tube * static_cast<float>(k)}, ring, tube, 18, 5, rubber, {0, 0, 3, 1});
    return b.Build();
}

MeshSource DemoBanner() {
    MeshBuilder b;
    const uint16_t cloth = b.AddMaterial("banner", MESH_MATERIAL_NO_CULL);
    const uint16_t pole = b.AddMaterial("pole", 0);
    constexpr int columns = 20, rows = 6;
    constexpr float left = -5.0f, width = 10.0f, bottom = 1.8f, height = 3.0f;
    std::vector<uint16_t> grid;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            const float u = static_cast<float>(c) / columns, v = static_cast<float>(r) / rows;
            grid.push_back(b.AddVertex({left + width * u, 0, bottom + height * (1.0f - v)}, {0, -1, 0},
                                       u * 0.875f, v));
        }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int a = r * (columns + 1) + c;
            // Faces -y: the side the row is seen from.
            b.AddQuad(grid[a + columns + 1], grid[a + columns + 2], grid[a + 1], grid[a], cloth);
        }
    for (float x : {left, left + width})
        b.AddTube({x, 0, 0}, {x, 0, bottom + height + 0.2f}, 0.12f, 0.12f, 6, pole, pole, {0.88f, 0, 1, 1},
                  {0.88f, 0, 1, 1});
    return b.Build(16, ClothWave(left, left + width, 0.45f, 5.0f, 16));
}

MeshSource DemoTree() {
    MeshBuilder b;
    const uint16_t trunk = b.AddMaterial("trunk", MESH_MATERIAL_NO_CULL);
    const uint16_t leaves = b.AddMaterial("leaves", MESH_MATERIAL_COLOUR_KEY);
    b.AddLathe({0, 0, 0}, {{0.55f, 0.0f}, {0.4f, 3.0f}, {0.3f, 7.0f}, {0.12f, 11.0f}}, 8, trunk, {0, 0, 0.25f, 1});
    const UvRect crown{0.25f, 0.0f, 1.0f, 1.0f};
    b.AddCrossedQuads({0, 0, 4.0f}, 9.0f, 7.0f, 3, leaves, crown);
    b.AddCrossedQuads({0, 0, 8.0f}, 6.5f, 7.0f, 3, leaves, crown);
    return b.Build();
}

BmpPicture DemoMeshPicture(const char* name) {
    if (std::strcmp(name, "HayBale") == 0) return HayBalePicture();
    if (std::strcmp(name, "TyreStack") == 0) return TyrePicture();
    if (std::strcmp(name, "Banner") == 0) return BannerPicture();
    if (std::strcmp(name, "StartGate") == 0) return StartGatePicture();
    if (std::strcmp(name, "Flag") == 0) return FlagPicture();
    return TreePicture();
}

void AddDemoMeshes(DemoDataFile& data) {
    const struct {
        const char* name;
        MeshSource (*build)();
    } meshes[] = {{"HayBale", DemoHayBale}, {"TyreStack", DemoTyreStack}, {"Banner", DemoBanner}, {"Tree", DemoTree}};
    for (const auto& m : meshes) {
        const std::string base = std::string("OBJECTS\\") + m.name;
        data.Add(base + ".JM5", WriteJm5(m.build()), true);
        data.Add(base + ".bmp", WriteBmp(DemoMeshPicture(m.name)), true);
    }
}

}  // namespace tools
