/*
 * Draws the in-race overlay: clock, speed, position, laps, stunt scores, mini map, warnings,
 * balance gauge and replay panel. BuildLists lays the quads out once in the static L; after that
 * each frame mostly changes texture cells and colours and hands the lists to DrawQuads.
 * InitRaceOverlays loads the texture sheets and the arrow mesh into RaceOverlays, and
 * FreeRaceOverlays gives them back. DrawRaceHud runs its steps in a fixed order, because several
 * of them draw with whatever texture an earlier step selected. HudFrame is cleared at the start of
 * each call and then records what was drawn.
 */
#include "game/RaceHud.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/ConfigRecord.h"
#include "base/ReplaySheet.h"
#include "frame/FrameLoop.h"
#include "game/FrontEndCalls.h"
#include "game/RaceSession.h"
#include "game/ReplayPanel.h"
#include "platform/LoadCache.h"
#include "render/MeshModel.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/BikeBody.h"
#include "sim/LapTimes.h"
#include "sim/RaceCamera.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderEntity.h"
#include "sim/RiderModel.h"
#include "world/Camera.h"
#include "world/ObjectManager.h"
#include "world/TrackInfo.h"
#include "world/WorldList.h"

// Besides textures and the mesh it holds the warning counters and the last view cell, which carry
// over from frame to frame.
RaceOverlaySet RaceOverlays;
HudFrameRecord HudFrame;

// The trick id is the index, so 1 is SARAN WRAP and 24 is BIG KAHUNA. Empty entries keep later
// names in place and must not be removed; DrawRaceHud draws nothing for them.
const char* const TrickNameTable[TRICK_NAME_COUNT + 1] = {
    "",
    "SARAN WRAP", "NOTHING", "DOUBLE CANDY BAR", "FEET OFF", "WINDSURF", "HEADPLANT", "EASY BOY", "PRAYER",
    "FIST PUNCH", "DOUBLE CAN CAN", "NO HANDS", "HANDS OFF", "", "", "NO HAND WINDSURF", "", "", "",
    "MONKEY SWING", "", "", "", "", "BIG KAHUNA", "SUPERMAN SEAT GRAB", "TITANIC", "SLEEPER", "",
    "DOUBLE CAN CAN", "", "", "EL MARDENO", "FEET TOGETHER", "CAN CAN", "CLIFFHANGER", "NAC NAC",
    "", "", "", "", "", "", "", "", "", "", "", "", "", ""};

// Null for ids outside 1 to TRICK_NAME_COUNT, but an empty string for an id without a name, so
// callers test for both.
const char* TrickName(int32_t trickId) {
    if (trickId < 1 || trickId > TRICK_NAME_COUNT) return nullptr;
    return TrickNameTable[trickId];
}

