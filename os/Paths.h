// Files named the game's way: backslashes or slashes, any letter case. Each
// component is matched without regard to case against what is on disk. Names
// that do not start with '/' are taken from the resolver's own current folder
// (an absolute folder it keeps), never from the process's current directory.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace os {

class PathResolver {
public:
    virtual ~PathResolver() = default;

    // Makes an existing folder the one relative names start from; false (and
    // nothing changed) when it is not a folder.
    virtual bool SetCurrentFolder(std::string_view folder) = 0;
    // Absolute, ending in '/'; empty until set.
    virtual std::string CurrentFolder() const = 0;

    // The host path for a name. Components that exist are spelled as on disk;
    // the first missing one and those after it are kept as written (so the
    // result names a file to create). Empty when a relative name is given
    // with no current folder, or the name has a NUL.
    virtual std::string Resolve(std::string_view name) const = 0;
    virtual bool FileExists(std::string_view name) const = 0;
    virtual bool FolderExists(std::string_view name) const = 0;
    // Creates one folder (its parent must exist); true when it exists afterwards.
    virtual bool CreateFolder(std::string_view name) = 0;
    // fopen on the resolved name.
    virtual std::FILE* OpenFile(std::string_view name, const char* mode) const = 0;
};

class HostPathResolver final : public PathResolver {
public:
    bool SetCurrentFolder(std::string_view folder) override;
    std::string CurrentFolder() const override { return current_; }
    std::string Resolve(std::string_view name) const override;
    bool FileExists(std::string_view name) const override;
    bool FolderExists(std::string_view name) const override;
    bool CreateFolder(std::string_view name) override;
    std::FILE* OpenFile(std::string_view name, const char* mode) const override;

private:
    std::string current_;
};

// Joins a folder and a name with one separator between them.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace os
