/*
 * Asks the system directly about the running program and about host paths, which are used exactly
 * as given.
 */
#include "os/Process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace os {

std::string ExecutableFolder() {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
    // is treated as unknown.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof exe - 1) return std::string();
    std::string path(exe, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    path.resize(slash + 1);
    return path;
}

bool IsHostFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int ProcessId() { return static_cast<int>(::getpid()); }

bool CanWriteHostFolder(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

bool RemoveHostFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace os
