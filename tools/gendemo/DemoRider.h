// The demo rider: a low-poly figure on the ragdoll's 13 joints (and two hip
// points), one tube per bone, every frame built from a pose of the joints:
// the key poses of the live blend with their steering variants, the stunt
// clips (rest, trick, rest) and the foot-out sequences. Units of 1/748,
// forward along -y, the origin between the footpegs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/Maths.h"
#include "tools/MeshShapes.h"
#include "tools/gendemo/DemoDataFile.h"

namespace tools {

constexpr int32_t DEMO_RIDER_FRAMES = 723;
constexpr int32_t DEMO_RIDER_JOINTS = 15;

struct DemoRiderPose {
    float foreAft = 0.0f;  // -1 back .. 1 over the bars
    float crouch = 0.0f;   // -1 low .. 1 standing
    float side = 0.0f;     // -1 .. 1 hanging off to a side
    float steer = 0.0f;    // the handlebar's variant: -1, 0, 1
    int32_t foot = -1;     // 0 left, 1 right foot off the peg
    float footOut = 0.0f;
    int32_t trick = 0;     // clip number of the trick, 0 none
    float trickAmount = 0.0f;
};

// The pose a frame shows.
DemoRiderPose DemoRiderFramePose(int32_t frame);
// Joints 0-12 (the ragdoll's) and the hips 13, 14, in the rider frame (x
// side, y forward, z up, origin at the swing-arm pivot).
std::array<Vec3, DEMO_RIDER_JOINTS> DemoRiderJoints(const DemoRiderPose& pose);
// The rider frame to the mesh's coordinates (1/748 units, forward -y).
Vec3 DemoRiderToMesh(Vec3 p);

struct DemoRiderData {
    MeshSource mesh;
    std::vector<std::vector<int32_t>> nodes;  // 15 rings round the joints
    std::vector<std::vector<int32_t>> bones;  // 12 tubes, seam copies left out
    int32_t seamCopies = 0;
};
DemoRiderData BuildDemoRider(int32_t frames = DEMO_RIDER_FRAMES);

// "RIDER\Rider.jm5", "RIDER\NODE01.dmp", "RIDER\BONE02.dmp" and the third skin.
void AddDemoRider(DemoDataFile& data);

}  // namespace tools
