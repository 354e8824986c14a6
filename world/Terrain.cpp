/*
 * Reads the ground chunk from a stream into the shared Terrain state and turns it into patches
 * ready for drawing and lighting. LoadTerrain reads header, heights, tile numbers and textures in
 * stream order, then sizes a single block that BuildPatches fills with patches, height samples and
 * light bytes. A failing step leaves through Fail, which empties the state again, so TerrainLoaded
 * is true only after a complete load. Lighting is a separate later pass: patches start fully lit,
 * and LightTerrainSamples or ApplyTerrainLightMap overwrite their light bytes. FreeTerrain drops
 * the data and the textures.
 */
#include "world/Terrain.h"
#include "os/Log.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "base/ConfigRecord.h"
#include "world/LightMaps.h"
#include "world/WorldList.h"

// Shared by the functions below. The adapter and texture table in it are borrowed from
// LoadTerrain's caller, while the height grid, tile grid, texture list and patch block are owned
// here.
TerrainState Terrain;
// These three values hold until a terrain is loaded while an event is current; LoadTerrain then
// overwrites them and nothing here sets them back.
uint32_t TerrainLevelCap = 32;
float TerrainRoughnessScale = 5.0f;
float TerrainDistanceScale = 33.0f;

namespace {

// Releases the grids, the texture list and the patches (not the textures).
void FreeTerrainData() {
    // Each pointer is cleared after its release, so this can run on an empty or half-filled state,
    // as Fail needs. The adapter, texture table and bounds are left alone: FreeTerrain still uses
    // the table after this call.
    delete[] Terrain.heights;
    Terrain.heights = nullptr;
    delete[] Terrain.tiles;
    Terrain.tiles = nullptr;
    delete[] Terrain.textures;
    Terrain.textures = nullptr;
    Terrain.textureCount = 0;
    // The patches, their height samples and their light bytes all live in this one malloc block,
    // so it takes free rather than delete, and the patches pointer is only cleared.
    std::free(Terrain.patchBlock);
    Terrain.patchBlock = nullptr;
    Terrain.patches = nullptr;
    Terrain.header = TerrainHeaderRecord{};
    Terrain.samplesX = Terrain.samplesY = 0;
    Terrain.patchWidth = Terrain.patchHeight = 0.0f;
}

// Empties the whole table the terrain was loaded into, whereas Fail gives textures back one number
// at a time. A table shared with other users would lose their textures here too.
void ReleaseTableTextures(RenderDeviceAdapter* adapter) {
    if (adapter) adapter->ReleaseAllTableTextures(Terrain.textureTable);
}

// A failed load gives back the textures it made (and only those).
int32_t Fail(int32_t status, bool releaseTextures, RenderDeviceAdapter* adapter) {
    // This has to come before FreeTerrainData, which deletes the list holding the numbers. Entries
    // start zeroed, so a load that stopped at texture 5 of 20 skips the slots it never reached.
    if (releaseTextures && adapter && Terrain.textures) {
        for (uint32_t i = 0; i < Terrain.textureCount; ++i) {
            if (Terrain.textures[i].number != 0) adapter->ReleaseTableTexture(Terrain.textureTable, Terrain.textures[i].number);
        }
    }
    FreeTerrainData();
    return status;
}

bool Finite(float f) { return std::isfinite(f); }

// Little-endian words read into the grid become floats in place; false when
// any is not finite (all exponent bits set). Kept out of line: inside the
// loader the check loop is left unvectorised.
[[gnu::noinline]] bool HeightsFromFileOrder(float* heights, size_t count) {
    // An exponent of all ones carries into the top bit.
    uint32_t carried = 0;
    // Here the file order is already the memory order, so the heights are only checked. For 1.0
    // the exponent bits 0x3F800000 plus 0x00800000 give 0x40000000 and the top bit stays clear;
    // for infinity or NaN 0x7F800000 gives 0x80000000. The sums are ORed together and tested once
    // at the end, which keeps the loop free of branches.
    if constexpr (std::endian::native == std::endian::little) {
        for (size_t i = 0; i < count; ++i) carried |= (std::bit_cast<uint32_t>(heights[i]) & 0x7F800000u) + 0x00800000u;
    } else {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(heights);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t bits = ReadU32LE(bytes + 4 * i);
            heights[i] = std::bit_cast<float>(bits);
            carried |= (bits & 0x7F800000u) + 0x00800000u;
        }
    }
    return (carried & 0x80000000u) == 0;
}

