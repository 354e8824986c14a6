// The race HUD on hand-made racers without a device: which elements a frame
// draws, the glyphs of times, laps and speed, and the warnings' timers.
#include "game/RaceHud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "game/ReplayPanel.h"
#include "sim/BikeBody.h"
#include "sim/RaceCamera.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderEntity.h"
#include "sim/RiderModel.h"
#include "world/Camera.h"
#include "os/Clock.h"
#include "os/RecordingRenderDevice.h"
#include "os/Services.h"
#include "render/RenderDeviceAdapter.h"
#include "tests/support/DisplayScope.h"
#include "world/TrackInfo.h"
#include "world/WorldList.h"

namespace {

// The texture cell of a quad in sheet pixels.
std::array<int, 4> CellOf(const ScreenQuad& q) {
    // The stored coordinates are fractions of a 256 pixel sheet, in the order left, top, right,
    // bottom. They are rounded because a float just under a whole pixel would otherwise be cut
    // down to the one before.
    return {static_cast<int>(std::lround(q.texRect[0] * 256)), static_cast<int>(std::lround(q.texRect[1] * 256)),
            static_cast<int>(std::lround(q.texRect[2] * 256)), static_cast<int>(std::lround(q.texRect[3] * 256))};
}

// The time digit shown by a time-field quad (-1 for a separator).
int TimeDigit(const ScreenQuad& q) {
    const auto c = CellOf(q);
    // Digits lie in the top row, 24 pixels apart, so a left edge of 72 means 3 and 216 means 9.
    // The colon also has its top at 0, so it is told apart by its left edge of 240; the point
    // already fails on its top of 16.
    if (c[1] != 0 || c[0] >= 240) return -1;
    return c[0] / 24;
}

std::string TimeText(const ScreenQuad* q) {
    std::string s;
    // Quad 0 holds the last digit, so the text is read from 7 down to 0. The separators are put in
    // by position without a look at their quads, whose cells the time test checks itself. A
    // separator in a digit's place would come out as '/' and fail the comparison.
    for (int i = 7; i >= 0; --i) {
        if (i == 5) s += ':';
        else if (i == 2) s += '.';
        else s += static_cast<char>('0' + TimeDigit(q[i]));
    }
    return s;
}

// Gives each test one player in slot 0, racing, on the track and heading straight for its target,
// so no warning is due. A test changes a few fields, calls Draw and reads HudFrame, which
// describes the latest draw.
struct RaceHudTest : ::testing::Test {
    std::unique_ptr<BikeBody> body = std::make_unique<BikeBody>();
    std::unique_ptr<RiderEntity> rider = std::make_unique<RiderEntity>();
    RiderEntity* racers[RACE_SLOTS] = {};
    WorldListEntry event;
    CameraObject camera{};
    // Set when the fixture is constructed, before SetUp overwrites Config.
    ConfigRecord savedConfig = Config;

