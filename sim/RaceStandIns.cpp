#include "sim/RaceStandIns.h"

#include <cstring>
#include <new>

#include "sim/BikeBody.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"

int32_t RacePhase = 0;
int32_t* ReplaySlowMotionFlag = nullptr;
SkinLookups SkinTextureLookups;
ComboRecord ComboCalls;
RaceCameraRecord RaceCamera;
GlyphMapper RiderNameGlyphs = nullptr;

namespace {

// A rider seated on the bike, in the bike body's model space (x side, y
// forward, z up): pelvis, spine, neck, head, both arms in three joints each
// toward the handlebar, both legs to the pegs.
constexpr Vec3 kSeatedJoints[RIDER_JOINTS] = {
    {0.0f, 0.0f, 1.1f},    {0.0f, 0.35f, 1.9f},  {0.0f, 0.55f, 2.5f},  {0.0f, 0.7f, 2.95f},
    {-0.45f, 0.6f, 2.3f},  {-0.5f, 1.0f, 1.95f}, {-0.45f, 1.35f, 1.75f},
    {0.45f, 0.6f, 2.3f},   {0.5f, 1.0f, 1.95f},  {0.45f, 1.35f, 1.75f},
    {-0.35f, 0.55f, 0.6f}, {0.35f, 0.55f, 0.6f}, {0.0f, -0.3f, 1.0f},
};

}  // namespace

void GetBikeSkinTexture(int32_t) { ++SkinTextureLookups.bike; }
void GetRiderSkinTexture(int32_t) { ++SkinTextureLookups.rider; }

RiderModelInstance* AttachRiderModel(RiderEntity*, const RiderEntityDesc* desc) {
    auto* m = new (std::nothrow) RiderModelInstance{};
    if (m && desc) m->skin = desc->riderSkin;
    return m;
}

void DetachRiderModel(RiderEntity* e) {
    delete e->model;
    e->model = nullptr;
}

void AdvanceRiderClip(RiderModelInstance* m, float ms) {
    if (!m || ms <= 0.0f) return;
    m->clipTime += ms;
    if (m->clipLength > 0.0f) {
        while (m->clipTime >= m->clipLength) m->clipTime -= m->clipLength;
        m->clipProgress = m->clipTime / m->clipLength;
    }
}

void PoseRiderModel(RiderModelInstance*) {}

Vec3 GetJointPosition(const RiderModelInstance*, int32_t joint) {
    if (joint < 0 || joint >= RIDER_JOINTS) return {0.0f, 0.0f, 0.0f};
    return kSeatedJoints[joint];
}

void AttachRiderVoices(RiderRagdoll*) {}
void DetachRiderVoices(RiderRagdoll*) {}
void PlayCrashVoice(RiderRagdoll* r) {
    if (r) ++r->crashVoices;
}
void StopRiderVoices(RiderRagdoll* r) {
    if (r) ++r->stops;
}

int32_t DrawRagdollEntity(SceneObject*, RenderContext*) { return 0; }

int32_t DrawRiderEntity(SceneObject* o, RenderContext*) {
    auto* e = static_cast<RiderEntity*>(o->behaviourData);
    if (e && e->body) ComputeBikeFrame(e, &e->body->poseSnapshots[SNAPSHOT_SHOWN]);
    return 0;
}

int32_t GetComboMode() { return ComboCalls.mode; }
void SetComboMode(int32_t mode) { ComboCalls.mode = mode; }
void ResetCombo() { ++ComboCalls.resets; }
int32_t FeedComboButtons(int32_t directions) {
    ComboCalls.fed.push_back(directions);
    if (ComboCalls.results.empty()) return 0;
    const int32_t r = ComboCalls.results.front();
    ComboCalls.results.erase(ComboCalls.results.begin());
    return r;
}
void RequestStunt(BikeBody*, int32_t stunt) { ComboCalls.requested.push_back(stunt); }

