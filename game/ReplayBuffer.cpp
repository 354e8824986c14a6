/*
 * Records one bike's ride into a byte stream and plays it back, with all state in the global
 * ReplayBuffer record. RecordReplayFrame and PlayReplayFrame each handle one step, and
 * ReplayMenuUpdate turns the action flags into the recording, playing and takeOver states they act
 * on. Both move the same position; index holds the keyframes' offsets and end marks how far the
 * stream may be read. AllocReplayBuffer has to succeed first: without bytes the record, play and
 * menu calls return 0 and do nothing.
 */
#include "game/ReplayBuffer.h"

#include <cstring>
#include <new>

#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"
#include "base/Maths.h"
#include "frame/FrameLoop.h"
#include "game/DemoFile.h"
#include "game/RaceSession.h"
#include "sim/SkinSet.h"
#include "platform/SoundObject.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "sim/ReplayCalls.h"
#include "sim/RiderEntity.h"
#include "sim/SimRandom.h"
#include "world/EventSounds.h"

ReplayBufferRecord ReplayBuffer;

namespace {

ReplayBufferRecord& R = ReplayBuffer;

void InstallCalls() {
    ReplayCalls.record = RecordReplayFrame;
    ReplayCalls.play = PlayReplayFrame;
    ReplayCalls.playing = IsReplayPlaying;
}

void ClearState() {
    R.keyframePosition = R.keyframeTotal = 0;
    R.position = R.end = 0;
    R.frameCounter = R.repeatCount = 0;
    R.lastControls = ControlRecord{};
    R.panelOn = R.recording = R.playing = R.slowMotion = R.takeOver = 0;
    R.slot = 1;
    R.stopLight = R.saveLight = R.loadLight = R.backLight = R.forwardLight = 0;
    R.perMille = 0;
    std::memset(R.actions, 0, sizeof R.actions);
}

// Recording ends where it is: the stream stays as far as `end` reaches.
void EndRecordingAtLimit() {
    if (R.repeatCount > 0) {
        R.position += 1;
        R.repeatCount = 0;
    }
    // The last recorded step already set end past an open record's repeat byte, so the rewound
    // stream is complete without touching end here.
    R.position = 0;
    R.recording = 0;
    R.keyframePosition = 0;
    R.stopLight = REPLAY_STOP_LIGHT_MS;
}

void WriteControlsAt(uint8_t* p, const ControlRecord& c) { WriteControlRecord(c, p); }

// Compares the packed bytes, so controls that read back the same from the stream count as equal
// and extend the run.
bool SameControls(const ControlRecord& a, const ControlRecord& b) {
    uint8_t x[CONTROL_RECORD_SIZE], y[CONTROL_RECORD_SIZE];
    WriteControlRecord(a, x);
    WriteControlRecord(b, y);
    return std::memcmp(x, y, sizeof x) == 0;
}

// Wraps a skin number from the stream into the set at hand: 7 in a set of 5 gives 2. An empty set
// gives 0, which also keeps the modulo from dividing by zero.
int32_t SkinInSet(int32_t index, int32_t count) {
    if (index < 0 || count <= 0) return 0;
    return index % count;
}

// The body as a fresh placement leaves it, at the keyframe's place, so that
// nothing but the stream decides what the playback does.
void PlaceFresh(BikeBody* b, const uint8_t* state, const HandlingSettings& h) {
    // The state starts with two points of three floats each. The body goes midway between them and
    // faces from the first to the second, ignoring their height difference.
    const Vec3 rear = {ReadF32LE(state), ReadF32LE(state + 4), ReadF32LE(state + 8)};
    const Vec3 front = {ReadF32LE(state + 12), ReadF32LE(state + 16), ReadF32LE(state + 20)};
    const Vec3 centre = {(rear.x + front.x) * 0.5f, (rear.y + front.y) * 0.5f, (rear.z + front.z) * 0.5f};
    const Vec3 facing = {front.x - rear.x, front.y - rear.y, 0.0f};
    ResetBikeBodyForPlayback(b, &centre, &facing, &h);
}

void PlayKeyframe(BikeBody* b) {
    const uint8_t* k = R.bytes + R.position;
    const bool first = R.keyframePosition == 0;
    HandlingSettings h{};
    ReadHandlingSettings(k + REPLAY_KEYFRAME_HANDLING, &h);
    SanitizeHandlingSettings(&h);
    if (first) PlaceFresh(b, k + REPLAY_KEYFRAME_STATE, h);
    b->handling = h;
    RiderEntity* e = b->owner;
    if (e) {
        const int32_t rider = static_cast<int32_t>(ReadU32LE(k + REPLAY_KEYFRAME_RIDER_SKIN));
        const int32_t bike = static_cast<int32_t>(ReadU32LE(k + REPLAY_KEYFRAME_BIKE_SKIN));
        if (e->model) e->model->skin = SkinInSet(rider, GetSkinCount(RiderSkinSet));
        e->bikeSkin = SkinInSet(bike, GetSkinCount(BikeSkinSet));
    }
    // A copy, because the stunt byte may be cleared below and the stream has to stay as recorded.
    uint8_t state[KEYFRAME_STATE_SIZE];
    std::memcpy(state, k + REPLAY_KEYFRAME_STATE, sizeof state);
    const bool back = R.actions[REPLAY_ACTION_BACK] != 0, forward = R.actions[REPLAY_ACTION_FORWARD] != 0;
    if (back) state[KEYFRAME_STATE_STUNT] = 0;
    ControlRecord c{};
    ReadControlRecord(k + REPLAY_KEYFRAME_CONTROLS, &c);
    R.lastControls = c;
    UnpackRiderState(b, state, &c);
    // The seed depends on the keyframe's number alone, so it is the same whether playback ran into
    // this keyframe or jumped to it. It has to be taken before the increment below.
    SeedSimRandom(ReplayKeyframeSeed(R.keyframePosition));
    // While back or forward is held, ReplayMenuUpdate sets the number itself. After a step back to
    // keyframe 3, counting on to 4 here would make the next step back land on 3 again.
    if (!back && !forward) R.keyframePosition += 1;
    R.position += REPLAY_KEYFRAME_BYTES;
    R.repeatCount = 0;
    // A takeover waits for a keyframe, which carries the full state. Recording goes on right
    // behind it, and the counter at -1 makes the next recorded step a keyframe (-1 + 1 = 0).
    if (R.takeOver) {
        R.takeOver = R.repeatCount = R.playing = R.slowMotion = 0;
        R.recording = 1;
        R.frameCounter = -1;
    }
}

void PlayButtonSound() {
    ++R.buttonSounds;
    const int32_t i = FindEventSound("replaybutton.wav");
    SoundObject* s = GetEventSound(i);
    if (!s) return;
    const RaceSessionRecord& rs = RaceSession;
    if (rs.watchedRacer < rs.racerCount && rs.racers[rs.watchedRacer]) {
        const RiderEntity* w = rs.racers[rs.watchedRacer];
        if (w->body && w->body->spring.particles) s->SetPosition(w->body->spring.particles[BIKE_SEAT].position);
    }
    s->Play(0);
}

// Actions that act once a press: the flag is taken when it acts.
bool Take(int32_t action) {
    if (!R.actions[action]) return false;
    R.actions[action] = 0;
    PlayButtonSound();
    return true;
}

bool Held(int32_t action) {
    if (!R.actions[action]) return false;
    PlayButtonSound();
    return true;
}

void CountDown(int32_t* light, int32_t step) {
    *light -= step;
    if (*light < 0) *light = 0;
}

void SetSlowMotion(int32_t on) {
    R.slowMotion = on;
    ReplaySlowMotion = on;
}

}  // namespace

