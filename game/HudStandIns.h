// What the HUD reads from modules this build does not have yet: the balance
// state of a stunt, the replay panel and the race camera's view change.
#pragma once

#include <cstdint>

struct BikeBody;
struct RenderContext;

struct HudBalanceView {
    int32_t running = 0;      // balance phase
    int32_t mode = 1;         // 1 one axis, 2 two axes
    float x = 0.0f, y = 0.0f; // -1..1
    int32_t stuntState = 0;   // 1 or 2
    float clipPosition = 0.0f;
};
HudBalanceView GetHudBalance(const BikeBody* body);

// The replay panel: never on until the replays come.
int32_t ReplayPanelOn();
int32_t ReplayPositionCounter();
void DrawReplayPanel(RenderContext* context);

// ms left of the camera-view indicator, and the view mode it shows.
int32_t RaceCameraViewChangeMs();
int32_t RaceCameraViewMode();
