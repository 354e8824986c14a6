// Writes the dynamic-object chunk ("DYNO" body) in its three layouts, with
// the records' paths (stored animation tracks) after them.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

struct AnimTrackDesc {
    std::vector<float> points;     // x, y, z per point
    std::vector<float> times;      // empty: all 0 (the reader rebuilds them)
    int32_t looped = 0;
    float length = 0.0f;
};
// A word, the 20-byte record, the points and the times: 24 + 16 x N bytes.
std::vector<uint8_t> AnimTrackBytes(const AnimTrackDesc& track);

struct DynamicObjectDesc {
    uint32_t id = 0;
    float params[8] = {};          // offsets 4 .. 32, by kind
    float animationRate = 0.0f;
    int32_t word44 = 0;            // lift direction, pickup kind
    int32_t amount = 0;
    int32_t firstFrame[16] = {};
    int32_t lastFrame[16] = {};
    int32_t weight[16] = {};
    int32_t kind = 0;
    int32_t followGround = 0;
    int32_t level = 0;
    int32_t hasSound = 0;
    float soundMin = 10.0f, soundMax = 200.0f, soundVolume = 1.0f;
    bool hasPath = false;
    AnimTrackDesc path;
    std::vector<float> bank;       // version 3: written as given (empty: one 0 per path point)
    int32_t bankCountOverride = -1;
};

struct DynamicChunkDesc {
    uint32_t version = 3;          // 1, 2, or any other value for the banked layout
    std::vector<DynamicObjectDesc> objects;
    int32_t countOverride = -1;
};

std::vector<uint8_t> DynamicObjectsBody(const DynamicChunkDesc& desc);

}  // namespace tools
