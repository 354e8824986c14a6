// Whole files written so that no reader ever sees half of one: the bytes go
// to a temporary file in the target's folder, are synced, and only then take
// the name, by a rename (replacing) or a hard link (only when the name is
// free). Any failure removes the temporary and leaves what the name held.
// Every call goes through a FileSystem, so tests can make each one fail.
// Also: reading a regular file in chunks, never blocking on FIFOs or devices.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace os {

// The system calls the replacement makes, so tests can make each one fail.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // A new, empty file in the folder, open for writing; -1 on failure.
    virtual int CreateTemporary(const std::string& folder, std::string& path) = 0;
    // Like write(2): the count written (possibly short) or -1.
    virtual ssize_t Write(int fd, const void* bytes, size_t size) = 0;
    virtual bool Sync(int fd) = 0;
    virtual bool SetMode(int fd, mode_t mode) = 0;
    virtual bool Close(int fd) = 0;
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // A second name for `from` that only a free name takes; *exists tells
    // a taken name from other failures. The machine's own call unless replaced.
    virtual bool Link(const std::string& from, const std::string& to, bool* exists);
    virtual bool Remove(const std::string& path) = 0;
    virtual bool SyncFolder(const std::string& folder) = 0;
};

class PosixFileSystem final : public FileSystem {
public:
    int CreateTemporary(const std::string& folder, std::string& path) override;
    ssize_t Write(int fd, const void* bytes, size_t size) override;
    bool Sync(int fd) override;
    bool SetMode(int fd, mode_t mode) override;
    bool Close(int fd) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Remove(const std::string& path) override;
    bool SyncFolder(const std::string& folder) override;
};

// For tests: the real calls, with failures injected where asked.
class FaultyFileSystem final : public FileSystem {
public:
    int CreateTemporary(const std::string& folder, std::string& path) override;
    ssize_t Write(int fd, const void* bytes, size_t size) override;
    bool Sync(int fd) override;
    bool SetMode(int fd, mode_t mode) override;
    bool Close(int fd) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Link(const std::string& from, const std::string& to, bool* exists) override;
    bool Remove(const std::string& path) override;
    bool SyncFolder(const std::string& folder) override;

    bool failCreate = false;     // as a read-only folder does
    size_t shortWritesOf = 0;    // each write takes at most this many bytes (0: no limit)
    int failWriteAt = 0;         // the n-th write (from 1) fails with ENOSPC (0: none)
    bool failSync = false;
    bool failSetMode = false;
    bool failClose = false;
    bool failRename = false;
    int failRenameAt = 0;        // the n-th rename (from 1) fails (0: none)
    bool failLink = false;
    bool failSyncFolder = false;
    bool failRemove = false;
    // Counted while running.
    int writes = 0;
    int renames = 0;
    std::string lastTemporary;

private:
    PosixFileSystem real_;
};

enum class ReplaceStatus {
    Ok,
    NotFound,       // the target does not exist or is not a regular file
    CannotCreate,   // no temporary file in the target's folder
    WriteFailed,
    SyncFailed,
    Rejected,       // the check of the written temporary said no
    RenameFailed,
};

// The machine's own calls.
FileSystem& RealFileSystem();

// Replacing a file that exists: the new bytes take the old file's mode; a
// symbolic link is replaced at its target. The folder is synced afterwards.
// The check runs on the synced temporary (by its path) before the rename.
// The folder's sync after the rename is not a failure: the new file is in place.
ReplaceStatus ReplaceFileAtomically(FileSystem& fs, const std::string& target, std::span<const uint8_t> bytes,
                                    const std::function<bool(const std::string& temporary)>& check = {});

// The same for a file that may not exist yet (a new one gets mode 0644). Once
// the temporary is complete and synced, beforeRename runs (a save keeps its
// backup there); false from it removes the temporary and changes nothing more.
ReplaceStatus WriteFileAtomically(FileSystem& fs, const std::string& target, std::span<const uint8_t> bytes,
                                  const std::function<bool()>& beforeRename = {});

enum class FileWriteStatus { Written, Exists, Failed };

// Creates a file (mode 0644) under a name that must not exist yet; an
// existing file is left as it is (Exists).
FileWriteStatus WriteNewFileAtomic(FileSystem& fs, const std::string& path, const uint8_t* data, size_t size);
FileWriteStatus WriteNewFileAtomic(const std::string& path, const uint8_t* data, size_t size);
// Writes a file, replacing what the name held before in one step (as
// WriteFileAtomically: an existing file keeps its mode, a new one gets 0644).
FileWriteStatus WriteFileAtomic(FileSystem& fs, const std::string& path, const uint8_t* data, size_t size);
FileWriteStatus WriteFileAtomic(const std::string& path, const uint8_t* data, size_t size);

enum class FileReadStatus { Ok, NotFound, NotRegular, TooLarge, IoError };

// Reads a regular file of at most maxSize bytes from start to end, handing
// each chunk to the sink (which may stop the read by returning false: IoError).
FileReadStatus ReadFileChunks(const std::string& path, uint64_t maxSize,
                              const std::function<bool(const uint8_t* bytes, size_t size)>& sink);

// A file's modification time in nanoseconds (0 when it cannot be read).
int64_t FileModifiedNs(const std::string& path);

}  // namespace os
