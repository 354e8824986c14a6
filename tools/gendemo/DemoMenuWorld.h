// The menu world "_select.wld" of the track archive: gently rolling dirt with
// a round loop of computer-rider nodes, where the front end's preview rider
// rides unseen while its bike and rider are shown on the menus and in the
// performance test. It has no track info, so the world list never offers it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/AiTrackWriter.h"

namespace tools {

inline constexpr const char* kMenuWorldFileName = "_select.wld";
// The showcase rider starts anywhere in [0, 1000) x [0, 1000): the ground
// covers that square with room around it, the loop lies inside it.
inline constexpr float kMenuWorldMin = -400.0f;
inline constexpr float kMenuWorldMax = 1400.0f;
inline constexpr float kMenuLoopCentre = 500.0f;
inline constexpr float kMenuLoopRadius = 360.0f;
inline constexpr int32_t kMenuLoopNodes = 24;

float MenuWorldHeight(float x, float y);
AiTrackDesc MenuWorldPath();
std::vector<uint8_t> BuildMenuWorld();

}  // namespace tools
