// The track list's reader: the first byte picks what the rest is (even: a
// track archive, odd: one loose world file in the tracks folder). The list is
// built from it, checked sorted, searched and freed.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/ImageBuffer.h"
#include "world/WorldList.h"

using namespace fuzz;

namespace {

// A tracks folder of the target's own, so no other file is listed.
std::string gFolder;

void RemoveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CreateImageHeap();
    gFolder = ScratchPath("tracks") + "/";
    std::error_code ec;
    std::filesystem::create_directories(gFolder, ec);
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (4u << 20)) return 0;
    const bool archive = (data[0] & 1) == 0;
    const std::string& folder = gFolder;
    const std::string& archivePath = ScratchPath("archive");
    const std::string loosePath = folder + "fuzz.wld";
    if (archive) {
        if (!WriteScratchFile(archivePath, data + 1, size - 1)) return 0;
        WriteScratchFile(loosePath, nullptr, 0);
    } else {
        if (!WriteScratchFile(loosePath, data + 1, size - 1)) return 0;
        WriteScratchFile(archivePath, nullptr, 0);
    }
    if (BuildWorldList(archivePath.c_str(), folder.c_str(), nullptr) != 0) __builtin_trap();
    const int32_t count = GetWorldCount();
    for (int32_t i = 0; i + 1 < count; ++i) {
        if (CompareWorldListEntries(GetWorldEntry(i), GetWorldEntry(i + 1)) > 0) __builtin_trap();
    }
    for (int32_t i = 0; i < count; ++i) {
        const WorldListEntry* e = GetWorldEntry(i);
        for (int32_t language = 0; language < 4; ++language) (void)GetWorldEntryName(e, language);
        if (FindWorldById(e->trackId) == nullptr || FindWorldByFileName(e->fileName.c_str()) == nullptr)
            __builtin_trap();
        (void)GetWorldEntryInCategory(0, e->category);
    }
    AddWorldFileToList(loosePath.c_str(), nullptr);
    FreeWorldList(nullptr);
    if (GetWorldCount() != 0 || CurrentEvent != nullptr) __builtin_trap();
    return 0;
}