    void SetUp() override {
        *body = BikeBody{};
        *rider = RiderEntity{};
        rider->body = body.get();
        rider->markerColour = 0xFFFF0000u;
        rider->place = 2;
        body->riding = 1;
        body->kind = BODY_PLAYER;
        body->insideTrackArea = 1;
        // Forward points along +x and so does the way to the target at x = 100. The wrong way
        // tests turn this round.
        body->forward = {1, 0, 0};
        body->topForward = {1, 0, 0};
        body->targetPoint = {100, 0, 5};
        racers[0] = rider.get();
        event.category = 0;
        RaceSession = RaceSessionRecord{};
        RaceSession.event = &event;
        RaceSession.camera = &camera;
        camera.target = rider.get();
        Config = DefaultConfigRecord();
        Config.laps = 3;
        Config.eventMode = 1;
        RacePhase = RACE_PHASE_RACING;
        FrameRate.framesPerSecond = 60.0f;
        // With no adapter the overlays still start, but there is no map texture and no arrow mesh.
        // HudFrame is filled all the same.
        ASSERT_EQ(InitRaceOverlays(nullptr), 0);
    }
    void TearDown() override {
        FreeRaceOverlays();
        RaceSession = RaceSessionRecord{};
        RacePhase = 0;
        Config = savedConfig;
        FrameRate = FrameStats{};
    }
    // The ASSERT ends just this helper, so after a failed draw the test goes on to its own checks.
    void Draw() { ASSERT_EQ(DrawRaceHud(racers, 1, 0, nullptr), 0); }
};

TEST(RaceHudTime, DigitsOfMinutesSecondsAndHundredths) {
    ScreenQuad q[8] = {};
    // Hundredths are cut, not rounded: 59999 ms stays 00:59.99. Whole hours drop out, so 3600000
    // shows zero, and INT32_MAX leaves 1883647 ms after 596 hours, which is 31:23.64. Negative
    // times show as zero.
    const struct {
        int32_t ms;
        const char* text;
    } cases[] = {{61234, "01:01.23"}, {3600000, "00:00.00"}, {0, "00:00.00"}, {59999, "00:59.99"},
                 {3599990, "59:59.99"}, {-5, "00:00.00"}, {INT32_MAX, "31:23.64"}};
    for (const auto& c : cases) {
        TimeToDigitGlyphs(c.ms, q, 0xFF123456u);
        EXPECT_EQ(TimeText(q), c.text) << c.ms;
        for (const ScreenQuad& one : q) EXPECT_EQ(one.colour, 0xFF123456u);
    }
    // Separators: the point and the colon cells.
    EXPECT_EQ(CellOf(q[2]), (std::array<int, 4>{240, 16, 256, 32}));
    EXPECT_EQ(CellOf(q[5]), (std::array<int, 4>{240, 0, 256, 16}));
}

TEST(RaceHudTricks, NamesByIdAndNothingOutside) {
    EXPECT_STREQ(TrickName(1), "SARAN WRAP");
    EXPECT_STREQ(TrickName(36), "NAC NAC");
    EXPECT_STREQ(TrickName(29), "DOUBLE CAN CAN");
    // An id inside the table without a name gives an empty string; an id outside 1 to 50 gives
    // null. Callers have to allow for both.
    EXPECT_STREQ(TrickName(13), "");
    EXPECT_STREQ(TrickName(50), "");
    EXPECT_EQ(TrickName(0), nullptr);
    EXPECT_EQ(TrickName(51), nullptr);
    EXPECT_EQ(TrickName(-7), nullptr);
    int named = 0;
    // Reads the first character of every entry, so it also needs each id in the range to give a
    // string and not null.
    for (int id = 1; id <= TRICK_NAME_COUNT; ++id) named += TrickName(id)[0] != 0;
    EXPECT_EQ(named, 24);
}

TEST_F(RaceHudTest, LapRowsFollowTheLapIndex) {
    // Rows count from 1, and 0 marks none. The lap marked is first + current - 1: index 5 gives 4
    // + 2 - 1 = 5. Index 9 shows the same rows as 8, and a negative index the same as 0.
    const struct {
        int lap, first, current;
    } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 1, 2}, {5, 4, 2}, {8, 7, 2}, {9, 7, 2}, {-3, 1, 0}};
    for (const auto& c : cases) {
        rider->lapIndex = c.lap;
        Draw();
        EXPECT_EQ(HudFrame.lapList, 1);
        EXPECT_EQ(HudFrame.firstLap, c.first) << "lap index " << c.lap;
        EXPECT_EQ(HudFrame.currentRow, c.current) << "lap index " << c.lap;
    }
}

TEST_F(RaceHudTest, SpeedInMilesPerHourHeldToThreeDigits) {
    // The fraction is cut: 160.9 km/h is 99.98 mph and shows 99. Too high a speed is held at 999,
    // but infinity, like NaN and negative speeds, shows 0.
    const struct {
        float kmh;
        int mph;
    } cases[] = {{0.5f, 0}, {160.9f, 99}, {1000.0f, 621}, {-3.0f, 0}, {NAN, 0}, {5000.0f, 999}, {INFINITY, 0}};
    for (const auto& c : cases) {
        rider->speed = c.kmh;
        Draw();
        EXPECT_EQ(HudFrame.speedShown, c.mph) << c.kmh;
    }
}

