// The pictures of the race effects: the particle sheets (8 x 8 cells of
// animation frames, each with its "-a" alpha picture) and the lens flare's
// four sprites.
#pragma once

#include "tools/gendemo/DemoDataFile.h"

namespace tools {

void AddDemoEffectArt(DemoDataFile& data);

}  // namespace tools
