// Writes a screen capture (0xAARRGGBB pixels, top row first) as an RGB PNG,
// so a test's screenshot can be looked at. A file that cannot be written is
// left out: the picture is for people, not for the assertions.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

namespace png_detail {

inline void PutBE(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline void Chunk(std::vector<uint8_t>& png, const char* tag, const std::vector<uint8_t>& body) {
    PutBE(png, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> crcd(tag, tag + 4);
    crcd.insert(crcd.end(), body.begin(), body.end());
    png.insert(png.end(), crcd.begin(), crcd.end());
    PutBE(png, static_cast<uint32_t>(crc32(0, crcd.data(), static_cast<uInt>(crcd.size()))));
}

}  // namespace png_detail

inline void WritePng(const std::string& path, const std::vector<uint32_t>& argb, uint32_t w, uint32_t h) {
    using png_detail::Chunk;
    using png_detail::PutBE;
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(h) * (1 + 3 * static_cast<size_t>(w)));
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * w + x];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(size);
    if (compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return;
    packed.resize(size);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    std::vector<uint8_t> head;
    PutBE(head, w);
    PutBE(head, h);
    head.insert(head.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", head);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
}

}  // namespace testsupport
