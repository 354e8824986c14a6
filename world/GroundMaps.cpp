/*
 * Turns a chunk body into at most two pixel grids stretched over the world box, then answers point
 * lookups in them. LoadGroundMaps picks the chunk layout and hands each bitmap to
 * ReadGroundBitmap, which checks sizes against the bytes left before it allocates. Lookups go
 * through GroundMapIndex, which combines a map's own scale with the box and wrap flag shared in
 * GroundMaps. Loading must therefore come first; without a map the lookups return fixed defaults.
 */
#include "world/GroundMaps.h"

#include <algorithm>
#include <cstddef>

#include "platform/DataStream.h"
#include "base/Maths.h"

GroundMapsState GroundMaps;

namespace {

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Four bytes per entry: 16 entries make 64 bytes, 256 make 1024. Depths of 24 and 32 bits fall
// through to 0, as their pixels carry the colour themselves.
uint32_t PaletteBytes(uint32_t bits) {
    if (bits == 1) return 0;
    if (bits >= 2 && bits <= 4) return 64;
    if (bits >= 5 && bits <= 8) return 1024;
    return 0;
}

bool ReadWord(DataStream* stream, uint32_t* remaining, uint32_t* out) {
    uint8_t b[4];
    if (*remaining < 4 || stream->Read(b, 4) != kStreamOk) return false;
    *remaining -= 4;
    *out = Le32(b);
    return true;
}

// Empties the map so that no half-read bitmap passes Present(). The caller's remaining count stays
// unlowered although the stream may have moved, so reading cannot simply go on after a refusal.
int32_t Refuse(GroundMap* map) {
    *map = GroundMap{};
    return 1;
}

// With wrap 0 a pixel outside the map takes the nearest edge. Otherwise it moves by whole map
// sizes, ten steps at most: for n = 100, 250 becomes 50 after two steps, while 1250 uses up all
// ten and gives 0. The cap keeps a far-off coordinate from looping for long.
int64_t WrapOrClamp(int64_t p, int32_t n, int32_t wrap) {
    if (wrap == 0) {
        if (p < 0) return 0;
        if (p > n - 1) return n - 1;
        return p;
    }
    int32_t budget = 10;
    while (p < 0 && budget > 0) { p += n; --budget; }
    while (p >= n && budget > 0) { p -= n; --budget; }
    if (budget == 0) p = 0;
    // A spent budget on the far side still needs a valid pixel.
    if (p < 0 || p >= n) p = 0;
    return p;
}

}  // namespace

int32_t ReadGroundBitmap(DataStream* stream, uint32_t* remaining, const WorldBoundsRecord* bounds,
                         GroundBitmapKind kind, GroundMap* map) {
    *map = GroundMap{};
    if (!stream || !bounds) return 1;
    uint8_t info[GROUND_MAP_INFO_SIZE];
    if (*remaining < GROUND_MAP_INFO_SIZE || stream->Read(info, GROUND_MAP_INFO_SIZE) != kStreamOk) return Refuse(map);
    const uint32_t infoSize = Le32(info);
    const int32_t width = static_cast<int32_t>(Le32(info + 4));
    const int32_t height = static_cast<int32_t>(Le32(info + 8));
    const uint32_t bits = static_cast<uint32_t>(info[14]) | static_cast<uint32_t>(info[15]) << 8;
    // A negative height is refused too, so row 0 is always the row at min y.
    if (infoSize != GROUND_MAP_INFO_SIZE || width <= 0 || height <= 0) return Refuse(map);
    const bool bitsOk = kind == GroundBitmapKind::Surface8 ? bits == 8 : (bits == 24 || bits == 32);
    if (!bitsOk) return Refuse(map);
    const float spanX = bounds->maxX - bounds->minX, spanY = bounds->maxY - bounds->minY;
    // Also false for NaN and infinite boxes: no scale can be formed.
    if (!(spanX > 0.0f && spanY > 0.0f && spanX < 3.0e38f && spanY < 3.0e38f)) return Refuse(map);

    // Both sides are below 2^31, so the pixel count fits; the byte count is
    // formed only once the count is known to be small.
    const int64_t pixelCount = static_cast<int64_t>(width) * height;
    if (pixelCount > GROUND_MAP_MAX_PIXELS) return Refuse(map);
    const int64_t stored = static_cast<int64_t>(bits / 8);
    // Stored rows are padded to an even byte count: five 8-bit pixels take 6 bytes, three 24-bit
    // pixels take 10.
    const int64_t rowBytes = ((stored * width + 1) / 2) * 2;
    const int64_t palette = PaletteBytes(bits);
    // The info header is counted again here because *remaining has not been lowered for it yet.
    // Passing this test also means the total fits the 32-bit subtraction at the end.
    const int64_t need = GROUND_MAP_INFO_SIZE + palette + rowBytes * height;
    if (need > static_cast<int64_t>(*remaining)) return Refuse(map);

    map->header.assign(info, info + GROUND_MAP_INFO_SIZE);
    map->header.resize(GROUND_MAP_INFO_SIZE + static_cast<size_t>(palette));
    if (palette != 0 && stream->Read(map->header.data() + GROUND_MAP_INFO_SIZE, static_cast<uint32_t>(palette)) != kStreamOk)
        return Refuse(map);
    const int32_t outBytes = kind == GroundBitmapKind::Surface8 ? 1 : 4;
    map->pixels.assign(static_cast<size_t>(pixelCount) * static_cast<size_t>(outBytes), 0);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int32_t y = 0; y < height; ++y) {
        if (stream->Read(row.data(), static_cast<uint32_t>(rowBytes)) != kStreamOk) return Refuse(map);
        uint8_t* out = map->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * outBytes;
        // Stored and kept pixels have the same size here, so one copy does the row and leaves its
        // padding byte behind.
        if (outBytes == 1 || bits == 32) {
            std::copy(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(width) * outBytes, out);
        } else {
            // Blue, green, red become the low three bytes of a 0x00RRGGBB word.
            for (int32_t x = 0; x < width; ++x) {
                out[x * 4 + 0] = row[static_cast<size_t>(x) * 3 + 0];
                out[x * 4 + 1] = row[static_cast<size_t>(x) * 3 + 1];
                out[x * 4 + 2] = row[static_cast<size_t>(x) * 3 + 2];
                out[x * 4 + 3] = 0;
            }
        }
    }
    *remaining -= static_cast<uint32_t>(need);
    map->width = width;
    map->height = height;
    map->bitCount = static_cast<uint16_t>(bits);
    map->bytesPerPixel = outBytes;
    // Pixels per world unit: 512 pixels over a span of 1024 give 0.5.
    map->xScale = static_cast<float>(width) / spanX;
    map->yScale = static_cast<float>(height) / spanY;
    return 0;
}

