// The rider's animation: clips of frames at 110 ms each, the two foot-out
// sequences, and the live blend of key poses placed in a small pose space
// (fore-aft, crouch, side) with mirrored steering variants. For the crashed
// rider, each vertex hangs on one of 12 bones in cylindrical coordinates
// measured once in the rest frame.
#pragma once

#include <cstdint>

#include "base/Maths.h"

struct RiderEntity;
struct RiderModelInstance;
struct SceneObject;

constexpr int32_t RIDER_CLIPS = 36;
constexpr int32_t RIDER_CLIP_FRAME_MS = 110;
constexpr int32_t RIDER_KEY_FRAMES = 40;
constexpr int32_t RIDER_POSE_CELLS = 7;

struct RiderClipRange {
    int32_t first, last;
};
// Index 0 is "no clip".
extern const RiderClipRange RIDER_CLIP_TABLE[RIDER_CLIPS + 1];
struct RiderBone {
    int32_t a, b;
};
extern const RiderBone RIDER_BONE_TABLE[12];
extern const int32_t RIDER_POSE_CELL_TABLE[RIDER_POSE_CELLS][3];
// Key-pose coordinates by frame (only the key frames are set).
extern Vec3 RiderKeyPoses[RIDER_KEY_FRAMES];

// Frames the clip spans (last - first); 0 outside 1-36.
int32_t RiderClipFrameSpan(int32_t clip);

void InitRiderSkeleton();
void PrepareBoneGroups();
// (t, r, theta) of p on the bone from a to b.
Vec3 ComputeBoneLocal(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& ref);
Vec3 BoneLocalToWorld(const Vec3& a, const Vec3& b, const Vec3& ref, const Vec3& local);
void PoseRiderModel(RiderModelInstance* instance);
// A clip outside 1-36 is refused (0 started, -1 refused).
int32_t StartRiderClip(RiderModelInstance* instance, int32_t clip);
void StopRiderClip(RiderModelInstance* instance);
bool IsRiderClipDone(const RiderModelInstance* instance);
int32_t AdvanceRiderClip(SceneObject* object, uint32_t sliceMs, RiderEntity* entity);

// The live blend's cell (0-6) and the weights of its three key frames and
// its apex, for pose-space point P = (fore-aft, crouch, side).
int32_t FindRiderPoseCell(const Vec3& p, float weights[4]);