// One pixel of an RGB24 image.
uint8_t* Pixel(ImageBuffer* image, uint32_t x, uint32_t y) {
    // Rows are rowBytes apart, which may be more than width times 3.
    return image->pixels + static_cast<size_t>(y) * image->rowBytes + static_cast<size_t>(x) * 3;
}

// The half image's border comes from point samples of the full image's
// border, so neighbouring tiles keep matching edges at every size.
void CopyBorderSamples(ImageBuffer* full, ImageBuffer* half) {
    if (!full || !half || full->format != IMAGE_RGB24 || half->format != IMAGE_RGB24) return;
    const uint32_t hw = half->width, hh = half->height, fw = full->width, fh = full->height;
    // Every read below goes to column 2 * x or row 2 * y of the full image, so the full image must
    // be at least twice the half in both directions.
    if (hw == 0 || hh == 0 || fw < 2 * hw || fh < 2 * hh) return;
    for (uint32_t y = 0; y < hh; ++y) {
        std::memcpy(Pixel(half, 0, y), Pixel(full, 0, 2 * y), 3);
        // The last column comes from the full image's real edge, not from column 2 * (hw - 1):
        // going from 256 to 128 pixels, column 127 takes column 255 and not 254. The bottom row is
        // treated the same way.
        std::memcpy(Pixel(half, hw - 1, y), Pixel(full, fw - 1, 2 * y), 3);
    }
    for (uint32_t x = 0; x < hw; ++x) {
        std::memcpy(Pixel(half, x, 0), Pixel(full, 2 * x, 0), 3);
        std::memcpy(Pixel(half, x, hh - 1), Pixel(full, 2 * x, fh - 1), 3);
    }
}

// Halves a tile `times` times (fewer when a level cannot be built).
ImageBuffer* HalveTile(ImageBuffer* image, int32_t times) {
    // Takes over the image and returns the one that replaces it, so the caller must go on with the
    // result. With times 2 a 256-pixel tile becomes 128 and then 64; with times 0 it comes back
    // untouched.
    for (int32_t i = 0; i < times && image; ++i) {
        if (BuildMipChain(image, 2) != 0 || !image->next) break;
        ImageBuffer* half = image->next;
        // Only the first smaller level is wanted, so whatever hangs below it is dropped before it
        // becomes the new top image.
        DestroyImage(half->next);
        half->next = nullptr;
        CopyBorderSamples(image, half);
        // The half is unlinked first, so that the image being destroyed no longer refers to the
        // one that is kept.
        image->next = nullptr;
        DestroyImage(image);
        image = half;
    }
    return image;
}

