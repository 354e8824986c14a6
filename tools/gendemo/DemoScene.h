// The pictures of the stand-in game flow's test scene.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/BmpWriter.h"
#include "tools/gendemo/DemoDataFile.h"

namespace tools {

// A grass chequer with darker edges, 64 x 64, meant to repeat.
BmpPicture DemoGroundPicture();
// A framed badge with a chequered flag and a name, 128 x 64.
BmpPicture DemoBadgePicture();

// "SCENE\GROUND.BMP" (packed) and "SCENE\BADGE.BMP" (stored).
void AddDemoScenePictures(DemoDataFile& data);

}  // namespace tools
