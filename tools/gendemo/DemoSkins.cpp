/*
 * Paints square bike and rider skins pixel by pixel and delivers them as packed data file entries
 * or as loose BMP files. A classifier sorts each pixel into base, stripe, plate or plate edge, and
 * the picture builder turns that number into a colour of the chosen scheme. The part number
 * doubles as the palette index, so its values and the colour order must stay in step.
 */
#include "tools/gendemo/DemoSkins.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tools {

namespace {

constexpr uint32_t kSide = 128;

struct Scheme {
    uint8_t base[3];
    uint8_t stripe[3];
};

constexpr Scheme kSchemes[] = {
    {{200, 30, 30}, {250, 250, 250}},   // red and white
    {{30, 60, 200}, {250, 210, 20}},    // blue and yellow
    {{40, 160, 60}, {20, 20, 20}},      // green and black
    {{230, 120, 20}, {30, 30, 120}},    // orange and navy
};

// 0 base, 1 stripe, 2 plate, 3 plate edge.
uint8_t Part(uint32_t x, uint32_t y, int kind) {
    const bool plate = x >= 40 && x < 88 && y >= 40 && y < 80;
    if (plate) return x < 42 || x >= 86 || y < 42 || y >= 78 ? 3 : 2;
    // Diagonal bands 16 pixels wide, every third one striped. Kind shifts them by 8: at x + y = 8,
    // kind 0 gives 8 / 16 = 0 (stripe), kind 1 gives 16 / 16 = 1 (base).
    return ((x + y + static_cast<uint32_t>(kind) * 8) / 16) % 3 == 0 ? 1 : 0;
}

}  // namespace

BmpPicture DemoSkinPicture(int kind, bool indexed) {
    // Kind must not be negative, because % keeps the sign and would index before the table.
    const Scheme& s = kSchemes[kind % 4];
    const uint8_t colours[4][3] = {{s.base[0], s.base[1], s.base[2]},
                                   {s.stripe[0], s.stripe[1], s.stripe[2]},
                                   {245, 245, 235},
                                   {10, 10, 10}};
    if (indexed) {
        std::vector<uint8_t> px(kSide * kSide);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) px[y * kSide + x] = Part(x, y, kind);
        std::vector<uint32_t> table;
        for (const auto& c : colours) table.push_back(BmpColour(c[0], c[1], c[2]));
        return BmpFromIndexed(kSide, kSide, px, table);
    }
    std::vector<uint8_t> rgb(kSide * kSide * 3);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const uint8_t* c = colours[Part(x, y, kind)];
            // A soft shade down the picture, so the 24-bit skin is not flat.
            const uint32_t shade = 200 + (55 * (kSide - y)) / kSide;
            // Row 0 has shade 255 and keeps full colour; row 127 has 200, so a 250 becomes 196.
            for (int k = 0; k < 3; ++k) rgb[(y * kSide + x) * 3 + k] = static_cast<uint8_t>(c[k] * shade / 255);
        }
    return BmpFromRgb24(kSide, kSide, rgb);
}

void AddDemoSkins(DemoDataFile& data) {
    char name[64];
    for (int i = 1; i <= 2; ++i) {
        std::snprintf(name, sizeof name, "BIKES\\TEXTURES\\BIKET%02d.BMP", i);
        // Bikes 1 and 2 take kinds 0 and 1, riders 1 and 2 take kinds 2 and 3, so no two share a
        // scheme.
        data.Add(name, WriteBmp(DemoSkinPicture(i - 1, false)), true);
        std::snprintf(name, sizeof name, "RIDER\\TEXTURE\\RIDERT%02d.BMP", i);
        data.Add(name, WriteBmp(DemoSkinPicture(i + 1, false)), true);
    }
    // The bike's alpha: opaque but for see-through corners.
    std::vector<uint8_t> grey(kSide * kSide);
    std::vector<uint32_t> ramp;
    // Entry i is grey level i, so the indices written below are the levels themselves.
    for (uint32_t i = 0; i < 256; ++i) ramp.push_back(BmpColour(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)));
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) grey[y * kSide + x] = (x < 8 || x >= kSide - 8) && (y < 8 || y >= kSide - 8) ? 0 : 255;
    data.Add("BIKES\\TEXTURES\\bike-a.bmp", WriteBmp(BmpFromIndexed(kSide, kSide, grey, ramp)), true);
}

bool WriteDemoSkinFolders(const std::string& programFolder) {
    const struct {
        const char* file;
        int kind;
        bool indexed;
    } files[] = {
        {"Skins/Bike/Demo8.bmp", 2, true},
        {"Skins/Bike/Demo24.bmp", 3, false},
        {"Skins/Rider/Demo8.bmp", 0, true},
        {"Skins/Rider/Demo24.bmp", 1, false},
    };
    for (const auto& f : files) {
        // The first failure ends the run; pictures already written stay on disk.
        if (!WriteBmpFile(programFolder + "/" + f.file, DemoSkinPicture(f.kind, f.indexed))) {
            std::fprintf(stderr, "trelk_gendemo: cannot write %s\n", f.file);
            return false;
        }
    }
    return true;
}

}  // namespace tools
