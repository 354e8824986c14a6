// The track archive "Tracks.dat" of the program folder: the demo worlds
// packed into one file (an archive without members when there are none).
#pragma once

#include <string>
#include <vector>

#include "tools/PackWriter.h"

namespace tools {

inline constexpr const char* kDemoTrackArchiveName = "Tracks.dat";

// Writes the archive into the program folder, through a temporary file.
// False on any failure.
bool WriteDemoTrackArchive(const std::string& programFolder, const std::vector<PackMember>& worlds);

}  // namespace tools
