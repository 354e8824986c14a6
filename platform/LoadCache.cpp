/*
 * Loads named members from one packed data file that stays open between calls. MakeLoadCache opens
 * the stream and reads the directory into memory; LoadFile then finds an entry, seeks to it, reads
 * its stored bytes and unpacks them when the entry has a packed size. LoadCachedBitmap builds on
 * LoadFile and turns the bytes into an image. All loads share one stream position and one entry
 * list, with no lock around them.
 */
#include "platform/LoadCache.h"
#include "os/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "platform/PackDirectory.h"

namespace {

constexpr uint32_t kBmpFileHeaderSize = 14;

struct LoadCacheState {
    DataStream stream;
    std::vector<PackEntry> entries;
};

LoadCacheState g_loadCache;

// Scans in directory order, so the first of two equal names wins. The pointer points into the
// entry list and dies with the next MakeLoadCache or FreeLoadCache.
const PackEntry* FindEntry(const char* name) {
    if (!name) return nullptr;
    for (const PackEntry& e : g_loadCache.entries)
        if (PackNamesEqual(e.name.c_str(), name)) return &e;
    return nullptr;
}

}  // namespace

int32_t MakeLoadCache(const char* path) {
    FreeLoadCache();
    if (g_loadCache.stream.Open(path, "rb", 0, 0, -1) != kStreamOk) {
        os::Log(os::LogLevel::Error, "load cache", "Cannot open %s.", path ? path : "");
        return 0;
    }
    int32_t status;
    // An exception leaves ReadPackDirectory before it can empty the list, so the entries read so
    // far are dropped here.
    try {
        status = ReadPackDirectory(g_loadCache.stream, kPackMaxNameData, g_loadCache.entries);
    } catch (const std::bad_alloc&) {
        os::Log(os::LogLevel::Error, "load cache", "MakeLoadCache Memory Allocation Failed.");
        g_loadCache.entries.clear();
        g_loadCache.stream.Close();
        return 0;
    }
    if (status != kStreamOk) {
        os::Log(os::LogLevel::Error, "load cache", "Damaged directory in %s.", path);
        g_loadCache.stream.Close();
        return 0;
    }
    return 1;
}

void FreeLoadCache() {
    if (g_loadCache.stream.IsOpen()) g_loadCache.stream.Close();
    g_loadCache.entries.clear();
    g_loadCache.entries.shrink_to_fit();
}

void* LoadFile(const char* name, void* buffer, uint32_t* sizeOut, size_t bufferCapacity) {
    if (g_loadCache.entries.empty()) return nullptr;
    const PackEntry* entry = FindEntry(name);
    if (!entry || !g_loadCache.stream.IsOpen()) return nullptr;
    const uint32_t stored = entry->packedSize != 0 ? entry->packedSize : entry->size;
    // The buffer first takes the packed bytes and later the unpacked ones, so it must hold the
    // larger of the two: 900 packed and 1000 unpacked bytes need 1000.
    if (buffer && (bufferCapacity < stored || bufferCapacity < entry->size)) return nullptr;
    // A member that cannot be in the file is not worth allocating for.
    const int32_t fileSize = g_loadCache.stream.Size();
    // The sum is made in 64 bits; in 32 bits an offset of 0xFFFFFFF0 plus 0x20 would wrap to 0x10
    // and pass.
    if (fileSize < 0 || static_cast<uint64_t>(entry->offset) + stored > static_cast<uint64_t>(fileSize)) return nullptr;
    if (entry->offset > 0x7FFFFFFFu || g_loadCache.stream.Seek(static_cast<int32_t>(entry->offset), 0) != kStreamOk)
        return nullptr;

    void* block = buffer;
    if (!block) {
        // malloc(0) may return null, which would look like a lack of memory, so an empty member
        // asks for one byte.
        block = std::malloc(stored ? stored : 1);
        if (!block) {
            // Only this load fails; the data file stays open for the others.
            os::Log(os::LogLevel::Error, "load cache", "LoadFile Memory Allocation Error");
            return nullptr;
        }
    }
    // From here on a failed load may already have overwritten the caller's buffer, though it never
    // frees it.
    if (g_loadCache.stream.Read(block, stored) != kStreamOk) {
        if (!buffer) std::free(block);
        return nullptr;
    }
    if (entry->packedSize == 0) {
        if (sizeOut) *sizeOut = entry->size;
        return block;
    }
    uint32_t unpackedSize = 0;
    uint8_t* unpacked = UnpackMemoryImage(static_cast<const uint8_t*>(block), stored, &unpackedSize);
    // The unpacked length must match the directory, because the copy below and the reported size
    // both rely on entry->size.
    if (!unpacked || unpackedSize != entry->size) {
        std::free(unpacked);
        if (!buffer) std::free(block);
        return nullptr;
    }
    if (sizeOut) *sizeOut = entry->size;
    if (!buffer) {
        std::free(block);
        return unpacked;
    }
    std::memcpy(buffer, unpacked, entry->size);
    std::free(unpacked);
    return buffer;
}

uint32_t GetCachedFileSize(const char* name) {
    const PackEntry* entry = FindEntry(name);
    if (!entry) {
        os::Log(os::LogLevel::Error, "load cache", "File not found in cache.");
        return 0;
    }
    return entry->size;
}

ImageBuffer* LoadCachedBitmap(const char* name) {
    uint32_t size = 0;
    auto* block = static_cast<uint8_t*>(LoadFile(name, nullptr, &size));
    if (!block) return nullptr;
    ImageBuffer* image = nullptr;
    if (size >= kBmpFileHeaderSize && block[0] == 'B' && block[1] == 'M') {
        // The pixel offset comes from the file: it must land inside the member.
        const uint32_t bitsAt = ReadU32LE(block + 10);
        // The offset counts from the start of the 14-byte file header, which is cut off before the
        // call: 54 in the file is passed on as 40.
        if (bitsAt >= kBmpFileHeaderSize && bitsAt <= size)
            image = CreateImageFromBmpBytes(block + kBmpFileHeaderSize, size - kBmpFileHeaderSize,
                                            bitsAt - kBmpFileHeaderSize);
    }
    std::free(block);
    return image;
}
