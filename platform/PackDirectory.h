// The directory that heads the packed data file, the movie archive and the
// track archive: a plain entry count, then per entry a masked name length,
// name (its NUL included) and the offset, packed size and size of the member.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataStream;

// Applied to every 32-bit field of an entry and, by its low byte, to every
// name byte. The same for all three archives.
constexpr uint32_t kPackArchiveMask = 0x5A3C96E1u;

constexpr uint32_t kPackMaxNameData = 260;    // data file and track archive
constexpr uint32_t kPackMaxNameMovies = 256;  // movie archive

struct PackEntry {
    std::string name;
    uint32_t offset = 0;
    uint32_t packedSize = 0;   // 0 = stored as is
    uint32_t size = 0;         // unpacked
};

// Reads the directory from the stream's current position (the start of the
// archive). Returns 0, or 0x8123F6FD for a damaged or truncated directory
// (entries is then empty).
int32_t ReadPackDirectory(DataStream& stream, uint32_t maxNameLength, std::vector<PackEntry>& entries);

// Letter case does not count in member names.
bool PackNamesEqual(const char* a, const char* b);
