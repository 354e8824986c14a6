// The local player's input turned into bike controls before every physics
// step: the keyboard (and pad) mapping, the analog stick mapping, trick
// buttons and combos, force feedback and the keypad camera keys.
#pragma once

#include <cstdint>

#include "base/Maths.h"

class ForceFeedbackDevice;
struct BikeBody;

constexpr int32_t PLAYER_ACTIONS = 14;
constexpr int32_t ACTION_THROTTLE = 0;
constexpr int32_t ACTION_BRAKE = 1;
constexpr int32_t ACTION_LEFT = 2;
constexpr int32_t ACTION_RIGHT = 3;
constexpr int32_t ACTION_LEAN_FORWARD = 4;
constexpr int32_t ACTION_LEAN_BACK = 5;
constexpr int32_t ACTION_HOP = 6;
constexpr int32_t ACTION_TRICK_A = 7;
constexpr int32_t ACTION_TRICK_B = 8;
constexpr int32_t ACTION_AIR_LEFT = 9;
constexpr int32_t ACTION_AIR_RIGHT = 10;
constexpr int32_t ACTION_RESET_A = 11;
constexpr int32_t ACTION_RESET_B = 12;
constexpr int32_t ACTION_BAIL = 13;

constexpr int32_t COMBO_WINDOW_STEPS = 200;
constexpr int32_t KEYBOARD_OVERRIDE_AXIS = 500;
// Sticks rest a little off centre: a pad reads only beyond this.
constexpr int32_t PAD_AXIS_THRESHOLD = 100;

constexpr int32_t CONTROLLER_BOUND_ACTIONS = 31;  // the profile's bindable actions
constexpr int32_t CONTROLLER_SWITCHES = CONTROLLER_BOUND_ACTIONS - PLAYER_ACTIONS;

// Filled by the controller set-up; the player controller reads it.
struct PlayerInputRecord {
    int32_t actions[PLAYER_ACTIONS];
    int32_t airSwap;               // the profile's setting that swaps the air controls
    ForceFeedbackDevice* feedback; // null: none
    // Actions 14-30 (camera toggle, replay panel, screenshot): held flags
    // their readers pick up; action 16's stays 0 (the front end owns it).
    int32_t switches[CONTROLLER_SWITCHES];
    int32_t secondSteering;        // the profile's second steering slot, always 0 so far
};

// Program-wide state of the mapping (one local player).
struct PlayerInputState {
    int32_t comboWindow;
    int32_t comboFinished;
    int32_t keyboardOverride;
    int32_t overrideAxes[3];
    float stickCentre[3];
    int32_t wasInAir;
    float rumbleClock;
    int32_t landingPending;
    int32_t previousContactBits;
};
extern PlayerInputState PlayerInput;
extern int32_t ControlScheme;   // 0 keyboard, 1 pad, 2+ analog

void ResetPlayerInput();
// Once per slice, before the steps.
void UpdateKeyboardOverride(const PlayerInputRecord* input, const int32_t axes[3]);
// One step: controls, combos, and with an analog stick the force feedback.
void MapPlayerInput(BikeBody* body, const PlayerInputRecord* input, const int32_t axes[3], float sliceMs);
// After the slice's steps.
void CloseFinishedCombo();
// The stick's resting place becomes the current axes.
void RecentreStick(const int32_t axes[3]);

int32_t BindCameraKeys();
int32_t UnbindCameraKeys();

// Until profiles reach the race: the force-feedback control (on) and its
// sensitivity 0-100.
extern int32_t ControllerForceFeedback;
extern int32_t ControllerForceSensitivity;

// What a profile asks of the race's input wiring: two codes (0 none) per
// action, the control scheme and the force-feedback choices.
struct ControllerSettings {
    int32_t codes[CONTROLLER_BOUND_ACTIONS][2] = {};
    int32_t scheme = 1;            // 0-3
    int32_t forceFeedback = 0;
    int32_t sensitivity = 70;      // 0-100
    int32_t steeringOption = 0;    // 0-1: swaps the air controls
    int32_t secondSteering = 0;
    // Actions left unbound (a network session has no replay panel; the
    // screenshot pair stays the front end's).
    bool skip[CONTROLLER_BOUND_ACTIONS] = {};
};

// Binds every action with a code (flags held while pressed), sets the scheme,
// and with force feedback on opens the device once (kept across races) at
// (sensitivity + 20) / 120 of full strength. Earlier bindings go first. Null
// when binding fails.
PlayerInputRecord* CreateControllerDevice(const ControllerSettings& settings);
// Closes the force-feedback device; the next set-up opens a new one.
void ReleaseControllerFeedback();
// The device open now (null: none), for tests and the controls screen.
ForceFeedbackDevice* ControllerFeedbackDevice();

// The race's input wiring from the default bindings: the 14 action flags
// bound to their keys and buttons (flags 7); the analog scheme when a stick
// is open, else scheme 1; with force feedback on, the device (opened once) at
// the sensitivity's strength. Null when binding fails.
PlayerInputRecord* CreateControllerDevice();
// Unbinds the actions and frees the force-feedback device.
void ReleaseControllerDevice();
// Unbinds the actions only; the force-feedback device stays open.
void UnbindControllerActions();
