// The pictures and sounds around a race, drawn in code: the eight loading
// screens between sessions, the tutorial menu (four languages) and the two
// score-screen backgrounds, each track's loading picture with its language
// strips, the loading bar, the countdown numbers and the countdown sounds.
#pragma once

#include <cstdint>

#include "tools/gendemo/DemoDataFile.h"

namespace tools {

inline constexpr uint32_t kDemoLoadingBarWidth = 496;
inline constexpr uint32_t kDemoLoadingBarHeight = 21;
// The language strips cover the loading picture from y 333 down to the bar.
inline constexpr uint32_t kDemoLoadingStripHeight = 96;

// The loading pictures made, by the thumbnail file names the race looks up.
struct DemoLoadingPicture {
    const char* file;         // e.g. "mx_forest.bmp"
    const char* names[4];     // the track's name in the four languages
    int theme;                // 0 motocross, 1 supercross, 2 freestyle, 3 none
};
extern const DemoLoadingPicture kDemoLoadingPictures[8];

void AddDemoLoadingArt(DemoDataFile& data);

}  // namespace tools
