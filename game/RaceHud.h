// Everything drawn over the race picture: panels, the mini map, trick names,
// messages, the gyro, the direction warnings with their arrow and the result
// overlay. Every element is a fixed quad list; a frame only changes glyphs
// and colours in them and draws each list with one call.
#pragma once

#include <cstdint>

#include "render/QuadBatcher.h"

class MeshModel;
class RenderDeviceAdapter;
struct RenderContext;
struct RiderEntity;

struct RaceOverlaySet {
    RenderDeviceAdapter* adapter = nullptr;
    int32_t gyroTexture = 0;
    int32_t textTexture = 0;
    int32_t idTexture = 0;
    int32_t replayOffTexture = 0;
    int32_t replayOnTexture = 0;
    int32_t arrowTexture = 0;
    MeshModel* arrowMesh = nullptr;
    int32_t offTrackFrames = 0;   // capped at 30
    int32_t wrongWayMs = 0;
    int32_t viewCell = 0;         // camera view indicator cell drawn last
};
extern RaceOverlaySet RaceOverlays;

constexpr int32_t TRICK_NAME_COUNT = 50;
// Indexed by trick id 1-50 (entry 0 unused); unnamed tricks are empty.
extern const char* const TrickNameTable[TRICK_NAME_COUNT + 1];
// Null for an id outside 1-50.
const char* TrickName(int32_t trickId);

constexpr int32_t HUD_E_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t HUD_OFFTRACK_FRAMES = 30;
constexpr int32_t HUD_WRONG_WAY_MS = 4000;
constexpr uint32_t HUD_CURRENT_ROW_COLOUR = 0xFFFF4A32u;
constexpr uint32_t HUD_GYRO_FRAME_COLOUR = 0xFF00A000u;

int32_t InitRaceOverlays(RenderDeviceAdapter* adapter);
int32_t FreeRaceOverlays();
// quads: the 8 quads of an MM:SS.hh field, right to left (quad 0 hundredths).
void TimeToDigitGlyphs(int32_t timeMs, ScreenQuad* quads, uint32_t colour);
int32_t DrawRaceHud(RiderEntity** racers, uint32_t racerCount, uint32_t playerRacer, RenderContext* context);

// What the last DrawRaceHud call drew, for tests: each element's flag and the
// glyph cells of the texts it built.
struct HudFrameRecord {
    int32_t miniMap, dots, replayCounter, trickName, message, stuntPanel;
    int32_t lapList, raceClock, speed, position, stuntScore, targetCount;
    int32_t resultOverlay, offTrack, arrow, wrongWay, gyro, replayPanel, viewIndicator;
    int32_t drawCalls;
    int32_t firstLap;        // lap number in the first row
    int32_t currentRow;      // 0-2
    int32_t speedShown;      // mph value shown
    int32_t trickX;          // x of the first trick letter (640 frame)
    int32_t dotOrder[8];     // racer slots in drawing order
    uint32_t gyroDotColour;  // the balance dot's colour
    int32_t viewCell;        // camera mode whose cell the indicator showed
};
extern HudFrameRecord HudFrame;
