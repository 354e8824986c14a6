/*
 * Packs the worlds into a sibling file first and renames it last, so a failed write leaves the
 * archive itself untouched.
 */
#include "tools/gendemo/DemoTrackArchive.h"

#include <cstdio>

#include "tools/ByteWriter.h"

namespace tools {

bool WriteDemoTrackArchive(const std::string& programFolder, const std::vector<PackMember>& worlds) {
    std::string path = programFolder;
    // An empty folder yields a relative path.
    if (!path.empty() && path.back() != '/') path += '/';
    path += kDemoTrackArchiveName;
    const std::string temporary = path + ".tmp";
    if (!WriteFileBytes(temporary, WritePackArchive(worlds))) return false;
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace tools