// Reads the texture list that ends the chunk and fills Terrain.textures in file order. On an error
// it returns at once and leaves the textures made so far in the list; LoadTerrain passes the
// status to Fail, which releases them.
int32_t ReadTerrainTextures(DataStream* stream, uint32_t remaining, RenderDeviceAdapter* adapter,
                            WorldProgressRelay progress) {
    uint8_t head[12];
    if (remaining < 12 || stream->Read(head, 12) != kStreamOk) return TERRAIN_E_TEXTURE;
    remaining -= 12;
    uint32_t count = ReadU32LE(head + 8);
    // Each texture has at least its tag, name and bitmap header.
    constexpr uint32_t kMinTexture = 4 + TERRAIN_TEXTURE_NAME_SIZE + 40;
    // The count is checked against the bytes left before anything is allocated. A texture takes at
    // least 4 + 128 + 40 = 172 bytes, so 1000 remaining bytes allow no more than 5.
    if (count > static_cast<uint32_t>(TERRAIN_TEXTURE_SLOTS) || count > remaining / kMinTexture) {
        os::Log(os::LogLevel::Error, "terrain", "%u textures do not fit", count);
        return TERRAIN_E_TEXTURE;
    }
    // The trailing parentheses zero the entries, and number 0 means no texture to Fail. An empty
    // list still gets one entry, so a null pointer can only mean that memory ran out.
    Terrain.textures = new (std::nothrow) TerrainTexture[count ? count : 1]();
    if (!Terrain.textures) return TERRAIN_E_OUT_OF_MEMORY;
    Terrain.textureCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (progress) progress(stream);
        uint8_t tag[4];
        char name[TERRAIN_TEXTURE_NAME_SIZE + 1] = {};
        if (stream->Read(tag, 4) != kStreamOk || ReadU32LE(tag) != TEXTURE_TAG_TXTR) return TERRAIN_E_TEXTURE;
        if (stream->Read(name, TERRAIN_TEXTURE_NAME_SIZE) != kStreamOk) return TERRAIN_E_TEXTURE;
        ImageBuffer* image = ReadImageFromStream(stream, 0);
        if (!image) return TERRAIN_E_TEXTURE;
        image = ConvertImage(image, IMAGE_RGB24);
        if (!image) return TERRAIN_E_OUT_OF_MEMORY;
        // The texture shift is 6 to 8, which makes this two, one or no halvings.
        image = HalveTile(image, 8 - Terrain.textureShift);
        int32_t number = 0;
        // Without an adapter the image is still read, because the next texture starts right after
        // it in the stream. The entry keeps number 0.
        if (!adapter) {
            DestroyImage(image);
            continue;
        }
        const int32_t status = adapter->LoadTableTexture(Terrain.textureTable, name, image, &number, 1);
        if (status != 0 || number == 0) return status != 0 ? status : TERRAIN_E_TEXTURE;
        // Stored before the steps below, so that a later failure finds the number and releases the
        // texture.
        Terrain.textures[i].number = number;
        TextureTable* table = adapter->TableOrOwn(Terrain.textureTable);
        // Texture numbers count from 1 and table slots from 0. The range is checked before the
        // slot is read.
        const TextureRecord* record =
            (number >= 1 && number <= table->Capacity()) ? GetTextureHandleRecord(table->slots[number - 1]) : nullptr;
        if (record && record->image) {
            Terrain.textures[i].image = record->image;
            // Runs from the largest level down, so each level takes its border from one that has
            // already been corrected. Averaged borders would differ between neighbouring tiles and
            // show as seams.
            for (ImageBuffer* level = record->image; level->next; level = level->next)
                CopyBorderSamples(level, level->next);
            // The device copy is rebuilt from the corrected levels.
            adapter->InvalidateTableTexture(Terrain.textureTable, number);
        }
    }
    return 0;
}

// The lowest and highest of finite values as a scan in order finds them
// (the first of equal values wins, which tells the zeros apart), taken in
// eight independent runs.
void RangeInOrder(const float* v, size_t n, float* lowest, float* highest) {
    float lo[8], hi[8];
    size_t i = 0;
#if defined(__SSE__)
    // The vector minimum and maximum give the second operand unless the first
    // is strictly lower (higher): the same choice as the scalar steps below.
    __m128 lo0 = _mm_set1_ps(INFINITY), lo1 = lo0, hi0 = _mm_set1_ps(-INFINITY), hi1 = hi0;
    // Each of the eight lanes sees every eighth value. The up to seven values left over are folded
    // into lane 0 further down.
    for (; i + 8 <= n; i += 8) {
        const __m128 a = _mm_loadu_ps(v + i), b = _mm_loadu_ps(v + i + 4);
        lo0 = _mm_min_ps(a, lo0);
        lo1 = _mm_min_ps(b, lo1);
        hi0 = _mm_max_ps(a, hi0);
        hi1 = _mm_max_ps(b, hi1);
    }
    _mm_storeu_ps(lo, lo0);
    _mm_storeu_ps(lo + 4, lo1);
    _mm_storeu_ps(hi, hi0);
    _mm_storeu_ps(hi + 4, hi1);
#else
    for (int k = 0; k < 8; ++k) {
        lo[k] = INFINITY;
        hi[k] = -INFINITY;
    }
    for (; i + 8 <= n; i += 8) {
        for (int k = 0; k < 8; ++k) {
            lo[k] = v[i + k] < lo[k] ? v[i + k] : lo[k];
            hi[k] = v[i + k] > hi[k] ? v[i + k] : hi[k];
        }
    }
#endif
    for (; i < n; ++i) {
        lo[0] = v[i] < lo[0] ? v[i] : lo[0];
        hi[0] = v[i] > hi[0] ? v[i] : hi[0];
    }
    // Merging by lane can lose the scan order between +0 and -0. With -0 at index 1, +0 at index 8
    // and the rest positive, lane 0 holds the later +0, and -0 < +0 is false, so +0 would win. The
    // rescan that follows restores the -0 met first.
    float l = lo[0], h = hi[0];
    for (int k = 1; k < 8; ++k) {
        l = lo[k] < l ? lo[k] : l;
        h = hi[k] > h ? hi[k] : h;
    }
    // Equal values are the same bits, except the two zeros: the first zero met wins.
    if (l == 0.0f || h == 0.0f) {
        for (size_t k = 0; k < n; ++k) {
            if (v[k] == 0.0f) {
                if (l == 0.0f) l = v[k];
                if (h == 0.0f) h = v[k];
                break;
            }
        }
    }
    *lowest = l;
    *highest = h;
}

