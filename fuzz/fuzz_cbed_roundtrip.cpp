// Writer and readers of the compressed format must agree: any bytes, packed by
// the writer (with or without the offset table, with or without copies), come
// back unchanged through UnpackMemoryImage and through a data stream, read
// whole and after seeks. The first input byte picks the options and the seek.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/DataStream.h"
#include "tools/CbedWriter.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 19)) return 0;
    const uint8_t mode = data[0];
    // Small inputs stretched over several chunks now and then, so chunk
    // boundaries and the offset table are reached without huge inputs.
    std::vector<uint8_t> plain(data + 1, data + size);
    if ((mode & 8) && !plain.empty()) {
        const size_t target = 65536 + 1000 + (mode >> 4) * 4000;
        while (plain.size() < target) plain.insert(plain.end(), data + 1, data + size);
    }
    tools::CbedOptions options;
    options.recordOffsets = (mode & 1) == 0;
    options.literalsOnly = (mode & 2) != 0;
    const std::vector<uint8_t> image = tools::WriteCbed(plain, options);

    uint32_t unpackedSize = 0;
    uint8_t* unpacked = UnpackMemoryImage(image.data(), static_cast<uint32_t>(image.size()), &unpackedSize);
    if (!unpacked) __builtin_trap();  // the writer's own output must unpack
    if (unpackedSize != plain.size() || (!plain.empty() && std::memcmp(unpacked, plain.data(), plain.size()) != 0))
        __builtin_trap();
    std::free(unpacked);

    const std::string& path = ScratchPath("roundtrip");
    if (!WriteScratchFile(path, image)) return 0;
    DataStream stream;
    if (stream.Open(path.c_str(), "rb", 0) != kStreamOk) __builtin_trap();
    if (stream.Size() != static_cast<int32_t>(plain.size())) __builtin_trap();
    std::vector<uint8_t> back(plain.size());
    if (!back.empty() && stream.Read(back.data(), static_cast<uint32_t>(back.size())) != kStreamOk) __builtin_trap();
    if (back != plain) __builtin_trap();
    if (!plain.empty()) {
        // A seek back to a point picked from the data, then the rest again.
        const uint32_t at = (static_cast<uint32_t>(plain[0]) << 16 | static_cast<uint32_t>(plain.back()) << 8 |
                             static_cast<uint32_t>(plain.size() / 3)) %
                            static_cast<uint32_t>(plain.size());
        if (stream.Seek(static_cast<int32_t>(at), SEEK_SET) != kStreamOk) __builtin_trap();
        if (stream.Tell() != static_cast<int32_t>(at)) __builtin_trap();
        const uint32_t rest = static_cast<uint32_t>(plain.size()) - at;
        if (stream.Read(back.data(), rest) != kStreamOk) __builtin_trap();
        if (std::memcmp(back.data(), plain.data() + at, rest) != 0) __builtin_trap();
    }
    stream.Close();
    return 0;
}