namespace {

// ---- Glyph cells of the 256 x 256 sheets, as texture fractions ----------------------------------
struct Cell {
    // Left, top, right, bottom.
    float r[4];
};
// Takes sheet pixels: C(64, 0, 128, 32) gives 0.25, 0, 0.5, 0.125.
constexpr Cell C(float l, float t, float r, float b) { return {{l / 256.0f, t / 256.0f, r / 256.0f, b / 256.0f}}; }

struct Cells {
    Cell timeDigit[10], digitA[10], digitB[10], big[10], letter[26], suffix[4];
    Cell colon, point, bigSlash, blank, multiplierPoint;
    Cell labelClock, labelLaps, labelBest, labelPoints, labelMultiplier, labelTotal;
    Cell mapDot;
    Cell gyroHorizontal, gyroVertical, gyroCentre, gyroDot;
    Cell view[5];
};

// Evaluated by the compiler for kCells, so an index outside one of the tables stops the build
// instead of failing at run time.
constexpr Cells MakeCells() {
    Cells c{};
    for (int d = 0; d < 10; ++d) {
        const float x = 24.0f * static_cast<float>(d);
        c.timeDigit[d] = C(x, 0, x + 24, 24);
        c.digitA[d] = C(x, 24, x + 24, 48);
        c.digitB[d] = C(x, 48, x + 24, 72);
        // Big digits are 32 pixels wide with seven in the first row; 7 to 9 continue in the row at
        // y 120, so digit 8 starts at x 32 there.
        c.big[d] = d < 7 ? C(32.0f * d, 80, 32.0f * d + 32, 112) : C(32.0f * (d - 7), 120, 32.0f * (d - 7) + 32, 152);
    }
    // The alphabet spans three rows: A to F, G to P, Q to Z. H is letter 7, the second cell of the
    // middle row, at x 40 and y 208.
    for (int i = 0; i < 6; ++i) c.letter[i] = C(112.0f + 24 * i, 184, 136.0f + 24 * i, 208);
    for (int i = 0; i < 10; ++i) c.letter[6 + i] = C(16.0f + 24 * i, 208, 40.0f + 24 * i, 232);
    for (int i = 0; i < 10; ++i) c.letter[16 + i] = C(16.0f + 24 * i, 232, 40.0f + 24 * i, 256);
    // Suffix relies on this order: endings for 1, 2 and 3, then the one for all other numbers.
    c.suffix[0] = C(48, 184, 72, 200);
    c.suffix[1] = C(72, 184, 96, 200);
    c.suffix[2] = C(208, 144, 232, 160);
    c.suffix[3] = C(232, 144, 256, 160);
    c.colon = C(240, 0, 256, 16);
    c.point = C(240, 16, 256, 32);
    c.bigSlash = C(96, 120, 128, 152);
    c.blank = C(0, 0, 0, 0);
    c.multiplierPoint = C(0, 208, 16, 224);
    c.labelClock = C(136, 144, 208, 166);
    c.labelLaps = C(128, 120, 192, 144);
    c.labelBest = C(192, 120, 256, 144);
    c.labelPoints = C(0, 160, 48, 184);
    c.labelMultiplier = C(48, 160, 144, 184);
    c.labelTotal = C(0, 184, 48, 208);
    c.mapDot = C(0, 144, 14, 158);
    // The gyro sheet's cells: a bar lying, a bar standing, the centre mark, the dot.
    c.gyroHorizontal = C(0, 0, 140, 40);
    c.gyroVertical = C(0, 48, 40, 188);
    c.gyroCentre = C(48, 48, 68, 68);
    c.gyroDot = C(80, 48, 120, 88);
    // The view cells of the replay-off sheet, from its one table.
    for (int i = 0; i < 4; ++i) {
        // The mode table decides where each cell goes, so DrawViewIndicator can index by camera
        // mode directly.
        const ReplaySheetCell& v = ReplaySheetViewCells[i];
        c.view[ReplaySheetViewModes[i]] = C(static_cast<float>(v.left), static_cast<float>(v.top),
                                            static_cast<float>(v.right), static_cast<float>(v.bottom));
    }
    c.view[3] = c.view[0];  // mode 3 keeps the last cell; unused
    return c;
}
constexpr Cells kCells = MakeCells();

// The pointer leads into the constant table, so a quad may keep it from one frame to the next.
const float* Glyph(const Cell& c) { return c.r; }
// A rectangle without area, used for spaces and suppressed zeros so that a list keeps its fixed
// number of quads.
const float* Blank() { return kCells.blank.r; }

// ---- Quads in 640 x 480 pixels ------------------------------------------------------------------
constexpr float kDepth = 0.001f;
constexpr float kDotDepth = 0.0001f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Turns 640 x 480 pixels into fractions, so x 320 becomes 0.5. It also resets the cell to blank,
// so a glyph must be assigned after this call, never before.
void Place(ScreenQuad& q, float x0, float y0, float x1, float y1, uint32_t colour = kWhite, float z = kDepth) {
    q.x0 = x0 / 640.0f;
    q.y0 = y0 / 480.0f;
    q.x1 = x1 / 640.0f;
    q.y1 = y1 / 480.0f;
    q.z = z;
    q.colour = colour;
    q.texRect = Blank();
}

// An MM:SS.hh field between x0 and x1: eight cells, right to left.
void PlaceTimeField(ScreenQuad* q, float x0, float x1, float y0, float y1) {
    // Cell 0 is the rightmost one, the order in which TimeToDigitGlyphs fills them. A field 120
    // pixels wide has cells of 15.
    const float w = (x1 - x0) / 8.0f;
    for (int i = 0; i < 8; ++i) {
        const float right = x1 - w * static_cast<float>(i);
        // Cells 2 and 5 hold the point and the colon; they cover only the lower 66 percent of the
        // height.
        const bool separator = i == 2 || i == 5;
        const float top = separator ? y1 - (y1 - y0) * 0.66f : y0;
        Place(q[i], right - w, top, right, y1);
    }
}

// One lap row: number, suffix, then the time field.
constexpr int kRowQuads = 10;
// Uses q[0] to q[9], the kRowQuads cells that LapRow fills later.
void PlaceLapRow(ScreenQuad* q, float x, float y, float timeX0, float timeX1) {
    Place(q[0], x, y, x + 16, y + 16);
    Place(q[1], x + 16, y, x + 40, y + 16);
    PlaceTimeField(q + 2, timeX0, timeX1, y, y + 16);
}

// ---- The lists ---------------------------------------------------------------------------------
constexpr int kMaxTrick = 24;
constexpr int kMaxMessage = 36;
constexpr int kMaxResultRows = MAX_LAPS;

// The array sizes spell out the layout of each list, and the drawing code uses fixed offsets into
// them. Changing a size means changing BuildLists and the matching draw function together.
struct HudLists {
    ScreenQuad map[1];
    ScreenQuad dots[RACE_SLOTS];
    ScreenQuad replayCounter[4];
    ScreenQuad trick[kMaxTrick];
    ScreenQuad message[kMaxMessage];
    ScreenQuad stunt[16];
    // Label at 0, three rows from 1, the best-lap label at 31 and its time at 32 to 39: 40 quads.
    ScreenQuad lapList[1 + 3 * kRowQuads + 1 + 8];
    ScreenQuad clock[1 + 8];
    ScreenQuad speed[6];
    ScreenQuad stuntScore[8];
    ScreenQuad position[3];
    ScreenQuad target[5];
    ScreenQuad pressEsc[9];
    ScreenQuad finalScore[17 + 7];
    // The word at 0 to 7, the place digit at 8, the best-lap label and time at 9 to 17, the laps
    // label at 18, rows from 19. The rows come last so that a shorter count can leave some out.
    ScreenQuad finalPosition[8 + 1 + 1 + 8 + 1 + kMaxResultRows * kRowQuads];
    ScreenQuad offTrack[8];
    ScreenQuad wrongWay[9];
    ScreenQuad gyro[6];
    ScreenQuad view[1];
    // Static storage starts as zero, so this is false until BuildLists has run.
    bool built;
};
HudLists L;

// Spreads the letters evenly from x0 to x1 and needs one quad per character, spaces included:
// "PRESS ESC" takes 9. Only capitals have glyphs; everything else is blank.
void PlaceWord(ScreenQuad* q, const char* word, float x0, float y0, float x1, float y1) {
    const int n = static_cast<int>(std::strlen(word));
    const float w = (x1 - x0) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        Place(q[i], x0 + w * i, y0, x0 + w * (i + 1), y1);
        q[i].texRect = word[i] >= 'A' && word[i] <= 'Z' ? Glyph(kCells.letter[word[i] - 'A']) : Blank();
    }
}

