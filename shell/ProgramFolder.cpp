#include "base/AppState.h"
#include "shell/Startup.h"
#include "os/Process.h"

#include <cstdlib>
#include <cstring>

namespace {

// An absolute folder from a setting, ending in '/'; false when unusable.
bool FolderFromSetting(const char* value, char* out, size_t outSize) {
    if (!value || value[0] != '/' || !os::IsHostFolder(value)) return false;
    if (!CopyPath(out, outSize, value)) return false;
    const size_t n = std::strlen(out);
    return out[n - 1] == '/' || AppendPath(out, outSize, "/");
}

}  // namespace

bool FindProgramFolder(char* out, size_t outSize) {
    if (const char* setting = std::getenv("TRELK_PROGRAM_FOLDER")) return FolderFromSetting(setting, out, outSize);
    const std::string folder = os::ExecutableFolder();
    if (folder.empty() || folder.size() >= SHELL_PATH_SIZE) return false;
    return CopyPath(out, outSize, folder.c_str());
}

bool FindDataDriveRoot(const char* programFolder, char* out, size_t outSize) {
    if (const char* setting = std::getenv("TRELK_DATA_ROOT"); setting && *setting)
        return FolderFromSetting(setting, out, outSize);
    // A build carries the disc's contents in a folder of its own: the disc's
    // "Trelk2000" folder could not sit beside the program of that name.
    char disc[SHELL_PATH_SIZE];
    if (CopyPath(disc, sizeof disc, programFolder) && AppendPath(disc, sizeof disc, DATA_DRIVE_FOLDER) &&
        os::IsHostFolder(disc) && AppendPath(disc, sizeof disc, "/"))
        return CopyPath(out, outSize, disc);
    return CopyPath(out, outSize, programFolder);
}
