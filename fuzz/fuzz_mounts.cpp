// The mount table from bytes: parsed, the optical roots picked, and the
// entries written back in the kernel's format, which must parse the same.
#include <cstdint>
#include <string>

#include "os/OpticalMedia.h"
#include "tools/MountTableWriter.h"

// Checks that parsing a mount table and writing it back loses nothing. Each parsed entry must have
// a device, a type and an absolute mount point without a NUL; the entries are then written out,
// parsed again and compared in order, field by field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<os::MountEntry> entries = os::ParseMountTable(text);
    std::vector<tools::MountLine> lines;
    for (const os::MountEntry& e : entries) {
        if (e.mountPoint.empty() || e.mountPoint[0] != '/' || e.mountPoint.find('\0') != std::string::npos)
            __builtin_trap();
        if (e.device.empty() || e.fsType.empty()) __builtin_trap();
        // The option text is a fixed "ro": the comparison below covers only device, mount point
        // and type.
        lines.push_back({e.device, e.mountPoint, e.fsType, "ro"});
    }
    const std::vector<std::string> roots = os::OpticalMountPoints(entries);
    if (roots.size() > entries.size()) __builtin_trap();
    const std::vector<os::MountEntry> again = os::ParseMountTable(tools::WriteMountTable(lines));
    if (again.size() != entries.size()) __builtin_trap();
    for (size_t i = 0; i < again.size(); i++) {
        if (again[i].device != entries[i].device || again[i].mountPoint != entries[i].mountPoint ||
            again[i].fsType != entries[i].fsType)
            __builtin_trap();
    }
    return 0;
}