void BuildLists() {
    Place(L.map[0], 13, 354, 125, 466);
    L.map[0].texRect = nullptr;
    // Only a starting state; DrawMiniMap places each dot again before drawing it.
    for (ScreenQuad& q : L.dots) Place(q, 0, 0, 8, 8, kWhite, kDotDepth);
    for (int i = 0; i < 4; ++i) Place(L.replayCounter[i], 445 + 15 * i, 452, 460 + 15 * i, 473);
    // Only the height matters here, since LayoutLetters sets the x values for each text.
    for (int i = 0; i < kMaxTrick; ++i) Place(L.trick[i], 0, 20, 24, 44);
    for (int i = 0; i < kMaxMessage; ++i) Place(L.message[i], 0, 40, 24, 64);
    // Stunt panel: three labels, five points digits, digit-point-digit, five total digits.
    Place(L.stunt[0], 512, 368, 560, 392);
    L.stunt[0].texRect = Glyph(kCells.labelPoints);
    Place(L.stunt[1], 512, 392, 608, 416);
    L.stunt[1].texRect = Glyph(kCells.labelMultiplier);
    Place(L.stunt[2], 512, 416, 560, 440);
    L.stunt[2].texRect = Glyph(kCells.labelTotal);
    for (int i = 0; i < 5; ++i) Place(L.stunt[3 + i], 552 + 17.6f * i, 368, 569.6f + 17.6f * i, 392);
    Place(L.stunt[8], 600, 392, 616, 416);
    Place(L.stunt[9], 614, 400, 624, 416);
    Place(L.stunt[10], 622, 392, 638, 416);
    for (int i = 0; i < 5; ++i) Place(L.stunt[11 + i], 552 + 17.6f * i, 416, 569.6f + 17.6f * i, 440);
    // Lap list, then the best lap.
    Place(L.lapList[0], 8, 48, 72, 72);
    L.lapList[0].texRect = Glyph(kCells.labelLaps);
    // Rows are 16 pixels apart, at y 64, 80 and 96.
    for (int r = 0; r < 3; ++r) PlaceLapRow(L.lapList + 1 + r * kRowQuads, 8, 64.0f + 16 * r, 56, 176);
    Place(L.lapList[31], 8, 128, 72, 152);
    L.lapList[31].texRect = Glyph(kCells.labelBest);
    PlaceTimeField(L.lapList + 32, 56, 176, 144, 160);
    Place(L.clock[0], 8, 8, 80, 30);
    L.clock[0].texRect = Glyph(kCells.labelClock);
    PlaceTimeField(L.clock + 1, 56, 176, 24, 48);
    for (int i = 0; i < 3; ++i) Place(L.speed[i], 528 + 64.0f / 3 * i, 448, 528 + 64.0f / 3 * (i + 1), 480);
    PlaceWord(L.speed + 3, "MPH", 584, 456, 632, 480);
    Place(L.stuntScore[0], 8, 48, 56, 72);
    L.stuntScore[0].texRect = Glyph(kCells.labelPoints);
    for (int i = 0; i < 7; ++i) Place(L.stuntScore[1 + i], 56 + 120.0f / 7 * i, 48, 56 + 120.0f / 7 * (i + 1), 72);
    Place(L.position[0], 584, 8, 616, 40);
    Place(L.position[1], 600, 8, 632, 40);
    L.position[1].texRect = Glyph(kCells.bigSlash);
    Place(L.position[2], 616, 16, 640, 40);
    Place(L.target[0], 40, 48, 64, 80);
    Place(L.target[1], 64, 48, 88, 80);
    Place(L.target[2], 80, 48, 104, 80);
    L.target[2].texRect = Glyph(kCells.bigSlash);
    Place(L.target[3], 88, 56, 106, 80);
    Place(L.target[4], 106, 56, 124, 80);
    PlaceWord(L.pressEsc, "PRESS ESC", 248, 100, 400, 124);
    PlaceWord(L.finalScore, "FINAL STUNT SCORE", 152, 144, 432, 168);
    for (int i = 0; i < 7; ++i) Place(L.finalScore[17 + i], 200 + 24 * i, 176, 224 + 24 * i, 200);
    PlaceWord(L.finalPosition, "POSITION", 208, 136, 344, 160);
    Place(L.finalPosition[8], 368, 128, 400, 160);
    Place(L.finalPosition[9], 208, 184, 272, 208);
    L.finalPosition[9].texRect = Glyph(kCells.labelBest);
    PlaceTimeField(L.finalPosition + 10, 256, 376, 200, 216);
    Place(L.finalPosition[18], 208, 240, 272, 264);
    L.finalPosition[18].texRect = Glyph(kCells.labelLaps);
    for (int r = 0; r < kMaxResultRows; ++r)
        PlaceLapRow(L.finalPosition + 19 + r * kRowQuads, 208, 256.0f + 16 * r, 256, 376);
    PlaceWord(L.offTrack, "OFFTRACK", 248, 416, 384, 440);
    PlaceWord(L.wrongWay, "WRONG WAY", 248, 416, 400, 440);
    // Top, bottom, left and right bars, then centre mark and dot. DrawGyro depends on this order,
    // both to pick the bar to colour and to leave out the first two.
    Place(L.gyro[0], 250, 60, 390, 100, HUD_GYRO_FRAME_COLOUR);
    Place(L.gyro[1], 250, 380, 390, 420, HUD_GYRO_FRAME_COLOUR);
    Place(L.gyro[2], 140, 170, 180, 310, HUD_GYRO_FRAME_COLOUR);
    Place(L.gyro[3], 460, 170, 500, 310, HUD_GYRO_FRAME_COLOUR);
    Place(L.gyro[4], 310, 230, 330, 250);
    Place(L.gyro[5], 300, 220, 340, 260);
    L.gyro[0].texRect = L.gyro[1].texRect = Glyph(kCells.gyroHorizontal);
    L.gyro[2].texRect = L.gyro[3].texRect = Glyph(kCells.gyroVertical);
    L.gyro[4].texRect = Glyph(kCells.gyroCentre);
    L.gyro[5].texRect = Glyph(kCells.gyroDot);
    Place(L.view[0], 6, 320, 53, 351);
    L.view[0].texRect = Glyph(kCells.view[0]);
    L.built = true;
}

