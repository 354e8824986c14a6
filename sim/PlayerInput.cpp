/*
 * Turns one step's keys and stick into the bike body's controls. MapPlayerInput clears the flags,
 * runs the digital or the analogue mapping, drives force feedback for the analogue one, then
 * passes the directions the mapping returned to the combo tracker. Those directions are 0 outside
 * stunt entry. State that lasts between steps sits in PlayerInput. The later half binds keys
 * straight to flags in one static controller record and keeps a copy of the bound settings, from
 * which the same bindings are rebuilt to remove them.
 */
#include "sim/PlayerInput.h"

#include "platform/ForceFeedback.h"
#include "platform/Input.h"
#include "sim/BikeBody.h"
#include "sim/ComboTracker.h"
#include "sim/RaceCamera.h"
#include "sim/RaceGlobals.h"
#include "sim/Stunts.h"

#include <memory>

PlayerInputState PlayerInput;
// 1 reads keys, with the stick as extra direction keys; 2 and above read the stick's travel.
// CreateControllerDevice overwrites it from its settings.
int32_t ControlScheme = 1;
int32_t ControllerForceFeedback = 1;
int32_t ControllerForceSensitivity = 70;

namespace {

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// Moves at most 0.02 a call and lands exactly on the target once nearer than that, so an axis
// takes about 50 steps from 0 to 1.
float Toward(float value, float target) {
    const float d = target - value;
    if (d < 0.02f && d > -0.02f) return target;
    return d > 0.0f ? value + 0.02f : value - 0.02f;
}

float SignedSquare(float v) { return v < 0.0f ? -(v * v) : v * v; }

// Normally the inner 0.2 is cut, the rest stretched back to 0-1 and squared for fine control near
// the centre: 0.6 gives 0.4 * 1.25 = 0.5, then 0.25. Stunt entry wants at least half travel, and
// its caller uses just the sign of the result.
float DeadZone(float a, bool stuntEntry) {
    float v;
    if (!stuntEntry) {
        if (a >= -0.2f && a < 0.2f) return 0.0f;
        v = ((a < 0.0f ? -a : a) - 0.2f) * 1.25f;
        if (a < 0.0f) v = -v;
    } else {
        if (a > -0.5f && a < 0.5f) return 0.0f;
        v = a;
    }
    return SignedSquare(v);
}

int32_t Bail(const PlayerInputRecord* in) { return RacePhase >= 8 && in->actions[ACTION_BAIL] ? 1 : 0; }

// Must run before either mapping: stunt entry returns early without writing most of these flags,
// and the analogue air branch sets the steering flags but does not clear them.
void ClearDigital(BikeBody* b) {
    b->throttle = b->brake = b->steerLeft = b->steerRight = 0;
    b->leanBack = b->leanForward = b->hop = b->spinLeft = b->spinRight = 0;
    b->bail = 0;
}

// Returns the combo directions as a sum: 1 forward, 2 back, 4 left, 8 right; 0 outside stunt
// entry.
int32_t DigitalMapping(BikeBody* b, const PlayerInputRecord* in, const int32_t axes[3], bool stuntEntry, bool air,
                       bool swapped) {
    b->analogSteering = b->analogLean = 0;
    b->axes[AXIS_THIRD] = 0.0f;
    // Keys have no travel, so both axes stand at full size and the left, right, forward and back
    // flags tell the direction.
    b->axes[AXIS_STEER] = b->axes[AXIS_LEAN] = 1.0f;
    int32_t left = in->actions[ACTION_LEFT], right = in->actions[ACTION_RIGHT];
    int32_t forward = in->actions[ACTION_LEAN_FORWARD], back = in->actions[ACTION_LEAN_BACK];
    // Under the higher schemes this mapping runs while the keyboard overrides the stick, so the
    // stick is left out there.
    if (ControlScheme == 1) {
        // A pad's stick at rest reads a little off centre.
        if (axes[0] < -PAD_AXIS_THRESHOLD) left = 1;
        if (axes[0] > PAD_AXIS_THRESHOLD) right = 1;
        if (axes[1] < -PAD_AXIS_THRESHOLD) forward = 1;
        if (axes[1] > PAD_AXIS_THRESHOLD) back = 1;
    }
    // The direction keys now spell a combo, so they neither steer, lean nor spin; brake and bail
    // still work.
    if (stuntEntry) {
        b->brake = in->actions[ACTION_BRAKE] != 0;
        b->bail = Bail(in);
        return (forward ? 1 : 0) + (back ? 2 : 0) + (left ? 4 : 0) + (right ? 8 : 0);
    }
    if (!air) {
        b->hop = in->actions[ACTION_HOP] != 0;
        b->steerLeft = left != 0;
        b->steerRight = right != 0;
    } else if (!swapped) {
        // In the air the main left and right keys spin and the separate air keys steer; swapped
        // exchanges the two pairs.
        b->spinLeft = left != 0;
        b->spinRight = right != 0;
        b->steerLeft = in->actions[ACTION_AIR_LEFT] != 0;
        b->steerRight = in->actions[ACTION_AIR_RIGHT] != 0;
    } else {
        b->steerLeft = left != 0;
        b->steerRight = right != 0;
        b->spinLeft = in->actions[ACTION_AIR_LEFT] != 0;
        b->spinRight = in->actions[ACTION_AIR_RIGHT] != 0;
    }
    b->leanForward = forward != 0;
    b->leanBack = back != 0;
    b->throttle = in->actions[ACTION_THROTTLE] != 0;
    b->brake = in->actions[ACTION_BRAKE] != 0;
    b->bail = Bail(in);
    return 0;
}

int32_t AnalogMapping(BikeBody* b, const PlayerInputRecord* in, const int32_t axes[3], bool stuntEntry, bool air,
                      bool swapped) {
    // The axes come in thousandths: 500 becomes 0.5.
    float a[3] = {axes[0] * 0.001f, axes[1] * 0.001f, axes[2] * 0.001f};
    PlayerInputState& st = PlayerInput;
    if (air) {
        // On the first step in the air the stick's place is taken as its centre, so steering held
        // at take-off does not turn into a spin. A stick held at 0.6 reads as 0 until it leaves
        // roughly 0.51 to 0.69; after that its full value counts for the rest of the jump.
        if (!st.wasInAir) {
            for (int32_t i = 0; i < 3; ++i) st.stickCentre[i] = a[i];
            b->stickMoved = 0;
        }
        for (int32_t i = 0; i < 3; ++i) {
            const float d = a[i] - st.stickCentre[i];
            if (d > 0.09f || d < -0.09f) b->stickMoved = 1;
        }
        if (!b->stickMoved) a[0] = a[1] = a[2] = 0.0f;
    }
    st.wasInAir = air ? 1 : 0;
    const float x = DeadZone(a[0], stuntEntry), y = DeadZone(a[1], stuntEntry), rz = DeadZone(a[2], stuntEntry);
    if (stuntEntry) {
        if (b->handling.controlScheme == 1) b->axes[AXIS_STEER] = b->axes[AXIS_LEAN] = b->axes[AXIS_THIRD] = 0.0f;
        // Either the main stick or the third axis can give left and right; pushed opposite ways
        // they give both, 4 + 8.
        return (y < 0.0f ? 1 : 0) + (y > 0.0f ? 2 : 0) + (x < 0.0f || rz < 0.0f ? 4 : 0) +
               (x > 0.0f || rz > 0.0f ? 8 : 0);
    }
    b->analogSteering = b->analogLean = 1;
    b->brake = in->actions[ACTION_BRAKE] != 0;
    b->bail = Bail(in);
    b->throttle = in->actions[ACTION_THROTTLE] != 0;
    b->hop = in->actions[ACTION_HOP] != 0;
    b->leanForward = y < 0.0f;
    b->leanBack = y > 0.0f;
    float s = x, r = rz;
    // Unswapped in the air, the third axis steers and the main stick spins; on the ground the main
    // stick steers whatever the swap.
    if (air && !swapped) s = rz, r = x;
    if (!air) {
        b->steerLeft = s < 0.0f;
        b->steerRight = s > 0.0f;
    } else {
        if (s < 0.0f || in->actions[ACTION_AIR_LEFT]) {
            b->steerLeft = 1;
            // An air key stands in for a centred axis with 0.8 of full travel; an axis already off
            // centre keeps its own value. With both keys down both flags are set, and the axis
            // keeps the left key's -0.8.
            if (s == 0.0f) s = -0.8f;
        }
        if (s > 0.0f || in->actions[ACTION_AIR_RIGHT]) {
            b->steerRight = 1;
            if (s == 0.0f) s = 0.8f;
        }
        b->spinLeft = r < 0.0f;
        b->spinRight = r > 0.0f;
    }
    // During a trick the eased axes are zeroed under handling scheme 1 and otherwise stay where
    // they were; they do not follow the stick.
    if (air && b->trick != 0) {
        if (b->handling.controlScheme == 1) b->axes[AXIS_STEER] = b->axes[AXIS_LEAN] = b->axes[AXIS_THIRD] = 0.0f;
    } else if (air && !b->stickMoved) {
        b->axes[AXIS_STEER] = b->axes[AXIS_LEAN] = b->axes[AXIS_THIRD] = 0.0f;
    } else {
        // The flags above change at once, while the axes ease towards the stick by 0.02 a step.
        b->axes[AXIS_STEER] = Toward(b->axes[AXIS_STEER], s);
        b->axes[AXIS_LEAN] = Toward(b->axes[AXIS_LEAN], y);
        b->axes[AXIS_THIRD] = Toward(b->axes[AXIS_THIRD], r);
    }
    return 0;
}

// The first trick button opens the window and picks mode 0 or 1; the other one, pressed while it
// is open, changes to mode 2 without a reset, so the codes entered so far count. Both in the same
// step also give mode 2, because A opens the window before B is tested.
void TrickButtons(BikeBody* b, const PlayerInputRecord* in, int32_t directions) {
    PlayerInputState& st = PlayerInput;
    if (in->actions[ACTION_TRICK_A]) {
        if (st.comboWindow == 0) {
            SetComboMode(0);
            ResetCombo();
            st.comboWindow = COMBO_WINDOW_STEPS;
        } else if (GetComboMode() == 1) {
            SetComboMode(2);
        }
    }
    if (in->actions[ACTION_TRICK_B]) {
        if (st.comboWindow == 0) {
            SetComboMode(1);
            ResetCombo();
            st.comboWindow = COMBO_WINDOW_STEPS;
        } else if (GetComboMode() == 0) {
            SetComboMode(2);
        }
    }
    if (st.comboWindow > 0) {
        --st.comboWindow;
        const int32_t r = FeedComboButtons(directions);
        if (r > 0) {
            // Before the start the combo is used up without asking for a stunt.
            if (!b->beforeStart) RequestStunt(b, r);
            // The window stays open here; CloseFinishedCombo shuts it.
            st.comboFinished = 1;
        } else if (r == -2) {
            st.comboFinished = 1;
        }
    }
}

void ForceFeedback(BikeBody* b, ForceFeedbackDevice* device, float sliceMs) {
    PlayerInputState& st = PlayerInput;
    // A landing is remembered until the next rumble tick, because most steps return before the
    // rumble is handled.
    if (b->contactBits != 0 && st.previousContactBits == 0) st.landingPending = 1;
    st.previousContactBits = b->contactBits;
    // Grows by the slice at every step: the rumble runs 2.2 times as fast as
    // the physics, as it always has.
    st.rumbleClock += sliceMs;
    if (st.rumbleClock <= 100.0f) return;
    // The remainder is carried over, so 104 leaves 4, and one call handles one tick at most.
    st.rumbleClock -= 100.0f;
    device->UpdateRumble(100);
    const Vec3& acc = b->meanAcceleration;
    if (st.landingPending) {
        st.landingPending = 0;
        // The strength is capped at 1 and its sign dropped: acc.y + acc.z = 400 gives 0.4, and the
        // rumble starts with 600 and 0.4.
        float s = (acc.y + acc.z) * 0.5f * 0.002f;
        if (s > 1.0f || s < -1.0f) s = 1.0f;
        if (s < 0.0f) s = -s;
        device->StartRumble(static_cast<int32_t>(FloatToInt(s * 1500.0f)), s);
    } else if (b->contactBits != 0 && device->rumbleLeft == 0) {
        device->SetForce(DotVec3(&acc, &b->side) * 0.0625f, DotVec3(&acc, &b->forward) * 0.0625f);
    }
}

}  // namespace

