// Writes the "SNDM" chunk body: three ignored words, the sounds as world
// sound records, then the 60-byte emitter records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct SoundEmitterDesc {
    float x = 0, y = 0, z = 0;
    float minDistance = 30.0f, maxDistance = 300.0f;
    uint32_t sound = 0;
    float volume = 1.0f;
    int32_t triggerMode = 0;     // 0 loop, 1 fixed pause, 2 random pause
    float fixedPause = 0.0f;     // seconds
    float shortestPause = 0.0f;
    float longestPause = 0.0f;
    int32_t frequencyMode = 0;   // 0 fixed, 1 random, other 22050
    uint32_t fixedFrequency = 22050;
    int32_t lowestFrequency = 0;
    int32_t highestFrequency = 0;
};

struct SoundEmittersDesc {
    std::vector<std::vector<uint8_t>> sounds;   // from BuildWorldSoundRecord
    std::vector<SoundEmitterDesc> emitters;
};

std::vector<uint8_t> SoundEmitterRecord(const SoundEmitterDesc& e);
std::vector<uint8_t> SoundEmittersBody(const SoundEmittersDesc& desc);

// The demo track's chunk: two crowds at the start sharing one loop, a
// loudspeaker every 4 s and a bird at random pauses and pitches.
SoundEmittersDesc DemoTrackSoundEmitters(float startX, float startY, float startZ);

}  // namespace tools
