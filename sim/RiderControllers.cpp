/*
 * Holds the per-frame behaviours of the racers: player, computer, remote, replay and showcase.
 * They share one path: elapsed time goes into an account, whole fixed steps are taken out of it
 * and run, and the shown pose is blended from snapshots around the last step. They differ in what
 * feeds the steps: input, nothing, received controls or a recording. The player and replay
 * behaviours swap places on the same entity when playback starts and ends. Resets after a crash
 * and incoming stunt scores are handled here too.
 */
#include "base/ConfigRecord.h"
#include "sim/RiderControllers.h"

#include <cstring>

#include "net/NetSession.h"
#include "net/NetSession.h"
#include "base/ByteOrder.h"
#include "platform/Input.h"
#include "sim/PlayerInput.h"
#include "sim/RaceCamera.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderSkeleton.h"
#include "sim/ReplayCalls.h"
#include "sim/RiderState.h"
#include "sim/SimRandom.h"
#include "world/AiTrack.h"
#include "world/Terrain.h"
#include "world/WorldList.h"

// While nonzero, the next showcase update takes one priming step and clears it.
int32_t ShowcasePrimePending = 1;
ControllerCounters RiderSteps;

void EndRiderCrash(BikeBody* body);

namespace {

RiderEntity* EntityOf(void* data) { return static_cast<RiderEntity*>(data); }

// Takes one step outside the time account so that both snapshots hold a real pose before the first
// blend. It does nothing unless the body's prime flag is set, and clears that flag.
void Prime(RiderEntity* e, bool clearAccount) {
    BikeBody* b = e->body;
    if (!b->prime) return;
    b->prime = 0;
    SnapshotBikePose(e, &b->poseSnapshots[SNAPSHOT_BEFORE]);
    StepBikeBody(b);
    ++RiderSteps.steps;
    SnapshotBikePose(e, &b->poseSnapshots[SNAPSHOT_AFTER]);
    if (clearAccount) e->timeAccount = 0.0f;
}

// Returns how many whole steps the scaled time covers. The remainder stays in the account for the
// next frame, so the physics runs at the same rate whatever the frame rate.
int32_t CountSteps(RiderEntity* e, float ms) {
    e->timeAccount += ms * RIDER_TIME_SCALE;
    int32_t n = 0;
    while (e->timeAccount >= RIDER_STEP_MS) {
        e->timeAccount -= RIDER_STEP_MS;
        ++n;
    }
    return n;
}

// One counted step with snapshots around the last one of the slice.
template <typename Feed>
void RunSteps(RiderEntity* e, int32_t n, Feed feed) {
    BikeBody* b = e->body;
    for (int32_t k = 0; k < n; ++k) {
        const bool last = k == n - 1;
        // The feed comes before the step so that its controls act in it. With n at 0 neither
        // snapshot changes, and Blend just moves on between the old two as the account grows.
        feed(last);
        if (last) SnapshotBikePose(e, &b->poseSnapshots[SNAPSHOT_BEFORE]);
        StepBikeBody(b);
        ++RiderSteps.steps;
        if (last) SnapshotBikePose(e, &b->poseSnapshots[SNAPSHOT_AFTER]);
    }
}

// The time left over sets the place between the snapshots: an account of 3 gives 0.6 of the way.
// The shown pose therefore trails the physics by up to one step, but moves smoothly.
void Blend(RiderEntity* e) {
    BikeBody* b = e->body;
    InterpolateBikePose(&b->poseSnapshots[SNAPSHOT_BEFORE], &b->poseSnapshots[SNAPSHOT_AFTER], e->timeAccount * 0.2f,
                        &b->poseSnapshots[SNAPSHOT_SHOWN]);
}

void Finish(RiderEntity* e, uint32_t sliceMs) {
    Blend(e);
    PoseBikeParts(e);
    HandleRiderCrash(e);
    AdvanceRiderClip(e->object, sliceMs, e);
}

// Moves all particles by the same offset, so the bike keeps its shape. The offsets are reported
// even when zero, and the caller can test them.
void Wrap(BikeBody* b, float* dxOut = nullptr, float* dyOut = nullptr) {
    float dx = 0.0f, dy = 0.0f;
    GetTerrainWrapOffset(b->centre.x, b->centre.y, &dx, &dy);
    if (dxOut) *dxOut = dx;
    if (dyOut) *dyOut = dy;
    if (dx == 0.0f && dy == 0.0f) return;
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        b->spring.particles[i].position.x += dx;
        b->spring.particles[i].position.y += dy;
    }
}