// Wraps by a single step, so i must lie from -n up to 2n - 1. With n = 128, -1 becomes 127 and 129
// becomes 1.
int32_t WrapIndex(int32_t i, int32_t n) {
    if (i < 0) return i + n;
    if (i >= n) return i - n;
    return i;
}

// Fills the block LoadTerrain allocated. The header, height grid, tile numbers, samplesX, samplesY
// and patch sizes must be set before the call. Each patch gets its own copy of its heights plus a
// border, one sample before and two after, so work on a patch need not wrap indices.
void BuildPatches() {
    const TerrainHeaderRecord& h = Terrain.header;
    const int32_t px = static_cast<int32_t>(h.patchesX), py = static_cast<int32_t>(h.patchesY);
    const int32_t sx = Terrain.samplesX, sy = Terrain.samplesY;
    const int32_t w = static_cast<int32_t>(h.width), ht = static_cast<int32_t>(h.height);
    const size_t count = static_cast<size_t>(px) * static_cast<size_t>(py);
    const size_t perPatch = static_cast<size_t>(sx) * static_cast<size_t>(sy);
    // The block holds all patches, then all floats, then all bytes. This order of falling
    // alignment needs no padding between the parts, and it must agree with the size LoadTerrain
    // computes.
    float* samples = reinterpret_cast<float*>(Terrain.patchBlock + count * sizeof(TerrainPatch));
    uint8_t* light = reinterpret_cast<uint8_t*>(samples + count * perPatch);
    for (int32_t y = 0; y < py; ++y) {
        for (int32_t x = 0; x < px; ++x) {
            const size_t k = static_cast<size_t>(y) * static_cast<size_t>(px) + static_cast<size_t>(x);
            TerrainPatch& p = Terrain.patches[k];
            // The block comes from malloc, so the fields not set below, such as the vertex
            // pointers, counts and frame stamp, would otherwise hold garbage.
            std::memset(static_cast<void*>(&p), 0, sizeof(TerrainPatch));
            uint32_t tile = Terrain.tiles[k];
            // A tile beyond the texture list has nothing to draw with.
            if (tile > Terrain.textureCount) tile = 0;
            // Tile numbers count from 1, so a number equal to textureCount is still valid and 0
            // stands for no texture.
            p.tileId = tile;
            p.samples = samples + k * perPatch;
            p.light = light + k * perPatch;
            // Rows of the patch and its border; only the first and last
            // patch columns wrap.
            const int32_t x0 = x * static_cast<int32_t>(h.cellsX) - 1;
            // With 16 cells a row has 19 samples. Patch 0 starts at -1 and must wrap, while patch
            // 1 covers columns 15 to 33 and can be copied whole if the grid has at least 34
            // columns.
            const bool inside = x0 >= 0 && x0 + sx <= w;
            float* out = p.samples;
            // From -1 to cellsY + 1 makes cellsY + 3 rows, which is samplesY.
            for (int32_t j = -1; j <= static_cast<int32_t>(h.cellsY) + 1; ++j, out += sx) {
                const int32_t gy = WrapIndex(y * static_cast<int32_t>(h.cellsY) + j, ht);
                const float* row = Terrain.heights + static_cast<size_t>(gy) * static_cast<size_t>(w);
                if (inside) {
                    std::memcpy(out, row + x0, static_cast<size_t>(sx) * sizeof(float));
                } else {
                    for (int32_t i = 0; i < sx; ++i) out[i] = row[WrapIndex(x0 + i, w)];
                }
            }
            float lo, hi;
            // The range includes the border samples, so the box can be a little taller than the
            // patch's own cells need.
            RangeInOrder(p.samples, perPatch, &lo, &hi);
            // Full light is the starting value and stays if no light map is applied later.
            std::memset(p.light, 255, perPatch);
            p.box[0] = static_cast<float>(x) * Terrain.patchWidth;
            p.box[1] = static_cast<float>(y) * Terrain.patchHeight;
            p.box[2] = lo;
            p.box[3] = static_cast<float>(x + 1) * Terrain.patchWidth;
            p.box[4] = static_cast<float>(y + 1) * Terrain.patchHeight;
            p.box[5] = hi;
            const float dx = p.box[3] - p.box[0], dy = p.box[4] - p.box[1], dz = p.box[5] - p.box[2];
            // Half the box diagonal, the radius of a sphere around the box centre: a box of 3 by 4
            // by 12 has diagonal 13 and radius 6.5.
            p.radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
            // Neighbours wrap round at the grid edges, so these links are never null. In a grid
            // one patch wide, a patch is its own left and right neighbour.
            p.left = &Terrain.patches[static_cast<size_t>(y * px + (x == 0 ? px - 1 : x - 1))];
            p.right = &Terrain.patches[static_cast<size_t>(y * px + (x == px - 1 ? 0 : x + 1))];
            p.up = &Terrain.patches[static_cast<size_t>((y == py - 1 ? 0 : y + 1) * px + x)];
            p.down = &Terrain.patches[static_cast<size_t>((y == 0 ? py - 1 : y - 1) * px + x)];
        }
    }
}

}  // namespace

