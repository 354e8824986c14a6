// Optical discs: the folders where CD and DVD file systems are mounted stand
// for the drive roots. The mount table is read from /proc/self/mounts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

struct MountEntry {
    std::string device;
    std::string mountPoint;  // escapes (\040 and the like) decoded
    std::string fsType;
};

// The mount table's lines; lines with fewer than three fields, a mount point
// that is not absolute or holds a NUL are skipped.
std::vector<MountEntry> ParseMountTable(std::string_view text);
// Whether a file system type is one of an optical disc (iso9660, udf).
bool IsOpticalFileSystem(std::string_view fsType);
// The mount points of the optical file systems, in table order, without repeats.
std::vector<std::string> OpticalMountPoints(const std::vector<MountEntry>& entries);

class OpticalMedia {
public:
    virtual ~OpticalMedia() = default;
    // The roots of the mounted optical discs, in a stable order.
    virtual std::vector<std::string> DriveRoots() = 0;
};

class MountTableMedia final : public OpticalMedia {
public:
    explicit MountTableMedia(std::string mountsFile = "/proc/self/mounts") : mountsFile_(std::move(mountsFile)) {}
    std::vector<std::string> DriveRoots() override;

private:
    std::string mountsFile_;
};

// For tests: a fixed list of folders.
class FolderListMedia final : public OpticalMedia {
public:
    std::vector<std::string> DriveRoots() override { return roots; }
    std::vector<std::string> roots;
};

// Looks for a regular file in a folder, its name matched without regard to
// case; true with its size when found.
bool FindFileInFolder(const std::string& folder, std::string_view name, uint64_t& size);

}  // namespace os