// ---- Values into glyphs --------------------------------------------------------------------------
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// n digits of v, most significant first; v is held to 0..10^n - 1. Leading
// zeros become blanks, at most maxBlanks of them.
void Digits(ScreenQuad* q, int n, int32_t v, const Cell* set, int maxBlanks, uint32_t colour = kWhite) {
    // The power of ten must fit 32 bits, so n may be at most 9.
    int32_t limit = 1;
    for (int i = 0; i < n; ++i) limit *= 10;
    v = Clamp(v, 0, limit - 1);
    int32_t div = limit / 10;
    bool leading = true;
    for (int i = 0; i < n; ++i) {
        const int d = static_cast<int>(v / div % 10);
        div /= 10;
        if (d != 0) leading = false;
        // With five cells and four blanks, 42 shows as three blanks and "42", and 0 still shows
        // its last digit. With no blanks allowed, four cells show "0042".
        q[i].texRect = leading && i < maxBlanks ? Blank() : Glyph(set[d]);
        q[i].colour = colour;
    }
}

// Lays a text out in the letter line: centred on x 320, 16 pixels apart.
int LayoutLetters(ScreenQuad* q, int max, const char* text, bool digits) {
    // Text longer than the list is cut.
    int n = 0;
    while (n < max && text[n]) ++n;
    // n letters at 16 pixels span 16n, so the left edge is 320 - 8n: eight letters start at x 256.
    // Each glyph is 24 wide and overlaps the next by 8.
    const float x0 = static_cast<float>((40 - n) * 8);
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        q[i].x0 = (x0 + 16.0f * i) / 640.0f;
        q[i].x1 = (x0 + 16.0f * i + 24.0f) / 640.0f;
        q[i].colour = kWhite;
        // Letters always have glyphs, digits only when asked for; other characters keep their
        // space but stay blank.
        if (c >= 'A' && c <= 'Z')
            q[i].texRect = Glyph(kCells.letter[c - 'A']);
        else if (digits && c >= '0' && c <= '9')
            q[i].texRect = Glyph(kCells.digitA[c - '0']);
        else
            q[i].texRect = Blank();
    }
    return n;
}

// Numbers with a tens digit of 1 take the general ending, so 11, 12 and 13 do not follow 1, 2 and
// 3, while 21 does.
const Cell& Suffix(int32_t n) {
    if (n % 100 / 10 != 1) {
        if (n % 10 == 1) return kCells.suffix[0];
        if (n % 10 == 2) return kCells.suffix[1];
        if (n % 10 == 3) return kCells.suffix[2];
    }
    return kCells.suffix[3];
}

// Fills a row laid out by PlaceLapRow. The number has a single digit cell, so it is held to 0 to
// 9.
void LapRow(ScreenQuad* q, int32_t lapNumber, int32_t timeMs, uint32_t colour) {
    q[0].texRect = Glyph(kCells.digitA[Clamp(lapNumber, 0, 9)]);
    q[0].colour = colour;
    q[1].texRect = Glyph(Suffix(lapNumber));
    q[1].colour = colour;
    TimeToDigitGlyphs(timeMs, q + 2, colour);
}

// Looks at every racer, not just the player. A best lap of 0 means none yet and is skipped, so 0,
// 61200 and 59800 give 59800; with no laps at all the result is 0.
int32_t BestLapOfAll(RiderEntity** racers) {
    int32_t best = 0;
    for (int32_t k = 0; k < RACE_SLOTS; ++k) {
        const RiderEntity* r = racers[k];
        if (r && r->bestLap > 0 && (best == 0 || r->bestLap < best)) best = r->bestLap;
    }
    return best;
}

// Uses the texture that is selected at that moment. Going through here keeps the draw-call count
// right.
void Draw(const ScreenQuad* quads, int32_t count) {
    if (count <= 0) return;
    DrawQuads(quads, count);
    ++HudFrame.drawCalls;
}

void SelectTexture(RenderDeviceAdapter* a, int32_t number) {
    if (a) a->SetTexture(number);
}

bool Finite(float v) { return std::isfinite(v); }

void DrawMiniMap(RenderDeviceAdapter* a, RiderEntity** racers, const RiderEntity* p) {
    // Without an adapter or a track picture there is no map, and therefore no dots.
    if (!a || BindTrackInfoTexture(a) != 0) return;
    Draw(L.map, 1);
    HudFrame.miniMap = 1;
    int32_t n = 0;
    int32_t playerSlot = -1;
    // The first pass takes the other racers and the second the player, so the player's dot comes
    // last in the list. Each slot passes the test in one pass only, so n cannot exceed RACE_SLOTS.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t k = 0; k < RACE_SLOTS; ++k) {
            const RiderEntity* r = racers[k];
            if (!r || (pass == 0) == (r == p)) continue;
            const float mx = r->mapPosition[0], my = r->mapPosition[1];
            // Positions are fractions of the map; anything outside 0 to 1 or not finite gets no
            // dot.
            if (!Finite(mx) || !Finite(my) || mx < 0.0f || mx > 1.0f || my < 0.0f || my > 1.0f) continue;
            // The map is a 112-pixel square at (13, 354), and its y runs upward while the screen's
            // runs down. A position of (0.5, 0.25) lands at (69, 438).
            const float cx = 13.0f + 112.0f * mx, cy = 354.0f + 112.0f * (1.0f - my);
            Place(L.dots[n], cx - 4, cy - 4, cx + 4, cy + 4, r->markerColour, kDotDepth);
            L.dots[n].texRect = Glyph(kCells.mapDot);
            HudFrame.dotOrder[n] = k;
            if (r == p) playerSlot = k;
            ++n;
        }
    }
    (void)playerSlot;
    if (n == 0) return;
    SelectTexture(a, RaceOverlays.idTexture);
    Draw(L.dots, n);
    HudFrame.dots = n;
}