void ResetPlayerInput() { PlayerInput = PlayerInputState{}; }

// Uses the same scale as AnalogMapping, which measures stick movement in the air from this centre
// and sets it anew at each take-off.
void RecentreStick(const int32_t axes[3]) {
    for (int32_t i = 0; i < 3; ++i) PlayerInput.stickCentre[i] = axes[i] * 0.001f;
}

// A direction key hands control to the keyboard, and the stick takes it back once an axis has
// moved far enough from where it stood at the last call with such a key down. The stick is tested
// first, so a key still held wins.
void UpdateKeyboardOverride(const PlayerInputRecord* in, const int32_t axes[3]) {
    PlayerInputState& st = PlayerInput;
    if (st.keyboardOverride) {
        for (int32_t i = 0; i < 3; ++i)
            if (Abs(axes[i] - st.overrideAxes[i]) > KEYBOARD_OVERRIDE_AXIS) st.keyboardOverride = 0;
    }
    if (in->actions[ACTION_LEFT] || in->actions[ACTION_RIGHT] || in->actions[ACTION_LEAN_FORWARD] ||
        in->actions[ACTION_LEAN_BACK]) {
        st.keyboardOverride = 1;
        for (int32_t i = 0; i < 3; ++i) st.overrideAxes[i] = axes[i];
    }
}

