// Writes the fence chunk ("FENC" body) in the current layout (1002, with
// sound names and fence sounds) or the older one (1000).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct FencePoint {
    float x = 0, y = 0, z = 0;
};

struct FenceDesc {
    std::vector<FencePoint> points;     // at least 4; the curve runs from point 1 to point N - 2
    std::vector<float> knots;           // empty: made evenly, 0, 0, ..., 1, 1
    float height = 1.0f;
    std::vector<int32_t> materials;     // one per segment, 1 .. T
};

struct FenceMaterialDesc {
    int32_t breakable = 0;
    float strength = 0.0f;
    int32_t broken = 0;                 // 0-based
    std::string name;
    std::string sound = "None";         // version 1002 only
};

struct FenceChunkDesc {
    uint32_t version = 1002;
    std::vector<std::vector<uint8_t>> textureChunks;   // from WriteTextureChunk, texture t for material t
    std::vector<FenceDesc> fences;
    std::vector<FenceMaterialDesc> materials;          // as many as textures
    std::vector<std::vector<uint8_t>> soundRecords;    // from BuildWorldSoundRecord, version 1002 only
};

// A curve: a word, the 16-byte header, the points and the knots.
std::vector<uint8_t> FenceCurveBytes(const std::vector<FencePoint>& points, const std::vector<float>& knots);
std::vector<uint8_t> FenceBody(const FenceChunkDesc& desc);

}  // namespace tools
