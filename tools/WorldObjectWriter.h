// Writes the world-object chunk ("OBJT" body): the texture block, the meshes
// in their embedded form, the placed instances and the two hit-sound lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/MeshWriter.h"

namespace tools {

struct WorldObjectMeshDesc {
    std::string name;                 // also the collision mesh it collides through
    MeshSource mesh;
    std::vector<uint32_t> textures;   // per material, in the chunk's numbering (1 = its first texture)
    std::string hitSound1 = "None";
    std::string hitSound2 = "None";
};

struct WorldObjectPlacement {
    float x = 0, y = 0, z = 0;
    float rotationX = 0, rotationY = 0, rotationZ = 0;
    float scale = 1, heightOffset = 0;
    uint32_t mesh = 0;
    float directionX = 0, directionY = 0, directionZ = 1;
    uint32_t flags = 0;
    uint32_t id = 0;
    uint32_t length = 56;             // of the record: shorter ones lose their tail, longer ones gain zeros
};

struct WorldObjectsDesc {
    std::vector<std::vector<uint8_t>> textureChunks;
    std::vector<WorldObjectMeshDesc> meshes;
    std::vector<WorldObjectPlacement> instances;
    int32_t soundLists = 2;           // 0, 1 or 2 of the optional name lists
};

std::vector<uint8_t> WorldObjectsBody(const WorldObjectsDesc& desc);

}  // namespace tools
