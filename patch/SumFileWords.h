// The checksum that tells builds of the game program apart: the file as
// 32-bit little-endian words (the last one padded with zero bytes), added
// with end-around carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "os/FileReplace.h"

namespace patch {

// Adds bytes in pieces of any length. The carries are kept in 64 bits and
// folded back once at the end, which gives the same sum as carrying each time.
class WordSum {
public:
    void Add(const uint8_t* bytes, size_t size);
    uint32_t Finish() const;
    uint64_t Size() const { return size_; }

private:
    uint64_t total_ = 0;
    uint64_t size_ = 0;
    uint8_t tail_[4] = {};
    size_t tailCount_ = 0;
};

uint32_t SumWords(std::span<const uint8_t> bytes);

// Regular files of at most PATCH_MAX_PROGRAM_SIZE bytes only.
os::FileReadStatus SumFileWords(const std::string& path, uint32_t* sum, uint64_t* size = nullptr);

}  // namespace patch
