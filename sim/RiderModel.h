// The rider: one shared morph-animated mesh whose frames hold the key poses
// and clips, the 15 joint groups and 12 bone groups of its vertices, and the
// small per-racer instance with its skin, clip and pose inputs. All racers
// share the mesh's work frame: a pose holds from its posing to its drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Maths.h"
#include "render/MeshModel.h"

class RenderDeviceAdapter;
struct RenderContext;
struct RiderEntity;
struct RiderEntityDesc;
struct RiderRagdoll;

constexpr int32_t RIDER_NODE_GROUPS = 15;
constexpr int32_t RIDER_BONE_GROUPS = 12;
constexpr int32_t RIDER_JOINTS = 13;        // the ragdoll's particles
constexpr int32_t RIDER_FRAMES = 723;       // the last clip ends at frame 722
constexpr int32_t RIDER_REST_FRAME = 390;
constexpr float RIDER_MODEL_SCALE = 1.0f / 748.0f;
constexpr int32_t RIDER_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000Eu);

// Pose inputs, as the physics writes them.
constexpr int32_t POSE_FORE_AFT = 0;
constexpr int32_t POSE_SIDE = 1;
constexpr int32_t POSE_CROUCH = 2;
constexpr int32_t POSE_FOURTH = 3;
constexpr int32_t POSE_FIRST_FOOT = 4;
constexpr int32_t POSE_SECOND_FOOT = 5;

struct RiderModelInstance {
    int32_t localPlayer = 0;
    int32_t skin = 0;
    float clipProgress = 0.0f;  // 0 to 1 through the clip; 1 when it ended
    int32_t clipNumber = 0;     // 1-36, 0 none
    int32_t clipTime = 0;       // ms since the clip started
    float pose[6] = {};
    int32_t livePose = 0;       // 0: the work frame is not posed
    MeshVertex* workFrame = nullptr;
};

struct RiderBoneGroup {
    std::vector<int32_t> vertices;
    std::vector<Vec3> local;    // (t, r, theta) per vertex
};

struct RiderModelState {
    RenderDeviceAdapter* adapter = nullptr;
    MeshModel* mesh = nullptr;  // null unless loaded with all its frames
    // The skins are the rider skin set's (sim/SkinSet.h), which loading fills.
    std::vector<int32_t> nodes[RIDER_NODE_GROUPS];
    RiderBoneGroup bones[RIDER_BONE_GROUPS];
    int32_t groupsLoaded = 0;   // both group files read and checked
    std::vector<MeshVertex> scratch[2];
};
extern RiderModelState RiderModel;

// The mesh's coordinates to the rider frame: half a turn about z, then up
// and back onto the seat.
void GetRiderLocalMatrix(Matrix4* out);

int32_t LoadRiderModel(RenderDeviceAdapter* adapter);
int32_t FreeRiderModel();
int32_t CreateRiderModelInstance(RiderEntity* entity, const RiderEntityDesc* desc);
int32_t FreeRiderModelInstance(RiderEntity* entity);
// Without a context it only poses.
int32_t DrawRiderModel(RiderModelInstance* instance, const Matrix4* matrix, RenderContext* context);
int32_t DrawRiderFromJoints(const RiderRagdoll* ragdoll, RiderModelInstance* instance, RenderContext* context);
// The joint in the rider frame's space; without the model or its groups the
// joints of a seated rider. 0, or -1 for a joint outside 0-14.
int32_t GetJointPosition(int32_t joint, Vec3* out, const RiderModelInstance* instance);
// Mean of the node group's vertices in the mesh's current frame.
int32_t GetNodeCentre(int32_t node, Vec3* out);
int32_t PageInRiderModel();

// The skin index reduced below the skin count (kept in the instance); 0
// with no skins.
int32_t ReduceRiderSkin(RiderModelInstance* instance);

// The bone group (0-11) holding a vertex at exactly the position in frame 0,
// or -1.
int32_t FindBoneGroupOfVertex(const MeshVertex* frame0, const MeshVertex& vertex);