void DrawStuntPanel(const RiderEntity* p) {
    Digits(L.stunt + 3, 5, p->stuntPoints, kCells.digitA, 4);
    float m = p->stuntMultiplier;
    // A broken or negative multiplier shows as 0.0 rather than reaching the integer conversion.
    if (!Finite(m) || m < 0.0f) m = 0.0f;
    const int32_t whole = Clamp(FloatToInt32(m), 0, 9);
    // The tenth is held too: a multiplier of 12 gives 9 for the whole part and 30 for the rest, so
    // it shows as 9.9.
    const int32_t tenth = Clamp(FloatToInt32((m - static_cast<float>(whole)) * 10.0f), 0, 9);
    L.stunt[8].texRect = Glyph(kCells.digitA[whole]);
    L.stunt[9].texRect = Glyph(kCells.multiplierPoint);
    L.stunt[10].texRect = Glyph(kCells.digitA[tenth]);
    Digits(L.stunt + 11, 5, p->stuntTotal, kCells.digitA, 4);
    Draw(L.stunt, 16);
    HudFrame.stuntPanel = 1;
}

void DrawLapList(RiderEntity** racers, const RiderEntity* p) {
    // Holding the index keeps all three lapTimes reads below inside the array.
    const int32_t lap = Clamp(p->lapIndex, 0, MAX_LAPS - 1);
    int32_t first, current;
    if (lap < 2) {
        first = 0;
        current = lap;
    } else {
        // From the third lap on the window slides and the current lap stays in the bottom row:
        // index 5 shows laps 4, 5 and 6.
        first = lap - 2 > MAX_LAPS - 3 ? MAX_LAPS - 3 : lap - 2;
        current = 2;
    }
    for (int32_t r = 0; r < 3; ++r)
        LapRow(L.lapList + 1 + r * kRowQuads, first + r + 1, p->lapTimes[first + r],
               r == current ? HUD_CURRENT_ROW_COLOUR : kWhite);
    TimeToDigitGlyphs(BestLapOfAll(racers), L.lapList + 32, kWhite);
    Draw(L.lapList, 40);
    HudFrame.lapList = 1;
    // Reported as a lap number counted from 1, unlike the index.
    HudFrame.firstLap = first + 1;
    HudFrame.currentRow = current;
}

// Event mode 2 overrides the category, so such an event never counts as freestyle here.
bool FreestyleEvent() {
    return RaceSession.event && RaceSession.event->category == 2 && Config.eventMode != 2;
}

void DrawRacingPanel(RiderEntity** racers, uint32_t racerCount, const RiderEntity* p) {
    // Clearing the top bit keeps the value positive as a signed number; TimeToDigitGlyphs would
    // show a negative one as zero.
    TimeToDigitGlyphs(static_cast<int32_t>(GetRaceClock() & 0x7FFFFFFFu), L.clock + 1, kWhite);
    Draw(L.clock, 9);
    HudFrame.raceClock = 1;
    float kmh = p->speed;
    if (!Finite(kmh)) kmh = 0.0f;
    // Speed arrives in km/h and is shown in mph: 100 becomes 62, with the hundreds cell blank.
    const int32_t mph = Clamp(FloatToInt32(kmh * 0.62137f), 0, 999);
    Digits(L.speed, 3, mph, kCells.big, 2);
    Draw(L.speed, 6);
    HudFrame.speed = 1;
    HudFrame.speedShown = mph;
    // Freestyle shows the score in place of position and laps, so the function ends here.
    if (FreestyleEvent()) {
        Digits(L.stuntScore + 1, 7, p->stuntScore, kCells.digitA, 6);
        Draw(L.stuntScore, 8);
        HudFrame.stuntScore = 1;
        return;
    }
    // Once a finishing place is set it replaces the running place.
    const int32_t place = p->finishPlace ? p->finishPlace : p->place;
    L.position[0].texRect = Glyph(kCells.big[Clamp(place, 0, 9)]);
    L.position[2].texRect = Glyph(kCells.digitB[Clamp(static_cast<int32_t>(racerCount), 0, 9)]);
    Draw(L.position, 3);
    HudFrame.position = 1;
    // In mode 2 the count of targets against the race's total takes the place of the lap list.
    if (Config.eventMode == 2) {
        const int32_t node = p->body ? p->body->targetSequence : 0;
        Digits(L.target, 2, node, kCells.big, 1);
        Digits(L.target + 3, 2, Config.raceCount, kCells.digitB, 0);
        L.target[2].texRect = Glyph(kCells.bigSlash);
        Draw(L.target, 5);
        HudFrame.targetCount = 1;
    } else {
        DrawLapList(racers, p);
    }
}

void DrawResultOverlay(RiderEntity** racers, const RiderEntity* p) {
    HudFrame.resultOverlay = 1;
    if (RaceSession.network == 0) Draw(L.pressEsc, 9);
    if (FreestyleEvent()) {
        Digits(L.finalScore + 17, 7, p->stuntScore, kCells.digitA, 6);
        Draw(L.finalScore, 24);
        // The clock quads are used again to show the time limit: 5 minutes becomes 300000 ms and
        // reads 05:00.00.
        const int32_t minutes = Clamp(Config.timeLimit, 1, 20);
        TimeToDigitGlyphs(minutes * 60000, L.clock + 1, kWhite);
        Draw(L.clock, 9);
        return;
    }
    const int32_t place = p->finishPlace ? p->finishPlace : p->place;
    L.finalPosition[8].texRect = Glyph(kCells.big[Clamp(place, 0, 9)]);
    TimeToDigitGlyphs(BestLapOfAll(racers), L.finalPosition + 10, kWhite);
    // Mode 2 has one time row. Otherwise there is a row per lap, so three laps draw 19 + 30 = 49
    // quads.
    const int32_t rows = Config.eventMode == 2 ? 1 : Clamp(Config.laps, 1, kMaxResultRows);
    for (int32_t r = 0; r < rows; ++r) LapRow(L.finalPosition + 19 + r * kRowQuads, r + 1, p->lapTimes[r], kWhite);
    Draw(L.finalPosition, 19 + rows * kRowQuads);
}