void MapPlayerInput(BikeBody* b, const PlayerInputRecord* in, const int32_t axes[3], float sliceMs) {
    ClearDigital(b);
    // Read before TrickButtons runs, so a window opened in this step affects the mapping from the
    // next step on.
    const bool stuntEntry = PlayerInput.comboWindow > 0 || b->stuntStartDelay > 0;
    const bool air = b->contactBits == 0;
    // The hop key reverses the airSwap setting while held: with both on, the controls are not
    // swapped.
    const bool swapped = (in->actions[ACTION_HOP] != 0) != (in->airSwap != 0);
    const bool analog = ControlScheme >= 2 && !PlayerInput.keyboardOverride;
    const int32_t directions = analog ? AnalogMapping(b, in, axes, stuntEntry, air, swapped)
                                      : DigitalMapping(b, in, axes, stuntEntry, air, swapped);
    if (analog && in->feedback) ForceFeedback(b, in->feedback, sliceMs);
    TrickButtons(b, in, directions);
}

// Separate from TrickButtons, so that the rest of the step still sees the window open. A window
// that merely runs out is not marked as finished.
void CloseFinishedCombo() {
    if (!PlayerInput.comboFinished) return;
    PlayerInput.comboFinished = 0;
    PlayerInput.comboWindow = 0;
}