TEST_F(RaceHudTest, TogglesAndPhasesChooseTheElements) {
    body->trick = 3;  // "DOUBLE CANDY BAR", 16 letters
    // Time left to show the stunt panel; with none left the panel couldn't be expected below.
    rider->stuntDisplayTime = 500;
    for (int f9 = 0; f9 < 2; ++f9)
        for (int f10 = 0; f10 < 2; ++f10)
            for (int phase = 3; phase <= 10; ++phase) {
                RaceSession.hudToggles[0] = f9;
                RaceSession.hudToggles[1] = f10;
                RacePhase = phase;
                Draw();
                // The first toggle and phases 4 to 8 together bring up the clock, laps and
                // position. The result overlay and the trick name ignore both toggles.
                const bool racing = f9 && phase >= 4 && phase <= 8;
                EXPECT_EQ(HudFrame.raceClock, racing) << f9 << f10 << phase;
                EXPECT_EQ(HudFrame.lapList, racing);
                EXPECT_EQ(HudFrame.position, racing);
                EXPECT_EQ(HudFrame.resultOverlay, phase >= 9);
                EXPECT_EQ(HudFrame.trickName, 1);
                // 16 letters at 16 pixels each are 256 wide, and centring that on a 640 pixel
                // screen leaves (640 - 256) / 2 = 192 on the left.
                EXPECT_EQ(HudFrame.trickX, 192);
                EXPECT_EQ(HudFrame.stuntPanel, phase < 10);
                EXPECT_EQ(HudFrame.miniMap, 0);  // no map texture without a device
            }
    // One past the last trick, where TrickName gives null; 13 below gives an empty string. Neither
    // may count as a name drawn.
    body->trick = 51;
    Draw();
    EXPECT_EQ(HudFrame.trickName, 0);
    body->trick = 13;  // unnamed
    Draw();
    EXPECT_EQ(HudFrame.trickName, 0);
}

TEST_F(RaceHudTest, EventKindsChooseThePositionPanel) {
    Draw();
    EXPECT_EQ(HudFrame.position, 1);
    EXPECT_EQ(HudFrame.lapList, 1);
    // In event mode 1 this category swaps the position and the laps for the stunt score.
    event.category = 2;
    Draw();
    EXPECT_EQ(HudFrame.stuntScore, 1);
    EXPECT_EQ(HudFrame.position, 0);
    EXPECT_EQ(HudFrame.lapList, 0);
    // Event mode 2 outweighs the category, which is still 2 here: the position returns, the target
    // count joins it and the stunt score goes.
    Config.eventMode = 2;
    Draw();
    EXPECT_EQ(HudFrame.stuntScore, 0);
    EXPECT_EQ(HudFrame.position, 1);
    EXPECT_EQ(HudFrame.targetCount, 1);
    EXPECT_EQ(HudFrame.lapList, 0);
    // Values past their digits stay inside the glyph sets.
    rider->place = 1234;
    rider->stuntScore = -77;
    // The target count is drawn in event mode 2, so it is tried with too many digits here, before
    // the mode goes back to 1 for the laps.
    body->targetSequence = 100000;
    Config.raceCount = -1;
    Draw();
    event.category = 0;
    Config.eventMode = 1;
    rider->lapIndex = 1 << 30;
    Config.laps = 1 << 20;
    RacePhase = RACE_PHASE_FINISHED;
    Draw();
    EXPECT_EQ(HudFrame.resultOverlay, 1);
}

