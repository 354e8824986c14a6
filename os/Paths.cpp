/*
 * Turns file names with either slash and any letter case into real paths on a case-sensitive file
 * system. Resolve does the work by walking the name one component at a time from the root or the
 * current folder, matching each against the disk. The other methods pass their names through it
 * and treat an empty result as failure. Relative names resolve only once SetCurrentFolder has
 * succeeded.
 */
#include "os/Paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace os {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool Stat(const std::string& path, struct stat& st) { return !path.empty() && stat(path.c_str(), &st) == 0; }

// Splits on both separators, dropping empty and "." components.
std::vector<std::string> Components(std::string_view name) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!cur.empty() && cur != ".") parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty() && cur != ".") parts.push_back(cur);
    return parts;
}

// The entry of `folder` named `part` in any case; an exact match wins, else
// the first in name order, so the choice does not depend on directory order.
bool MatchEntry(const std::string& folder, const std::string& part, std::string& found) {
    struct stat st{};
    // The folder must end in a slash, since the name is appended directly.
    if (Stat(folder + part, st)) {
        found = part;
        return true;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool any = false;
    while (dirent* e = readdir(dir)) {
        const std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        // Capitals sort before small letters, so asking for "data" where "DATA" and "Data" exist
        // picks "DATA".
        if (SameIgnoringCase(n, part) && (!any || n < std::string_view(found))) {
            found = n;
            any = true;
        }
    }
    closedir(dir);
    return any;
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/' && out.back() != '\\' && !name.empty()) out += '/';
    out += name;
    return out;
}

bool HostPathResolver::SetCurrentFolder(std::string_view folder) {
    // The new folder may be relative to the old one, which stays in force if this fails.
    const std::string path = Resolve(folder);
    struct stat st{};
    if (!Stat(path, st) || !S_ISDIR(st.st_mode)) return false;
    current_ = path;
    if (current_.back() != '/') current_ += '/';
    return true;
}

std::string HostPathResolver::Resolve(std::string_view name) const {
    // The C calls would stop at a NUL and act on a shorter path than the one asked for.
    if (name.find('\0') != std::string_view::npos) return {};
    const bool absolute = !name.empty() && name[0] == '/';
    if (!absolute && current_.empty()) return {};
    // From here to the end of the loop the path ends in a slash, which MatchEntry and the ".."
    // step rely on.
    std::string path = absolute ? "/" : current_;
    bool missing = false;
    for (const std::string& part : Components(name)) {
        if (part == "..") {
            // Up one level, never above the root.
            if (path.size() > 1) {
                // For "/a/b/" this drops the last slash and then cuts after the one before "b",
                // leaving "/a/".
                path.pop_back();
                path.erase(path.rfind('/') + 1);
            }
            continue;
        }
        std::string found;
        if (!missing && MatchEntry(path, part, found)) {
            path += found;
        } else {
            // After the first component that is not found, the rest is kept as written, so a file
            // yet to be created still gets a path.
            missing = true;
            path += part;
        }
        path += '/';
    }
    // A name that ends in a separator names a folder and keeps it.
    const bool folderName = !name.empty() && (name.back() == '/' || name.back() == '\\');
    if (path.size() > 1 && !folderName) path.pop_back();
    return path;
}

bool HostPathResolver::FileExists(std::string_view name) const {
    struct stat st{};
    return Stat(Resolve(name), st) && S_ISREG(st.st_mode);
}

bool HostPathResolver::FolderExists(std::string_view name) const {
    struct stat st{};
    return Stat(Resolve(name), st) && S_ISDIR(st.st_mode);
}

bool HostPathResolver::CreateFolder(std::string_view name) {
    std::string path = Resolve(name);
    if (path.empty()) return false;
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    // Makes the last level only; a missing parent is a failure. An existing entry passes here, and
    // the check below makes sure it is a folder.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st{};
    return Stat(path, st) && S_ISDIR(st.st_mode);
}

// Writing to a name that exists in another case opens that file instead of making a second one.
// The caller closes the result.
std::FILE* HostPathResolver::OpenFile(std::string_view name, const char* mode) const {
    const std::string path = Resolve(name);
    if (path.empty()) return nullptr;
    return std::fopen(path.c_str(), mode);
}

}  // namespace os
