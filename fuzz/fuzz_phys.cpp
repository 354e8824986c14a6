// A "PHYS" chunk body of the fuzzer's bytes, read with its size as the chunk
// bound over a fixed world box, then looked up at points inside, outside,
// far away and not a number. No read may pass the chunk; every lookup gives
// a surface id of a byte.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/DataStream.h"
#include "base/Maths.h"
#include "world/GroundMaps.h"

namespace {

class ChunkStream : public DataStream {
public:
    ChunkStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int32_t IsOpen() override { return 1; }
    int32_t Read(void* buffer, uint32_t count) override {
        if (count > size_ - pos_) {
            pos_ = size_;
            return kStreamReadError;
        }
        std::memcpy(buffer, data_ + pos_, count);
        pos_ += count;
        return kStreamOk;
    }
    int32_t Size() override { return static_cast<int32_t>(size_); }
    int32_t Tell() override { return static_cast<int32_t>(pos_); }
    int32_t Seek(int32_t offset, int32_t whence) override {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(pos_)
                                                                          : static_cast<int64_t>(size_);
        const int64_t to = base + offset;
        if (to < 0 || to > static_cast<int64_t>(size_)) return kStreamSeekError;
        pos_ = static_cast<size_t>(to);
        return kStreamOk;
    }
    int32_t Close() override { return kStreamOk; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BuildMathTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (8u << 20)) return 0;
    // The input is copied so that a read past its end is caught by the sanitizer.
    std::vector<uint8_t> body(data, data + size);
    ChunkStream stream(body.data(), body.size());
    const WorldBoundsRecord box = {-2000.0f, -2000.0f, -100.0f, 2200.0f, 2200.0f, 600.0f};
    const int32_t status = LoadGroundMaps(&stream, static_cast<uint32_t>(size), &box);
    if (status != 0 && status != 1) __builtin_trap();
    const float xs[] = {-2000.0f, 0.0f, 2199.9f, 2200.0f, -2100.0f, 5e6f, -5e6f, 1e30f, NAN, INFINITY, -INFINITY};
    for (float x : xs) {
        for (float y : xs) {
            const int32_t s = GetGroundSurfaceAt(x, y);
            if (s < 0 || s > 255) __builtin_trap();
            const uint32_t c = GetGroundColourAt(x, y);
            if (GroundMaps.colour.Present() && GroundMaps.colour.bitCount == 24 && (c >> 24) != 0) __builtin_trap();
        }
    }
    FreeGroundMaps();
    if (GroundMaps.wrap != 0) __builtin_trap();
    return 0;
}
