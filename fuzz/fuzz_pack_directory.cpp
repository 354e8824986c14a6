// A packed archive of the fuzzer's bytes: its directory read through a data
// stream, then the same file opened as the load cache and every member it
// names loaded, into a new block, into a buffer of the exact size, and as a
// bitmap.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "platform/PackDirectory.h"

using namespace fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CreateImageHeap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchPath("pack");
    if (!WriteScratchFile(path, data, size)) return 0;

    std::vector<PackEntry> entries;
    {
        DataStream stream;
        if (stream.Open(path.c_str(), "rb", 0) != kStreamOk) return 0;
        ReadPackDirectory(stream, kPackMaxNameData, entries);
    }
    {
        std::vector<PackEntry> movies;
        DataStream stream;
        if (stream.Open(path.c_str(), "rb", 0) == kStreamOk) ReadPackDirectory(stream, kPackMaxNameMovies, movies);
    }

    if (MakeLoadCache(path.c_str()) != 1) return 0;
    size_t tried = 0;
    for (const PackEntry& e : entries) {
        if (++tried > 64) break;
        const char* name = e.name.c_str();
        uint32_t got = 0;
        if (void* block = LoadFile(name, nullptr, &got)) {
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < got; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t*>(block)[i]);
            (void)sum;
            std::free(block);
        }
        const uint32_t cached = GetCachedFileSize(name);
        if (cached <= (1u << 22)) {
            // A buffer of exactly the member's size: nothing may be written past it.
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[cached ? cached : 1]);
            LoadFile(name, buffer.get(), &got, cached);
            // And one byte short, which must be refused.
            if (cached) LoadFile(name, buffer.get(), &got, cached - 1);
        }
        DestroyImage(LoadCachedBitmap(name));
    }
    LoadFile("no such member", nullptr, nullptr);
    FreeLoadCache();
    return 0;
}