void PlaceAtSavedPose(BikeBody* b) {
    b->targetSequence = b->areaSequence;
    // Copies, because PlaceBikeBody rewrites the same body these values are read from.
    const Vec3 at = b->areaPoint;
    const Vec3 facing = b->forward;
    const HandlingSettings h = b->handling;
    PlaceBikeBody(b, &at, &facing, &h);
    ClearSpringForces(&b->spring);
}

bool CategoryTwo() { return CurrentEvent && CurrentEvent->category == 2; }

// Ends the crash and puts the bike back; `respawn` picks the track line.
void ReplaceAfterCrash(BikeBody* b, bool respawn) {
    EndRiderCrash(b);
    if (respawn) {
        RespawnRider(b);
    } else {
        PlaceAtSavedPose(b);
    }
    b->crashTimer = 0;
}

// Returns true when the bike was put back in this call. Time off the bike adds up until
// CRASH_RESET_MS, and riding again clears it. Event mode 2, and category 2 for the player, return
// to the saved pose; otherwise the rider goes back to the track line.
bool CrashReset(RiderEntity* e, uint32_t sliceMs, bool player) {
    BikeBody* b = e->body;
    if (b->riding) {
        b->crashTimer = 0;
        return false;
    }
    b->crashTimer += static_cast<int32_t>(sliceMs);
    if (b->crashTimer < CRASH_RESET_MS) return false;
    const bool saved = Config.eventMode == 2 || (player && CategoryTwo());
    ReplaceAfterCrash(b, !saved);
    return true;
}

void CountDownStuntDisplay(RiderEntity* e, uint32_t sliceMs) {
    e->stuntDisplayTime -= static_cast<int32_t>(sliceMs);
    if (e->stuntDisplayTime < 0) e->stuntDisplayTime = 0;
}

}  // namespace

int32_t UpdateNoRider(SceneObject*, uint32_t, void*) { return 0; }

int32_t UpdatePlayerRider(SceneObject*, uint32_t sliceMs, void* data) {
    RiderEntity* e = EntityOf(data);
    BikeBody* b = e->body;
    if (!b || !b->spring.particles) return 0;
    CountDownStuntDisplay(e, sliceMs);
    int32_t axes[3] = {0, 0, 0};
    GetJoystickState(&axes[0], &axes[1], &axes[2], nullptr, nullptr);
    PlayerInputRecord* input = e->input;

    // Event modes 1 and 2 reset by the crash timer alone; elsewhere the player asks for it. Each
    // request is cleared when acted on, so one press gives one reset. The first always uses the
    // saved pose, the second the track line unless the event is of category 2.
    if (Config.eventMode == 1 || Config.eventMode == 2) {
        if (CrashReset(e, sliceMs, true)) RecentreStick(axes);
    } else if (input) {
        if (input->actions[ACTION_RESET_A]) {
            input->actions[ACTION_RESET_A] = 0;
            ReplaceAfterCrash(b, false);
            RecentreStick(axes);
        } else if (input->actions[ACTION_RESET_B]) {
            input->actions[ACTION_RESET_B] = 0;
            ReplaceAfterCrash(b, !CategoryTwo());
            RecentreStick(axes);
        }
    }

    Prime(e, true);
    const int32_t n = CountSteps(e, static_cast<float>(sliceMs));
    // Wrapping only when a step follows means both snapshots are retaken on the new side.
    // Otherwise the camera would move while the blended pose stayed behind.
    if (n > 0) {
        float dx, dy;
        Wrap(b, &dx, &dy);
        if (dx != 0.0f || dy != 0.0f) ShiftRaceCameraPoints(e, dx, dy);
    }
    if (input) UpdateKeyboardOverride(input, axes);
    RunSteps(e, n, [&](bool last) {
        if (input) MapPlayerInput(b, input, axes, static_cast<float>(sliceMs));
        // The controls of the last step go into the payload, from which a peer repeats them for
        // its own steps.
        if (last) {
            ControlRecord c{};
            PackRiderState(b, &c);
            WriteControlRecord(c, e->payload + NET_STATE_CONTROLS);
        }
        // Called after the input is mapped and before the step runs, so it sees the controls this
        // step will use.
        CallRecordReplayFrame(b);
        if (b->trick != 0) ReplaySlowMotion = 0;
    });
    // Set before Finish, so HandleRiderCrash sees the fall in this same update.
    if (b->bail) b->riding = 0;
    CloseFinishedCombo();
    // The clip gets no time here; its real advance follows after the network state has been sent.
    Finish(e, 0);

    if (GetNetSessionState() != 0 && IsNetSendDue()) {
        RiderNetState s{};
        ReadRiderNetState(e->payload, &s);
        PackRiderNetState(b, &s, nullptr);
        // Lap and progress share one number: lap 2 with progress 37 is sent as 2037, and
        // UpdateRemoteRider splits it again.
        s.orderKey = static_cast<float>(e->lapIndex) * 1000.0f + e->trackProgress;
        WriteRiderNetState(s, e->payload);
        SendRiderState(0, e->payload, RIDER_NET_STATE_SIZE);
    }
    AdvanceRiderClip(e->object, sliceMs, e);

    // Playback may change the handling and skins, so they are kept for UpdateReplayRider to put
    // back. The new behaviour takes over from the next update.
    if (CallIsReplayPlaying()) {
        b->savedHandling = b->handling;
        b->savedRiderSkin = e->model ? e->model->skin : 0;
        b->savedBikeSkin = e->bikeSkin;
        b->kind = BODY_REPLAY;
        SetSceneObjectBehaviour(e->object, UpdateReplayRider);
    }
    return 0;
}

