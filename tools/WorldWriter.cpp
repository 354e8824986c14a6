/*
 * Builds a world container and several of the bodies that go into it. The body functions return
 * plain bytes; WriteWorldChunk puts a tag and a size before a body, and WriteWorldFile strings
 * such chunks together behind its own 8-byte head. Sizes are stored in 32 bits.
 */
#include "tools/WorldWriter.h"

#include <cstring>

#include "tools/ByteWriter.h"

namespace tools {

std::vector<uint8_t> WriteWorldChunk(const std::string& tag, const std::vector<uint8_t>& body) {
    ByteWriter w;
    w.Tag(tag);
    w.U32(static_cast<uint32_t>(body.size()));
    w.Bytes(body);
    return w.Data();
}

std::vector<uint8_t> WriteWorldFile(const std::vector<WorldChunk>& chunks) {
    ByteWriter w;
    w.Tag("XZED");
    w.U32(0);
    for (const WorldChunk& c : chunks) w.Bytes(WriteWorldChunk(c.tag, c.body));
    // Filled in last, when the length is known: chunks of 32 and 28 bytes give 60 here.
    w.PatchU32(4, static_cast<uint32_t>(w.Size() - 8));
    return w.Data();
}

std::vector<uint8_t> WorldBoundsBody(const WorldBox& b) {
    ByteWriter w;
    for (float f : {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ}) w.F32(f);
    return w.Data();
}

std::vector<uint8_t> FogBody(bool enabled, uint8_t red, uint8_t green, uint8_t blue, uint32_t start, uint32_t end) {
    ByteWriter w;
    w.U32(0);
    w.U32(enabled ? 1 : 0);
    w.U8(red);
    w.U8(green);
    w.U8(blue);
    w.U8(0);
    w.U32(start);
    w.U32(end);
    return w.Data();
}

std::vector<uint8_t> TrackInfoBody(const TrackInfoDesc& d) {
    ByteWriter w;
    w.U32(1);  // version
    w.U32(0);  // block word
    // The count word belongs to the block, so the length starts at 4: two chunks of 1000 bytes
    // give 2004.
    size_t blockLength = 4;
    for (const auto& c : d.textureChunks) blockLength += c.size();
    w.U32(static_cast<uint32_t>(blockLength));
    w.U32(static_cast<uint32_t>(d.textureChunks.size()));
    for (const auto& c : d.textureChunks) w.Bytes(c);
    w.U32(0);  // reserved
    w.U32(d.trackId);
    w.U32(d.category);
    char name[256] = {};
    // The array starts zeroed and the copy stops at 255 characters, so a terminator remains and
    // the unused tail is zeros.
    std::strncpy(name, d.name.c_str(), sizeof(name) - 1);
    w.Bytes(name, sizeof(name));
    w.U32(static_cast<uint32_t>(d.description.size() + 1));
    w.Bytes(d.description.data(), d.description.size());
    w.U8(0);
    for (int32_t c : d.sun) w.I32(c);
    w.F32(d.sunIntensity);
    for (int32_t c : d.ambient) w.I32(c);
    w.F32(d.ambientIntensity);
    for (float f : d.sunDirection) w.F32(f);
    w.U32(d.preview ? 1 : 0);
    if (d.preview) w.Bytes(WriteStreamBitmap(*d.preview));
    return w.Data();
}

std::vector<uint8_t> WriteGroundMapBitmap(uint32_t width, uint32_t height, uint16_t bitCount,
                                          const std::vector<uint8_t>& rows, const std::vector<uint32_t>& palette) {
    ByteWriter w;
    const uint32_t bytesPerPixel = (bitCount + 7u) / 8u;
    // Three 24-bit pixels take 9 bytes and are stored as 10; four take 12 and stay 12.
    const uint32_t stored = (bytesPerPixel * width + 1u) & ~1u;
    w.U32(40);
    w.I32(static_cast<int32_t>(width));
    w.I32(static_cast<int32_t>(height));
    w.U16(1);
    w.U16(bitCount);
    w.U32(0);                       // no compression
    w.U32(stored * height);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    const uint32_t paletteEntries = bitCount <= 1 ? 0 : (bitCount <= 4 ? 16 : (bitCount <= 8 ? 256 : 0));
    for (uint32_t i = 0; i < paletteEntries; ++i) {
        // Entries the caller did not give become a grey ramp, entry 5 being 0x00050505.
        w.U32(i < palette.size() ? palette[i] : (bitCount <= 8 ? (i | i << 8 | i << 16) : 0));
    }
    const size_t rowBytes = static_cast<size_t>(bytesPerPixel) * width;
    for (uint32_t y = 0; y < height; ++y) {
        const size_t at = y * rowBytes;
        // The padding byte, and pixels beyond the end of a short rows vector, are written as 0.
        for (size_t x = 0; x < stored; ++x) w.U8(x < rowBytes && at + x < rows.size() ? rows[at + x] : 0);
    }
    return w.Data();
}

}  // namespace tools
