// The demo track's trackside objects ("OBJT"): hay bales round four turns,
// tyre stacks at the jumps, the start gate over the start line, banners
// along the straights, corner flags and trees that turn to the camera.
#pragma once

#include <cstdint>

#include "tools/WorldObjectWriter.h"

namespace tools {

enum DemoObjectMesh : uint32_t {
    DEMO_OBJECT_HAY_BALE = 0,
    DEMO_OBJECT_TYRE_STACK = 1,
    DEMO_OBJECT_TREE = 2,
    DEMO_OBJECT_BANNER = 3,
    DEMO_OBJECT_START_GATE = 4,
    DEMO_OBJECT_FLAG = 5,
    DEMO_OBJECT_MESH_COUNT = 6,
};

// Stored for the instances' mirrored frame: each triangle's winding turned
// round, so the faces still face out once placed.
MeshSource ForWorldObjects(MeshSource mesh);

WorldObjectsDesc DemoWorldObjects();

}  // namespace tools
