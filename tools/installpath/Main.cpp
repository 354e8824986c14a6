// Records where the game is installed, as an installer would: the "path"
// value of the game's key, which the patch program reads.
//   trelk_installpath [folder]   (default: the folder this tool sits in)
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/Process.h"
#include "os/Registry.h"
#include "patch/PatchTexts.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [folder]\n", argv[0]);
        return 2;
    }
    std::string folder;
    char resolved[PATH_MAX];
    if (argc == 2) {
        if (!::realpath(argv[1], resolved)) {
            std::fprintf(stderr, "%s: no such folder\n", argv[1]);
            return 1;
        }
        folder = resolved;
    } else {
        folder = os::ExecutableFolder();
        if (folder.empty()) {
            std::fprintf(stderr, "%s: the folder of this tool cannot be found\n", argv[0]);
            return 1;
        }
        // Stored as the named folder would be: absolute, without the last '/'.
        if (folder.size() > 1) folder.pop_back();
    }
    if (folder.size() >= patch::PATCH_MAX_FOLDER) {
        std::fprintf(stderr, "the folder name is too long\n");
        return 1;
    }
    os::FileRegistry registry;
    if (!registry.WriteValue(patch::PATCH_GAME_KEY, patch::PATCH_PATH_VALUE, os::RegistryValue::String(folder))) {
        std::fprintf(stderr, "cannot write the settings store under %s\n", registry.Root().c_str());
        return 1;
    }
    std::printf("install folder: %s\n", folder.c_str());
    return 0;
}
