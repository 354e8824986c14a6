// The demo data set's first track: a motocross valley with a dirt loop,
// table-top jumps and a double, fog, light maps and track info, written as a
// loose world file and packed into the data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gendemo/DemoDataFile.h"

namespace tools {

inline constexpr const char* kDemoTrackFileName = "MxValley.wld";
inline constexpr const char* kDemoTrackArchiveName = "Tracks.dat";
inline constexpr uint32_t kDemoTrackId = 1001;

// The world box of the track: a 4000 x 4000 ride area padded by one patch
// (the last patch column and row of a world that does not wrap are never
// drawn), inside the cameras' ground range.
inline constexpr float kDemoTrackMin = -2000.0f;
inline constexpr float kDemoTrackMax = 2200.0f;
inline constexpr uint32_t kDemoTrackPatches = 21;
inline constexpr uint32_t kDemoTrackCells = 16;

// Ground height the track is built from (before the spline smooths it).
float DemoTrackHeight(float x, float y);
// Trees beside the loop: where their crowns stand (centre above the ground,
// radius), for the baked shadows and the world objects.
struct DemoTrackTree {
    float x, y;
    float height;
    float radius;
};
const std::vector<DemoTrackTree>& DemoTrackTrees();
// A point on the track's centre line, s in [0, 1).
void DemoTrackCentre(float s, float* x, float* y);

std::vector<uint8_t> BuildDemoTrackWorld();
// The track's "SNDM" chunk body: crowds at the start, a loudspeaker, a bird.
std::vector<uint8_t> DemoSoundEmittersBody();

// Writes <program>/Tracks/<file>, adds it to the data file, and makes an
// empty track archive beside the program when there is none. False when a
// file cannot be written.
bool WriteDemoTracks(const std::string& programFolder, DemoDataFile& data);

}  // namespace tools