uint32_t ReplayKeyframeSeed(int32_t keyframe) { return 0x5EED0000u + static_cast<uint32_t>(keyframe); }

int32_t AllocReplayBuffer(size_t size) {
    FreeReplayBuffer();
    ClearState();
    InstallCalls();
    // A smaller stream fits no keyframe beside the reserve (and at the
    // reserve itself the position's share divides by zero).
    if (size < REPLAY_MIN_BUFFER) return REPLAY_ERROR_OUT_OF_MEMORY;
    R.bytes = new (std::nothrow) uint8_t[size];
    R.index = new (std::nothrow) size_t[REPLAY_INDEX_SIZE];
    // Either allocation may have failed; FreeReplayBuffer releases the other one, as deleting a
    // null pointer does nothing.
    if (!R.bytes || !R.index) {
        FreeReplayBuffer();
        return REPLAY_ERROR_OUT_OF_MEMORY;
    }
    std::memset(R.bytes, 0, size);
    std::memset(R.index, 0, sizeof(size_t) * REPLAY_INDEX_SIZE);
    R.size = size;
    R.enabled = 1;
    return 0;
}

int32_t FreeReplayBuffer() {
    delete[] R.bytes;
    delete[] R.index;
    R.bytes = nullptr;
    R.index = nullptr;
    R.size = 0;
    R.enabled = 0;
    R.position = R.end = 0;
    R.keyframePosition = R.keyframeTotal = 0;
    R.frameCounter = R.repeatCount = 0;
    R.recording = R.playing = R.takeOver = 0;
    SetSlowMotion(0);
    return 0;
}

