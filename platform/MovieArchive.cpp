/*
 * Opens a movie archive and answers questions about its members. OpenMovieArchive measures the
 * file, reads its directory and keeps both the file and the entries in one shared state, which the
 * lookup and size checks then use. Opening closes any earlier archive first, and a failure leaves
 * the state closed and empty.
 */
#include "platform/MovieArchive.h"

#include "os/Paths.h"
#include "os/Services.h"
#include "base/ByteOrder.h"
#include "platform/PackDirectory.h"

#include <cstring>
#include <vector>

namespace {

// On disk: masked length, name, offset, packed size, size.
constexpr uint64_t kMinEntryBytes = 4 + 1 + 12;

struct MovieArchiveState {
    std::FILE* file = nullptr;
    uint64_t fileSize = 0;
    std::vector<MovieEntry> entries;
};
MovieArchiveState Archive;

bool ReadWord(std::FILE* f, uint32_t& value) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    value = ReadU32LE(b) ^ kPackArchiveMask;
    return true;
}

// Reads from the start of the file. The subtraction below cannot wrap because OpenMovieArchive
// refuses files under 4 bytes. A 100-byte file leaves 96 bytes, so a count of 5 passes (85) and 6
// does not (102).
bool ReadDirectory(std::FILE* f, uint64_t fileSize, std::vector<MovieEntry>& entries) {
    uint32_t count = 0;
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    // The count is stored without the mask, so ReadWord cannot be used for it.
    count = ReadU32LE(b);
    // The count must fit the file before anything is allocated for it.
    if (static_cast<uint64_t>(count) * kMinEntryBytes > fileSize - 4) return false;
    entries.resize(count);
    const uint8_t nameMask = static_cast<uint8_t>(kPackArchiveMask & 0xFF);
    for (MovieEntry& e : entries) {
        uint32_t length = 0, packed = 0;
        if (!ReadWord(f, length)) return false;
        // A longer name would leave the entry without its terminating NUL.
        if (length == 0 || length > kMovieNameSize) return false;
        if (std::fread(e.name, 1, length, f) != length) return false;
        for (uint32_t n = 0; n < length; ++n) e.name[n] = static_cast<char>(static_cast<uint8_t>(e.name[n]) ^ nameMask);
        if (e.name[length - 1] != '\0') return false;
        // The packed size is read only to step over it to the size field.
        if (!ReadWord(f, e.offset) || !ReadWord(f, packed) || !ReadWord(f, e.size)) return false;
    }
    return true;
}

}  // namespace

int32_t OpenMovieArchive(const char* path) {
    CloseMovieArchive();
    os::PathResolver* paths = os::GetServices().paths;
    if (!path || !paths) return -1;
    std::FILE* f = paths->OpenFile(path, "rb");
    if (!f) return -1;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 4 || std::fseek(f, 0, SEEK_SET) != 0 ||
        !ReadDirectory(f, static_cast<uint64_t>(size), Archive.entries)) {
        std::fclose(f);
        // A directory that breaks off midway has already filled part of the list.
        Archive.entries.clear();
        return -1;
    }
    Archive.file = f;
    Archive.fileSize = static_cast<uint64_t>(size);
    return 0;
}

int32_t CloseMovieArchive() {
    if (Archive.file) std::fclose(Archive.file);
    // This also sets the file size to 0, so MovieEntryFits then refuses every entry.
    Archive = MovieArchiveState{};
    return 0;
}

int32_t IsMovieArchiveOpen() { return Archive.file != nullptr; }
uint32_t MovieArchiveCount() { return static_cast<uint32_t>(Archive.entries.size()); }
std::FILE* MovieArchiveFile() { return Archive.file; }

// The result points into the entry list, so it must not be kept across a close or another open.
const MovieEntry* FindMovieEntry(const char* name) {
    if (!name) return nullptr;
    for (const MovieEntry& e : Archive.entries)
        if (PackNamesEqual(e.name, name)) return &e;
    return nullptr;
}

int32_t MovieEntryFits(const MovieEntry& entry) {
    return entry.size > 0 && static_cast<uint64_t>(entry.offset) + entry.size <= Archive.fileSize;
}

uint32_t MovieSoundTrack(const char* name, int32_t language) {
    if (!name || std::strncmp(name, "Tuto", 4) != 0) return 0;
    // Language and track numbers run in different orders: language 2 takes track 3, and language 3
    // takes track 2.
    switch (language) {
        case 1: return 1;  // Spanish
        case 3: return 2;  // German
        case 2: return 3;  // French
        default: return 0;
    }
}
