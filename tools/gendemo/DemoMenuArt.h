// The menus' art, drawn in code: six bitmap fonts with their alphas, the 16
// button sheets (each sprite in its rectangle) with alphas, the cursor, three
// 640 x 480 backgrounds and the seven menu sounds.
#pragma once

#include <functional>
#include <string>

#include "tools/gendemo/DemoDataFile.h"

namespace tools {

void AddDemoMenuArt(DemoDataFile& data);

// Text in the menus' 5 x 7 face (Windows-1252 letters the fonts compose
// included), each face pixel a scale x scale block, the face's top row at y;
// put(x, y) is called for every lit pixel. Unknown codes are blank.
void DrawDemoText(int x, int y, const std::string& text, int scale, const std::function<void(int, int)>& put);
// Width of such a text: six face pixels a character, less the last gap.
int DemoTextWidth(const std::string& text, int scale);

}  // namespace tools