int32_t UpdateAiRider(SceneObject*, uint32_t sliceMs, void* data) {
    RiderEntity* e = EntityOf(data);
    BikeBody* b = e->body;
    if (!b || !b->spring.particles) return 0;
    CrashReset(e, sliceMs, false);
    Prime(e, false);
    RunSteps(e, CountSteps(e, static_cast<float>(sliceMs)), [](bool) {});
    Finish(e, sliceMs);
    Wrap(b);
    return 0;
}

int32_t UpdateRemoteRider(SceneObject*, uint32_t sliceMs, void* data) {
    RiderEntity* e = EntityOf(data);
    BikeBody* b = e->body;
    if (!b || !b->spring.particles) return 0;
    Prime(e, false);
    uint8_t received[RIDER_NET_STATE_SIZE];
    const uint32_t clock = ReadRiderState(e->netSlot, received, sizeof received);
    int32_t lag = 0;
    RiderNetState s{};
    if (clock != 0) ReadRiderNetState(received, &s);
    // A state that fails the check is dropped whole; the payload keeps the last good one, and the
    // rider goes on with its controls.
    if (clock != 0 && IsRiderNetStateSane(s)) {
        std::memcpy(e->payload, received, sizeof received);
        // The signed cast of the difference makes a sender ahead of this clock show as a negative
        // lag.
        lag = static_cast<int32_t>(GetNetClock() - clock);
        const int32_t tick = static_cast<int32_t>(GetNetTickPeriod());
        if (lag < 0) {
            // Catch up with a sender whose clock runs ahead, one tick at most a state.
            AdvanceNetClock(static_cast<uint32_t>(-lag < tick ? -lag : tick));
            lag = 0;
        }
        // The lag is added to the slice below, so the rider is simulated up to the present. The
        // cap limits that jump: with a tick of 50, a lag of 40 counts as 25.
        if (lag > tick / 2) lag = tick / 2;
        UnpackRiderNetState(b, &s);
        const float key = s.orderKey;
        // False only for NaN, which could not be turned into a lap or sequence.
        if (key == key) {
            int64_t lap = FloatToInt(key * 0.001f);
            if (lap < 0) lap = 0;
            if (lap > MAX_LAPS - 1) lap = MAX_LAPS - 1;
            e->lapIndex = static_cast<int32_t>(lap);
            const float progress = key - static_cast<float>(lap) * 1000.0f;
            // 2037 gives lap 2 and sequence 37. The mask keeps the result from being negative, and
            // a sequence beyond the course becomes 0.
            int32_t target = static_cast<int32_t>(FloatToInt(progress) & 0xFFFF);
            if (target > GetAiTrackMaxSequence()) target = 0;
            b->targetSequence = target;
        }
    }
    ControlRecord c;
    ReadControlRecord(e->payload + NET_STATE_CONTROLS, &c);
    const int32_t n = CountSteps(e, static_cast<float>(lag) + static_cast<float>(sliceMs));
    RunSteps(e, n, [&](bool) { UnpackRiderState(b, &c); });
    // The sender decides whether its rider has fallen, whatever the local steps came to.
    b->riding = b->receivedRiding;
    Finish(e, sliceMs);
    Wrap(b);
    return 0;
}

