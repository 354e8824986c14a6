/*
 * Makes a uniquely named folder, fills it on request and deletes the whole tree in the destructor;
 * an empty path_ means creation failed.
 */
#include "os/PathsTempFolder.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace os {

TempFolder::TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/trelk-test-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data())) path_ = pattern + "/";
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    // Depth first, so each folder is emptied before its own removal; links are removed, not
    // followed.
    nftw(
        path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

bool TempFolder::MakeFolder(const std::string& relative) const {
    std::string part = path_;
    for (size_t i = 0; i <= relative.size(); ++i) {
        // For "a/b" this makes "a", then "a/b". A failed mkdir is ignored, as the folder may exist
        // already; the stat below decides.
        if (i == relative.size() || relative[i] == '/') {
            if (part.size() > path_.size()) mkdir(part.c_str(), 0755);
        }
        if (i < relative.size()) part += relative[i];
    }
    struct stat st{};
    return stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TempFolder::WriteFile(const std::string& relative, const std::string& contents) const {
    const size_t slash = relative.rfind('/');
    if (slash != std::string::npos && !MakeFolder(relative.substr(0, slash))) return false;
    std::FILE* f = std::fopen((path_ + relative).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    // fclose flushes, so a write error may show only there.
    return std::fclose(f) == 0 && ok;
}

}  // namespace os
