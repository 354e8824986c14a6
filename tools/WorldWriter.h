// Writes world files: the "XZED" container with its chunks, the world box,
// fog and track-info bodies, and the ground-map bitmap layout that the light
// and ground maps use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/BmpWriter.h"

namespace tools {

struct WorldChunk {
    std::string tag;             // four characters
    std::vector<uint8_t> body;
};

// Tag, body size, body.
std::vector<uint8_t> WriteWorldChunk(const std::string& tag, const std::vector<uint8_t>& body);
// "XZED", the size of everything after the size word, the chunks in order.
std::vector<uint8_t> WriteWorldFile(const std::vector<WorldChunk>& chunks);

struct WorldBox {
    float minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
};
// The 24-byte world box ("XZED" chunk body).
std::vector<uint8_t> WorldBoundsBody(const WorldBox& box);

// The 20-byte fog record ("FOG " chunk body). The colour bytes are stored
// red first.
std::vector<uint8_t> FogBody(bool enabled, uint8_t red, uint8_t green, uint8_t blue, uint32_t start, uint32_t end);

struct TrackInfoDesc {
    uint32_t trackId = 0;
    uint32_t category = 0;
    std::string name;
    std::string description;     // lines end with CR LF
    int32_t sun[3] = {255, 255, 255};
    float sunIntensity = 1.0f;
    int32_t ambient[3] = {128, 128, 128};
    float ambientIntensity = 0.5f;
    float sunDirection[3] = {0.0f, 0.0f, -1.0f};
    std::vector<std::vector<uint8_t>> textureChunks;  // from WriteTextureChunk
    const BmpPicture* preview = nullptr;              // a stream bitmap when given
};
// The "TINF" chunk body.
std::vector<uint8_t> TrackInfoBody(const TrackInfoDesc& desc);

// The ground-map bitmap: a 40-byte info header, the palette its bit count
// asks for (0, 64 or 1024 bytes), then the rows, the first at min y, each
// ((bits + 7) / 8 x width + 1) rounded down to even bytes. `rows` holds
// (bits + 7) / 8 x width bytes per row, first row at min y.
std::vector<uint8_t> WriteGroundMapBitmap(uint32_t width, uint32_t height, uint16_t bitCount,
                                          const std::vector<uint8_t>& rows,
                                          const std::vector<uint32_t>& palette = {});

}  // namespace tools
