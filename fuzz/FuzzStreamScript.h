// The head of a data-stream fuzz input: how the stream is opened and which
// reads and seeks it then takes, followed by the file's bytes. The seed
// writer builds the same layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

constexpr size_t kStreamScriptHead = 10;   // flags, base offset, size limit, op count
constexpr size_t kStreamScriptOp = 5;      // op byte, 32-bit argument
constexpr uint8_t kStreamMaxOps = 48;

enum StreamFlags : uint8_t {
    kUseBaseOffset = 1,   // open at an offset inside the file
    kUseSizeLimit = 2,    // give the stream a size
};

enum StreamOp : uint8_t {
    kOpRead = 0,       // read arg bytes (cut to 1 MiB)
    kOpSeekSet = 1,
    kOpSeekCur = 2,
    kOpSeekEnd = 3,
    kOpReadAll = 4,    // read arg-sized pieces (cut to 64 KiB, at least 1) until a read fails
    kOpQuery = 5,      // Tell, Size, RawSize, IsCompressed
    kOpIntegrity = 6,
    kOpCount = 7,
};

}  // namespace fuzz
