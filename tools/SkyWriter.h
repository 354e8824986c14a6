// Writes the world chunks of the sky ("SKY.", version 100 and the old form),
// the light maps ("LMAP", both forms) and the flat records ("FLAT").
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

struct SkyDesc {
    bool oldForm = false;          // settings 0-2 only, no version word
    int32_t settings012[3] = {-1, -1, -1};
    // Settings 3 to 9.
    float settings[7] = {4.0f, 4.0f, 640.0f, 64.0f, 640.0f, 100.0f, 100.0f};
    std::vector<std::vector<uint8_t>> textureChunks;   // from WriteTextureChunk
};
std::vector<uint8_t> SkyBody(const SkyDesc& desc);

struct LightMapDesc {
    bool oldForm = false;          // one bare bitmap (the first map)
    uint32_t version = 1000;       // the first word of the new form
    bool hasFirst = true;
    uint32_t firstWidth = 0, firstHeight = 0;
    std::vector<uint8_t> first;    // brightness, rows along y, first row at min y
    bool hasSecond = false;
    uint32_t secondWidth = 0, secondHeight = 0;
    std::vector<uint8_t> second;
};
std::vector<uint8_t> LightMapBody(const LightMapDesc& desc);

struct FlatRecordDesc {
    uint8_t bytes[28] = {};
    int32_t key = 0;
};
struct FlatDesc {
    std::vector<std::vector<uint8_t>> textureChunks;
    std::vector<FlatRecordDesc> records;
    int32_t recordCount = -1;      // written instead of the list's size when not -1
};
std::vector<uint8_t> FlatBody(const FlatDesc& desc);

}  // namespace tools