TEST_F(RaceHudTest, MessagesBlink) {
    std::strcpy(rider->messageText, "LAP 2 OF 3");
    // The times are what the message has left. It is shown at 4500 and hidden at 4200, so it
    // blinks by the time left and not by frames drawn. The last change comes between 301 and 300,
    // and from zero down it stays hidden although the text is still set.
    const struct {
        int ms;
        int shown;
    } cases[] = {{4500, 1}, {4200, 0}, {301, 1}, {300, 0}, {0, 0}, {-700, 0}};
    for (const auto& c : cases) {
        rider->messageTime = c.ms;
        Draw();
        EXPECT_EQ(HudFrame.message, c.shown) << c.ms;
    }
}

TEST_F(RaceHudTest, WrongWayAfterFourSecondsAtAnyFrameRate) {
    body->forward = {-1, 0, 0};
    body->topForward = {-1, 0, 0};
    body->contactBits = 1;
    // The warning comes once the count passes 4000 ms. At 60 frames a second each frame adds 16,
    // so 250 frames reach 4000 exactly and the 251st shows it. At 0.5 a frame adds 202 and not
    // 2000, which gives 20 frames. A rate of zero or NaN adds nothing.
    const struct {
        float fps;
        int framesToShow;  // 0: never
    } cases[] = {{60.0f, 4000 / 16 + 1}, {10.0f, 41}, {0.0f, 0}, {0.5f, 4000 / 202 + 1}, {NAN, 0}};
    for (const auto& c : cases) {
        FrameRate.framesPerSecond = c.fps;
        // The count lives in the global RaceOverlays and would carry over from the case before.
        RaceOverlays.wrongWayMs = 0;
        int shownAt = 0;
        // 400 frames is well past the longest expected wait of 251, so a shownAt still at 0 means
        // never.
        for (int f = 1; f <= 400 && !shownAt; ++f) {
            Draw();
            if (HudFrame.wrongWay) shownAt = f;
        }
        EXPECT_EQ(shownAt, c.framesToShow) << c.fps;
    }
    FrameRate.framesPerSecond = 60.0f;
    // 300 frames at 16 ms are 4800 ms, enough to pass the limit. The later loops use the same
    // length, so a missing warning there isn't just a short wait.
    for (int f = 0; f < 300; ++f) Draw();
    EXPECT_EQ(HudFrame.wrongWay, 1);
    // Turning forward alone is enough, with topForward still pointing back. The count drops to
    // zero at once instead of running down.
    body->forward = {1, 0, 0};
    Draw();
    EXPECT_EQ(HudFrame.wrongWay, 0);
    EXPECT_EQ(RaceOverlays.wrongWayMs, 0);
    // A target at the rider's own eye point gives no direction: nothing counts.
    body->forward = {-1, 0, 0};
    body->targetPoint = {body->centre.x, body->centre.y, body->centre.z + 5.0f};
    for (int f = 0; f < 300; ++f) Draw();
    EXPECT_EQ(HudFrame.wrongWay, 0);
    // NaN coordinates must not start the count either.
    body->targetPoint = {NAN, 0, 0};
    for (int f = 0; f < 300; ++f) Draw();
    EXPECT_EQ(HudFrame.wrongWay, 0);
    // Only while racing.
    body->targetPoint = {100, 0, 5};
    RacePhase = RACE_PHASE_FINISHED;
    for (int f = 0; f < 300; ++f) Draw();
    EXPECT_EQ(HudFrame.wrongWay, 0);
}

