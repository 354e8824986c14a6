/*
 * Turns a terrain description into the bytes of a chunk body, and builds simple descriptions from
 * a box and a height function. MakeTerrainDesc derives the sample counts and cell sizes that
 * TerrainBody later writes as given, so a description filled by hand has to keep its counts and
 * arrays in step itself.
 */
#include "tools/TerrainWriter.h"

#include "tools/ByteWriter.h"
#include "tools/TextureChunk.h"

namespace tools {

std::vector<uint8_t> TerrainBody(const TerrainDesc& d) {
    ByteWriter w;
    w.U16(0);
    w.U16(d.version);
    w.U32(0);
    w.U32(0);
    w.U32(d.width);
    w.U32(d.height);
    w.U32(0);
    w.U32(d.cellsX);
    w.U32(d.cellsY);
    w.F32(d.cellSizeX);
    w.F32(d.cellSizeY);
    w.U32(0);
    w.U32(0);
    w.U32(d.patchesX);
    w.U32(d.patchesY);
    // A non-zero version adds these six floats, so the heights start 24 bytes later than in
    // version 0.
    if (d.version != 0) {
        for (float f : {d.bounds.minX, d.bounds.minY, d.bounds.minZ, d.bounds.maxX, d.bounds.maxY, d.bounds.maxZ})
            w.F32(f);
    }
    for (float h : d.heights) w.F32(h);
    for (uint16_t t : d.tiles) w.U16(t);
    std::vector<std::vector<uint8_t>> chunks;
    for (const TerrainTile& t : d.textures) chunks.push_back(WriteTextureChunk(t.name, t.picture));
    w.Bytes(WriteTextureBlock(chunks));
    return w.Data();
}

TerrainDesc MakeTerrainDesc(const WorldBox& box, uint32_t patchesX, uint32_t patchesY, uint32_t cellsX,
                            uint32_t cellsY, float (*height)(float x, float y), uint32_t tileSize) {
    TerrainDesc d;
    d.version = 1;
    d.bounds = box;
    d.patchesX = patchesX;
    d.patchesY = patchesY;
    d.cellsX = cellsX;
    d.cellsY = cellsY;
    d.width = patchesX * cellsX;
    d.height = patchesY * cellsY;
    // With x from 0 to 640 and 4 patches of 16 cells, the width is 64 and the cell 10, so samples
    // lie at 0 to 630, one cell short of maxX.
    d.cellSizeX = (box.maxX - box.minX) / static_cast<float>(d.width);
    d.cellSizeY = (box.maxY - box.minY) / static_cast<float>(d.height);
    d.heights.resize(static_cast<size_t>(d.width) * d.height);
    for (uint32_t y = 0; y < d.height; ++y) {
        for (uint32_t x = 0; x < d.width; ++x) {
            const float wx = box.minX + static_cast<float>(x) * d.cellSizeX;
            const float wy = box.minY + static_cast<float>(y) * d.cellSizeY;
            d.heights[static_cast<size_t>(y) * d.width + x] = height ? height(wx, wy) : 0.0f;
        }
    }
    d.tiles.assign(static_cast<size_t>(patchesX) * patchesY, 1);
    std::vector<uint8_t> rgb(static_cast<size_t>(tileSize) * tileSize * 3, 128);
    d.textures.push_back({"grey", BmpFromRgb24(tileSize, tileSize, rgb)});
    return d;
}

}  // namespace tools
