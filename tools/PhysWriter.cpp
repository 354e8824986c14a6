/*
 * Builds a body from a surface bitmap and an optional colour bitmap; the old form is the surface
 * bitmap alone, the other puts a flag before each.
 */
#include "tools/PhysWriter.h"

#include "tools/ByteWriter.h"
#include "tools/WorldWriter.h"

namespace tools {

namespace {

std::vector<uint8_t> ColourRows(const PhysDesc& d) {
    const uint32_t bytes = d.colourBits / 8u;
    std::vector<uint8_t> rows(static_cast<size_t>(d.colourWidth) * d.colourHeight * bytes);
    // Colours beyond the bitmap are ignored, and pixels without one stay zero. Bytes go low first:
    // 0x1234 at 16 bits becomes 34 12.
    for (size_t i = 0; i < static_cast<size_t>(d.colourWidth) * d.colourHeight && i < d.colour.size(); ++i) {
        const uint32_t c = d.colour[i];
        for (uint32_t b = 0; b < bytes; ++b) rows[i * bytes + b] = static_cast<uint8_t>(c >> (8 * b));
    }
    return rows;
}

}  // namespace

std::vector<uint8_t> PhysBody(const PhysDesc& d) {
    const std::vector<uint8_t> surface = WriteGroundMapBitmap(d.surfaceWidth, d.surfaceHeight, 8, d.surface);
    if (d.oldForm) return surface;
    ByteWriter w;
    w.U32(1000);
    w.U32(d.wrap);
    w.U32(d.hasSurface ? 1 : 0);
    if (d.hasSurface) w.Bytes(surface);
    w.U32(d.hasColour ? 1 : 0);
    if (d.hasColour) w.Bytes(WriteGroundMapBitmap(d.colourWidth, d.colourHeight, d.colourBits, ColourRows(d)));
    return w.Data();
}

}  // namespace tools
