// The race HUD's sheets, drawn in code: the text sheet with every glyph set
// and label, the mini-map dot, the gyro, the replay panel and camera-view
// cells, and the direction arrow's mesh and picture.
#pragma once

#include "tools/gendemo/DemoDataFile.h"

namespace tools {

void AddDemoOverlays(DemoDataFile& data);

}  // namespace tools