TEST_F(RaceHudTest, OffTrackAfterThirtyFramesThenHeld) {
    body->insideTrackArea = 0;
    // This warning counts frames and not milliseconds, so the frame rate plays no part: 30 frames
    // stay quiet and the 31st shows the word.
    for (int f = 1; f <= 30; ++f) {
        Draw();
        EXPECT_EQ(HudFrame.offTrack, 0) << f;
    }
    Draw();
    EXPECT_EQ(HudFrame.offTrack, 1);
    // The count stops at this limit, however long the rider stays outside, and one frame back
    // inside clears it.
    EXPECT_EQ(RaceOverlays.offTrackFrames, HUD_OFFTRACK_FRAMES);
    EXPECT_EQ(HudFrame.arrow, 0);  // no arrow mesh without data
    body->insideTrackArea = 1;
    Draw();
    EXPECT_EQ(RaceOverlays.offTrackFrames, 0);
    EXPECT_EQ(HudFrame.offTrack, 0);
    // Event mode 2 counts too, without the word.
    Config.eventMode = 2;
    for (int f = 0; f < 40; ++f) Draw();
    EXPECT_EQ(HudFrame.offTrack, 0);
    EXPECT_EQ(RaceOverlays.offTrackFrames, HUD_OFFTRACK_FRAMES);
}

TEST_F(RaceHudTest, GyroOnlyForTheRidingPlayerInABalance) {
    body->trick = 5;
    body->wobbleActive = 1;
    Draw();
    EXPECT_EQ(HudFrame.gyro, 1);
    body->kind = BODY_COMPUTER;
    Draw();
    EXPECT_EQ(HudFrame.gyro, 0);
    body->kind = BODY_PLAYER;
    body->riding = 0;
    Draw();
    EXPECT_EQ(HudFrame.gyro, 0);
    body->riding = 1;
    // A NaN and an offset far out of range: the gyro must still be drawn and not be dropped for
    // its values.
    body->wobble.offset.x = NAN;
    body->wobble.offset.y = 7.0f;
    Draw();
    EXPECT_EQ(HudFrame.gyro, 1);
    body->wobbleActive = 0;
    Draw();
    EXPECT_EQ(HudFrame.gyro, 0);
}

TEST_F(RaceHudTest, NoPlayerDrawsNothing) {
    // Slot 3 is empty, 99 lies past the slots and the last call has no list at all. Each returns 0
    // and draws nothing.
    EXPECT_EQ(DrawRaceHud(racers, 1, 3, nullptr), 0);
    EXPECT_EQ(HudFrame.drawCalls, 0);
    EXPECT_EQ(DrawRaceHud(racers, 1, 99, nullptr), 0);
    EXPECT_EQ(DrawRaceHud(nullptr, 1, 0, nullptr), 0);
    EXPECT_EQ(HudFrame.drawCalls, 0);
    // Shows that drawCalls does rise without a device, so the zeros above mean something.
    Draw();
    EXPECT_GT(HudFrame.drawCalls, 0);
}