namespace {

// A held key is bound to press and release, the others to the press alone.
struct CameraKey {
    int32_t code;
    bool held;
    int32_t flag;
};
constexpr CameraKey kCameraKeys[] = {
    {0x52, false, CAMERA_FLAG_VIEW},        {0x4B, true, CAMERA_FLAG_HEADING_A},
    {0x4D, true, CAMERA_FLAG_HEADING_B},    {0x48, true, CAMERA_FLAG_ELEVATION_A},
    {0x50, true, CAMERA_FLAG_ELEVATION_B},  {0x4E, true, CAMERA_FLAG_DISTANCE_A},
    {0x4A, true, CAMERA_FLAG_DISTANCE_B},   {0x9C, false, CAMERA_FLAG_FREE},
};

// Binding and unbinding both build the key here, so what is removed equals what was added.
KeyBinding CameraBinding(const CameraKey& k) {
    KeyBinding b;
    b.flags = KEYBIND_FLAG_TARGET | KEYBIND_ON_PRESS | (k.held ? KEYBIND_ON_RELEASE : 0);
    b.target = KeyTarget(&RaceCamera.requests[k.flag]);
    b.code = k.code;
    return b;
}

// Default codes of actions 0-13: primary and secondary (0 none).
constexpr int32_t kDefaultCodes[PLAYER_ACTIONS][2] = {
    {54, 263}, {157, 266}, {203, 0}, {205, 0}, {200, 0},  {208, 0},  {184, 264},
    {39, 261}, {40, 262},  {52, 267}, {53, 268}, {14, 0}, {28, 265}, {201, 0},
};

// The bindings point into this record, so it must stay at one address while they exist; a new
// device resets it in place.
PlayerInputRecord ControllerRecord;
bool ControllerBound = false;
std::unique_ptr<ForceFeedbackDevice> ControllerFeedback;
// What is bound now, so the same bindings are taken away again.
ControllerSettings BoundSettings;

void UnbindActions();

// Action numbers run on from the actions into the switches: PLAYER_ACTIONS + 1 is switches[1].
int32_t* ActionFlag(int32_t action) {
    return action < PLAYER_ACTIONS ? &ControllerRecord.actions[action]
                                   : &ControllerRecord.switches[action - PLAYER_ACTIONS];
}

KeyBinding ActionBinding(int32_t action, int32_t code) {
    KeyBinding b;
    b.flags = KEYBIND_FLAG_TARGET | KEYBIND_ON_PRESS | KEYBIND_ON_RELEASE;
    b.target = KeyTarget(ActionFlag(action));
    b.code = code;
    return b;
}

ControllerSettings DefaultSettings() {
    ControllerSettings s;
    for (int32_t a = 0; a < PLAYER_ACTIONS; ++a)
        for (int32_t k = 0; k < 2; ++k) s.codes[a][k] = kDefaultCodes[a][k];
    // With a joystick present the analogue mapping is the default, otherwise the keys.
    s.scheme = JoystickPresent() ? 2 : 1;
    s.forceFeedback = ControllerForceFeedback;
    s.sensitivity = ControllerForceSensitivity;
    return s;
}

}  // namespace

