// The packed data file and its directory, held open for the whole run so any
// member can be loaded by name.
#pragma once

#include <cstddef>
#include <cstdint>

struct ImageBuffer;

// Opens the data file and reads its directory: 1 on success, 0 on failure.
int32_t MakeLoadCache(const char* path);
// Closes the data file and empties the directory.
void FreeLoadCache();
// Loads a member by name (letter case does not count). Without a buffer the
// result is a new block holding the unpacked member (free it with std::free);
// with one, that buffer is filled and returned; `bufferCapacity` is its size
// in bytes. *sizeOut receives the unpacked size. nullptr when the member is
// missing, damaged, too large for the buffer, or memory runs out.
void* LoadFile(const char* name, void* buffer = nullptr, uint32_t* sizeOut = nullptr,
               size_t bufferCapacity = SIZE_MAX);
// The member's unpacked size, or 0 when it is not in the cache.
uint32_t GetCachedFileSize(const char* name);
// Loads a BMP member into an image; nullptr when missing or not a bitmap.
ImageBuffer* LoadCachedBitmap(const char* name);
