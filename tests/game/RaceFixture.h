// A race on the demo track through the race session, headless: a manual
// clock, scripted keys, the real frame loop with nothing drawn, the demo
// world written to a temporary tracks folder and listed, and the object
// manager over the game's box. The player's keys can follow the riding line.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "frame/SimulationStep.h"
#include "game/BikeSetup.h"
#include "game/ReplayBuffer.h"
#include "game/GameFlow.h"
#include "game/GameMain.h"
#include "game/RaceSession.h"
#include "os/ClockManual.h"
#include "os/InputScripted.h"
#include "os/PathsTempFolder.h"
#include "os/Services.h"
#include "os/ServicesScope.h"
#include "platform/ImageBuffer.h"
#include "platform/Input.h"
#include "sim/BikeBody.h"
#include "sim/LapTimes.h"
#include "sim/PlayerInput.h"
#include "sim/RaceGlobals.h"
#include "tests/support/ModuleScope.h"
#include "tools/BikeRide.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/AiTrack.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace racetest {

// Throttle, brake, left, right towards the body's target point.
inline void FollowAiLine(const BikeBody& b, bool* keys) {
    const float dx = b.targetPoint.x - b.centre.x, dy = b.targetPoint.y - b.centre.y;
    const float cross = b.forward.x * dy - b.forward.y * dx;
    const float dot = b.forward.x * dx + b.forward.y * dy;
    const float len = FastSqrt(dx * dx + dy * dy) + 1e-6f;
    const float sine = cross / len;
    keys[0] = true;
    keys[1] = false;
    keys[2] = sine > 0.04f;
    keys[3] = sine < -0.04f;
    if (dot < 0.0f || sine > 0.5f || sine < -0.5f) keys[0] = b.speed < 40.0f;
}

inline const std::vector<uint8_t>& DemoWorldBytes() {
    static const std::vector<uint8_t> bytes = tools::BuildDemoTrackWorld();
    return bytes;
}

// Which side of the start line a point lies on between the gate posts: 1
// ahead (where the grid stands), -1 behind, 0 beside the gate.
inline int StartLineSide(const Vec3& p) {
    const AiTrackNode* s = GetAiTrackStartNode();
    if (!s) return 0;
    const float lx = s->gateB.x - s->gateA.x, ly = s->gateB.y - s->gateA.y;
    const float px = p.x - s->gateA.x, py = p.y - s->gateA.y;
    const float along = (px * lx + py * ly) / (lx * lx + ly * ly);
    if (along < 0.0f || along > 1.0f) return 0;
    Vec3 ahead;
    GetStartPosition(0, 1, &ahead, nullptr);
    const float ref = lx * (ahead.y - s->gateA.y) - ly * (ahead.x - s->gateA.x);
    const float side = lx * py - ly * px;
    return (side > 0.0f) == (ref > 0.0f) ? 1 : -1;
}

class RaceFixture : public ::testing::Test {
protected:
    os::ManualClock clock{5000};
    os::ScriptedInputSource input;
    os::Services services;
    std::optional<os::ServicesScope> servicesScope;
    os::TempFolder folder;
    FrameCalls savedFrame = Frame;
    SimulationStepState savedSteps = SimulationSteps;
    std::optional<testsupport::ObjectManagerScope> objects;
    std::string worldPath;
    bool held[4] = {};

    void SetUp() override {
        services.clock = &clock;
        services.input = &input;
        servicesScope.emplace(services);
        // Maths tables and the image heap, once; a display test since may have
        // taken the heap down with its scope.
        CreateImageHeap();
        ASSERT_EQ(tools::LoadRideWorld(DemoWorldBytes()), 0);
        UnloadWorld();
        AppState = AppStateRecord{};
        ResetFrameLoop();
        Frame = DefaultFrameCalls();
        Frame.setRenderCamera = [](RenderContext*) {};
        Frame.beginRender = [] { return -1; };
        Frame.drawSceneObjects = [](RenderContext*) { return 0; };
        Frame.setRenderState = [](RenderContext*, int32_t, int32_t) { return 0; };
        Frame.endRender = [] {};
        Frame.setListener = [](SoundSystem*, RenderContext*) {};
        Frame.updateSound = [](SoundSystem*) {};
        InitInput(nullptr, nullptr);
        SetInputActive(1);
        AppState.active = 1;
        AppState.FrameClock = clock.NowMs();
        objects.emplace();
        ASSERT_TRUE(objects->Started());
        Config = DefaultConfigRecord();
        Config.laps = 3;
        Config.computerRiders = 3;
        Config.eventMode = 1;
        NextRaceSeed = 77;
        // The bike choice is the profile's; tests before may have left another.
        BikeChoice = {1, 1, 1, {10, 10, 10, 10}};
        worldPath = folder.Path() + "MxValley.wld";
        std::string bytes(DemoWorldBytes().begin(), DemoWorldBytes().end());
        ASSERT_TRUE(folder.WriteFile("MxValley.wld", bytes));
        FreeWorldList();
        WorldListEntry e;
        e.trackId = tools::kDemoTrackId;
        e.category = 0;
        e.fileName = worldPath;
        AddWorldListEntry(e);
    }

    void TearDown() override {
        if (RaceSession.adapter || RaceSession.racerCount || RacePhase) RaceUnload(nullptr);
        ReleaseControllerDevice();
        FreeWorldList();
        CurrentEvent = nullptr;
        objects.reset();
        ReleaseInput();
        ResetFrameLoop();
        Frame = savedFrame;
        SimulationSteps = savedSteps;
        AppState = AppStateRecord{};
        NextRaceSeed = 0;
        servicesScope.reset();
    }

    // The local player as entrant 0 and the race loaded with `computers`.
    int32_t Load(uint32_t computers) {
        FillLocalEntrant(0, nullptr);
        return RaceLoad(nullptr, FindWorldById(tools::kDemoTrackId), EntrantTable, 1, computers);
    }

    // The player's keys (right Shift, right Ctrl and the arrows) towards the
    // point of the AI line the racer heads for.
    void FollowLine() {
        RiderEntity* p = RaceSession.racers[RaceSession.playerRacer];
        if (!p || !p->body) return;
        const bool want[4] = {false, false, false, false};
        FollowAiLine(*p->body, const_cast<bool*>(want));
        const int codes[4] = {54, 157, 203, 205};
        for (int k = 0; k < 4; ++k) {
            if (want[k] == held[k]) continue;
            held[k] = want[k];
            if (want[k]) input.PressKey(codes[k]);
            else input.ReleaseKey(codes[k]);
        }
    }

    // One frame of ms through the real loop, after `before` set the keys.
    void Frame1(uint32_t ms) {
        clock.Advance(ms);
        RunFrame();
    }
};

}  // namespace racetest
