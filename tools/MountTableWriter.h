// Writes mount tables in the kernel's format (/proc/self/mounts): one line
// per mount, fields escaped as the kernel escapes them.
#pragma once

#include <string>
#include <vector>

namespace tools {

struct MountLine {
    std::string device;
    std::string mountPoint;
    std::string fsType;
    std::string options = "ro";
};

// Space, tab, newline, backslash and NUL become \ooo.
std::string EscapeMountField(const std::string& field);
std::string WriteMountTable(const std::vector<MountLine>& lines);

}  // namespace tools
