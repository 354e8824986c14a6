// Frames of the session service (join, answers, player table, relayed
// messages, discovery), each led by a 16-bit length. Every frame must decode
// or be refused without reading past it, and a decoded frame must encode back
// to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "os/SessionFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t n = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
        at += 2;
        if (n > size - at) break;
        std::vector<uint8_t> frame(data + at, data + at + n);  // exact size, so ASan sees any overread
        at += n;
        os::SessionFrame f;
        if (!os::DecodeFrame(frame.data(), frame.size(), &f)) continue;
        if (os::EncodeFrame(f) != frame) std::abort();
    }
    return 0;
}
