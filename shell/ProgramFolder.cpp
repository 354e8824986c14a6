#include "shell/AppState.h"
#include "shell/Startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool IsFolder(const char* path) {
    struct stat st{};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// An absolute folder from a setting, ending in '/'; false when unusable.
bool FolderFromSetting(const char* value, char* out, size_t outSize) {
    if (!value || value[0] != '/' || !IsFolder(value)) return false;
    if (!CopyPath(out, outSize, value)) return false;
    const size_t n = std::strlen(out);
    return out[n - 1] == '/' || AppendPath(out, outSize, "/");
}

}  // namespace

bool FindProgramFolder(char* out, size_t outSize) {
    if (const char* setting = std::getenv("TRELK_PROGRAM_FOLDER")) return FolderFromSetting(setting, out, outSize);
    char exe[SHELL_PATH_SIZE];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof exe - 1) return false;
    exe[n] = '\0';
    char* slash = std::strrchr(exe, '/');
    if (!slash) return false;
    slash[1] = '\0';
    return CopyPath(out, outSize, exe);
}

bool FindDataDriveRoot(const char* programFolder, char* out, size_t outSize) {
    if (const char* setting = std::getenv("TRELK_DATA_ROOT"); setting && *setting)
        return FolderFromSetting(setting, out, outSize);
    // A build carries the disc's contents in a folder of its own: the disc's
    // "Trelk2000" folder could not sit beside the program of that name.
    char disc[SHELL_PATH_SIZE];
    if (CopyPath(disc, sizeof disc, programFolder) && AppendPath(disc, sizeof disc, DATA_DRIVE_FOLDER) &&
        IsFolder(disc) && AppendPath(disc, sizeof disc, "/"))
        return CopyPath(out, outSize, disc);
    return CopyPath(out, outSize, programFolder);
}
