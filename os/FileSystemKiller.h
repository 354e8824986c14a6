// For tests of crash safety: the real file calls, with the process killed (as
// kill -9 would) at the n-th of them. A kill that lands on a write first lets
// half of that write reach the file, as a process dying inside write(2) may.
// Run it in a child (os/ChildProcess.h); a count of 0 kills nowhere and only
// counts, so a test learns how many steps one save takes.
#pragma once

#include "os/FileWrite.h"

namespace os {

class KillingFileSystem final : public FileSystem {
public:
    // Writes take at most `chunk` bytes, so a large file is many steps.
    explicit KillingFileSystem(int killAt, size_t chunk = 300) : killAt_(killAt), chunk_(chunk) {}

    int CreateTemporary(const std::string& folder, std::string& path) override;
    ssize_t Write(int fd, const void* bytes, size_t size) override;
    bool Sync(int fd) override;
    bool SetMode(int fd, mode_t mode) override;
    bool Close(int fd) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Link(const std::string& from, const std::string& to, bool* exists) override;
    bool Remove(const std::string& path) override;
    bool SyncFolder(const std::string& folder) override;

    int Steps() const { return steps_; }

private:
    void Step();
    int killAt_;
    size_t chunk_;
    int steps_ = 0;
    PosixFileSystem real_;
};

}  // namespace os
