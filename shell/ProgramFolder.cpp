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
    return CopyPath(out, outSize, programFolder);
}
