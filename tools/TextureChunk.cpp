/*
 * Packs textures into tagged byte chunks and joins finished chunks into a counted block. The block
 * copies the chunks as they are, with no length before each, so where one ends follows from its
 * own contents.
 */
#include "tools/TextureChunk.h"

#include <algorithm>

#include "tools/ByteWriter.h"

namespace tools {

std::vector<uint8_t> WriteTextureChunk(const std::string& name, const BmpPicture& colour, const BmpPicture* alpha) {
    ByteWriter w;
    w.Tag(alpha ? "TXTA" : "TXTR");
    std::vector<uint8_t> nameBytes(128, 0);
    // Copying at most 127 characters into 128 zeroed bytes keeps a terminating zero even for a
    // longer name.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 127), nameBytes.begin());
    w.Bytes(nameBytes);
    w.Bytes(WriteStreamBitmap(colour));
    if (alpha) w.Bytes(WriteStreamBitmap(*alpha));
    return w.Data();
}

BmpPicture GreyAlphaPicture(uint32_t width, uint32_t height, const std::vector<uint8_t>& levels) {
    std::vector<uint32_t> ramp(256);
    for (uint32_t i = 0; i < 256; ++i) ramp[i] = BmpColour(static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                                          static_cast<uint8_t>(i));
    return BmpFromIndexed(width, height, levels, ramp);
}

std::vector<uint8_t> WriteTextureBlock(const std::vector<std::vector<uint8_t>>& chunks, uint32_t word0,
                                       uint32_t word1) {
    ByteWriter w;
    w.U32(word0);
    w.U32(word1);
    w.U32(static_cast<uint32_t>(chunks.size()));
    for (const auto& c : chunks) w.Bytes(c);
    return w.Data();
}

}  // namespace tools
