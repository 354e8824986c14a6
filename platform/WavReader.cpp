#include "platform/WavReader.h"

WaveFormat DecodeWaveFormat(const uint8_t* p) {
    auto u16 = [p](int o) { return static_cast<uint16_t>(p[o] | (p[o + 1] << 8)); };
    auto u32 = [p](int o) {
        return static_cast<uint32_t>(p[o]) | (static_cast<uint32_t>(p[o + 1]) << 8) |
               (static_cast<uint32_t>(p[o + 2]) << 16) | (static_cast<uint32_t>(p[o + 3]) << 24);
    };
    WaveFormat f;
    f.formatTag = u16(0);
    f.channels = u16(2);
    f.samplesPerSec = u32(4);
    f.avgBytesPerSec = u32(8);
    f.blockAlign = u16(12);
    f.bitsPerSample = u16(14);
    f.extraSize = u16(16);
    return f;
}

void EncodeWaveFormat(const WaveFormat& f, uint8_t* p) {
    auto put16 = [p](int o, uint16_t v) {
        p[o] = static_cast<uint8_t>(v);
        p[o + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [p](int o, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[o + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put16(0, f.formatTag);
    put16(2, f.channels);
    put32(4, f.samplesPerSec);
    put32(8, f.avgBytesPerSec);
    put16(12, f.blockAlign);
    put16(14, f.bitsPerSample);
    put16(16, f.extraSize);
}

int32_t OpenWaveFile(const char*, WaveFile*, std::vector<uint8_t>*, WaveChunk*) { return WAVE_ERR_CANNOT_OPEN; }
int32_t ReadWaveData(WaveFile*, uint32_t, uint8_t*, const WaveChunk*, uint32_t* countRead) {
    if (countRead) *countRead = 0;
    return WAVE_ERR_DATA_ENDED;
}
void CloseWaveFile(WaveFile*) {}
int32_t FindWaveChunk(WaveFile*, const WaveChunk*, uint32_t, WaveChunk*) { return WAVE_ERR_CHUNK_NOT_FOUND; }
int32_t LoadWaveData(const char*, std::vector<uint8_t>*, std::vector<uint8_t>*) { return WAVE_ERR_CANNOT_OPEN; }
