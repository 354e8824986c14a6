/*
 * Reads one directory in a single pass, keeps the entries whose name passes the pattern and whose
 * target is a regular file, and sorts what is left. The name test runs before the file status
 * call, so names that don't match cost no further system call. Sorting folds only ASCII letters
 * and ignores the locale.
 */
#include "os/FolderList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace os {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A tail needs at least one character before it: "a.BMP" matches "*.bmp", while ".bmp" alone does
// not.
bool Matches(std::string_view name, std::string_view pattern) {
    if (pattern == "*") return true;
    if (pattern.size() < 2 || pattern[0] != '*') return false;
    const std::string_view tail = pattern.substr(1);
    if (name.size() <= tail.size()) return false;
    const std::string_view end = name.substr(name.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i)
        if (Lower(end[i]) != Lower(tail[i])) return false;
    return true;
}

bool NameBefore(const std::string& a, const std::string& b) {
    // Without case first, so "b.bmp" sits by "B.bmp"; then by bytes, so the order is total.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i])) return Lower(a[i]) < Lower(b[i]);
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace

std::vector<std::string> ListFolderFiles(const std::string& folder, std::string_view pattern,
                                         bool keepDanglingLinks) {
    std::vector<std::string> names;
    if (folder.empty() || folder[0] != '/') return names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == ".." || !Matches(name, pattern)) continue;
        struct stat st = {};
        // Flags of 0 follow links, so the type tested is the target's. When that fails, the second
        // look examines the entry itself and tells a link from an entry that has vanished.
        if (::fstatat(fd, e->d_name, &st, 0) != 0) {
            struct stat link = {};
            const bool dangling = ::fstatat(fd, e->d_name, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode);
            if (!keepDanglingLinks || !dangling) continue;
        } else if (!S_ISREG(st.st_mode)) {
            continue;
        }
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), NameBefore);
    return names;
}

}  // namespace os
