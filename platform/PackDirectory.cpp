/*
 * Reads the directory at the head of an archive and compares member names. ReadPackDirectory takes
 * the plain count, then unmasks and checks one entry after another, and delivers either the full
 * list or an empty one with an error. It leaves the stream just behind the last entry on success.
 */
#include "platform/PackDirectory.h"

#include "base/ByteOrder.h"
#include "platform/DataStream.h"

namespace {

// Smallest entry on disk: length word, a one-byte name (its NUL), three words.
constexpr uint32_t kMinEntryBytes = 4 + 1 + 12;

// Returns the word still masked, since the entry count is stored plain; callers unmask the other
// fields.
bool ReadWord(DataStream& stream, uint32_t& value) {
    uint8_t b[4];
    if (stream.Read(b, 4) != kStreamOk) return false;
    value = ReadU32LE(b);
    return true;
}

// Folds only A to Z, so accented letters must match byte for byte.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool PackNamesEqual(const char* a, const char* b) {
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        if (Lower(*a) != Lower(*b)) return false;
        if (*a == '\0') return true;
    }
}

int32_t ReadPackDirectory(DataStream& stream, uint32_t maxNameLength, std::vector<PackEntry>& entries) {
    entries.clear();
    uint32_t count = 0;
    if (!ReadWord(stream, count)) return kStreamReadError;
    const int64_t left = static_cast<int64_t>(stream.Size()) - stream.Tell();
    // The product needs 64 bits: 0x10000000 entries of 17 bytes would overflow 32. The check also
    // keeps a damaged count from reserving huge memory.
    if (left < 0 || static_cast<uint64_t>(count) * kMinEntryBytes > static_cast<uint64_t>(left))
        return kStreamReadError;
    entries.reserve(count);
    const uint8_t nameMask = static_cast<uint8_t>(kPackArchiveMask & 0xFF);
    char name[kPackMaxNameData + 1];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!ReadWord(stream, length)) break;
        length ^= kPackArchiveMask;
        if (length == 0 || length > maxNameLength || length > kPackMaxNameData) break;
        if (stream.Read(name, length) != kStreamOk) break;
        // The low mask byte is 0xE1, so 0xA0 on disk becomes 0x41, 'A'.
        for (uint32_t n = 0; n < length; ++n) name[n] = static_cast<char>(static_cast<uint8_t>(name[n]) ^ nameMask);
        if (name[length - 1] != '\0') break;
        PackEntry entry;
        entry.name = name;
        if (!ReadWord(stream, entry.offset) || !ReadWord(stream, entry.packedSize) || !ReadWord(stream, entry.size))
            break;
        entry.offset ^= kPackArchiveMask;
        entry.packedSize ^= kPackArchiveMask;
        entry.size ^= kPackArchiveMask;
        entries.push_back(std::move(entry));
    }
    // Each break above leaves the list short, so this one test catches them all.
    if (entries.size() != count) {
        entries.clear();
        return kStreamReadError;
    }
    return kStreamOk;
}
