/*
 * Decides how each replay button looks and draws the panel in at most two quad lists.
 * GetReplayButtonLook reads the replay buffer and the frame loop's flags without changing them.
 * DrawReplayPanel builds the quads for all buttons on its first call, then sorts copies of the
 * shown ones into an unlit and a lit list each time, one list for each texture. ReplayPanelFrame
 * keeps what the last call drew.
 */
#include "game/ReplayPanel.h"

#include "base/ConfigRecord.h"
#include "base/ReplaySheet.h"
#include "frame/FrameLoop.h"
#include "game/ReplayBuffer.h"
#include "render/QuadBatcher.h"
#include "render/RenderDeviceAdapter.h"

// In the order of the ReplayButton values, which index this table and the sheet cells alike.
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
        // The slots follow each other in the enum: Slot3 is 11 and Slot1 is 9, so 11 - 9 + 1 gives
        // slot 3.
        const int32_t slot = static_cast<int32_t>(button) - static_cast<int32_t>(ReplayButton::Slot1) + 1;
        return {true, R.slot == slot};
    }
    }
}

// Both are needed: FreeReplayBuffer clears bytes but leaves panelOn as it was.
int32_t ReplayPanelOn() { return ReplayBuffer.panelOn != 0 && ReplayBuffer.bytes != nullptr; }
int32_t ReplayPositionCounter() { return ReplayBuffer.perMille; }

ReplayPanelFrameRecord ReplayPanelFrame;

namespace {

struct SheetRect {
    float r[4];
};
// Turns sheet pixels into fractions of a 256 x 256 texture: a left edge at 64 becomes 0.25.
constexpr SheetRect FromSheet(const ReplaySheetCell& c) {
    return {{static_cast<float>(c.left) / 256.0f, static_cast<float>(c.top) / 256.0f,
             static_cast<float>(c.right) / 256.0f, static_cast<float>(c.bottom) / 256.0f}};
}
struct PanelRects {
    SheetRect buttons[REPLAY_BUTTON_COUNT];
    SheetRect counter;
};
constexpr PanelRects MakePanelRects() {
    PanelRects p{};
    for (int32_t i = 0; i < REPLAY_BUTTON_COUNT; ++i) p.buttons[i] = FromSheet(ReplaySheetButtonCells[i]);
    p.counter = FromSheet(ReplaySheetCounterCell);
    return p;
}
constexpr PanelRects kRects = MakePanelRects();
static_assert(REPLAY_SHEET_BUTTONS == REPLAY_BUTTON_COUNT, "one sheet cell a button");

// Screen places become fractions of 640 x 480, so x = 320 gives 0.5 at every resolution.
ScreenQuad Quad(const ReplayButtonRect& r, const SheetRect& cell) {
    ScreenQuad q;
    q.x0 = static_cast<float>(r.left) / 640.0f;
    q.y0 = static_cast<float>(r.top) / 480.0f;
    q.x1 = static_cast<float>(r.right) / 640.0f;
    q.y1 = static_cast<float>(r.bottom) / 480.0f;
    q.z = 0.001f;
    q.colour = 0xFFFFFFFFu;
    q.texRect = cell.r;
    return q;
}

// Every button in both looks, built once; a frame picks from them into the
// two lists it draws.
struct PanelQuads {
    ScreenQuad counter;
    ScreenQuad buttons[REPLAY_BUTTON_COUNT];
    // Room for the worst case: the counter's frame and every button unlit.
    ScreenQuad off[1 + REPLAY_BUTTON_COUNT];
    ScreenQuad on[REPLAY_BUTTON_COUNT];
    bool built;
};
PanelQuads P;

void BuildPanelQuads() {
    P.counter = Quad(ReplayCounterFrame, kRects.counter);
    for (int32_t i = 0; i < REPLAY_BUTTON_COUNT; ++i) P.buttons[i] = Quad(ReplayButtonRects[i], kRects.buttons[i]);
    P.built = true;
}

}  // namespace

// The counter's frame is in the off list on every call, so that list is never empty and the result
// is 1, or 2 when some button is lit.
int32_t DrawReplayPanel(RenderDeviceAdapter* adapter, int32_t offTexture, int32_t onTexture) {
    ReplayPanelFrame = ReplayPanelFrameRecord{};
    if (!P.built) BuildPanelQuads();
    int32_t offCount = 0, onCount = 0;
    P.off[offCount++] = P.counter;
    for (int32_t i = 0; i < REPLAY_BUTTON_COUNT; ++i) {
        const ReplayButtonLook look = GetReplayButtonLook(static_cast<ReplayButton>(i));
        if (!look.shown) continue;
        // Button i sets bit i: Stop, number 3, adds 8.
        ReplayPanelFrame.shownButtons |= 1u << i;
        if (look.lit) {
            P.on[onCount++] = P.buttons[i];
            ReplayPanelFrame.litButtons |= 1u << i;
        } else {
            P.off[offCount++] = P.buttons[i];
        }
    }
    // Without an adapter only the texture changes are left out; the quads are still passed on and
    // counted.
    if (adapter) adapter->SetTexture(offTexture);
    DrawQuads(P.off, offCount);
    ReplayPanelFrame.offQuads = offCount;
    ReplayPanelFrame.drawCalls = 1;
    if (onCount > 0) {
        if (adapter) adapter->SetTexture(onTexture);
        DrawQuads(P.on, onCount);
        ReplayPanelFrame.onQuads = onCount;
        ++ReplayPanelFrame.drawCalls;
    }
    return ReplayPanelFrame.drawCalls;
}
