// The demo bike's seven meshes (three bodies, the wheel, swing arm,
// handlebar and forks, each in its part's frame), the wheel pictures, and
// the racers' shared marker, arrow and shadow.
#pragma once

#include "tools/MeshShapes.h"
#include "tools/gendemo/DemoDataFile.h"

namespace tools {

// variant 0-2: the 125, 250 and 500 bodies, the engine growing with each.
MeshSource DemoBikeBody(int variant);
MeshSource DemoBikeWheel();
MeshSource DemoBikeSwingArm();
MeshSource DemoBikeHandlebar();
MeshSource DemoBikeForks();
MeshSource DemoCourseMarker();
MeshSource DemoDirectionArrow();

void AddDemoBike(DemoDataFile& data);

}  // namespace tools
