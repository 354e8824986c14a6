#include "os/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace os {

namespace {

// A new temporary file in the target's folder (a rename never crosses file systems).
int OpenTemporaryBeside(const std::string& path, std::string* tempPath) {
    std::string pattern = path + ".tmpXXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) *tempPath = pattern;
    return fd;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// The temporary file holding the bytes, or an empty name on failure.
std::string WriteTemporary(const std::string& path, const uint8_t* data, size_t size) {
    std::string temp;
    const int fd = OpenTemporaryBeside(path, &temp);
    if (fd < 0) return std::string();
    // Created 0600 by mkostemp; a finished file is readable like any other.
    const bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, data, size);
    if (::close(fd) != 0 || !ok) {
        ::unlink(temp.c_str());
        return std::string();
    }
    return temp;
}

}  // namespace

FileWriteStatus WriteNewFileAtomic(const std::string& path, const uint8_t* data, size_t size) {
    if (path.empty() || (size != 0 && !data)) return FileWriteStatus::Failed;
    if (::access(path.c_str(), F_OK) == 0) return FileWriteStatus::Exists;
    const std::string temp = WriteTemporary(path, data, size);
    if (temp.empty()) return FileWriteStatus::Failed;
    // A hard link takes the name only when it is free.
    const int linked = ::link(temp.c_str(), path.c_str());
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (linked == 0) return FileWriteStatus::Written;
    return linkError == EEXIST ? FileWriteStatus::Exists : FileWriteStatus::Failed;
}

FileWriteStatus WriteFileAtomic(const std::string& path, const uint8_t* data, size_t size) {
    if (path.empty() || (size != 0 && !data)) return FileWriteStatus::Failed;
    const std::string temp = WriteTemporary(path, data, size);
    if (temp.empty()) return FileWriteStatus::Failed;
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return FileWriteStatus::Failed;
    }
    return FileWriteStatus::Written;
}

}  // namespace os
