#include "sim/RaceStandIns.h"

#include <cstring>
#include <new>

#include "sim/BikeBody.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
#include "sim/RiderModel.h"

int32_t RacePhase = 0;
int32_t* ReplaySlowMotionFlag = nullptr;
SkinLookups SkinTextureLookups;
ReplayTapeRecord ReplayTape;

void GetBikeSkinTexture(int32_t) { ++SkinTextureLookups.bike; }
void GetRiderSkinTexture(int32_t) { ++SkinTextureLookups.rider; }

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
        MeshVertex* const work = m->workFrame;
        std::memcpy(static_cast<void*>(m), bytes.data() + bytes.size() - kModelBytes, kModelBytes);
        m->localPlayer = local;
        m->skin = skin;
        m->workFrame = work;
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
