// File stream for the game's structured data. Reads a file raw or in the
// chunked compressed format, chosen when it is opened for reading; can sit at
// a base offset inside a container file; always writes raw.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int32_t kStreamOk = 0;
constexpr int32_t kStreamAlreadyOpen = static_cast<int32_t>(0x8123F700u);
constexpr int32_t kStreamCannotOpen = static_cast<int32_t>(0x8123F6FEu);
constexpr int32_t kStreamNotOpen = static_cast<int32_t>(0x8123F6FFu);
constexpr int32_t kStreamReadError = static_cast<int32_t>(0x8123F6FDu);
constexpr int32_t kStreamWriteError = static_cast<int32_t>(0x8123F6FCu);
constexpr int32_t kStreamSeekError = static_cast<int32_t>(0x8123F6FBu);

constexpr uint32_t kCbedMagic = 0x44454243u;   // the bytes "CBED"
constexpr uint32_t kCbedHeaderSize = 24;
constexpr uint32_t kCbedChunkHeaderSize = 12;

struct CbedHeader {
    uint32_t unused0;
    uint32_t totalSize;
    uint32_t magic;
    uint32_t chunkCount;
    uint32_t chunkSize;
    uint32_t unused5;
};

struct CbedChunkHeader {
    uint32_t unpackedSize;
    uint32_t packedSize;
    uint32_t unused;
};

class DataStream {
public:
    DataStream();
    DataStream(const char* name, const char* mode, int32_t compressed);
    virtual ~DataStream();
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;

    virtual int32_t IsOpen();
    virtual int32_t Open(const char* name, const char* mode, int32_t compressed, uint32_t baseOffset = 0,
                         int32_t size = -1);
    virtual int32_t Read(void* buffer, uint32_t count);
    virtual int32_t Write(const void* buffer, uint32_t count);
    virtual int32_t Size();
    virtual int32_t Tell();
    virtual int32_t Seek(int32_t offset, int32_t whence);
    virtual int32_t Close();
    virtual int32_t GetFileDescriptor();
    virtual int32_t CheckIntegrity();
    virtual int32_t IsCompressed();
    virtual int32_t RawSize();

private:
    int32_t DetectFormat();
    int32_t LoadChunk();
    int32_t SkipChunk();
    bool OffsetsRise() const;
    int32_t FileLength();
    void ReleaseBuffers();

    FILE* file_ = nullptr;
    int32_t size_ = -1;
    int32_t compressed_ = 0;
    uint32_t position_ = 0;
    uint8_t* chunkBuffer_ = nullptr;
    uint32_t bufferPosition_ = 0;
    CbedHeader header_{};
    CbedChunkHeader chunkHeader_{};
    uint32_t* chunkOffsets_ = nullptr;
    uint32_t nextChunk_ = 0;
    uint32_t baseOffset_ = 0;
};

// Unpacks a whole compressed file held in memory into a new block (free it
// with std::free). `imageSize` bounds every read of the image. Stores the
// total unpacked size in *sizeOut when given. nullptr when damaged or out of
// memory.
uint8_t* UnpackMemoryImage(const uint8_t* image, uint32_t imageSize, uint32_t* sizeOut);

// The debug message box: OK returns, Cancel ends the program.
void Winprintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
