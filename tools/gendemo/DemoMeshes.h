// The demo data set's meshes, in world units (a wheel's radius is 1.2), each
// with its picture "OBJECTS\<name>.bmp".
#pragma once

#include "tools/BmpWriter.h"
#include "tools/MeshShapes.h"
#include "tools/gendemo/DemoDataFile.h"

namespace tools {

// Radius 1.5, 3 long, lying along x on the ground; straw round it, the
// cut ends a second material.
MeshSource DemoHayBale();
// Five tyres stacked up; the texture seams repeat vertices (well over ten),
// about 900 triangles so the detail levels show.
MeshSource DemoTyreStack();
// A 10 x 3 cloth between two poles, 16 frames of a wave; the cloth has
// flags 1 (drawn from both sides).
MeshSource DemoBanner();
// 15 tall: a trunk with flags 1, then colour-keyed crossed leaf quads that
// keep its culling off.
MeshSource DemoTree();

// The start gate: two 1.2-wide posts 9 high outside the 56-wide dirt
// (x from -32 to -30.8 and 30.8 to 32) and a 64-wide beam across their tops
// (z 7.5 to 9), the beam's faces a banner.
MeshSource DemoStartGate();
// A 4.2 pole with a 1.4 x 1.2 cloth at its top towards +x (drawn from both sides).
MeshSource DemoFlag();

// Pictures: black (0, 0, 0) is the tree's see-through colour.
BmpPicture DemoMeshPicture(const char* name);

// "OBJECTS\HayBale.JM5" ... and their pictures.
void AddDemoMeshes(DemoDataFile& data);

}  // namespace tools
