// Reads inside one chunk body of a world file: every count is checked against
// what is left of the body (in 64 bits) before anything is allocated, and no
// read of its own goes past the body's end (texture chunks end themselves:
// one that ran past is found afterwards). Shared by the fence, dynamic-object and
// water readers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"

class RenderDeviceAdapter;
struct TextureTable;

class ChunkReader {
public:
    ChunkReader(DataStream* stream, uint32_t size) : stream_(stream), start_(stream ? stream->Tell() : 0), size_(size) {}
    uint64_t Left() const {
        const int64_t used = Used();
        return used < 0 || static_cast<uint64_t>(used) > size_ ? 0 : size_ - static_cast<uint64_t>(used);
    }
    int64_t Used() const { return static_cast<int64_t>(stream_->Tell()) - start_; }
    bool Overran() const { return Used() > static_cast<int64_t>(size_); }
    bool Bytes(void* out, uint64_t n) {
        if (n > Left()) return false;
        return n == 0 || stream_->Read(out, static_cast<uint32_t>(n)) == kStreamOk;
    }
    bool Skip(uint64_t n) {
        if (n > Left()) return false;
        return n == 0 || stream_->Seek(static_cast<int32_t>(n), SEEK_CUR) == kStreamOk;
    }
    bool U32(uint32_t* out) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        *out = ReadU32LE(b);
        return true;
    }
    bool I32(int32_t* out) {
        uint32_t v = 0;
        if (!U32(&v)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    bool F32(float* out) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        *out = ReadF32LE(b);
        return true;
    }
    DataStream* Stream() const { return stream_; }

private:
    DataStream* stream_;
    int64_t start_;
    uint64_t size_;
};

// Smallest a texture chunk can be: its tag and its name.
constexpr uint64_t CHUNK_MIN_TEXTURE_BYTES = 132;
constexpr int32_t CHUNK_E_DAMAGED = static_cast<int32_t>(0x8123F6FDu);

// The texture block (two skipped words, the count, the chunks) into `table`;
// numbers gets each texture's number. More than maxCount textures, more than
// the body can hold or a texture running past the body: CHUNK_E_DAMAGED; a
// texture that cannot be made: its status. Textures made before a failure
// are in numbers, for the caller to release.
int32_t ReadChunkTextures(ChunkReader& r, RenderDeviceAdapter* adapter, TextureTable* table, int32_t noMips,
                          uint32_t maxCount, std::vector<int32_t>* numbers);