// Leaves repeatCount alone: a caller that restarts playback has to zero it, or the old record's
// remaining steps play first.
int32_t RewindReplay() {
    if (!R.bytes) return 0;
    R.keyframePosition = 0;
    R.position = 0;
    return 0;
}

// Adds one step to the stream: a keyframe when frameCounter wraps to 0, otherwise a control record
// whose last byte counts the steps in a row with the same controls. The counter also runs while
// nothing is recorded, so starting a recording sets it to -1.
int32_t RecordReplayFrame(BikeBody* b) {
    if (!R.bytes || !R.enabled) return 0;
    R.frameCounter = (R.frameCounter + 1) % REPLAY_KEYFRAME_STEPS;
    const bool keyframe = R.frameCounter == 0;
    // Tested before writing, so closing an open record and adding a keyframe (1 + 279 bytes)
    // cannot overrun. The smallest buffer, 281 bytes, still takes one keyframe at offset 0.
    if (R.position >= R.size - REPLAY_LARGEST_WRITE) {
        EndRecordingAtLimit();
        return 0;
    }
    if (!R.recording) return 0;
    if (keyframe && R.keyframePosition >= REPLAY_INDEX_SIZE) {
        EndRecordingAtLimit();
        return 0;
    }
    uint8_t state[KEYFRAME_STATE_SIZE];
    ControlRecord c{};
    PackRiderState(b, state, &c);
    uint8_t* p = R.bytes;
    if (keyframe) {
        if (R.repeatCount > 0) {
            R.position += 1;
            R.repeatCount = 0;
        }
        R.index[R.keyframePosition++] = R.position;
        uint8_t* k = p + R.position;
        k[0] = REPLAY_TAG_KEYFRAME;
        const RiderEntity* e = b->owner;
        WriteU32LE(k + REPLAY_KEYFRAME_RIDER_SKIN, static_cast<uint32_t>(e && e->model ? e->model->skin : 0));
        WriteU32LE(k + REPLAY_KEYFRAME_BIKE_SKIN, static_cast<uint32_t>(e ? e->bikeSkin : 0));
        WriteHandlingSettings(b->handling, k + REPLAY_KEYFRAME_HANDLING);
        std::memcpy(k + REPLAY_KEYFRAME_STATE, state, sizeof state);
        WriteControlsAt(k + REPLAY_KEYFRAME_CONTROLS, c);
        R.position += REPLAY_KEYFRAME_BYTES;
    } else {
        if (R.repeatCount > 0 && R.repeatCount < 255 && SameControls(c, R.lastControls)) {
            R.repeatCount += 1;
            p[R.position] = static_cast<uint8_t>(R.repeatCount);
        } else {
            if (R.repeatCount > 0) R.position += 1;
            // A record opened at offset 279 has its tag there, its controls at 280 to 289 and its
            // repeat byte at 290, where position waits. Closing it moves position to 291.
            uint8_t* r = p + R.position;
            r[0] = REPLAY_TAG_CONTROLS;
            WriteControlsAt(r + 1, c);
            r[11] = 1;
            R.position += 11;   // stays on the repeat byte while the record is open
            R.repeatCount = 1;
            R.lastControls = c;
        }
    }
    // The total and end follow the write position, so recording over an older stream drops
    // whatever lay beyond this step.
    R.keyframeTotal = R.keyframePosition;
    // Whole records only: an open record's repeat byte counts.
    R.end = R.position + (R.repeatCount > 0 ? 1 : 0);
    return 0;
}

