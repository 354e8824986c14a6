// The demo track's sky (a scrolling background with clouds and a horizon
// band of hills and a ridge with barns) and its flat records.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// The fog colour the background's haze matches.
inline constexpr uint8_t kDemoHaze[3] = {196, 204, 214};
// Setting 8 of the demo sky: the band's foot stands below the horizon, so
// the hills meet the far edge of the ground even from the fly-over's height.
inline constexpr float kDemoSkyHorizonOffset = 16.0f;

std::vector<uint8_t> DemoSkyBody();
std::vector<uint8_t> DemoFlatBody();

}  // namespace tools
