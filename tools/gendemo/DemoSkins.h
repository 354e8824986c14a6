// Bike and rider skins of the demo, drawn in code: the built-in pictures and
// the bike's alpha in the data file, and one 8-bit and one 24-bit picture in
// each skins folder (where the player drops their own).
#pragma once

#include <string>

#include "tools/BmpWriter.h"
#include "tools/gendemo/DemoDataFile.h"

namespace tools {

// 128 x 128 pictures: a base colour with stripes and a number plate.
BmpPicture DemoSkinPicture(int kind, bool indexed);
void AddDemoSkins(DemoDataFile& data);
bool WriteDemoSkinFolders(const std::string& programFolder);

}  // namespace tools
