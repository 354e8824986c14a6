// RIFF WAVE reader: the PCM format record and the sample bytes of a .wav file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The 18-byte format record of a wave file (the WAVEFORMATEX layout).
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};
constexpr size_t WAVE_FORMAT_RECORD_SIZE = 18;

// Reads an 18-byte format record, little-endian, from p.
WaveFormat DecodeWaveFormat(const uint8_t* p);
void EncodeWaveFormat(const WaveFormat& format, uint8_t* p);

// Reader status codes (0 success).
constexpr int32_t WAVE_ERR_NO_MEMORY = 0xE000;
constexpr int32_t WAVE_ERR_CANNOT_OPEN = 0xE100;
constexpr int32_t WAVE_ERR_NOT_WAVE = 0xE101;
constexpr int32_t WAVE_ERR_SHORT_READ = 0xE102;
constexpr int32_t WAVE_ERR_DATA_ENDED = 0xE103;
// A chunk looked for is not in its parent.
constexpr int32_t WAVE_ERR_CHUNK_NOT_FOUND = 265;

// One RIFF chunk: its id, the size its header gives and where its data starts.
struct WaveChunk {
    uint32_t id = 0;
    uint32_t size = 0;
    uint32_t form = 0;        // the form type of a RIFF chunk
    uint32_t dataOffset = 0;  // file offset of the chunk's data
};

// An open wave file.
struct WaveFile {
    std::FILE* file = nullptr;
    uint32_t fileSize = 0;
    uint32_t dataRead = 0;  // bytes of the data chunk already read by ReadWaveData
};

// Opens the file, checks its RIFF "WAVE" form and reads its format; the
// extra bytes of a non-PCM format follow the record in format. On failure
// nothing stays open.
int32_t OpenWaveFile(const char* path, WaveFile* file, std::vector<uint8_t>* format, WaveChunk* riff);
// Reads up to count bytes of the data chunk (cut to what is left of it).
int32_t ReadWaveData(WaveFile* file, uint32_t count, uint8_t* buffer, const WaveChunk* data, uint32_t* countRead);
void CloseWaveFile(WaveFile* file);
// Looks for a chunk inside parent, from the start of the parent's data.
int32_t FindWaveChunk(WaveFile* file, const WaveChunk* parent, uint32_t id, WaveChunk* out);
// The whole file: its format record (with any extra bytes) and its sample bytes.
int32_t LoadWaveData(const char* path, std::vector<uint8_t>* data, std::vector<uint8_t>* format);

// Finds the format and the sample bytes of a WAV image held in memory by
// looking for "fmt " and "data" byte by byte (the packed data file's way).
// 0 when both are found and what follows each lies inside the block; the
// format's extra-size word is 0.
int32_t FindWaveInBlock(const uint8_t* block, uint32_t size, WaveFormat* format, const uint8_t** data,
                        uint32_t* dataSize);

constexpr uint32_t WaveFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
