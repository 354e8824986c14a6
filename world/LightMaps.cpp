#include "world/LightMaps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/DataStream.h"
#include "base/Maths.h"

LightMapsState LightMaps;

namespace {

// The ground-map reader scales by the box it is given; light maps are scaled
// afterwards, so any box with an extent will do here.
const WorldBoundsRecord kUnitBox = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

bool ReadWord(DataStream* stream, uint32_t* remaining, uint32_t* out) {
    uint8_t b[4];
    if (*remaining < 4 || stream->Read(b, 4) != kStreamOk) return false;
    *remaining -= 4;
    *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
    return true;
}

void ScaleMap(LightMap* map, float spanX, float spanY) {
    map->xScale = map->yScale = 0.0f;
    if (!map->Present()) return;
    // A box without a finite extent gives no scale: the map then reads 255.
    if (!(spanX > 0.0f && spanY > 0.0f && std::isfinite(spanX) && std::isfinite(spanY))) return;
    map->xScale = static_cast<float>(map->bitmap.width) / spanX;
    map->yScale = static_cast<float>(map->bitmap.height) / spanY;
    if (!std::isfinite(map->xScale) || !std::isfinite(map->yScale)) map->xScale = map->yScale = 0.0f;
}

// Clamped while still a float: far coordinates have no 64-bit value (they
// would truncate to the indefinite integer) but still read the edge they lie beyond.
int64_t PixelOf(float f, int32_t n) {
    if (!(f > 0.0f)) return 0;   // also NaN
    if (f >= static_cast<float>(n)) return n - 1;
    const int64_t p = FloatToInt(f);
    return p < 0 ? 0 : (p > n - 1 ? n - 1 : p);
}

int32_t Sample(const LightMap& map, float x, float y) {
    if (!map.Present() || map.xScale == 0.0f) return 255;
    const GroundMap& b = map.bitmap;
    const int64_t px = PixelOf((x - LightMaps.originX) * map.xScale, b.width);
    const int64_t py = PixelOf((y - LightMaps.originY) * map.yScale, b.height);
    return b.pixels[static_cast<size_t>(py * b.width + px)];
}

int32_t FailLoad() {
    FreeLightMaps();
    return -1;
}

}  // namespace

int32_t ReadLightMapBitmap(DataStream* stream, uint32_t* remaining, LightMap* map) {
    *map = LightMap{};
    if (!stream || !remaining) return 1;
    // 8-bit only; rows are kept packed by width, so the stored stride of odd
    // widths is honoured.
    if (ReadGroundBitmap(stream, remaining, &kUnitBox, GroundBitmapKind::Surface8, &map->bitmap) != 0) {
        *map = LightMap{};
        return 1;
    }
    map->bitmap.xScale = map->bitmap.yScale = 0.0f;
    return 0;
}

int32_t LoadLightMaps(DataStream* stream, uint32_t size, const WorldBoundsRecord* bounds) {
    // A second chunk replaces the first one's maps.
    FreeLightMaps();
    if (!stream) return -1;
    uint32_t remaining = size;
    const int32_t start = stream->Tell();
    uint32_t first = 0;
    if (!ReadWord(stream, &remaining, &first)) return FailLoad();
    LightMaps.version = first;
    if (first != LIGHT_MAP_VERSION) {
        remaining = size;
        if (stream->Seek(start, SEEK_SET) != kStreamOk) return FailLoad();
        if (ReadLightMapBitmap(stream, &remaining, &LightMaps.first) != 0) return FailLoad();
    } else {
        uint32_t has = 0;
        if (!ReadWord(stream, &remaining, &has)) return FailLoad();
        if (has != 0 && ReadLightMapBitmap(stream, &remaining, &LightMaps.first) != 0) return FailLoad();
        if (!ReadWord(stream, &remaining, &has)) return FailLoad();
        if (has != 0 && ReadLightMapBitmap(stream, &remaining, &LightMaps.second) != 0) return FailLoad();
    }
    if (bounds) ScaleLightMapsToWorld(bounds);
    return 0;
}

void ScaleLightMapsToWorld(const WorldBoundsRecord* bounds) {
    if (!bounds) return;
    const float spanX = bounds->maxX - bounds->minX, spanY = bounds->maxY - bounds->minY;
    ScaleMap(&LightMaps.first, spanX, spanY);
    ScaleMap(&LightMaps.second, spanX, spanY);
    LightMaps.originX = bounds->minX;
    LightMaps.originY = bounds->minY;
}

void FreeLightMaps() {
    LightMaps.first = LightMap{};
    LightMaps.second = LightMap{};
}

int32_t SampleLightMap(float x, float y) { return Sample(LightMaps.first, x, y); }

int32_t SampleTerrainLightMap(float x, float y) { return Sample(LightMaps.second, x, y); }

void SampleTerrainLightMapGrid(const float* xs, int32_t nx, const float* ys, int32_t ny, uint8_t* out) {
    if (nx <= 0 || ny <= 0) return;
    const LightMap& map = LightMaps.second;
    const size_t cells = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    if (!map.Present() || map.xScale == 0.0f) {
        std::fill(out, out + cells, uint8_t{255});
        return;
    }
    // A pixel's column depends on x alone and its row on y alone, so each is
    // worked out once per grid line instead of once per sample.
    const GroundMap& b = map.bitmap;
    std::vector<int64_t> columns(static_cast<size_t>(nx));
    for (int32_t i = 0; i < nx; ++i) columns[i] = PixelOf((xs[i] - LightMaps.originX) * map.xScale, b.width);
    for (int32_t j = 0; j < ny; ++j) {
        const uint8_t* row = &b.pixels[static_cast<size_t>(PixelOf((ys[j] - LightMaps.originY) * map.yScale, b.height) * b.width)];
        uint8_t* o = out + static_cast<size_t>(j) * static_cast<size_t>(nx);
        for (int32_t i = 0; i < nx; ++i) o[i] = row[columns[i]];
    }
}

uint32_t GetLightMapVersion() { return LightMaps.version; }
