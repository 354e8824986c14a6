#include "sim/RaceStandIns.h"

#include <cstring>
#include <new>

#include "sim/BikeBody.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"

int32_t RacePhase = 0;
int32_t* ReplaySlowMotionFlag = nullptr;
SkinLookups SkinTextureLookups;
GlyphMapper RiderNameGlyphs = nullptr;
ReplayTapeRecord ReplayTape;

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
    if (!m || !(ms > 0.0f)) return;
    m->clipTime += static_cast<int32_t>(ms);
    if (m->clipNumber == 0) return;
    // The clip's frame position, as posing plays it: it ends on its last frame.
    const int32_t span = RiderClipFrameSpan(m->clipNumber);
    const int32_t k = m->clipTime / RIDER_CLIP_FRAME_MS;
    if (k + 1 > span) {
        m->clipNumber = 0;
        m->clipProgress = 1.0f;
    } else {
        m->clipProgress = static_cast<float>(k) / static_cast<float>(span);
    }
}

void PoseRiderModel(RiderModelInstance*) {}

Vec3 GetJointPosition(const RiderModelInstance*, int32_t joint) {
    if (joint < 0 || joint >= RIDER_JOINTS) return {0.0f, 0.0f, 0.0f};
    return kSeatedJoints[joint];
}

int32_t DrawRagdollEntity(SceneObject*, RenderContext*) { return 0; }

int32_t DrawRiderEntity(SceneObject* o, RenderContext*) {
    auto* e = static_cast<RiderEntity*>(o->behaviourData);
    if (e && e->body) ComputeBikeFrame(e, &e->body->poseSnapshots[SNAPSHOT_SHOWN]);
    return 0;
}

int32_t CompleteLap(RiderEntity* e) {
    if (e && e->lapIndex < MAX_LAPS) ++e->lapIndex;
    return 0;
}

void StartReplayRecording() {
    ReplayTape = ReplayTapeRecord{};
    ReplayTape.recording = 1;
}

void StartReplayPlayback() {
    ReplayTape.recording = 0;
    ReplayTape.playing = ReplayTape.controls.empty() ? 0 : 1;
    ReplayTape.playStep = 0;
}

void StopReplayPlayback() { ReplayTape.playing = 0; }

namespace {

// The simulated fields of a body: the record itself and its particle and
// spring arrays. Links to other records (owner, sounds, ragdoll, crashed
// rider, arrays) stay those of the live body.
constexpr size_t kModelBytes = sizeof(RiderModelInstance);

std::vector<uint8_t> CopyBody(const BikeBody* b) {
    std::vector<uint8_t> bytes(sizeof(BikeBody) + BIKE_PARTICLES * sizeof(SpringParticle) +
                               BIKE_SPRINGS * sizeof(Spring) + kModelBytes);
    // The rider model's pose inputs are simulated too.
    if (b->owner && b->owner->model)
        std::memcpy(bytes.data() + bytes.size() - kModelBytes, static_cast<const void*>(b->owner->model), kModelBytes);
    std::memcpy(bytes.data(), static_cast<const void*>(b), sizeof(BikeBody));
    std::memcpy(bytes.data() + sizeof(BikeBody), b->spring.particles, BIKE_PARTICLES * sizeof(SpringParticle));
    std::memcpy(bytes.data() + sizeof(BikeBody) + BIKE_PARTICLES * sizeof(SpringParticle), b->spring.springs,
                BIKE_SPRINGS * sizeof(Spring));
    return bytes;
}

void RestoreBody(BikeBody* b, const std::vector<uint8_t>& bytes) {
    BikeBody live = *b;
    std::memcpy(static_cast<void*>(b), bytes.data(), sizeof(BikeBody));
    b->soundSet = live.soundSet;
    b->owner = live.owner;
    b->spring.particles = live.spring.particles;
    b->spring.springs = live.spring.springs;
    b->ragdoll = live.ragdoll;
    b->crashedRider = live.crashedRider;
    b->crashedRiderPresent = live.crashedRiderPresent;
    b->crashedRiderDust = live.crashedRiderDust;
    b->scrapePlaying = live.scrapePlaying;
    b->scoreSound = live.scoreSound;
    b->startNode = live.startNode;
    b->kind = live.kind;
    b->poseSnapshots[0] = live.poseSnapshots[0];
    b->poseSnapshots[1] = live.poseSnapshots[1];
    b->poseSnapshots[2] = live.poseSnapshots[2];
    b->savedHandling = live.savedHandling;
    b->savedRiderSkin = live.savedRiderSkin;
    b->savedBikeSkin = live.savedBikeSkin;
    std::memcpy(b->spring.particles, bytes.data() + sizeof(BikeBody), BIKE_PARTICLES * sizeof(SpringParticle));
    std::memcpy(b->spring.springs, bytes.data() + sizeof(BikeBody) + BIKE_PARTICLES * sizeof(SpringParticle),
                BIKE_SPRINGS * sizeof(Spring));
    if (b->owner && b->owner->model) {
        RiderModelInstance* m = b->owner->model;
        const int32_t local = m->localPlayer, skin = m->skin;
        std::memcpy(static_cast<void*>(m), bytes.data() + bytes.size() - kModelBytes, kModelBytes);
        m->localPlayer = local;
        m->skin = skin;
    }
}

}  // namespace

int32_t RecordReplayFrame(BikeBody* b) {
    if (!ReplayTape.recording || !b->spring.particles) return 0;
    const size_t step = ReplayTape.controls.size();
    if (step % REPLAY_KEYFRAME_STEPS == 0) ReplayTape.keyframes.push_back(CopyBody(b));
    ControlRecord c{};
    PackRiderNetState(b, nullptr, &c);
    ReplayTape.controls.push_back(c);
    ReplayTape.spins.push_back(static_cast<uint8_t>((b->spinLeft ? 1 : 0) | (b->spinRight ? 2 : 0)));
    return 0;
}

int32_t PlayReplayFrame(BikeBody* b) {
    if (!ReplayTape.playing || !b->spring.particles) return 0;
    if (ReplayTape.playStep >= ReplayTape.controls.size()) ReplayTape.playStep = 0;
    const size_t step = ReplayTape.playStep++;
    if (step % REPLAY_KEYFRAME_STEPS == 0) {
        const size_t k = step / REPLAY_KEYFRAME_STEPS;
        if (k < ReplayTape.keyframes.size()) RestoreBody(b, ReplayTape.keyframes[k]);
    }
    UnpackRiderState(b, &ReplayTape.controls[step]);
    if (step < ReplayTape.spins.size()) {
        b->spinLeft = ReplayTape.spins[step] & 1;
        b->spinRight = (ReplayTape.spins[step] >> 1) & 1;
    }
    ReplayTape.riding = b->riding;
    return 0;
}

int32_t IsReplayPlaying() { return ReplayTape.playing; }
