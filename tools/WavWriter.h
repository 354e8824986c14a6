// Writes RIFF WAVE files and the world file's sound records, for test
// fixtures and the demo data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct WavLayout {
    uint16_t formatTag = 1;  // 1: PCM
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    std::vector<uint8_t> extra;  // bytes after the format record (non-PCM only)
};

// A complete file: "RIFF" ... "WAVE", a "fmt " chunk, any chunks given in
// before (already framed), then the "data" chunk.
std::vector<uint8_t> BuildWav(const WavLayout& layout, const std::vector<uint8_t>& data,
                              const std::vector<uint8_t>& before = {});
bool WriteWavFile(const std::string& path, const WavLayout& layout, const std::vector<uint8_t>& data);

// A framed chunk: four-character id, size, bytes, a pad byte when odd.
std::vector<uint8_t> BuildRiffChunk(const char id[4], const std::vector<uint8_t>& body);

// PCM sample bytes of a sine tone (8-bit unsigned or 16-bit signed; every channel alike).
std::vector<uint8_t> ToneSamples(uint32_t frames, uint32_t rate, float hz, uint16_t bits, uint16_t channels,
                                 float amplitude = 0.5f);

// A sound record as it sits in a world file: 64-byte name, five words (the
// third the data size), the 18-byte format record, the sample bytes.
// extraSize is the format's last word (18 for a complete record).
std::vector<uint8_t> BuildWorldSoundRecord(const std::string& name, const WavLayout& layout,
                                           const std::vector<uint8_t>& data, uint16_t extraSize = 18);

}  // namespace tools
