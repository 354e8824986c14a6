// The directory messages, the common status reply and the entity codec from
// bytes: byte 0 picks the reader. What reads must pack, read back and pack to
// the same bytes (only a path that loses a trailing slash may change).
#include <cstdint>
#include <cstddef>
#include <vector>

#include "BoreaApi/QELEventLog.h"
#include "tools/DirMessageSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        QELEventLog::SetEnabled(false);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    std::vector<uint8_t> first, second;
    bool slashes = false;
    if (!tools::DirMessageRoundTrip(data[0], data + 1, size - 1, first, second, slashes)) return 0;
    if (first != second && !slashes) __builtin_trap();
    return 0;
}
