/*
 * Finds mounted optical discs by reading the mount table as text, and looks up files in a folder.
 * DriveRoots reads the table, ParseMountTable turns its lines into decoded entries, and
 * OpticalMountPoints keeps the mount points with an optical file system type. Each call reads the
 * table anew, so nothing is remembered between calls.
 */
#include "os/OpticalMedia.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/Paths.h"

namespace os {

namespace {

// A mount table larger than this is not read past it.
constexpr size_t kMaxMountTable = 4u << 20;

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Undoes the kernel's escapes of space, tab, newline and backslash (\ooo).
std::string Unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); i++) {
        // Needs three octal digits after the backslash; anything shorter is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
            IsOctal(field[i + 3])) {
            // For example \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            const int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Three digits can reach 511; a value that does not fit a byte stays as text.
            if (v <= 0xFF) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// The fields are views into the line, so the text behind it must outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text) {
    std::vector<MountEntry> entries;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::vector<std::string_view> f = Fields(text.substr(pos, end - pos));
        // Moves on before the checks below, so a skipped line cannot be read again.
        pos = end + 1;
        if (f.size() < 3) continue;
        MountEntry e;
        e.device = Unescape(f[0]);
        e.mountPoint = Unescape(f[1]);
        e.fsType = Unescape(f[2]);
        // Checked after decoding, because an escape such as \000 can produce a NUL that the raw
        // field did not show.
        if (e.mountPoint.empty() || e.mountPoint[0] != '/' || e.mountPoint.find('\0') != std::string::npos) continue;
        entries.push_back(std::move(e));
    }
    return entries;
}

bool IsOpticalFileSystem(std::string_view fsType) { return fsType == "iso9660" || fsType == "udf"; }

std::vector<std::string> OpticalMountPoints(const std::vector<MountEntry>& entries) {
    std::vector<std::string> roots;
    for (const MountEntry& e : entries) {
        if (!IsOpticalFileSystem(e.fsType)) continue;
        // A folder listed twice, as when one disc is mounted over another, counts once at its
        // first place.
        if (std::find(roots.begin(), roots.end(), e.mountPoint) == roots.end()) roots.push_back(e.mountPoint);
    }
    return roots;
}

std::vector<std::string> MountTableMedia::DriveRoots() {
    const int fd = ::open(mountsFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // An unreadable table gives the same empty list as a machine without discs.
    if (fd < 0) return {};
    std::string text;
    char buffer[16384];
    // The size is tested before each read, so the text may pass the limit by less than one buffer.
    while (text.size() < kMaxMountTable) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both stop here, and what was read so far is still parsed.
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return OpticalMountPoints(ParseMountTable(text));
}

// The resolver does the case-blind matching, with the folder as its starting point. The size is
// written only on success.
bool FindFileInFolder(const std::string& folder, std::string_view name, uint64_t& size) {
    HostPathResolver resolver;
    if (!resolver.SetCurrentFolder(folder)) return false;
    const std::string path = resolver.Resolve(name);
    if (path.empty()) return false;
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

}  // namespace os
