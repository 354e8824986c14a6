/*
 * Defines the global application record, the path buffers with their folder flags, and two bounded
 * string helpers for such buffers. Both helpers measure the text first and copy only when it fits
 * with its NUL, so a path is never cut short.
 */
#include "base/AppState.h"

#include <cstring>

AppStateRecord AppState;

char ProgramPath[SHELL_PATH_SIZE];
char DataFilePath[SHELL_PATH_SIZE];
char MovieArchivePath[SHELL_PATH_SIZE];
char TrackArchivePath[SHELL_PATH_SIZE];
char TracksFolder[SHELL_PATH_SIZE];
char ReplayFolder[SHELL_PATH_SIZE];
char ProfilesFolder[SHELL_PATH_SIZE];
char SkinsFolder[SHELL_PATH_SIZE];
char RiderSkinsFolder[SHELL_PATH_SIZE];
char BikeSkinsFolder[SHELL_PATH_SIZE];
char GrabsFolder[SHELL_PATH_SIZE];
int32_t TracksFolderOk;
int32_t ReplayFolderOk;
int32_t ProfilesFolderOk;
int32_t SkinsFolderOk;
int32_t RiderSkinsFolderOk;
int32_t BikeSkinsFolderOk;
int32_t GrabsFolderOk;

int32_t NoConfig;
SoundSystem* GameSound;

bool CopyPath(char* out, size_t outSize, const char* text) {
    if (outSize == 0) return false;
    const size_t n = std::strlen(text);
    if (n >= outSize) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text, n + 1);
    return true;
}

bool AppendPath(char* out, size_t outSize, const char* text) {
    const size_t have = strnlen(out, outSize);
    const size_t n = std::strlen(text);
    // The first test keeps the subtraction from wrapping when out holds no NUL.
    if (have >= outSize || n >= outSize - have) return false;
    std::memcpy(out + have, text, n + 1);
    return true;
}
