// The track archive's raceable loops beside the arena and the quarry: the
// motocross "MxRidge" (1002), the supercross "Stadium" (2002) and the three
// secret tracks, "Highlands" (4001, motocross), "The Wall" (4002,
// supercross) and "Babel Tower" (4003, freestyle). Each has a path for the
// computer riders, a mini map drawn from that path, a preview picture, and
// its name in the four languages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/AiTrackWriter.h"
#include "tools/PackWriter.h"

namespace tools {

struct DemoRaceTrack {
    const char* file;     // member name in the archive
    uint32_t id;
    uint32_t category;
};
inline constexpr DemoRaceTrack kDemoRaceTracks[] = {
    {"MxRidge.wld", 1002, 0}, {"Stadium.wld", 2002, 1}, {"Highlands.wld", 4001, 0},
    {"TheWall.wld", 4002, 1}, {"Babel.wld", 4003, 2},
};
inline constexpr uint32_t kDemoRaceTrackCount = sizeof(kDemoRaceTracks) / sizeof(kDemoRaceTracks[0]);

// The world file of track k of the table.
std::vector<uint8_t> BuildDemoRaceTrack(uint32_t k);
// Its path for the computer riders.
AiTrackDesc DemoRaceTrackPath(uint32_t k);
// A path along a closed centre line (s from 0 to 1, the start at 0): 64
// nodes, one a sequence, each linked to the next, gates halfWidth either
// side at the height the function gives, and the track area halfWidth + 20
// round the line over the world box [min, max] on both axes.
AiTrackDesc DemoLoopPath(void (*centre)(float s, float* x, float* y), float (*height)(float x, float y), float halfWidth,
                         float min, float max);
// The archive members of all of them, compressed.
std::vector<PackMember> DemoRaceTrackMembers();

}  // namespace tools