int32_t UpdateReplayRider(SceneObject*, uint32_t sliceMs, void* data) {
    RiderEntity* e = EntityOf(data);
    BikeBody* b = e->body;
    if (!b || !b->spring.particles) return 0;
    CountDownStuntDisplay(e, sliceMs);
    // Swaps the replay's random stream in for the steps and back out after Finish. Leaving the
    // function between the two would hand the replay stream to the other racers and lose the
    // shared one.
    const SimRandomState shared = SimRandom;
    SimRandom = ReplayRandom;
    Prime(e, true);
    RunSteps(e, CountSteps(e, static_cast<float>(sliceMs)), [&](bool) { CallPlayReplayFrame(b); });
    b->riding = b->receivedRiding;
    Finish(e, sliceMs);
    ReplayRandom = SimRandom;
    SimRandom = shared;
    // Asked after the steps, since one of them may have reached the end of the recording; the
    // values saved when playback began then come back.
    if (!CallIsReplayPlaying()) {
        b->handling = b->savedHandling;
        if (e->model) e->model->skin = b->savedRiderSkin;
        e->bikeSkin = b->savedBikeSkin;
        b->kind = BODY_PLAYER;
        SetSceneObjectBehaviour(e->object, UpdatePlayerRider);
    }
    Wrap(b);
    return 0;
}

int32_t UpdateShowcaseRider(SceneObject*, uint32_t sliceMs, void* data) {
    RiderEntity* e = EntityOf(data);
    BikeBody* b = e->body;
    if (!b || !b->spring.particles) return 0;
    // A fallen showcase bike is put back at once, without waiting for the crash timer.
    if (!b->riding) ReplaceAfterCrash(b, false);
    if (ShowcasePrimePending) {
        ShowcasePrimePending = 0;
        b->prime = 1;
        Prime(e, false);
    }
    b->prime = 0;
    RunSteps(e, CountSteps(e, static_cast<float>(sliceMs)), [](bool) {});
    Blend(e);
    BikePoseSnapshot& shown = b->poseSnapshots[SNAPSHOT_SHOWN];
    Vec3 mean = {0.0f, 0.0f, 0.0f};
    for (const Vec3& p : shown.position) mean = {mean.x + p.x, mean.y + p.y, mean.z + p.z};
    // The mean of four positions is taken off each of them, so the bike stands at the origin
    // however far it has ridden. Only the shown copy moves, not the physics body.
    mean = {mean.x * 0.25f, mean.y * 0.25f, mean.z * 0.25f};
    for (Vec3& p : shown.position) p = {p.x - mean.x, p.y - mean.y, p.z - mean.z};
    ComputeBikeFrame(e, &shown);
    AdvanceRiderClip(e->object, sliceMs, e);
    return 0;
}

