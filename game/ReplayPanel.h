// The replay panel's buttons as the HUD draws them: where each sits (640 x 480
// pixels), when it shows, and whether it is lit ("ReplayOn" sheet) or not
// ("ReplayOff").
#pragma once

#include <cstdint>

class RenderDeviceAdapter;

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

// The panel is on: the HUD shows it, its position counter and no direction
// warnings.
int32_t ReplayPanelOn();
// The counter's value: the stream position in per mille.
int32_t ReplayPositionCounter();

// What the last DrawReplayPanel call drew: the quads from each sheet (the
// counter's frame counts on the off sheet) and the buttons that showed lit.
struct ReplayPanelFrameRecord {
    int32_t offQuads, onQuads;
    int32_t drawCalls;
    uint32_t litButtons;     // bit i: button i from the on sheet
    uint32_t shownButtons;   // bit i: button i drawn at all
};
extern ReplayPanelFrameRecord ReplayPanelFrame;

// Draws the counter's frame and the unlit buttons from the off sheet, then
// the lit ones from the on sheet, one quad list each; the caller has the
// blend states set. Returns the number of lists drawn.
int32_t DrawReplayPanel(RenderDeviceAdapter* adapter, int32_t offTexture, int32_t onTexture);
