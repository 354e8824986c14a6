// Writer of packed archives: the masked directory, then the members' bytes,
// each stored as is or packed as a compressed file image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct PackMember {
    std::string name;            // the game's name, backslashes and all
    std::vector<uint8_t> data;   // unpacked bytes
    bool packed = false;         // store as a compressed image
};

std::vector<uint8_t> WritePackArchive(const std::vector<PackMember>& members);

// Just the directory for given entries (for archives laid out by hand).
struct PackDirectoryEntry {
    std::string name;
    uint32_t offset = 0;
    uint32_t packedSize = 0;
    uint32_t size = 0;
};
std::vector<uint8_t> WritePackDirectory(const std::vector<PackDirectoryEntry>& entries);
// Bytes the directory of these names takes.
size_t PackDirectorySize(const std::vector<std::string>& names);

}  // namespace tools
