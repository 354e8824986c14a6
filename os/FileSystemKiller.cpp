/*
 * Every call passes through Step before it reaches the real file system, so a kill at step n
 * leaves the effects of the n-1 calls before it.
 */
#include "os/FileSystemKiller.h"

#include "os/ChildProcess.h"

namespace os {

void KillingFileSystem::Step() {
    // The count rises before the comparison and so starts at 1, which a killAt_ of 0 never
    // matches.
    if (++steps_ == killAt_) KillThisProcess();
}

int KillingFileSystem::CreateTemporary(const std::string& folder, std::string& path) {
    Step();
    return real_.CreateTemporary(folder, path);
}

ssize_t KillingFileSystem::Write(int fd, const void* bytes, size_t size) {
    if (chunk_ > 0 && size > chunk_) size = chunk_;
    // Looks one step ahead, because Step does not return from the kill: with killAt_ 3 and steps_
    // 2, a 300-byte write leaves 150 bytes behind.
    if (steps_ + 1 == killAt_ && size > 1) real_.Write(fd, bytes, size / 2);
    Step();
    return real_.Write(fd, bytes, size);
}

bool KillingFileSystem::Sync(int fd) { return Step(), real_.Sync(fd); }
bool KillingFileSystem::SetMode(int fd, mode_t mode) { return Step(), real_.SetMode(fd, mode); }
bool KillingFileSystem::Close(int fd) { return Step(), real_.Close(fd); }
bool KillingFileSystem::Rename(const std::string& from, const std::string& to) {
    return Step(), real_.Rename(from, to);
}
bool KillingFileSystem::Link(const std::string& from, const std::string& to, bool* exists) {
    return Step(), real_.Link(from, to, exists);
}
bool KillingFileSystem::Remove(const std::string& path) { return Step(), real_.Remove(path); }
bool KillingFileSystem::SyncFolder(const std::string& folder) { return Step(), real_.SyncFolder(folder); }

}  // namespace os