void StopReplayRecording() {
    if (R.recording && R.repeatCount > 0) {
        R.position += 1;
        R.repeatCount = 0;
    }
    R.recording = 0;
}

// Feeds one step of the stream to the body. Steps inside a run reuse lastControls; otherwise the
// tag at position selects the record. An unknown tag or a record that would cross end rewinds the
// stream, and that call leaves the body as it is.
int32_t PlayReplayFrame(BikeBody* b) {
    if (!R.bytes || !R.enabled) return 0;
    // The last record's steps play out before the loop, and none carry over into it.
    if (R.repeatCount == 0 && (R.end < 10 || R.position + 10 >= R.end)) {
        R.position = 0;
        R.keyframePosition = 0;
        return 0;
    }
    // The rewind above comes before this test, so a stream left at its end goes back to the start
    // even while playback is off.
    if (!R.playing) return 0;
    if (R.repeatCount > 0) {
        R.repeatCount -= 1;
        UnpackRiderState(b, nullptr, &R.lastControls);
        return 0;
    }
    const uint8_t tag = R.bytes[R.position];
    if (tag == REPLAY_TAG_KEYFRAME && R.position + REPLAY_KEYFRAME_BYTES <= R.end) {
        PlayKeyframe(b);
    } else if (tag == REPLAY_TAG_CONTROLS && R.position + REPLAY_CONTROL_BYTES <= R.end) {
        ControlRecord c{};
        ReadControlRecord(R.bytes + R.position + 1, &c);
        const int32_t repeat = R.bytes[R.position + 11];
        R.lastControls = c;
        // This call uses up one repeat: a stored 4 leaves 3 more, and a stored 0 still plays once.
        R.repeatCount = repeat > 0 ? repeat - 1 : 0;
        R.position += REPLAY_CONTROL_BYTES;
        UnpackRiderState(b, nullptr, &c);
    } else {
        R.position = 0;
        R.keyframePosition = 0;
    }
    return 0;
}

int32_t IsReplayPlaying() { return R.playing; }
int32_t ReplayUsed() { return R.replayUsed; }

// Position 50000 in a buffer of 100212 bytes gives 50000 / 100000 x 1000 = 500.
int32_t ReplayPositionPerMille() {
    if (!R.bytes || R.size <= static_cast<size_t>(REPLAY_STATE_RESERVE)) return 0;
    return static_cast<int32_t>(FloatToInt(static_cast<float>(R.position) /
                                           static_cast<float>(R.size - REPLAY_STATE_RESERVE) * 1000.0f));
}

