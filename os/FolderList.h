// The regular files of one folder whose names match "*.ext" (any letter
// case) or "*", sorted, so a listing reads the same on every machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace os {

// folder: absolute. Links to regular files count; folders, FIFOs, devices
// and sockets never do; with keepDanglingLinks a link whose target is gone
// counts too (so the caller can report it). Empty when the folder cannot be read.
std::vector<std::string> ListFolderFiles(const std::string& folder, std::string_view pattern,
                                         bool keepDanglingLinks = false);

}  // namespace os
