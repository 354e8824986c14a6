/*
 * Serialises the sky, light map and flat descriptions into chunk bodies, with texture blocks and
 * bitmaps made by shared helpers. Optional parts are announced by flag words, and the old forms
 * leave out the version word.
 */
#include "tools/SkyWriter.h"

#include "tools/ByteWriter.h"
#include "tools/TextureChunk.h"
#include "tools/WorldWriter.h"

namespace tools {

std::vector<uint8_t> SkyBody(const SkyDesc& d) {
    ByteWriter w;
    if (!d.oldForm) w.U32(100);
    for (int32_t s : d.settings012) w.I32(s);
    w.U32(0);
    if (!d.oldForm) {
        for (float s : d.settings) w.F32(s);
    }
    w.Bytes(WriteTextureBlock(d.textureChunks));
    return w.Data();
}

std::vector<uint8_t> LightMapBody(const LightMapDesc& d) {
    const auto first = WriteGroundMapBitmap(d.firstWidth, d.firstHeight, 8, d.first);
    // The old form is the bitmap alone, so hasFirst and the second map play no part in it.
    if (d.oldForm) return first;
    ByteWriter w;
    w.U32(d.version);
    w.U32(d.hasFirst ? 1 : 0);
    if (d.hasFirst) w.Bytes(first);
    w.U32(d.hasSecond ? 1 : 0);
    if (d.hasSecond) w.Bytes(WriteGroundMapBitmap(d.secondWidth, d.secondHeight, 8, d.second));
    return w.Data();
}

std::vector<uint8_t> FlatBody(const FlatDesc& d) {
    ByteWriter w;
    w.Bytes(WriteTextureBlock(d.textureChunks));
    w.U32(0);
    // A set recordCount changes only the number written; the loop still writes the whole list, so
    // the two can be made to disagree.
    w.I32(d.recordCount != -1 ? d.recordCount : static_cast<int32_t>(d.records.size()));
    for (const FlatRecordDesc& r : d.records) {
        w.Bytes(r.bytes, sizeof r.bytes);
        w.I32(r.key);
    }
    return w.Data();
}

}  // namespace tools