// The camera's matrix rows: right, second and third axes, then its position.
bool CameraMatrix(float* m) {
    // The matrix is usable only when this returns true; a missing camera, a missing object or a
    // failed query gives false.
    return RaceSession.camera && RaceSession.camera->object && GetSceneObjectMatrix(RaceSession.camera->object, m) == 0;
}

void DrawDirectionWarnings(RenderDeviceAdapter* a, RenderContext* context) {
    if (RacePhase != RACE_PHASE_RACING || ReplayPanelOn()) return;
    if (FreestyleEvent()) return;
    // The warnings follow the rider the camera watches, who need not be the player's racer.
    const RiderEntity* watched = RaceSession.camera ? RaceSession.camera->target : nullptr;
    const BikeBody* b = watched ? watched->body : nullptr;
    if (!b) return;
    // Measured from a point 5 above the bike's centre to the target.
    Vec3 d = {b->targetPoint.x - b->centre.x, b->targetPoint.y - b->centre.y, b->targetPoint.z - (b->centre.z + 5.0f)};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // At zero distance there is no direction, and both the arrow and the wrong-way test are
    // skipped.
    const bool haveD = Finite(len) && len > 0.0f;
    if (haveD) d = {d.x / len, d.y / len, d.z / len};
    // Mode 2 always takes this branch, so the arrow shows there even inside the track area.
    if (!b->insideTrackArea || Config.eventMode == 2) {
        if (++RaceOverlays.offTrackFrames > HUD_OFFTRACK_FRAMES) {
            // Held at the limit, so the next frame's increment passes it again and the counter
            // cannot overflow.
            RaceOverlays.offTrackFrames = HUD_OFFTRACK_FRAMES;
            float cam[16];
            if (haveD && RaceOverlays.arrowMesh && CameraMatrix(cam)) {
                // Side axis from d and up; a vertical d takes x.
                Vec3 s = {d.y, -d.x, 0.0f};
                const float sl = std::sqrt(s.x * s.x + s.y * s.y);
                s = sl > 1e-6f ? Vec3{s.x / sl, s.y / sl, 0.0f} : Vec3{1.0f, 0.0f, 0.0f};
                // The cross product of the side axis and d completes three perpendicular axes: d =
                // (0, 1, 0) gives s = (1, 0, 0) and u = (0, 0, 1).
                const Vec3 u = {s.y * d.z - s.z * d.y, s.z * d.x - s.x * d.z, s.x * d.y - s.y * d.x};
                // The arrow turns toward the target but travels with the camera, 10 units along
                // its second axis and 7 against its third.
                Matrix4 m = {{s.x, s.y, s.z, 0, d.x, d.y, d.z, 0, u.x, u.y, u.z, 0,
                              cam[12] + 10.0f * cam[4] - 7.0f * cam[8], cam[13] + 10.0f * cam[5] - 7.0f * cam[9],
                              cam[14] + 10.0f * cam[6] - 7.0f * cam[10], 1}};
                RaceOverlays.arrowMesh->Draw(context, &m, 0, nullptr);
                HudFrame.arrow = 1;
            }
            // Mode 2 shows the arrow without the words.
            if (Config.eventMode != 2) {
                SelectTexture(a, RaceOverlays.textTexture);
                Draw(L.offTrack, 8);
                HudFrame.offTrack = 1;
            }
        }
        return;
    }
    // Returning to the track restarts the delay, so short excursions do not add up.
    RaceOverlays.offTrackFrames = 0;
    SelectTexture(a, RaceOverlays.textTexture);
    if (!b->riding || !haveD) return;
    // With ground contact the bike's own forward axis counts, in the air topForward.
    const Vec3 h = b->contactBits ? b->forward : b->topForward;
    const float dot = d.x * h.x + d.y * h.y + d.z * h.z;
    // For unit vectors this means heading more than about 107 degrees away from the target.
    if (dot < -0.3f) {
        // Frames are turned into time, so the delay does not depend on the frame rate: 50 frames a
        // second add 20 ms each. A useless rate adds nothing.
        const float fps = FrameRate.framesPerSecond;
        if (Finite(fps) && fps > 0.0f) {
            // Below one frame a second a frame counts as 202 ms at most.
            const int32_t ms = fps < 1.0f ? 202 : FloatToInt32(1000.0f / fps);
            // Stops at the largest value instead of overflowing.
            RaceOverlays.wrongWayMs = RaceOverlays.wrongWayMs > INT32_MAX - ms ? INT32_MAX : RaceOverlays.wrongWayMs + ms;
        }
        if (RaceOverlays.wrongWayMs > HUD_WRONG_WAY_MS) {
            Draw(L.wrongWay, 9);
            HudFrame.wrongWay = 1;
        }
    } else {
        // One frame with an acceptable heading starts the count over, so only an unbroken stretch
        // raises the warning.
        RaceOverlays.wrongWayMs = 0;
    }
}

// The sign is dropped, so -0.3 and 0.3 are both yellow. Green, yellow, red and white follow as the
// offset grows.
uint32_t MagnitudeColour(float v) {
    const float m = std::fabs(v);
    // Opaque: a see-through bar would hide the very warning it carries.
    if (m < 0.15f) return 0xFF00FF00u;
    if (m < 0.4f) return 0xFFFFFF00u;
    if (m < 1.0f) return 0xFFFF0000u;
    return 0xFFFFFFFFu;
}

