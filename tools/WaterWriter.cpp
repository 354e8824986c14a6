/*
 * Lays out a texture block, a polygon count and the polygon records, each a 28-byte head followed
 * by its vertices.
 */
#include "tools/WaterWriter.h"

#include "tools/ByteWriter.h"
#include "tools/TextureChunk.h"

namespace tools {

std::vector<uint8_t> WaterBody(const WaterChunkDesc& d) {
    ByteWriter w;
    w.Bytes(WriteTextureBlock(d.textureChunks));
    w.U32(static_cast<uint32_t>(d.polygons.size()));
    for (const WaterPolygonDesc& p : d.polygons) {
        const uint32_t n = static_cast<uint32_t>(p.points.size() / 3);
        w.U32(0);
        // An override changes this number alone; the loop below still writes the n real vertices.
        w.I32(p.countOverride ? *p.countOverride : static_cast<int32_t>(n));
        w.U32(0);
        w.F32(p.scaleU);
        w.F32(p.scaleV);
        w.I32(p.firstTexture);
        w.U32(0);
        for (uint32_t i = 0; i < n * 3; ++i) w.F32(p.points[i]);
    }
    return w.Data();
}

}  // namespace tools
