/*
 * Writes whole files through a temporary beside the target, and reads regular files in chunks.
 * WriteNewFileAtomic gives the finished temporary its name by a hard link, which fails on a taken
 * name. The replacing calls meet in WriteThroughTemporary, which ends in a rename; they differ in
 * how they treat links and missing targets. Both paths take their steps through the FileSystem
 * passed in, while the checks of the target beforehand call the system directly.
 */
#include "os/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace os {

namespace {

// The temporary must share the target's file system, or rename and link fail. a/b.txt gives a,
// /b.txt gives /, and a bare name gives the current folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

int PosixFileSystem::CreateTemporary(const std::string& folder, std::string& path) {
    std::string name = folder + "/.write-XXXXXX";
    // mkostemp overwrites the X characters in place, so it needs a writable buffer with its own
    // terminator.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    path.assign(buffer.data());
    return fd;
}

// Only an interrupted call is repeated here; a short count goes back to the caller, and WriteAll
// continues from it.
ssize_t PosixFileSystem::Write(int fd, const void* bytes, size_t size) {
    for (;;) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool PosixFileSystem::Sync(int fd) { return ::fsync(fd) == 0; }
bool PosixFileSystem::SetMode(int fd, mode_t mode) { return ::fchmod(fd, mode) == 0; }
bool PosixFileSystem::Close(int fd) { return ::close(fd) == 0; }
bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}
bool FileSystem::Link(const std::string& from, const std::string& to, bool* exists) {
    const bool ok = ::link(from.c_str(), to.c_str()) == 0;
    // errno means something only after a failure, so ok is tested first.
    if (exists) *exists = !ok && errno == EEXIST;
    return ok;
}
bool PosixFileSystem::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool PosixFileSystem::SyncFolder(const std::string& folder) {
    // Syncing the folder makes the new directory entry itself durable; syncing the file covers
    // only its contents.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

int FaultyFileSystem::CreateTemporary(const std::string& folder, std::string& path) {
    if (failCreate) {
        errno = EACCES;
        return -1;
    }
    const int fd = real_.CreateTemporary(folder, path);
    if (fd >= 0) lastTemporary = path;
    return fd;
}

ssize_t FaultyFileSystem::Write(int fd, const void* bytes, size_t size) {
    // Each chunk counts as a write. With shortWritesOf 100 and failWriteAt 3, a 250-byte file
    // fails after 200 bytes have landed.
    writes++;
    if (failWriteAt > 0 && writes == failWriteAt) {
        errno = ENOSPC;
        return -1;
    }
    if (shortWritesOf > 0 && size > shortWritesOf) size = shortWritesOf;
    return real_.Write(fd, bytes, size);
}

// An injected failure here skips the real call and leaves errno as it was.
bool FaultyFileSystem::Sync(int fd) { return !failSync && real_.Sync(fd); }
bool FaultyFileSystem::SetMode(int fd, mode_t mode) { return !failSetMode && real_.SetMode(fd, mode); }
bool FaultyFileSystem::Close(int fd) {
    // The real close runs even when a failure is injected, so a test does not leak the descriptor.
    const bool ok = real_.Close(fd);
    return ok && !failClose;
}
bool FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
    // Failed renames count too, so failRenameAt 2 fails the second attempt whatever became of the
    // first.
    renames++;
    if (failRename || (failRenameAt > 0 && renames == failRenameAt)) {
        errno = EIO;
        return false;
    }
    return real_.Rename(from, to);
}
bool FaultyFileSystem::Link(const std::string& from, const std::string& to, bool* exists) {
    if (failLink) {
        // Reports a failure other than a taken name, which WriteNewFileAtomic turns into Failed
        // and not Exists.
        if (exists) *exists = false;
        return false;
    }
    return real_.Link(from, to, exists);
}
bool FaultyFileSystem::Remove(const std::string& path) { return !failRemove && real_.Remove(path); }
bool FaultyFileSystem::SyncFolder(const std::string& folder) { return !failSyncFolder && real_.SyncFolder(folder); }

FileSystem& RealFileSystem() {
    static PosixFileSystem real;
    return real;
}

namespace {

bool WriteAll(FileSystem& fs, int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = fs.Write(fd, data + done, size - done);
        // A count of 0 is a failure as well, since retrying without progress could loop forever.
        // Empty data never enters the loop and succeeds.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The synced temporary holding the bytes beside `path`, or an empty name.
std::string WriteTemporary(FileSystem& fs, const std::string& path, const uint8_t* data, size_t size) {
    std::string temporary;
    const int fd = fs.CreateTemporary(FolderOf(path), temporary);
    if (fd < 0) return std::string();
    // Created 0600; a finished file is readable like any other.
    const bool ok = fs.SetMode(fd, 0644) && WriteAll(fs, fd, data, size) && fs.Sync(fd);
    // Close comes first in the condition so the descriptor is released even when an earlier step
    // failed. Its own failure counts, because a delayed write error may surface there.
    if (!fs.Close(fd) || !ok) {
        fs.Remove(temporary);
        return std::string();
    }
    return temporary;
}

}  // namespace

FileWriteStatus WriteNewFileAtomic(FileSystem& fs, const std::string& path, const uint8_t* data, size_t size) {
    // A null pointer is accepted only with size 0, which makes an empty file.
    if (path.empty() || (size != 0 && !data)) return FileWriteStatus::Failed;
    // This early test only saves work. Another process may take the name afterwards, so the link
    // below is what decides.
    if (::access(path.c_str(), F_OK) == 0) return FileWriteStatus::Exists;
    const std::string temporary = WriteTemporary(fs, path, data, size);
    if (temporary.empty()) return FileWriteStatus::Failed;
    bool exists = false;
    const bool linked = fs.Link(temporary, path, &exists);
    // The temporary name goes in either case; after a successful link the contents live on under
    // path.
    fs.Remove(temporary);
    if (linked) return FileWriteStatus::Written;
    return exists ? FileWriteStatus::Exists : FileWriteStatus::Failed;
}

FileWriteStatus WriteNewFileAtomic(const std::string& path, const uint8_t* data, size_t size) {
    return WriteNewFileAtomic(RealFileSystem(), path, data, size);
}

FileWriteStatus WriteFileAtomic(FileSystem& fs, const std::string& path, const uint8_t* data, size_t size) {
    if (path.empty() || (size != 0 && !data)) return FileWriteStatus::Failed;
    const std::span<const uint8_t> bytes(data, size);
    // The reason for a failure is lost here; callers that need it use WriteFileAtomically.
    return WriteFileAtomically(fs, path, bytes) == ReplaceStatus::Ok ? FileWriteStatus::Written
                                                                     : FileWriteStatus::Failed;
}

FileWriteStatus WriteFileAtomic(const std::string& path, const uint8_t* data, size_t size) {
    return WriteFileAtomic(RealFileSystem(), path, data, size);
}

namespace {

// Temporary in the folder, written in full, given its mode, synced, closed,
// then renamed to path; every failure removes the temporary.
ReplaceStatus WriteThroughTemporary(FileSystem& fs, const std::string& path, mode_t mode,
                                    std::span<const uint8_t> bytes, const std::function<bool(const std::string&)>& check) {
    const std::string folder = FolderOf(path);
    std::string temporary;
    const int fd = fs.CreateTemporary(folder, temporary);
    if (fd < 0) return ReplaceStatus::CannotCreate;
    // `open` tells whether fd is still ours to close. After Close it must be false, since the
    // number may already belong to a file opened by another thread.
    auto fail = [&](ReplaceStatus status, bool open) {
        if (open) fs.Close(fd);
        fs.Remove(temporary);
        return status;
    };

    if (!WriteAll(fs, fd, bytes.data(), bytes.size())) return fail(ReplaceStatus::WriteFailed, true);
    // Set after the bytes, because on Linux a write by an unprivileged process clears the
    // set-user-ID bit that mode may carry.
    if (!fs.SetMode(fd, mode)) return fail(ReplaceStatus::WriteFailed, true);
    // Must precede the rename, or a crash could leave the target's name on a file whose data never
    // reached the disk.
    if (!fs.Sync(fd)) return fail(ReplaceStatus::SyncFailed, true);
    if (!fs.Close(fd)) return fail(ReplaceStatus::WriteFailed, false);
    // Last point at which the old file is untouched: the check sees a complete, closed file, and a
    // refusal costs only the temporary.
    if (check && !check(temporary)) return fail(ReplaceStatus::Rejected, false);
    if (!fs.Rename(temporary, path)) return fail(ReplaceStatus::RenameFailed, false);
    fs.SyncFolder(folder);
    return ReplaceStatus::Ok;
}

}  // namespace

ReplaceStatus ReplaceFileAtomically(FileSystem& fs, const std::string& target, std::span<const uint8_t> bytes,
                                    const std::function<bool(const std::string&)>& check) {
    // A link is followed so the file it names is replaced and the link stays.
    char resolved[PATH_MAX];
    // realpath fails for a missing file and for a link that leads nowhere, so this call never
    // creates a target.
    if (!::realpath(target.c_str(), resolved)) return ReplaceStatus::NotFound;
    const std::string path(resolved);
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ReplaceStatus::NotFound;
    // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640.
    return WriteThroughTemporary(fs, path, st.st_mode & 07777, bytes, check);
}

ReplaceStatus WriteFileAtomically(FileSystem& fs, const std::string& target, std::span<const uint8_t> bytes,
                                  const std::function<bool()>& beforeRename) {
    mode_t mode = 0644;
    struct stat st = {};
    // lstat does not follow links, so a link as the target is refused here, unlike in
    // ReplaceFileAtomically. When lstat fails, the target is treated as new and keeps the 0644
    // default.
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return ReplaceStatus::NotFound;
        mode = st.st_mode & 07777;
    }
    std::function<bool(const std::string&)> check;
    // Adapts the callback by dropping the temporary's path. Without a callback, check stays empty
    // and the step is skipped. The captured reference is good because check runs before this
    // function returns.
    if (beforeRename) check = [&](const std::string&) { return beforeRename(); };
    return WriteThroughTemporary(fs, target, mode, bytes, check);
}

FileReadStatus ReadFileChunks(const std::string& path, uint64_t maxSize,
                              const std::function<bool(const uint8_t*, size_t)>& sink) {
    // Non-blocking, so opening a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileReadStatus::NotFound : FileReadStatus::IoError;
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return FileReadStatus::IoError;
    }
    // Tested on the open descriptor, so the file checked is the one read even if the name changes
    // hands.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileReadStatus::NotRegular;
    }
    if (static_cast<uint64_t>(st.st_size) > maxSize) {
        ::close(fd);
        return FileReadStatus::TooLarge;
    }
    // Chunks hold at most 1 MiB and share this buffer, so the sink must copy what it wants to
    // keep.
    std::vector<uint8_t> buffer(1u << 20);
    uint64_t total = 0;
    FileReadStatus status = FileReadStatus::Ok;
    // The sink may have received earlier chunks before an error or the limit ends the loop, so
    // what it gathered is complete only when the status is Ok.
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status = FileReadStatus::IoError;
            break;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // A file that grows while it is read is held to the same limit.
        if (total > maxSize) {
            status = FileReadStatus::TooLarge;
            break;
        }
        if (!sink(buffer.data(), static_cast<size_t>(n))) {
            status = FileReadStatus::IoError;
            break;
        }
    }
    ::close(fd);
    return status;
}

int64_t FileModifiedNs(const std::string& path) {
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // Seconds are widened before multiplying, to keep the product in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace os
