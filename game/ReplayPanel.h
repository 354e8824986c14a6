// The replay panel's buttons as the HUD draws them: where each sits (640 x 480
// pixels), when it shows, and whether it is lit ("ReplayOn" sheet) or not
// ("ReplayOff").
#pragma once

#include <cstdint>

enum class ReplayButton : int32_t {
    Back, Record, Pause, Stop, Play, Slow, Forward, Load, Save, Slot1, Slot2, Slot3, Slot4, Slot5, Slot6,
};
constexpr int32_t REPLAY_BUTTON_COUNT = 15;

struct ReplayButtonRect {
    int32_t left, top, right, bottom;
};
extern const ReplayButtonRect ReplayButtonRects[REPLAY_BUTTON_COUNT];
// The position counter's frame, first on the off sheet.
extern const ReplayButtonRect ReplayCounterFrame;

struct ReplayButtonLook {
    bool shown;
    bool lit;
};
// From the replay buffer, the event mode and the frame loop's pause flag.
ReplayButtonLook GetReplayButtonLook(ReplayButton button);