// The heights are set long before the patches during a load, so both are tested.
bool TerrainLoaded() { return Terrain.heights != nullptr && Terrain.patches != nullptr; }

// Returns 0 on success, otherwise an error status with the grids, patches and texture list freed.
// The stream must stand at the start of the chunk body, and bodySize limits what the header's
// counts may ask for.
int32_t LoadTerrain(DataStream* stream, uint32_t bodySize, RenderDeviceAdapter* adapter, TextureTable* table,
                    const WorldBoundsRecord* bounds, WorldProgressRelay progress) {
    FreeTerrainData();
    int32_t detail = Config.terrainDetail;
    if (detail < 0) detail = 0;
    if (detail > 2) detail = 2;
    // Detail 0, 1 or 2 gives tiles of 64, 128 or 256 texels. For 64, texelHalf is 0.5 / 64 =
    // 0.0078 and texelSpan is 1 - 1/63 = 0.984, which keeps texture coordinates off the outer edge
    // of the tile.
    Terrain.textureShift = detail + 6;
    const int32_t n = 1 << Terrain.textureShift;
    Terrain.texelHalf = 0.5f / static_cast<float>(n);
    Terrain.texelSpan = 1.0f - 1.0f / static_cast<float>(n - 1);
    Terrain.adapter = adapter;
    Terrain.textureTable = table;
    Terrain.bounds = bounds ? *bounds : WorldBoundsRecord{};

    // The limit also holds for the shorter version 0 header without refusing a usable chunk: 4 +
    // 52 bytes, a 2 by 2 height grid, one tile number and the 12-byte texture head already make
    // 86.
    if (!stream || bodySize < TERRAIN_HEADER_SIZE_V1) return Fail(TERRAIN_E_OUT_OF_MEMORY, false, adapter);
    uint8_t words[4];
    if (stream->Read(words, 4) != kStreamOk) return Fail(TERRAIN_E_OUT_OF_MEMORY, false, adapter);
    uint32_t remaining = bodySize - 4;
    // The version is the upper half of the first word. Anything other than 0 is read with the
    // longer header.
    const uint16_t version = ReadU16LE(words + 2);
    const uint32_t headerSize = version == 0 ? TERRAIN_HEADER_SIZE_V0 : TERRAIN_HEADER_SIZE_V1;
    uint8_t hb[TERRAIN_HEADER_SIZE_V1] = {};
    if (remaining < headerSize || stream->Read(hb, headerSize) != kStreamOk)
        return Fail(TERRAIN_E_OUT_OF_MEMORY, false, adapter);
    remaining -= headerSize;
    TerrainHeaderRecord& h = Terrain.header;
    h.width = ReadU32LE(hb + 8);
    h.height = ReadU32LE(hb + 12);
    h.cellsX = ReadU32LE(hb + 20);
    h.cellsY = ReadU32LE(hb + 24);
    h.cellSizeX = ReadF32LE(hb + 28);
    h.cellSizeY = ReadF32LE(hb + 32);
    h.patchesX = ReadU32LE(hb + 44);
    h.patchesY = ReadU32LE(hb + 48);
    // The longer header ends with six floats at offsets 52 to 75, and they replace the bounds the
    // caller passed. A version 0 chunk keeps the caller's.
    if (headerSize == TERRAIN_HEADER_SIZE_V1) {
        WorldBoundsRecord& b = Terrain.bounds;
        float* f[6] = {&b.minX, &b.minY, &b.minZ, &b.maxX, &b.maxY, &b.maxZ};
        for (int i = 0; i < 6; ++i) *f[i] = ReadF32LE(hb + 52 + 4 * i);
    }
    const WorldBoundsRecord& b = Terrain.bounds;
    // Both directions must reach the extent; a world that is long in only one of them does not
    // wrap.
    Terrain.wraps = (b.maxX - b.minX >= TERRAIN_WRAP_EXTENT && b.maxY - b.minY >= TERRAIN_WRAP_EXTENT) ? 1 : 0;

    // Sizes that would divide by zero, grids too small for their patches, or
    // bounds that are no box, are refused.
    const uint64_t needX = uint64_t{h.patchesX} * h.cellsX, needY = uint64_t{h.patchesY} * h.cellsY;
    // needX and needY are 64-bit products, so large counts cannot overflow and slip past the
    // comparison. Patch borders reach index width + 1 at most, which a single wrap step brings
    // back to 1; that is why at least 2 samples are required each way.
    if (h.cellsX == 0 || h.cellsY == 0 || h.cellsX > TERRAIN_MAX_PATCH_CELLS || h.cellsY > TERRAIN_MAX_PATCH_CELLS ||
        h.patchesX == 0 || h.patchesY == 0 || h.width < 2 || h.height < 2 || h.width < needX ||
        h.height < needY || !Finite(h.cellSizeX) || !Finite(h.cellSizeY) || !(h.cellSizeX > 0.0f) ||
        !(h.cellSizeY > 0.0f) || !Finite(b.minX) || !Finite(b.minY) || !Finite(b.maxX) || !Finite(b.maxY) ||
        !(b.maxX > b.minX) || !(b.maxY > b.minY)) {
        os::Log(os::LogLevel::Error, "terrain", "header sizes are not usable");
        return Fail(WORLD_E_BAD_FILE, false, adapter);
    }

    const uint64_t heightBytes = uint64_t{h.width} * h.height * 4;
    if (heightBytes > remaining) return Fail(TERRAIN_E_OUT_OF_MEMORY, false, adapter);
    const size_t heightCount = static_cast<size_t>(heightBytes / 4);
    Terrain.heights = new (std::nothrow) float[heightCount];
    if (!Terrain.heights) return Fail(TERRAIN_E_OUT_OF_MEMORY, true, adapter);
    // Read straight into the grid, then turned into floats in place.
    if (stream->Read(Terrain.heights, static_cast<uint32_t>(heightBytes)) != kStreamOk)
        return Fail(TERRAIN_E_OUT_OF_MEMORY, false, adapter);
    // Infinite or NaN heights are refused here because RangeInOrder and the patch boxes rely on
    // finite values.
    if (!HeightsFromFileOrder(Terrain.heights, heightCount)) return Fail(WORLD_E_BAD_FILE, false, adapter);
    remaining -= static_cast<uint32_t>(heightBytes);

    const uint64_t tileCount = uint64_t{h.patchesX} * h.patchesY;
    if (tileCount * 2 > remaining) return Fail(TERRAIN_E_OUT_OF_MEMORY, false, adapter);
    uint8_t* tileRaw = new (std::nothrow) uint8_t[static_cast<size_t>(tileCount * 2)];
    Terrain.tiles = new (std::nothrow) uint16_t[static_cast<size_t>(tileCount)];
    if (!tileRaw || !Terrain.tiles) {
        delete[] tileRaw;
        return Fail(TERRAIN_E_OUT_OF_MEMORY, true, adapter);
    }
    if (stream->Read(tileRaw, static_cast<uint32_t>(tileCount * 2)) != kStreamOk) {
        delete[] tileRaw;
        return Fail(TERRAIN_E_OUT_OF_MEMORY, false, adapter);
    }
    for (size_t i = 0; i < tileCount; ++i)
        Terrain.tiles[i] = ReadU16LE(tileRaw + 2 * i);
    delete[] tileRaw;
    remaining -= static_cast<uint32_t>(tileCount * 2);

    // The textures come last in the chunk. From here on Fail is told to release them, since a
    // later error would otherwise leave them in the table.
    const int32_t textureStatus = ReadTerrainTextures(stream, remaining, adapter, progress);
    if (textureStatus != 0) return Fail(textureStatus, true, adapter);

    BuildSplineWeightTable();

    // BuildPatches reads these four, so they are set before it runs.
    Terrain.samplesX = static_cast<int32_t>(h.cellsX) + 3;
    Terrain.samplesY = static_cast<int32_t>(h.cellsY) + 3;
    Terrain.patchWidth = static_cast<float>(h.cellsX) * h.cellSizeX;
    Terrain.patchHeight = static_cast<float>(h.cellsY) * h.cellSizeY;
    const uint64_t perPatch = static_cast<uint64_t>(Terrain.samplesX) * static_cast<uint64_t>(Terrain.samplesY);
    // With 16 by 16 cells a patch has 19 * 19 = 361 samples, taking 1444 bytes of heights and 361
    // of light besides the patch itself. A block above 2 GiB is treated like a failed allocation.
    const uint64_t blockBytes = tileCount * (sizeof(TerrainPatch) + perPatch * sizeof(float) + perPatch);
    Terrain.patchBlock = blockBytes > (uint64_t{1} << 31) ? nullptr
                                                          : static_cast<uint8_t*>(std::malloc(static_cast<size_t>(blockBytes)));
    if (!Terrain.patchBlock) return Fail(TERRAIN_E_OUT_OF_MEMORY, true, adapter);
    Terrain.patches = reinterpret_cast<TerrainPatch*>(Terrain.patchBlock);
    BuildPatches();

    // Done only once the load has succeeded. By the level formula, category 1 gets values a fifth
    // of those of other events at the same distance. Without an event the previous settings stay.
    if (CurrentEvent) {
        TerrainLevelCap = 32;
        TerrainRoughnessScale = CurrentEvent->category == 1 ? 1.0f : 5.0f;
        TerrainDistanceScale = 20.0f;
    }
    return 0;
}

