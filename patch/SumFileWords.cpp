/*
 * Sums data that arrives in pieces of any length as if it were one run of words. Add takes whole
 * words and holds up to three left-over bytes for the next call; Finish pads those and folds the
 * carries without changing the object. Memory and files go through the same class, so their sums
 * can be compared.
 */
#include "patch/SumFileWords.h"

#include "patch/PatchTexts.h"

namespace patch {

namespace {

inline uint32_t Word(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void WordSum::Add(const uint8_t* bytes, size_t size) {
    size_ += size;
    // Held bytes are completed first, or the word boundaries would shift: after 5 bytes one is
    // held, and the next three finish its word.
    while (tailCount_ > 0 && tailCount_ < 4 && size > 0) {
        tail_[tailCount_++] = *bytes++;
        size--;
    }
    if (tailCount_ == 4) {
        total_ += Word(tail_);
        tailCount_ = 0;
    }
    // 2^32 words of at most 2^32 - 1 each cannot overflow 64 bits, far past
    // any file taken; fold now and then all the same.
    uint64_t part = 0;
    size_t i = 0;
    for (; i + 4 <= size; i += 4) part += Word(bytes + i);
    total_ = (total_ & 0xFFFFFFFFu) + (total_ >> 32) + (part & 0xFFFFFFFFu) + (part >> 32);
    for (; i < size; i++) tail_[tailCount_++] = bytes[i];
}

uint32_t WordSum::Finish() const {
    uint64_t total = total_;
    if (tailCount_ > 0) {
        uint8_t last[4] = {};
        for (size_t i = 0; i < tailCount_; i++) last[i] = tail_[i];
        total += Word(last);
    }
    while (total >> 32) total = (total & 0xFFFFFFFFu) + (total >> 32);
    return static_cast<uint32_t>(total);
}

uint32_t SumWords(std::span<const uint8_t> bytes) {
    WordSum sum;
    sum.Add(bytes.data(), bytes.size());
    return sum.Finish();
}

os::FileReadStatus SumFileWords(const std::string& path, uint32_t* sum, uint64_t* size) {
    WordSum words;
    const os::FileReadStatus status = os::ReadFileChunks(path, PATCH_MAX_PROGRAM_SIZE, [&](const uint8_t* b, size_t n) {
        words.Add(b, n);
        return true;
    });
    // On failure neither output is written, so a caller must test the status before using the sum.
    if (status == os::FileReadStatus::Ok) {
        *sum = words.Finish();
        if (size) *size = words.Size();
    }
    return status;
}

}  // namespace patch
