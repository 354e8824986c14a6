/*
 * Builds the fence chunk as bytes: the texture block, the version and the fences with their
 * curves, then the materials and, except in version 1000, the sounds. FenceBody calls
 * FenceCurveBytes for each fence, which fills in even knots when the given ones do not match the
 * points in number. No count of materials is written, so the description must hold one per
 * texture.
 */
#include "tools/FenceWriter.h"

#include "tools/ByteWriter.h"
#include "tools/TextureChunk.h"

namespace tools {

namespace {

std::vector<float> EvenKnots(size_t n) {
    std::vector<float> k(n, 0.0f);
    if (n < 4) return k;
    const size_t segments = n - 3;
    for (size_t i = 0; i < segments; ++i) k[i + 2] = static_cast<float>(i + 1) / static_cast<float>(segments);
    // For n = 6 the loop gives 0, 0, 1/3, 2/3, 1 and does not reach the last knot, which is set
    // here.
    k[n - 2] = k[n - 1] = 1.0f;
    return k;
}

}  // namespace

std::vector<uint8_t> FenceCurveBytes(const std::vector<FencePoint>& points, const std::vector<float>& knots) {
    ByteWriter w;
    w.U32(0);
    w.U32(static_cast<uint32_t>(points.size()));
    w.U32(0);
    w.U32(0);
    w.F32(0.0f);
    for (const FencePoint& p : points) {
        w.F32(p.x);
        w.F32(p.y);
        w.F32(p.z);
    }
    const std::vector<float> k = knots.size() == points.size() ? knots : EvenKnots(points.size());
    for (float v : k) w.F32(v);
    return w.Data();
}

std::vector<uint8_t> FenceBody(const FenceChunkDesc& d) {
    ByteWriter w;
    w.Bytes(WriteTextureBlock(d.textureChunks));
    w.U32(d.version);
    w.U32(static_cast<uint32_t>(d.fences.size()));
    for (const FenceDesc& f : d.fences) {
        w.U32(0);
        w.U32(0);
        w.U32(0);
        w.I32(static_cast<int32_t>(f.materials.size()));
        w.F32(f.height);
        w.Bytes(FenceCurveBytes(f.points, f.knots));
        for (int32_t m : f.materials) w.I32(m);
    }
    w.U32(0);
    for (const FenceMaterialDesc& m : d.materials) {
        w.I32(m.breakable);
        w.F32(m.strength);
        w.I32(m.broken);
        // Cut at 255 so that at least one pad byte ends the 256-byte name field.
        const size_t n = m.name.size() < 255 ? m.name.size() : 255;
        w.Bytes(m.name.data(), n);
        w.Pad(256 - n);
        if (d.version == 1000) continue;
        w.U32(0);
        // The length leaves out the closing zero byte written below.
        w.U32(static_cast<uint32_t>(m.sound.size()));
        w.Bytes(m.sound.data(), m.sound.size());
        w.U8(0);
    }
    if (d.version != 1000) {
        w.U32(0);
        w.U32(0);
        w.U32(static_cast<uint32_t>(d.soundRecords.size()));
        for (const auto& r : d.soundRecords) w.Bytes(r);
    }
    return w.Data();
}

}  // namespace tools
