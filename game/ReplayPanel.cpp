#include "game/ReplayPanel.h"

#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/ReplayBuffer.h"

const ReplayButtonRect ReplayButtonRects[REPLAY_BUTTON_COUNT] = {
    {133, 445, 173, 473}, {179, 447, 204, 472}, {212, 445, 251, 473}, {258, 445, 297, 473},
    {305, 445, 334, 474}, {340, 445, 380, 475}, {387, 445, 425, 473}, {578, 278, 633, 308},
    {578, 314, 634, 342}, {594, 49, 620, 81},   {594, 86, 620, 118},  {594, 122, 620, 155},
    {594, 159, 620, 192}, {594, 195, 620, 227}, {594, 231, 620, 264},
};
const ReplayButtonRect ReplayCounterFrame = {432, 441, 513, 477};

ReplayButtonLook GetReplayButtonLook(ReplayButton button) {
    const ReplayBufferRecord& R = ReplayBuffer;
    const bool free = Config.eventMode == 0;
    switch (button) {
    case ReplayButton::Back: return {free, R.backLight > 0};
    case ReplayButton::Record: return {true, R.recording != 0};
    case ReplayButton::Pause: return {true, Paused != 0};
    case ReplayButton::Stop: return {true, R.stopLight > 0};
    case ReplayButton::Play: return {free, R.playing != 0};
    case ReplayButton::Slow: return {free, ReplaySlowMotion != 0};
    case ReplayButton::Forward: return {free, R.forwardLight > 0};
    case ReplayButton::Load: {
        // Lit it shows in every mode; unlit only where loading is possible.
        const bool lit = R.loadLight > 0;
        return {lit || free, lit};
    }
    case ReplayButton::Save: return {true, R.saveLight > 0};
    default: {
        const int32_t slot = static_cast<int32_t>(button) - static_cast<int32_t>(ReplayButton::Slot1) + 1;
        return {true, R.slot == slot};
    }
    }
}