int32_t ReadGroundMapBitmap(DataStream* stream, uint32_t size, const WorldBoundsRecord* bounds) {
    uint32_t remaining = size;
    return ReadGroundBitmap(stream, &remaining, bounds, GroundBitmapKind::Surface8, &GroundMaps.surface);
}

// Old maps are dropped before anything is checked, so a failed load leaves none behind. In the
// versioned form a body that ends early still returns 0 and keeps what was read up to there.
int32_t LoadGroundMaps(DataStream* stream, uint32_t size, const WorldBoundsRecord* bounds) {
    GroundMaps.surface = GroundMap{};
    GroundMaps.colour = GroundMap{};
    if (!stream || !bounds) return 1;
    GroundMaps.bounds = *bounds;
    uint32_t remaining = size;
    // Taken before the first word, since in the old form that word is already part of the bitmap's
    // info header and must be read again.
    const int32_t start = stream->Tell();
    uint32_t first = 0;
    if (!ReadWord(stream, &remaining, &first)) return 1;
    if (first != GROUND_MAP_VERSION) {
        // The old form: the body is one surface bitmap; wrap stays as it was.
        if (stream->Seek(start, SEEK_SET) != kStreamOk) return 1;
        // Passes the full size, not remaining, because the seek gave back the four bytes.
        return ReadGroundMapBitmap(stream, size, bounds);
    }
    uint32_t wrap = 0, hasSurface = 0, hasColour = 0;
    if (!ReadWord(stream, &remaining, &wrap)) return 0;
    GroundMaps.wrap = wrap != 0 ? 1 : 0;
    if (!ReadWord(stream, &remaining, &hasSurface)) return 0;
    if (hasSurface != 0 &&
        ReadGroundBitmap(stream, &remaining, bounds, GroundBitmapKind::Surface8, &GroundMaps.surface) != 0) {
        // Where the colour flag would stand is unknown now.
        return 0;
    }
    if (!ReadWord(stream, &remaining, &hasColour)) return 0;
    // The result is ignored: a refused colour map is left empty and its lookups return 0, while
    // the surface map stays usable.
    if (hasColour != 0) ReadGroundBitmap(stream, &remaining, bounds, GroundBitmapKind::Colour, &GroundMaps.colour);
    return 0;
}

void FreeGroundMaps() {
    GroundMaps.surface = GroundMap{};
    GroundMaps.colour = GroundMap{};
    // An old-form chunk of the next world must not inherit this one's wrap.
    GroundMaps.wrap = 0;
}

// The map must be present, as a width of 0 has no valid pixel. With minX = -512 and a scale of
// 0.5, x = 0 falls in column 256; on row 2 of a 512-wide map the index is 2 * 512 + 256 = 1280.
int64_t GroundMapIndex(const GroundMap& map, float x, float y) {
    const int64_t px = WrapOrClamp(FloatToInt((x - GroundMaps.bounds.minX) * map.xScale), map.width, GroundMaps.wrap);
    const int64_t py = WrapOrClamp(FloatToInt((y - GroundMaps.bounds.minY) * map.yScale), map.height, GroundMaps.wrap);
    return py * map.width + px;
}

int32_t GetGroundSurfaceAt(float x, float y) {
    const GroundMap& m = GroundMaps.surface;
    if (!m.Present()) return 1;
    return m.pixels[static_cast<size_t>(GroundMapIndex(m, x, y))];
}

uint32_t GetGroundColourAt(float x, float y) {
    const GroundMap& m = GroundMaps.colour;
    if (!m.Present()) return 0;
    // The index counts pixels, and colour pixels are four bytes wide even when the file stored
    // three.
    return Le32(m.pixels.data() + static_cast<size_t>(GroundMapIndex(m, x, y)) * 4);
}
