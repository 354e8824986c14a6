/*
 * Copies a bike's wobble state into the HUD's balance view, leaving the defaults for a null body,
 * and answers the replay and view-change queries with fixed zeros.
 */
#include "game/HudStandIns.h"

#include "game/FlowStandIns.h"
#include "sim/BikeBody.h"
#include "sim/RaceCamera.h"

HudBalanceView GetHudBalance(const BikeBody* body) {
    HudBalanceView v;
    if (!body) return v;
    v.running = body->wobbleActive;
    v.x = body->wobble.offset.x;
    v.y = body->wobble.offset.y;
    // Any axes value other than 2 counts as one axis.
    v.mode = body->wobble.axes == 2 ? 2 : 1;
    v.stuntState = body->trick ? 1 : 0;
    return v;
}

int32_t ReplayPanelOn() { return 0; }
int32_t ReplayPositionCounter() { return 0; }
void DrawReplayPanel(RenderContext*) {}

int32_t RaceCameraViewChangeMs() { return 0; }
int32_t RaceCameraViewMode() { return RaceCamera.mode; }
