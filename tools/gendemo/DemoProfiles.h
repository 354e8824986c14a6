// Two player profiles for the demo, written into the profiles folder only
// where no profile of that name is there yet (a player's own are kept).
#pragma once

#include <string>

namespace tools {

bool WriteDemoProfiles(const std::string& programFolder);

}  // namespace tools
