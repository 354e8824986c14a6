// Writes RIFF AVI movies with uncompressed 24-bit video and any number of
// 16-bit PCM sound streams, for the movie archive and its tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tools {

struct AviSound {
    uint32_t rate = 22050;
    uint16_t channels = 1;
    std::vector<int16_t> samples;  // interleaved
};

struct AviMovie {
    uint32_t width = 320;
    uint32_t height = 240;
    uint32_t fps = 15;
    uint32_t frames = 0;
    // Fills width x height pixels 0xRRGGBB, rows top first, for frame 0..frames-1.
    std::function<void(uint32_t frame, uint32_t* pixels)> draw;
    std::vector<AviSound> sounds;
};

std::vector<uint8_t> WriteAvi(const AviMovie& movie);

// Sine samples of a tone, every channel alike.
std::vector<int16_t> ToneSamples16(uint32_t frames, uint32_t rate, uint16_t channels, double hz,
                                   double amplitude = 0.5);

// Vertical colour bars with the frame number in large digits at the top left.
void DrawNumberedBars(uint32_t frame, uint32_t width, uint32_t height, uint32_t* pixels);
// The colour of bar i (0..7) of DrawNumberedBars.
uint32_t NumberedBarColour(uint32_t bar);

// A damaged movie of 117 bytes (found by fuzzing) whose list claims a table of
// 1.3 GB; kept as a fuzz seed and a test input.
std::vector<uint8_t> AviClaimingAHugeTable();

}  // namespace tools
