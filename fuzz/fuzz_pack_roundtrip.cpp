// The archive writer and the load cache must agree: members built from the
// input (names, bytes, stored or packed) are written as an archive, its
// directory read back names every member in order, and every member loads
// by name (in any letter case) with its own bytes.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/DataStream.h"
#include "platform/LoadCache.h"
#include "platform/PackDirectory.h"
#include "tools/PackWriter.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 19)) return 0;
    // Records: name length (1-200), name, flags (bit 0: packed), 16-bit data length, data.
    std::vector<tools::PackMember> members;
    size_t at = 0;
    while (at < size && members.size() < 32) {
        const size_t nameLength = data[at++] % 200 + 1;
        if (size - at < nameLength + 3) break;
        std::string name(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        const bool packed = (data[at++] & 1) != 0;
        size_t dataLength = data[at] | data[at + 1] << 8;
        at += 2;
        if (dataLength > size - at) dataLength = size - at;
        // A name stops at its first NUL; names equal but for case would be ambiguous.
        name.resize(std::strlen(name.c_str()));
        bool clash = name.empty();
        for (const auto& m : members) clash = clash || PackNamesEqual(m.name.c_str(), name.c_str());
        if (!clash) members.push_back({name, std::vector<uint8_t>(data + at, data + at + dataLength), packed});
        at += dataLength;
    }

    const std::vector<uint8_t> archive = tools::WritePackArchive(members);
    const std::string& path = ScratchPath("packrt");
    if (!WriteScratchFile(path, archive)) return 0;

    std::vector<PackEntry> entries;
    {
        DataStream stream;
        if (stream.Open(path.c_str(), "rb", 0) != kStreamOk) __builtin_trap();
        if (ReadPackDirectory(stream, kPackMaxNameData, entries) != 0) __builtin_trap();
    }
    if (entries.size() != members.size()) __builtin_trap();
    for (size_t i = 0; i < members.size(); ++i) {
        if (entries[i].name != members[i].name || entries[i].size != members[i].data.size()) __builtin_trap();
    }

    if (MakeLoadCache(path.c_str()) != 1) __builtin_trap();
    for (const auto& m : members) {
        std::string other = m.name;
        for (char& c : other) c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
        uint32_t got = 0;
        void* block = LoadFile(other.c_str(), nullptr, &got);
        if (!block && !m.data.empty()) __builtin_trap();
        if (block) {
            if (got != m.data.size() || (got && std::memcmp(block, m.data.data(), got) != 0)) __builtin_trap();
            std::free(block);
        }
        if (GetCachedFileSize(m.name.c_str()) != m.data.size()) __builtin_trap();
    }
    FreeLoadCache();
    return 0;
}
