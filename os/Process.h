// What the program knows of itself on the host: where it was started from,
// its process number, and whether a host path names a folder.
#pragma once

#include <string>

namespace os {

// The folder holding the running program, absolute, ending in '/'; empty when unknown.
std::string ExecutableFolder();
// True when the host path exists and is a folder.
bool IsHostFolder(const std::string& path);
// This process's number (for names that must differ between running copies).
int ProcessId();
// True when the current user may create files in the host folder.
bool CanWriteHostFolder(const std::string& path);
// Removes a host file; false when it could not be removed.
bool RemoveHostFile(const std::string& path);

}  // namespace os
