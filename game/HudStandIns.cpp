#include "game/HudStandIns.h"

#include "game/FlowStandIns.h"
#include "sim/BikeBody.h"

HudBalanceView GetHudBalance(const BikeBody* body) {
    HudBalanceView v;
    if (!body) return v;
    v.running = body->wobbleActive;
    v.x = body->wobble.angle[0];
    v.y = body->wobble.angle[1];
    v.mode = body->wobble.angle[1] != 0.0f ? 2 : 1;
    v.stuntState = body->trick ? 1 : 0;
    return v;
}

int32_t ReplayPanelOn() { return 0; }
int32_t ReplayPositionCounter() { return 0; }
void DrawReplayPanel(RenderContext*) {}

int32_t RaceCameraViewChangeMs() { return 0; }
int32_t RaceCameraViewMode() { return RaceCameraState.viewMode; }
