/*
 * Each append stands alone: it makes the folders, opens the log, checks what was opened, moves a
 * full log aside and writes one record. No descriptor is kept between calls, so a log renamed by
 * another process is simply opened anew next time.
 */
#include "os/EventLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace os {

namespace {

bool MakeFolders(const std::string& path) {
    // Makes each parent in turn: for /a/b, i stops at 2 (/a) and at 4 (/a/b). Starting at 1 skips
    // the empty prefix before a leading slash.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st{};
    // EEXIST also covers a file or a link of that name, so the last component must prove to be a
    // real folder.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string DefaultEventLogFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/trelk2000";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/trelk2000";
    return "";
}

EventLogFile::EventLogFile(std::string folder) : folder_(std::move(folder)) {
    if (folder_.empty()) folder_ = DefaultEventLogFolder();
    if (!folder_.empty()) path_ = folder_ + "/QELEventLog.txt";
}

bool EventLogFile::Append(const std::string& record) {
    if (path_.empty() || !MakeFolders(folder_)) return false;
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path_.c_str(), flags, 0600);
    if (fd < 0) return false;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // An empty log is never moved aside, so a record larger than the limit is still written.
    if (static_cast<size_t>(st.st_size) + record.size() > ROTATE_BYTES && st.st_size > 0) {
        close(fd);
        const std::string old = folder_ + "/QELEventLog.old.txt";
        if (rename(path_.c_str(), old.c_str()) != 0) return false;
        fd = open(path_.c_str(), flags, 0600);
        if (fd < 0) return false;
    }
    ssize_t n;
    do {
        n = write(fd, record.data(), record.size());
    } while (n < 0 && errno == EINTR);
    close(fd);
    return n == static_cast<ssize_t>(record.size());
}

}  // namespace os
