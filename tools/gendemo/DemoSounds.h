// The race's sounds in the demo data file: the event sound bank, each bike
// class's engine loops, the cheers and the rider voices, under the folder
// names the game loads them by; every third one packed.
#pragma once

#include "tools/gendemo/DemoDataFile.h"

namespace tools {

void AddDemoRaceSounds(DemoDataFile& data);

}  // namespace tools