// On a recording device with a map texture: the dots of racers on the map,
// the player's last and red, one list in one draw.
TEST_F(RaceHudTest, MiniMapDotsOnTheRecordingDevice) {
    os::SystemClock clock;
    os::RecordingRenderDevice device;
    testsupport::DisplayScope display{&device};
    ASSERT_TRUE(display.HeapCreated());
    // The services point at locals of this test, so both pointers are cleared at its end.
    os::GetServices().clock = &clock;
    os::GetServices().window = &display.window;
    ASSERT_TRUE(display.window.Create({}));
    ASSERT_EQ(display.Start(), 0);
    ASSERT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);
    SetQuadBatchScreenSize(640, 480);
    // SetUp has already started the overlays without an adapter, so they are freed before starting
    // again with one.
    FreeRaceOverlays();
    ASSERT_EQ(InitRaceOverlays(&gRenderDeviceAdapter), HUD_E_OUT_OF_MEMORY);  // no arrow without data
    // A nonzero handle is enough for the HUD to draw the map.
    TrackInfo.textures = {1};

    RiderEntity others[RACE_SLOTS] = {};
    // Slots 2 and 5 lie on the map, whose edges count as inside; 3, 4, 6 and 7 fail through NaN,
    // infinity or a value outside 0 to 1. Slot 1 is never put into the list, and the player's
    // position is set separately.
    const float positions[RACE_SLOTS][2] = {{0.5f, 0.5f}, {0, 0}, {0.25f, 1.0f}, {NAN, 0.5f},
                                            {1.5f, 0.5f}, {0.0f, 0.0f}, {0.5f, -0.1f}, {INFINITY, 0}};
    for (int k = 1; k < RACE_SLOTS; ++k) {
        others[k].markerColour = 0xFFFFFFFFu;
        others[k].mapPosition[0] = positions[k][0];
        others[k].mapPosition[1] = positions[k][1];
    }
    rider->mapPosition[0] = 0.5f;
    rider->mapPosition[1] = 0.5f;
    for (int k : {2, 3, 4, 5, 6, 7}) racers[k] = &others[k];
    RaceSession.hudToggles[0] = 0;  // the map alone
    device.ClearLog();
    // Draw passes a racer count of 1, yet dots are expected for slots beyond it, so the map goes
    // by the filled slots and not by that count.
    Draw();
    EXPECT_EQ(HudFrame.miniMap, 1);
    ASSERT_EQ(HudFrame.dots, 3);
    EXPECT_EQ(HudFrame.dotOrder[0], 2);
    EXPECT_EQ(HudFrame.dotOrder[1], 5);
    EXPECT_EQ(HudFrame.dotOrder[2], 0);
    bool found = false;
    for (const auto& d : device.draws) {
        // Three dots of four corners each make 12 vertices, which picks their draw out of the log.
        // Vertices 0 to 3 are slot 2, 4 to 7 slot 5 and 8 to 11 the player.
        if (d.vertices.size() != 12) continue;
        found = true;
        EXPECT_EQ(d.vertices[0].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(d.vertices[8].diffuse, 0xFFFF0000u);
        // Slot 5 at the map's bottom left corner: centred on (13, 466).
        float minX = 1e9f, maxY = -1e9f;
        for (int v = 4; v < 8; ++v) {
            minX = std::min(minX, d.vertices[v].x);
            maxY = std::max(maxY, d.vertices[v].y);
        }
        // The dot reaches 4 pixels from its centre: 13 - 4 = 9 and 466 + 4 = 470.
        EXPECT_NEAR(minX, 9.0f, 0.6f);
        EXPECT_NEAR(maxY, 470.0f, 0.6f);
    }
    EXPECT_TRUE(found) << "the three dots go in one draw";
    RaceSession.hudToggles[1] = 0;
    Draw();
    EXPECT_EQ(HudFrame.miniMap, 0);
    EXPECT_EQ(HudFrame.dots, 0);
    TrackInfo.textures.clear();
    // Freed here while the local device still exists, since TearDown runs after it is gone.
    FreeRaceOverlays();
    FreeQuadBatch();
    os::GetServices().window = nullptr;
    os::GetServices().clock = nullptr;
}

