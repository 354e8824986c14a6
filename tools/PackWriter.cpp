/*
 * Lays out an archive whose directory comes first and holds absolute offsets. WritePackArchive
 * therefore works out the directory's size from the names alone, places the bodies one after
 * another behind it, and writes the directory once all offsets are known.
 */
#include "tools/PackWriter.h"

#include "platform/PackDirectory.h"
#include "tools/ByteWriter.h"
#include "tools/CbedWriter.h"

namespace tools {

size_t PackDirectorySize(const std::vector<std::string>& names) {
    size_t size = 4;
    // Length, name, terminator and three 32-bit fields. This must match what WritePackDirectory
    // writes, or every offset shifts. One 5-letter name gives 4 + 4 + 5 + 1 + 12 = 26.
    for (const std::string& n : names) size += 4 + n.size() + 1 + 12;
    return size;
}

std::vector<uint8_t> WritePackDirectory(const std::vector<PackDirectoryEntry>& entries) {
    ByteWriter w;
    w.U32(static_cast<uint32_t>(entries.size()));
    const uint8_t nameMask = static_cast<uint8_t>(kPackArchiveMask & 0xFF);
    for (const PackDirectoryEntry& e : entries) {
        w.U32(static_cast<uint32_t>(e.name.size() + 1) ^ kPackArchiveMask);
        for (char c : e.name) w.U8(static_cast<uint8_t>(c) ^ nameMask);
        // The terminating zero, masked; the stored length counts it.
        w.U8(nameMask);
        w.U32(e.offset ^ kPackArchiveMask);
        w.U32(e.packedSize ^ kPackArchiveMask);
        w.U32(e.size ^ kPackArchiveMask);
    }
    return std::move(w.Data());
}

std::vector<uint8_t> WritePackArchive(const std::vector<PackMember>& members) {
    std::vector<std::string> names;
    for (const PackMember& m : members) names.push_back(m.name);
    size_t at = PackDirectorySize(names);
    std::vector<PackDirectoryEntry> entries;
    std::vector<std::vector<uint8_t>> bodies;
    for (const PackMember& m : members) {
        PackDirectoryEntry e;
        e.name = m.name;
        e.offset = static_cast<uint32_t>(at);
        e.size = static_cast<uint32_t>(m.data.size());
        std::vector<uint8_t> image;
        if (m.packed) image = WriteCbed(m.data);
        // An empty image falls back to the plain bytes and leaves packedSize at 0, while size is
        // the unpacked length either way.
        if (!image.empty()) {
            e.packedSize = static_cast<uint32_t>(image.size());
            bodies.push_back(std::move(image));
        } else {
            // Stored as is when it is not to be packed or cannot be.
            bodies.push_back(m.data);
        }
        at += bodies.back().size();
        entries.push_back(std::move(e));
    }
    std::vector<uint8_t> out = WritePackDirectory(entries);
    for (const auto& b : bodies) out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace tools