int32_t FreeTerrain() {
    RenderDeviceAdapter* adapter = Terrain.adapter;
    FreeTerrainData();
    ReleaseTableTextures(adapter);
    // A second free must not reach an adapter that may be gone by then.
    Terrain.adapter = nullptr;
    return 0;
}

// Gives the shift that brings a position back inside the bounds. With x bounds 0 to 5000, -20 gets
// 5000 and lands on 4980, while 5030 gets -5000 and lands on 30. Positions on or inside the bounds
// get 0. The shift is one extent, so a point further out stays outside. Terrain.wraps is not
// consulted, so the caller decides whether wrapping applies.
void GetTerrainWrapOffset(float x, float y, float* dx, float* dy) {
    const WorldBoundsRecord& b = Terrain.bounds;
    if (dx) *dx = x < b.minX ? (b.maxX - b.minX) : (x > b.maxX ? (b.minX - b.maxX) : 0.0f);
    if (dy) *dy = y < b.minY ? (b.maxY - b.minY) : (y > b.maxY ? (b.minY - b.maxY) : 0.0f);
}

// Calls the sampler once for every patch sample, borders included, so grid points shared by
// patches are asked for several times. Does nothing when no terrain is loaded.
void LightTerrainSamples(TerrainLightSampler sampler, void* user) {
    if (!TerrainLoaded() || !sampler) return;
    const TerrainHeaderRecord& h = Terrain.header;
    const int32_t w = static_cast<int32_t>(h.width), ht = static_cast<int32_t>(h.height);
    for (uint32_t y = 0; y < h.patchesY; ++y) {
        for (uint32_t x = 0; x < h.patchesX; ++x) {
            TerrainPatch& p = Terrain.patches[y * h.patchesX + x];
            for (int32_t j = -1; j <= static_cast<int32_t>(h.cellsY) + 1; ++j) {
                const int32_t gy = WrapIndex(static_cast<int32_t>(y * h.cellsY) + j, ht);
                for (int32_t i = -1; i <= static_cast<int32_t>(h.cellsX) + 1; ++i) {
                    // The position is built from the wrapped index, so a border sample past the
                    // edge is lit like the grid point it repeats and the seam matches.
                    const int32_t gx = WrapIndex(static_cast<int32_t>(x * h.cellsX) + i, w);
                    // The offsets of 1 skip the border: with 19 samples a row, the patch's own
                    // first corner (0, 0) is at index 20.
                    p.light[(j + 1) * Terrain.samplesX + (i + 1)] =
                        sampler(Terrain.bounds.minX + static_cast<float>(gx) * h.cellSizeX,
                                Terrain.bounds.minY + static_cast<float>(gy) * h.cellSizeY, user);
                }
            }
        }
    }
}

