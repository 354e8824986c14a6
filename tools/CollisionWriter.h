// Writes the collision-mesh chunk ("COLL" body): all mesh headers, then each
// mesh's spheres, capsules and boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct CollisionSphereDesc {
    float x = 0, y = 0, z = 0, radius = 1, response = 1;
};

struct CollisionCapsuleDesc {
    float x = 0, y = 0, z = 0, radius = 1, length = 1, angleX = 0, angleY = 0, response = 1;
};

struct CollisionBoxDesc {
    float x = 0, y = 0, z = 0, sizeX = 1, sizeY = 1, sizeZ = 1, angleX = 0, angleY = 0, angleZ = 0;
};

struct CollisionMeshDesc {
    std::string name;            // at most 255 characters
    std::vector<CollisionSphereDesc> spheres;
    std::vector<CollisionCapsuleDesc> capsules;
    std::vector<CollisionBoxDesc> boxes;
};

std::vector<uint8_t> CollisionBody(const std::vector<CollisionMeshDesc>& meshes);

}  // namespace tools