// The balance dot turns red where the stunt's place rule would refuse it:
// on the ground below speed 50 mid-clip (rule 1), on the ground at all
// (rule 2); the wobble's axes choose one or two bars.
TEST_F(RaceHudTest, GyroReadsTheBodysWobbleAndPlaceRule) {
    RiderModelInstance model{};
    rider->model = &model;
    body->trick = 5;
    body->wobbleActive = 1;
    // The first four cases change one condition of rule 1 at a time: clip 0.1 is not mid-clip, 60
    // is too fast and no contact means airborne. Rule 2 turns red even at speed 90, and rule 0
    // stays white on the ground.
    const struct {
        int32_t rule, contact;
        float clip, speed;
        uint32_t colour;
    } cases[] = {
        {1, 1, 0.5f, 20.0f, 0xFFFF0000u}, {1, 1, 0.1f, 20.0f, 0xFFFFFFFFu}, {1, 1, 0.5f, 60.0f, 0xFFFFFFFFu},
        {1, 0, 0.5f, 20.0f, 0xFFFFFFFFu}, {2, 1, 0.0f, 90.0f, 0xFFFF0000u}, {2, 0, 0.5f, 10.0f, 0xFFFFFFFFu},
        {0, 1, 0.5f, 10.0f, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        // The first case reads 1105. Speed isn't part of the number, so the third case reads the
        // same.
        SCOPED_TRACE(c.rule * 1000 + c.contact * 100 + static_cast<int>(c.clip * 10));
        body->stuntPlaceRule = c.rule;
        body->contactBits = c.contact;
        // The rule goes by the body's speed, while the speed display reads the rider's.
        body->speed = c.speed;
        model.clipProgress = c.clip;
        Draw();
        ASSERT_EQ(HudFrame.gyro, 1);
        EXPECT_EQ(HudFrame.gyroDotColour, c.colour);
    }
    // One axis: left and right bars with the centre and dot; two: all six.
    rider->model = nullptr;
    body->wobble.axes = 1;
    Draw();
    const int32_t oneAxis = HudFrame.drawCalls;
    body->wobble.axes = 2;
    Draw();
    EXPECT_EQ(HudFrame.drawCalls, oneAxis) << "one list either way";
    EXPECT_EQ(HudFrame.gyro, 1);
}

// The indicator shows while the camera's label timer runs, with the cell of
// its mode; mode 3 keeps the last cell.
TEST_F(RaceHudTest, CameraViewIndicatorFollowsTheRaceCamera) {
    // The fixture doesn't restore RaceCamera, so this test saves it and puts it back itself.
    const RaceCameraState saved = RaceCamera;
    RaceCamera.labelTimer = 0;
    RaceCamera.mode = RACE_CAMERA_ORBIT;
    Draw();
    EXPECT_EQ(HudFrame.viewIndicator, 0);
    // The order matters, because modes 3 and 9 keep the cell of the case before: 3 shows 0 after
    // mode 0 and 1 after mode 1.
    for (const auto& c : std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {0, 0}, {3, 0}, {4, 4}, {1, 1}, {3, 1}, {9, 1}}) {
        RaceCamera.mode = c.first;
        RaceCamera.labelTimer = 1500;
        Draw();
        EXPECT_EQ(HudFrame.viewIndicator, 1) << c.first;
        EXPECT_EQ(HudFrame.viewCell, c.second) << c.first;
    }
    RaceCamera.labelTimer = -4;
    Draw();
    EXPECT_EQ(HudFrame.viewIndicator, 0);
    RaceCamera = saved;
}

// With the panel on: the position counter in per mille, the panel drawn, and
// no direction warnings; without a buffer the panel key's flag alone shows
// nothing.
TEST_F(RaceHudTest, ReplayPanelCounterAndNoWarnings) {
    body->forward = body->topForward = {-1, 0, 0};
    FrameRate.framesPerSecond = 10.0f;
    // 50 frames at 100 ms are 5 seconds, past the 4 second limit. The warning has to be up first,
    // so that its absence later is down to the panel.
    for (int f = 0; f < 50; ++f) Draw();
    ASSERT_EQ(HudFrame.wrongWay, 1);
    ASSERT_EQ(AllocReplayBuffer(REPLAY_MIN_BUFFER + 1000), 0);
    ReplayBuffer.panelOn = 1;
    ReplayBuffer.perMille = 437;
    Draw();
    EXPECT_EQ(HudFrame.replayCounter, 1);
    EXPECT_EQ(HudFrame.replayPanel, 1);
    EXPECT_EQ(HudFrame.wrongWay, 0);
    EXPECT_EQ(ReplayPositionCounter(), 437);
    // Each button has the bit of its number in ReplayButton.
    EXPECT_EQ(ReplayPanelFrame.litButtons, 1u << static_cast<int>(ReplayButton::Slot1)) << "slot 1 alone lit";
    FreeReplayBuffer();
    // Set again after the free, so that the missing buffer is the one reason left for showing
    // nothing.
    ReplayBuffer.panelOn = 1;
    Draw();
    EXPECT_EQ(HudFrame.replayPanel, 0);
    EXPECT_EQ(HudFrame.replayCounter, 0);
    ReplayBuffer = ReplayBufferRecord{};
}

}  // namespace
