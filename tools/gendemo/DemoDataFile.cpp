/*
 * Packs the members into an archive, writes it under a temporary name, renames it into place, then
 * loads the members back through the load cache and compares them byte for byte, stopping at the
 * first that differs.
 */
#include "tools/gendemo/DemoDataFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/LoadCache.h"
#include "tools/ByteWriter.h"

namespace tools {

bool WriteDemoDataFile(const std::string& programFolder, const DemoDataFile& data) {
    std::string path = programFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kDemoDataFileName;
    const std::string temporary = path + ".tmp";
    if (!WriteFileBytes(temporary, WritePackArchive(data.members))) return false;
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return false;

    if (MakeLoadCache(path.c_str()) != 1) return false;
    bool ok = true;
    for (const PackMember& m : data.members) {
        uint32_t size = 0;
        void* block = LoadFile(m.name.c_str(), nullptr, &size);
        ok = ok && block && size == m.data.size() && (size == 0 || std::memcmp(block, m.data.data(), size) == 0);
        if (!ok) std::fprintf(stderr, "trelk_gendemo: member %s does not read back\n", m.name.c_str());
        std::free(block);
        // Leaves the loop instead of returning, so FreeLoadCache still runs after a mismatch; the
        // block is already freed by then.
        if (!ok) break;
    }
    FreeLoadCache();
    return ok;
}

}  // namespace tools
