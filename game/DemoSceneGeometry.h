// The test scene's fixed geometry: the ground grid and the marker post, built
// once in world space and transformed through the adapter every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "render/RenderBackend.h"

struct DemoMesh {
    std::vector<TLVertex> world;   // input: x, y, z in world units, u, v, diffuse
    std::vector<TLVertex> screen;  // output of the transform (keeps the diffuse)
    std::vector<uint16_t> indices;
};

struct DemoSceneGeometryRecord {
    DemoMesh ground;
    DemoMesh post;
};
extern DemoSceneGeometryRecord DemoSceneGeometry;

void BuildDemoSceneGeometry();
void FreeDemoSceneGeometry();
