// A data stream over a file of the fuzzer's bytes, opened raw or compressed
// (the stream decides), at a base offset and size chosen by the input, then
// driven through the reads and seeks the input lists.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/ByteOrder.h"
#include "fuzz/FuzzStreamScript.h"
#include "fuzz/FuzzSupport.h"
#include "platform/DataStream.h"

using namespace fuzz;

namespace {

void RunOp(DataStream& stream, uint8_t op, uint32_t arg) {
    switch (op % kOpCount) {
        case kOpRead: {
            const uint32_t count = arg % (1u << 20);
            // Exactly the bytes asked for, so a write past them is caught.
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[count ? count : 1]);
            stream.Read(buffer.get(), count);
            break;
        }
        case kOpSeekSet: stream.Seek(static_cast<int32_t>(arg), SEEK_SET); break;
        case kOpSeekCur: stream.Seek(static_cast<int32_t>(arg), SEEK_CUR); break;
        case kOpSeekEnd: stream.Seek(static_cast<int32_t>(arg), SEEK_END); break;
        case kOpReadAll: {
            const uint32_t piece = arg % 65536u + 1;
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[piece]);
            // A stream never yields more than 2 GiB; the cap also stops a
            // stream that keeps succeeding without moving on.
            for (int i = 0; i < 4096; ++i) {
                if (stream.Read(buffer.get(), piece) != kStreamOk) break;
            }
            break;
        }
        case kOpQuery:
            stream.Tell();
            stream.Size();
            stream.RawSize();
            stream.IsCompressed();
            break;
        case kOpIntegrity: stream.CheckIntegrity(); break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kStreamScriptHead) return 0;
    const uint8_t flags = data[0];
    const uint32_t base = ReadU32LE(data + 1);
    const int32_t limit = static_cast<int32_t>(ReadU32LE(data + 5));
    const uint8_t opCount = data[9] % (kStreamMaxOps + 1);
    size_t at = kStreamScriptHead;
    if (size - at < static_cast<size_t>(opCount) * kStreamScriptOp) return 0;
    const uint8_t* ops = data + at;
    at += static_cast<size_t>(opCount) * kStreamScriptOp;
    const uint8_t* file = data + at;
    const size_t fileSize = size - at;

    const std::string& path = ScratchPath("stream");
    if (!WriteScratchFile(path, file, fileSize)) return 0;

    const uint32_t baseOffset = (flags & kUseBaseOffset) ? base % (static_cast<uint32_t>(fileSize) + 16) : 0;
    const int32_t streamSize = (flags & kUseSizeLimit) ? limit : -1;
    DataStream stream;
    if (stream.Open(path.c_str(), "rb", 0, baseOffset, streamSize) != kStreamOk) return 0;
    for (uint8_t i = 0; i < opCount; ++i) RunOp(stream, ops[i * kStreamScriptOp], ReadU32LE(ops + i * kStreamScriptOp + 1));
    // Whatever the script did, the rest of the stream reads out or fails cleanly.
    RunOp(stream, kOpReadAll, 4095);
    stream.Close();
    return 0;
}
