// The menus' art, drawn in code: six bitmap fonts with their alphas, the 16
// button sheets (each sprite in its rectangle) with alphas, the cursor, three
// 640 x 480 backgrounds and the seven menu sounds.
#pragma once

#include "tools/gendemo/DemoDataFile.h"

namespace tools {

void AddDemoMenuArt(DemoDataFile& data);

}  // namespace tools