// Fits the light map lookup to the TerrainLightSampler signature; the user pointer is not needed.
static uint8_t SampleSecondLightMap(float x, float y, void*) {
    return static_cast<uint8_t>(SampleTerrainLightMap(x, y));
}

// Call after LoadTerrain, which creates the light bytes this overwrites, and once the light maps
// are available.
void ApplyTerrainLightMap() {
    // Older light-map chunks carry no terrain map: the ground stays fully lit.
    if (!TerrainLoaded() || GetLightMapVersion() != LIGHT_MAP_VERSION) return;
    ScaleLightMapsToWorld(&Terrain.bounds);
    // The samples repeat over the wrapped grid: read each grid point's value
    // once, then copy it into every patch that shares it.
    const TerrainHeaderRecord& h = Terrain.header;
    const int32_t w = static_cast<int32_t>(h.width), ht = static_cast<int32_t>(h.height);
    if (w <= 0 || ht <= 0) {
        LightTerrainSamples(SampleSecondLightMap, nullptr);
        return;
    }
    // The positions follow the same formula as in LightTerrainSamples. Sampling the grid once
    // saves the repeats: a 16 by 16 patch holds 361 samples for 256 cells, about 1.4 times the
    // lookups.
    std::vector<float> xs(static_cast<size_t>(w)), ys(static_cast<size_t>(ht));
    for (int32_t i = 0; i < w; ++i) xs[i] = Terrain.bounds.minX + static_cast<float>(i) * h.cellSizeX;
    for (int32_t j = 0; j < ht; ++j) ys[j] = Terrain.bounds.minY + static_cast<float>(j) * h.cellSizeY;
    std::vector<uint8_t> grid(static_cast<size_t>(w) * static_cast<size_t>(ht));
    SampleTerrainLightMapGrid(xs.data(), w, ys.data(), ht, grid.data());
    for (uint32_t y = 0; y < h.patchesY; ++y) {
        for (uint32_t x = 0; x < h.patchesX; ++x) {
            TerrainPatch& p = Terrain.patches[y * h.patchesX + x];
            for (int32_t j = -1; j <= static_cast<int32_t>(h.cellsY) + 1; ++j) {
                const uint8_t* row = &grid[static_cast<size_t>(WrapIndex(static_cast<int32_t>(y * h.cellsY) + j, ht)) *
                                           static_cast<size_t>(w)];
                uint8_t* out = &p.light[(j + 1) * Terrain.samplesX];
                const int32_t x0 = static_cast<int32_t>(x * h.cellsX) - 1;
                // The same test as in BuildPatches, so light and height samples of a patch stay
                // index for index in step. One byte per sample makes samplesX the byte count as
                // well.
                if (x0 >= 0 && x0 + Terrain.samplesX <= w) {
                    std::memcpy(out, row + x0, static_cast<size_t>(Terrain.samplesX));
                } else {
                    for (int32_t i = 0; i < Terrain.samplesX; ++i) out[i] = row[WrapIndex(x0 + i, w)];
                }
            }
        }
    }
}