int32_t BindCameraKeys() {
    for (const CameraKey& k : kCameraKeys) {
        const KeyBinding b = CameraBinding(k);
        BindKey(&b);
    }
    return 0;
}

int32_t UnbindCameraKeys() {
    for (const CameraKey& k : kCameraKeys) {
        const KeyBinding b = CameraBinding(k);
        UnbindKey(&b);
    }
    return 0;
}

PlayerInputRecord* CreateControllerDevice(const ControllerSettings& settings) {
    // Must come first: BoundSettings still describes the old bindings and is overwritten below.
    UnbindActions();
    ControllerRecord = PlayerInputRecord{};
    ControlScheme = settings.scheme;
    ControllerRecord.airSwap = settings.steeringOption;
    ControllerRecord.secondSteering = settings.secondSteering;
    if (settings.forceFeedback && !ControllerFeedback) {
        ControllerFeedback = std::make_unique<ForceFeedbackDevice>();
        ControllerFeedback->Init(nullptr, nullptr);
    }
    if (ControllerFeedback) {
        // A sensitivity of 70 gives 90 / 120 = 0.75, and 100 gives full strength 1.
        ControllerFeedback->SetStrength((settings.sensitivity + 20) / 120.0);
        // A device that found no stick does nothing; the mapping need not
        // drive it, nor one the player has switched off.
        if (ControllerFeedback->found && settings.forceFeedback) ControllerRecord.feedback = ControllerFeedback.get();
    }
    // Stored before the first key is bound, so that a failure part-way can take away the keys
    // already bound.
    BoundSettings = settings;
    ControllerBound = true;
    for (int32_t a = 0; a < CONTROLLER_BOUND_ACTIONS; ++a) {
        if (settings.skip[a]) continue;
        for (int32_t k = 0; k < 2; ++k) {
            if (settings.codes[a][k] == 0) continue;
            const KeyBinding b = ActionBinding(a, settings.codes[a][k]);
            if (BindKey(&b) != 0) {
                // One failed binding gives up the whole device, force feedback included, and the
                // caller gets null.
                ReleaseControllerDevice();
                return nullptr;
            }
        }
    }
    // The bindings only see changes: a key already held when the race
    // controls are (re)bound would otherwise do nothing until pressed again.
    // The resets are taken once per press and wait for a fresh one.
    for (int32_t a = 0; a < PLAYER_ACTIONS; ++a) {
        if (a == ACTION_RESET_A || a == ACTION_RESET_B || settings.skip[a]) continue;
        *ActionFlag(a) = IsInputDown(settings.codes[a][0]) || IsInputDown(settings.codes[a][1]) ? 1 : 0;
    }
    return &ControllerRecord;
}

PlayerInputRecord* CreateControllerDevice() { return CreateControllerDevice(DefaultSettings()); }

// The record's pointer is cleared with the device it pointed to; MapPlayerInput then skips force
// feedback.
void ReleaseControllerFeedback() {
    if (ControllerFeedback) ControllerFeedback->Release();
    ControllerFeedback.reset();
    ControllerRecord.feedback = nullptr;
}

ForceFeedbackDevice* ControllerFeedbackDevice() { return ControllerFeedback.get(); }

void ReleaseControllerDevice() {
    UnbindActions();
    ReleaseControllerFeedback();
}

// Unlike ReleaseControllerDevice, this leaves the force feedback device in place.
void UnbindControllerActions() { UnbindActions(); }

namespace {

void UnbindActions() {
    // Makes a repeated call harmless, as when a new device is created after a release.
    if (!ControllerBound) return;
    for (int32_t a = 0; a < CONTROLLER_BOUND_ACTIONS; ++a)
        for (int32_t k = 0; k < 2; ++k) {
            if (BoundSettings.codes[a][k] == 0) continue;
            const KeyBinding b = ActionBinding(a, BoundSettings.codes[a][k]);
            UnbindKey(&b);
        }
    ControllerBound = false;
}

}  // namespace
