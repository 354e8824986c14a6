// Screen 4, the controls: two input codes for each of the profile's 31
// actions, the control scheme, the steering option, force feedback and its
// strength, the default bindings and the joystick settings program; and the
// race's input wiring made from the profile.
#pragma once

#include <cstdint>

struct ProfileRecord;
struct PlayerInputRecord;

constexpr int32_t PROFILE_ACTION_COUNT = 31;
constexpr int32_t BINDING_LINE_SIZE = 41;  // 40 characters and the zero
constexpr int32_t BINDING_LABEL_GLYPHS = 14;
constexpr int32_t CONTROLS_SCREEN = 4;
// Where the key fields sit on a list line, 1-based columns.
constexpr int32_t BINDING_PRIMARY_FIRST = 18, BINDING_PRIMARY_LAST = 23;
constexpr int32_t BINDING_SECONDARY_FIRST = 27, BINDING_SECONDARY_LAST = 32;

enum class ActionTarget { Control, Toggle, ReplayPanel, Screenshot };

struct ProfileActionRow {
    int32_t label;        // text id
    ActionTarget target;
    int32_t word;         // control-record word or replay panel flag
};
extern const ProfileActionRow ProfileAction[PROFILE_ACTION_COUNT];

struct ControlsScreenState {
    char lines[PROFILE_ACTION_COUNT][BINDING_LINE_SIZE];
    const char* list[PROFILE_ACTION_COUNT + 1];  // null after the last line
    int32_t column;       // 0 primary, 1 secondary
    int32_t waiting;
    int32_t waitingSlot;
    int32_t deviceChanged;
    int32_t selectedRow;
    char sensitivityText[16];
};
extern ControlsScreenState ControlsScreen;

// The label text of an action for the profile's steering option.
int32_t ProfileActionLabel(int32_t action, const ProfileRecord& profile);
// One line: the label cut to 14 glyphs and the two key names.
void FormatBindingRow(char (&line)[BINDING_LINE_SIZE], const char* label, const char* primary, const char* secondary);
// Builds the 31 lines from the profile (the waiting slot shows "------").
void FormatBindingLine(const ProfileRecord& profile);
// Control slots 256-260 into their ranges (scheme 1, switches off, strength
// 0-100, the second steering slot 0), whatever a file or a caller left there.
void RepairControlSlots(ProfileRecord& profile);

void ControlsScreenEnter();
void ControlsScreenUpdate(int32_t stepMs);
void ControlsScreenLeave();
void InstallControlsScreen();

// The race's wiring from the profile: its bindings (action 15 not in a
// network session, action 16 never: the front end's pair carries it), the
// scheme, the steering words and force feedback.
PlayerInputRecord* CreateControllerDevice(const ProfileRecord& profile);