// Puts the rider on the track line at the point nearest to its last gate point, facing along the
// line, and aims it at that gate's sequence. Without a target, or with a node missing, it falls
// back to the saved pose.
void RespawnRider(BikeBody* b) {
    if (!b->hasTarget) {
        PlaceAtSavedPose(b);
        return;
    }
    const int32_t largest = GetAiTrackMaxSequence();
    b->targetSequence = b->gateSequence;
    if (b->owner) b->gateLap = b->owner->progressLap;
    // The two sequences before the target, wrapping at the start: with a largest of 9 and a target
    // of 0 they are 9 and 8.
    int32_t s = b->targetSequence - 1;
    if (s < 0) s = largest;
    int32_t r = s - 1;
    if (r < 0) r = largest;
    const AiTrackNode* n0 = GetAiTrackNode(r, 0);
    const AiTrackNode* n1 = GetAiTrackNode(s, 0);
    const AiTrackNode* n2 = GetAiTrackNode(b->targetSequence, 0);
    // A gap in the sequences: no line to stand on.
    if (!n0 || !n1 || !n2) {
        PlaceAtSavedPose(b);
        return;
    }
    const Vec3 q = b->gatePoint;
    // All three nodes take the gate point's height, so the projection below is purely horizontal.
    const Vec3 a0 = {n0->target.x, n0->target.y, q.z};
    const Vec3 a1 = {n1->target.x, n1->target.y, q.z};
    const Vec3 a2 = {n2->target.x, n2->target.y, q.z};
    Vec3 d = {a2.x - a1.x, a2.y - a1.y, a2.z - a1.z};
    float length = GetVec3Length(&d);
    if (length != 0.0f) d = {d.x / length, d.y / length, d.z / length};
    Vec3 rel = {q.x - a1.x, q.y - a1.y, q.z - a1.z};
    // The distance along the segment from a1 to a2: with a1 (0, 0), a2 (10, 0) and the gate point
    // (4, 3), t is 4 and the rider stands at (4, 0). A negative t means the point lies before a1,
    // so the segment from a0 is used instead.
    float t = DotVec3(&d, &rel);
    if (t > length) t = length;
    Vec3 p;
    if (t >= 0.0f) {
        p = {a1.x + d.x * t, a1.y + d.y * t, a1.z + d.z * t};
    } else {
        d = {a1.x - a0.x, a1.y - a0.y, a1.z - a0.z};
        length = GetVec3Length(&d);
        if (length != 0.0f) d = {d.x / length, d.y / length, d.z / length};
        rel = {q.x - a0.x, q.y - a0.y, q.z - a0.z};
        t = DotVec3(&d, &rel);
        if (t > length) t = length;
        if (t < 0.0f) t = 0.0f;
        p = {a0.x + d.x * t, a0.y + d.y * t, a0.z + d.z * t};
    }
    // Here the player starts over from the start node, but keeps the heading found above.
    if (b->kind == BODY_PLAYER && (Config.eventMode == 2 || CategoryTwo())) {
        if (const AiTrackNode* start = GetAiTrackStartNode()) {
            p = start->target;
            p.z = GetTerrainHeight(p.x, p.y) + 2.0f;
        }
    }
    Vec3 target;
    if (b->kind == BODY_PLAYER) {
        target = n2->target;
    } else {
        // Computer riders aim at a random point in the middle stretch between the gate's two ends,
        // 0.3 to 0.7 of the way, so they do not all take the same line.
        const float f = 0.3f + 0.4f * (static_cast<float>(SimRand()) / static_cast<float>(SIM_RAND_LIMIT));
        target = {n2->gateA.x * (1.0f - f) + n2->gateB.x * f, n2->gateA.y * (1.0f - f) + n2->gateB.y * f, 0.0f};
    }
    target.z = GetTerrainHeight(target.x, target.y) + 2.0f;
    b->targetPoint = target;
    // The target is on the main line now, and the count that made the rider
    // fall starts again, or it falls again the moment it rides.
    b->chosenAlternative = 0;
    b->offTrackSteps = 0;
    const HandlingSettings h = b->handling;
    PlaceBikeBody(b, &p, &d, &h);
    ClearSpringForces(&b->spring);
}

void ApplyPeerStuntScore(int32_t senderSlot, int32_t score) {
    for (SceneObject* o = ObjectManager.liveHead; o; o = o->liveNext) {
        if (o->type != BIKE_OBJECT_TYPE || o->behaviour != UpdateRemoteRider || !o->behaviourData) continue;
        RiderEntity* e = EntityOf(o->behaviourData);
        // The sender's slot counts from one and netSlot from zero: sender 3 is the rider with
        // netSlot 2.
        if (e->netSlot == senderSlot - 1) e->stuntScore = score;
    }
}

// The message is 8 bytes: its own length, the type, the sender's slot, a byte that is not read,
// and the score as a little-endian 32-bit number. Length and type are checked first; anything else
// is ignored.
void HandleRacerMessage(const uint8_t* m, size_t size) {
    if (!m || size != 8 || m[0] != 8 || m[1] != GM_STUNT_SCORE) return;
    ApplyPeerStuntScore(m[2], ReadI32LE(m + 4));
}

void RegisterRacerMessages() { SetRacerMessageHandler(HandleRacerMessage); }
