// Writes the ground-surface chunk ("PHYS" body): the version-1000 form with
// its wrap word and optional surface and colour maps, or the old form of a
// bare surface bitmap.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

struct PhysDesc {
    bool oldForm = false;          // a bare surface bitmap, no version word
    uint32_t wrap = 0;
    bool hasSurface = true;
    uint32_t surfaceWidth = 0, surfaceHeight = 0;
    std::vector<uint8_t> surface;  // ids, rows along y, first row at min y
    bool hasColour = false;
    uint32_t colourWidth = 0, colourHeight = 0;
    uint16_t colourBits = 24;      // 24 or 32
    std::vector<uint32_t> colour;  // 0x00RRGGBB, rows like the surface
};

std::vector<uint8_t> PhysBody(const PhysDesc& desc);

}  // namespace tools