void DrawGyro(RenderDeviceAdapter* a, const RiderEntity* p) {
    const BikeBody* b = p->body;
    // The balance of the trick: the wobble runs while it is active, its
    // offset is the balance point, and the stunt's place rule (1 not on the
    // ground below speed 50, 2 in the air only) is the stunt state.
    if (!b->wobbleActive || b->kind != BODY_PLAYER || !b->riding) return;
    // With two axes the gauge works both ways; otherwise only the left and right bars are used.
    const int32_t mode = b->wobble.axes == 2 ? 2 : 1;
    const float clip = p->model ? p->model->clipProgress : 0.0f;
    // Clears the colours of the previous frame, since at most one bar per axis is coloured below.
    for (int i = 0; i < 4; ++i) L.gyro[i].colour = HUD_GYRO_FRAME_COLOUR;
    const float bx = Finite(b->wobble.offset.x) ? b->wobble.offset.x : 0.0f;
    const float by = Finite(b->wobble.offset.y) ? b->wobble.offset.y : 0.0f;
    // A zero or negative offset colours the left bar, a positive one the right; on the other axis
    // zero or negative is the bottom bar.
    L.gyro[bx <= 0.0f ? 2 : 3].colour = MagnitudeColour(bx);
    L.gyro[by <= 0.0f ? 1 : 0].colour = MagnitudeColour(by);
    // Only the dot's position is limited. The bar colours use the full offset, so they can still
    // reach the step beyond 1.
    const float cbx = bx < -1.0f ? -1.0f : bx > 1.0f ? 1.0f : bx;
    const float cby = by < -1.0f ? -1.0f : by > 1.0f ? 1.0f : by;
    // Offset 0.5 puts the dot's left edge at 380. At -1 and 1 it reaches 140 and 460, exactly on
    // the side bars.
    const float dx = 300.0f + 160.0f * cbx;
    // Screen y runs down, so a positive offset is subtracted to move the dot up.
    const float dy = 220.0f + (mode == 2 ? -160.0f * cby : 0.0f);
    Place(L.gyro[5], dx, dy, dx + 40, dy + 40);
    L.gyro[5].texRect = Glyph(kCells.gyroDot);
    const bool ground = b->contactBits != 0;
    // Rule 1 turns the dot red on the ground, in the middle of the clip and below speed 50; rule 2
    // does so on any ground contact.
    const bool red = (b->stuntPlaceRule == 1 && ground && clip > 0.2f && clip < 0.8f && b->speed < 50.0f) ||
                     (b->stuntPlaceRule == 2 && ground);
    L.gyro[5].colour = red ? 0xFFFF0000u : 0xFFFFFFFFu;
    HudFrame.gyroDotColour = L.gyro[5].colour;
    SelectTexture(a, RaceOverlays.gyroTexture);
    if (mode == 2)
        Draw(L.gyro, 6);
    else
        Draw(L.gyro + 2, 4);
    HudFrame.gyro = 1;
}

void DrawViewIndicator(RenderDeviceAdapter* a) {
    if (RaceCamera.labelTimer <= 0) return;
    const int32_t mode = RaceCamera.mode;
    // Mode 3 and unknown modes keep the last cell, so the index below stays within the five cells.
    if (mode >= 0 && mode <= 4 && mode != 3) RaceOverlays.viewCell = mode;
    L.view[0].texRect = Glyph(kCells.view[RaceOverlays.viewCell]);
    SelectTexture(a, RaceOverlays.replayOffTexture);
    Draw(L.view, 1);
    HudFrame.viewIndicator = 1;
    HudFrame.viewCell = RaceOverlays.viewCell;
}

// Returns the texture number, or 0 when the picture did not load or no number was assigned. A
// missing mask leaves the texture usable without it.
int32_t LoadSheet(RenderDeviceAdapter* a, const char* name, const char* image, const char* alpha) {
    int32_t number = 0;
    ImageBuffer* picture = LoadCachedBitmap(image);
    if (!picture) return 0;
    a->LoadTexture(name, picture, &number, 0);
    if (number && alpha) {
        if (ImageBuffer* mask = LoadCachedBitmap(alpha)) a->SetTextureAlpha(number, mask, 1);
    }
    return number;
}

}  // namespace

// 83456 ms gives hundredths 45, seconds 23 and minutes 1, shown as 01:23.45. Minutes wrap at 60,
// so a full hour reads 00:00.00, and negative times read as zero.
void TimeToDigitGlyphs(int32_t timeMs, ScreenQuad* q, uint32_t colour) {
    const uint32_t t = timeMs < 0 ? 0u : static_cast<uint32_t>(timeMs);
    const uint32_t hundredths = t / 10 % 100;
    const uint32_t seconds = t / 1000 % 60;
    const uint32_t minutes = t / 60000 % 60;
    // Ordered from right to left like PlaceTimeField; the zeros at 2 and 5 only hold the places of
    // the point and the colon.
    const uint32_t digits[8] = {hundredths % 10, hundredths / 10, 0, seconds % 10, seconds / 10, 0, minutes % 10,
                                minutes / 10 % 6};
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            q[i].texRect = Glyph(kCells.point);
        else if (i == 5)
            q[i].texRect = Glyph(kCells.colon);
        else
            q[i].texRect = Glyph(kCells.timeDigit[digits[i]]);
        q[i].colour = colour;
    }
}

