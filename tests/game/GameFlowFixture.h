// The whole game through GameMain, headless: the recording device, a manual
// clock that moves 10 ms each poll, the demo track written to a temporary
// tracks folder (with copies under other track ids for championships), a
// menu driver for the screens and a rider that follows the AI line whenever
// a race runs. Race frames are not drawn (a software run of each would take
// minutes); menu frames, the pause menu among them, are.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/AppState.h"
#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"
#include "base/Maths.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "game/FlowMovies.h"
#include "game/FrontEnd.h"
#include "game/GameFlow.h"
#include "game/GameMain.h"
#include "game/Menu.h"
#include "game/RaceSession.h"
#include "os/ClockManual.h"
#include "os/InputScripted.h"
#include "os/PathsTempFolder.h"
#include "os/RecordingRenderDevice.h"
#include "platform/Input.h"
#include "render/QuadBatcher.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "tests/game/MenuDriver.h"
#include "tests/game/RaceFixture.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/ModuleScope.h"
#include "world/WorldList.h"

namespace flowtest {

constexpr int kKeyEsc = 1, kKeyReturn = 28;

// The demo world under another track id (and so another world-list entry).
inline std::string DemoWorldWithId(uint32_t trackId) {
    std::vector<uint8_t> bytes = racetest::DemoWorldBytes();
    for (size_t p = 8; p + 8 <= bytes.size();) {
        const uint32_t size = ReadU32LE(bytes.data() + p + 4);
        if (std::memcmp(bytes.data() + p, "TINF", 4) == 0) {
            // Version, block word, block length, then the block and a reserved word.
            const size_t body = p + 8;
            const uint32_t block = ReadU32LE(bytes.data() + body + 8);
            WriteU32LE(bytes.data() + body + 16 + block, trackId);
            break;
        }
        p += 8 + size;
    }
    return std::string(bytes.begin(), bytes.end());
}

// The movie names the flow played, in order.
inline std::vector<std::string>& MoviesPlayed() {
    static std::vector<std::string> played;
    return played;
}

struct GameFlowFixture : ::testing::Test {
    os::ManualClock clock{1000};
    os::ScriptedInputSource input;
    os::RecordingRenderDevice device;
    testsupport::DisplayScope display{&device};
    os::ScriptedWindow& window = display.window;
    os::TempFolder folder;
    FrameCalls savedFrame = Frame;
    void (*savedMoviePlayer)(const char*) = FlowMoviePlayer;
    std::optional<testsupport::ObjectManagerScope> objects;
    menutest::MenuDriver driver;

    // What the scripted player does each poll, before the input is read.
    std::function<void()> onPoll;
    int frames = 0;
    // A stuck run must not hang the suite: simulated minutes in all, and far
    // fewer polls in a row on screens (they are drawn, so slow) between races.
    int frameLimit = 90000;
    // A race frame's length: longer frames run several fixed steps each.
    uint32_t raceFrameMs = 10;
    int menuFrames = 0, menuFrameLimit = 1500;
    bool held[4] = {};
    int escPolls = 0, returnPolls = 0;

    void SetUp() override {
        ASSERT_TRUE(display.HeapCreated());
        BuildMathTables();
        os::GetServices().clock = &clock;
        os::GetServices().window = &window;
        os::GetServices().input = &input;
        ASSERT_TRUE(window.Create({}));
        window.focused = true;
        AppState = AppStateRecord{};
        AppState.window = &window;
        ASSERT_EQ(display.Start(), 0);
        ASSERT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);
        objects.emplace();
        ASSERT_TRUE(objects->Started());
        InitInput(nullptr, &window);
        SetInputActive(1);
        Config = DefaultConfigRecord();
        Config.laps = 3;
        Config.computerRiders = 3;
        Config.eventMode = 1;
        Config.lastProfile[0] = 0;
        ASSERT_TRUE(folder.WriteFile("Tracks/MxValley.wld", DemoWorldWithId(tools::kDemoTrackId)));
        std::snprintf(TracksFolder, sizeof TracksFolder, "%sTracks/", folder.Path().c_str());
        std::snprintf(ProgramPath, sizeof ProgramPath, "%s", folder.Path().c_str());
        TrackArchivePath[0] = 0;
        NextRaceSeed = 1234;
        ResetMenuFramework();
        MoviesPlayed().clear();
        FlowMoviePlayer = [](const char* name) { MoviesPlayed().emplace_back(name ? name : ""); };
        Frame.pollInput = [this] { Poll(); };
        Frame.beginRender = [] { return RacePhase != 0 && !CurrentScreen ? -1 : BeginRender(); };
        Frame.setRenderCamera = [](RenderContext* c) {
            if (RacePhase == 0) SetRenderCamera(c);
        };
    }
    void TearDown() override {
        driver.Uninstall();
        Frame = savedFrame;
        FlowMoviePlayer = savedMoviePlayer;
        ReleaseInput();
        FreeQuadBatch();
        objects.reset();
        AppState = AppStateRecord{};
        TracksFolder[0] = ProgramPath[0] = 0;
        NextRaceSeed = 0;
        FreeWorldList();
    }

    // The demo track again as motocross tracks 1002, 1003, ...: a
    // championship needs several.
    bool WriteTrackCopies(int count) {
        for (int i = 0; i < count; ++i) {
            const uint32_t id = tools::kDemoTrackId + 1 + static_cast<uint32_t>(i);
            if (!folder.WriteFile("Tracks/Copy" + std::to_string(id) + ".wld", DemoWorldWithId(id))) return false;
        }
        return true;
    }

    // Presses a key for one poll through the keyboard (the race's and the
    // menus' bindings both see it).
    void TapEsc() { escPolls = 2; }
    void TapReturn() { returnPolls = 2; }

    void Poll() {
        ++frames;
        clock.Advance(RacePhase != 0 && !CurrentScreen ? raceFrameMs : 10);
        input.ReleaseKey(kKeyEsc);
        input.ReleaseKey(kKeyReturn);
        if (escPolls > 0 && --escPolls > 0) input.PressKey(kKeyEsc);
        if (returnPolls > 0 && --returnPolls > 0) input.PressKey(kKeyReturn);
        const int codes[4] = {54, 157, 203, 205};
        RiderEntity* p = RacePhase != 0 && !CurrentScreen ? RaceSession.racers[RaceSession.playerRacer] : nullptr;
        bool want[4] = {};
        if (p && p->body) racetest::FollowAiLine(*p->body, want);
        for (int k = 0; k < 4; ++k) {
            if (want[k] == held[k]) continue;
            held[k] = want[k];
            if (want[k]) input.PressKey(codes[k]);
            else input.ReleaseKey(codes[k]);
        }
        if (onPoll) onPoll();
        PollInput();
        driver.Poll();
        menuFrames = RacePhase == 0 ? menuFrames + 1 : 0;
        if (frames > frameLimit || menuFrames > menuFrameLimit) RequestLoopExit(LOOP_EXIT_QUIT);
    }

    int32_t Run() {
        const int32_t code = GameMain(nullptr);
        if (!driver.Done()) {
            std::string seen;
            for (int32_t s : driver.screensSeen) seen += std::to_string(s) + " ";
            ADD_FAILURE() << "the script stopped with " << driver.script.size() << " actions left; screens seen: " << seen;
        }
        return code;
    }
};

}  // namespace flowtest