int32_t ReplayMenuUpdate(int32_t step) {
    if (!R.bytes || !R.enabled || RacePhase < RACE_PHASE_RACING) return 0;
    R.slowMotion = ReplaySlowMotion;   // a stunt ends it in the frame loop's flag
    if (Take(REPLAY_ACTION_PANEL)) R.panelOn = !R.panelOn;
    // With the panel closed nothing records or plays, and slow motion lasts only while its flag is
    // set; with the panel open the same action toggles it.
    if (!R.panelOn) {
        StopReplayRecording();
        R.takeOver = R.playing = 0;
        R.stopLight = R.saveLight = R.loadLight = R.backLight = R.forwardLight = 0;
        R.slot = 1;
        SetSlowMotion(R.actions[REPLAY_ACTION_SLOW] != 0);
        return 0;
    }
    CountDown(&R.stopLight, step);
    CountDown(&R.saveLight, step);
    CountDown(&R.loadLight, step);
    const bool free = Config.eventMode == 0;

    if (Held(REPLAY_ACTION_RECORD)) {
        R.replayUsed = 1;
        if (!R.recording && !R.playing) {
            R.recording = 1;
            R.repeatCount = 0;
            R.frameCounter = -1;
        } else if (R.playing) {
            // PlayKeyframe makes the switch at the next keyframe; a stop before then cancels it.
            R.takeOver = 1;
        }
    }
    if (Held(REPLAY_ACTION_STOP)) {
        StopReplayRecording();
        R.takeOver = R.playing = 0;
        SetSlowMotion(0);
        R.stopLight = REPLAY_STOP_LIGHT_MS;
    }
    if (free) {
        const bool play = Held(REPLAY_ACTION_PLAY);
        const bool slow = Take(REPLAY_ACTION_SLOW);
        if (play || slow) {
            R.replayUsed = 1;
            if (!R.recording && !R.playing && R.end > 0) {
                R.playing = 1;
                R.repeatCount = 0;
            }
            if (slow) SetSlowMotion(!R.slowMotion);
        }
        if (Held(REPLAY_ACTION_BACK)) {
            // The light doubles as the repeat delay of a held key: with 16 ms updates, 100 is down
            // to 4 after six and the seventh steps again.
            CountDown(&R.backLight, step);
            if (R.backLight == 0) {
                if (R.playing && R.keyframeTotal > 0) {
                    // Normal play of keyframe 4 leaves keyframePosition at 5, so the first step
                    // back returns to 4. Going below 0 wraps: with five keyframes, to 5 - 2 = 3.
                    R.keyframePosition -= 1;
                    if (R.keyframePosition < 0) R.keyframePosition = R.keyframeTotal - 2;
                    // One keyframe has no second to last.
                    if (R.keyframePosition < 0) R.keyframePosition = 0;
                    R.position = R.index[R.keyframePosition];
                    R.repeatCount = 0;
                    R.backLight = REPLAY_STEP_LIGHT_MS;
                } else if (!R.playing && !R.recording) {
                    R.keyframePosition = 0;
                    R.position = 0;
                }
            }
        }
        if (Held(REPLAY_ACTION_FORWARD)) {
            CountDown(&R.forwardLight, step);
            if (R.forwardLight == 0 && R.playing && R.keyframePosition + 1 < R.keyframeTotal) {
                R.keyframePosition += 1;
                R.position = R.index[R.keyframePosition];
                // Otherwise the rest of the old record's run would play before the new keyframe is
                // read.
                R.repeatCount = 0;
                R.forwardLight = REPLAY_STEP_LIGHT_MS;
            }
        }
    }
    for (int32_t s = 0; s < 6; ++s)
        if (Held(REPLAY_ACTION_SLOT1 + s)) R.slot = s + 1;
    if (Take(REPLAY_ACTION_SAVE)) {
        R.saveLight = REPLAY_FILE_LIGHT_MS;
        // Slot 6 can be chosen and passed to LoadDemoSlot but is not saved to. The save light
        // comes on either way.
        if (!R.recording && R.end > 0 && R.slot >= 1 && R.slot <= 5) {
            if (SaveDemoSlot(R.slot) == DemoStatus::Ok) {
                R.keyframePosition = 0;
                R.position = 0;
            }
        }
    }
    if (free && Take(REPLAY_ACTION_LOAD)) {
        R.loadLight = REPLAY_FILE_LIGHT_MS;
        if (!R.playing) {
            StopReplayRecording();
            LoadDemoSlot(R.slot);
        }
    }
    R.perMille = ReplayPositionPerMille();
    return 1;
}