int32_t InitRaceOverlays(RenderDeviceAdapter* adapter) {
    // Releases what an earlier call loaded, so calling this again does not leak the old sheets.
    FreeRaceOverlays();
    if (!L.built) BuildLists();
    RaceOverlays.adapter = adapter;
    // Without an adapter the layout still exists and the call succeeds, but no textures or arrow
    // are available.
    if (!adapter) return 0;
    RaceOverlays.gyroTexture = LoadSheet(adapter, "WibraGiroStuff", "gyro\\gyro.bmp", "gyro\\gyro-a.bmp");
    RaceOverlays.textTexture = LoadSheet(adapter, "TEXT", "TEXTURES\\OVERLAY\\TEXT.BMP", "TEXTURES\\OVERLAY\\TEXTA.BMP");
    RaceOverlays.idTexture = LoadSheet(adapter, "ID", "TEXTURES\\OVERLAY\\ID.BMP", "TEXTURES\\OVERLAY\\IDA.BMP");
    RaceOverlays.replayOffTexture =
        LoadSheet(adapter, "ReplayOff", "TEXTURES\\OVERLAY\\replayoff.bmp", "TEXTURES\\OVERLAY\\replayoff_a.bmp");
    RaceOverlays.replayOnTexture =
        LoadSheet(adapter, "ReplayOn", "TEXTURES\\OVERLAY\\replayon.bmp", "TEXTURES\\OVERLAY\\replayon_a.bmp");
    auto* mesh = new (std::nothrow) MeshModel(adapter);
    // The sheets loaded so far stay in RaceOverlays on this and the next failure, and
    // FreeRaceOverlays releases them.
    if (!mesh) return HUD_E_OUT_OF_MEMORY;
    if (!mesh->Load("dirarow\\dirarow.JM5", 0)) {
        delete mesh;
        return HUD_E_OUT_OF_MEMORY;
    }
    mesh->Scale(0.04f, 0.04f, 0.04f);
    RaceOverlays.arrowTexture = LoadSheet(adapter, "WibraArrowStuff", "dirarow\\dirarow.bmp", nullptr);
    if (RaceOverlays.arrowTexture) mesh->SetMaterialTexture(0, static_cast<uint32_t>(RaceOverlays.arrowTexture));
    // Stored only once it is loaded and scaled, so a non-null pointer means the arrow can be
    // drawn.
    RaceOverlays.arrowMesh = mesh;
    return 0;
}

int32_t FreeRaceOverlays() {
    RenderDeviceAdapter* a = RaceOverlays.adapter;
    // Textures are released through the adapter that loaded them, so it must still be alive here.
    if (a) {
        for (int32_t t : {RaceOverlays.gyroTexture, RaceOverlays.replayOffTexture, RaceOverlays.replayOnTexture,
                          RaceOverlays.arrowTexture, RaceOverlays.textTexture, RaceOverlays.idTexture})
            if (t) a->ReleaseTexture(t);
    }
    delete RaceOverlays.arrowMesh;
    // Also resets the warning counters, the view cell and the adapter pointer, which makes a
    // second call harmless. The quad layout in L is kept.
    RaceOverlays = RaceOverlaySet{};
    return 0;
}

int32_t DrawRaceHud(RiderEntity** racers, uint32_t racerCount, uint32_t playerRacer, RenderContext* context) {
    // Cleared before the checks, so a call that returns early leaves an empty record and not the
    // last frame's.
    HudFrame = HudFrameRecord{};
    if (!racers || playerRacer >= RACE_SLOTS) return 0;
    const RiderEntity* p = racers[playerRacer];
    if (!p || !p->body) return 0;
    if (!L.built) BuildLists();
    RenderDeviceAdapter* a = RaceOverlays.adapter;
    if (racerCount > RACE_SLOTS) racerCount = RACE_SLOTS;
    const BikeBody* b = p->body;

    if (RaceSession.hudToggles[1]) DrawMiniMap(a, racers, p);   // 1
    // The mini map may have left another texture selected. Steps 3 to 8 select none themselves and
    // rely on this one.
    SelectTexture(a, RaceOverlays.textTexture);                  // 2
    if (ReplayPanelOn()) {                                       // 3
        Digits(L.replayCounter, 4, ReplayPositionCounter(), kCells.digitA, 0);
        Draw(L.replayCounter, 4);
        HudFrame.replayCounter = 1;
    }
    if (b->trick != 0 && b->riding) {                            // 4
        const char* name = TrickName(b->trick);
        if (name && name[0]) {
            const int n = LayoutLetters(L.trick, kMaxTrick, name, false);
            Draw(L.trick, n);
            HudFrame.trickName = 1;
            HudFrame.trickX = (40 - n) * 8;
        }
    }
    // Makes the message blink: in every 1000 ms of remaining time it is hidden while the remainder
    // is 300 or less, so it shows at 2600 and not at 2250.
    if (p->messageTime > 0 && p->messageTime % 1000 > 300) {     // 5
        const int n = LayoutLetters(L.message, kMaxMessage, p->messageText, true);
        Draw(L.message, n);
        HudFrame.message = n > 0;
    }
    // Steps 6 to 8 split the race phases: the racing panel covers 4 to 8 and the result overlay 9
    // and 10, while the stunt panel may appear in any phase below 10.
    if (p->stuntDisplayTime > 0 && RacePhase < 10) DrawStuntPanel(p);   // 6
    if (RaceSession.hudToggles[0] && RacePhase >= 4 && RacePhase <= 8) DrawRacingPanel(racers, racerCount, p);  // 7
    if (RacePhase == 9 || RacePhase == 10) DrawResultOverlay(racers, p);  // 8
    DrawDirectionWarnings(a, context);                           // 9
    if (b->trick != 0) DrawGyro(a, p);                           // 10
    if (ReplayPanelOn()) {                                       // 11
        // The panel returns its own number of draw calls, added here because Draw did not count
        // them.
        HudFrame.drawCalls += DrawReplayPanel(a, RaceOverlays.replayOffTexture, RaceOverlays.replayOnTexture);
        HudFrame.replayPanel = 1;
    }
    // Selects its own sheet, so it does not matter which texture the steps before it left behind.
    DrawViewIndicator(a);                                        // 12
    return 0;
}
