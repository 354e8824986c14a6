// The replay harness on the object manager: a scripted run through the real
// frame loop replays step for step, and a stray draw from the presentation
// random stream inside a step is reported at the step it happens.
#include "tests/support/ReplayHarness.h"

#include "os/Rand.h"
#include "platform/Input.h"
#include "base/Maths.h"
#include "world/ObjectManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testsupport::FirstDifferingStep;
using testsupport::ReplayScript;
using testsupport::ReplayTrace;
using testsupport::ReplayTwice;
using testsupport::RunReplay;

constexpr int32_t kThrottleKey = 0x39;

// The scene's own state; reset by each start.
struct Scene {
    int32_t throttle = 0;
    uint32_t steps = 0;
    int64_t strayDrawFromStep = -1;  // from this step on the drifter draws from os::Rand
    bool seedsPresentationStream = false;
    uint32_t ownStream = 0;          // a stream of the simulation's own
};
Scene scene;

SceneObject* Make(const char* name, float x, float y) {
    SceneObjectDesc desc{};
    std::strncpy(desc.name, name, sizeof desc.name - 1);
    desc.x = x;
    desc.y = y;
    SceneObject* o = nullptr;
    EXPECT_EQ(CreateSceneObject(&o, &desc), 0);
    return o;
}

int32_t Drift(SceneObject* o, uint32_t stepMs, void*) {
    Vec3 at{};
    GetSceneObjectPosition(o, &at);
    float dx = 0.05f * static_cast<float>(stepMs);
    if (scene.strayDrawFromStep >= 0 && scene.steps >= scene.strayDrawFromStep)
        dx += static_cast<float>(os::Rand()) / 4096.0f;
    scene.ownStream = scene.ownStream * 1103515245u + 12345u;
    const float wobble = static_cast<float>((scene.ownStream >> 16) & 0xFF) / 1024.0f;
    SetSceneObjectPosition(o, at.x + dx, at.y, at.z + wobble);
    scene.steps++;
    return 0;
}

int32_t Steer(SceneObject* o, uint32_t stepMs, void*) {
    if (!scene.throttle) return 0;
    Vec3 at{};
    GetSceneObjectPosition(o, &at);
    SetSceneObjectPosition(o, at.x, at.y + 0.1f * static_cast<float>(stepMs), at.z);
    return 0;
}

KeyBinding ThrottleBinding() {
    KeyBinding b;
    b.flags = KEYBIND_FLAG_TARGET | KEYBIND_ON_PRESS | KEYBIND_ON_RELEASE;
    b.target = &scene.throttle;
    b.code = kThrottleKey;
    return b;
}

// Uneven frames (the last step of a frame is short, one frame is cut at the
// longest frame), the throttle held over frames 4-9 and tapped again at 14.
ReplayScript Script(Scene setup) {
    ReplayScript s;
    s.frameMs = {16, 16, 33, 7, 16, 250, 16, 16, 20, 10, 16, 5, 16, 16, 16, 16, 40, 16};
    s.input = [](size_t frame, os::ScriptedInputSource& input) {
        if (frame == 4 || frame == 14) input.PressKey(kThrottleKey);
        if (frame == 10 || frame == 15) input.ReleaseKey(kThrottleKey);
    };
    s.start = [setup] {
        scene = setup;
        if (scene.seedsPresentationStream) os::SeedRand(77);
        BuildMathTables();
        ASSERT_EQ(InitObjectManager(0, 4, 4, 1, -1000, -1000, -1000, 1000, 1000, 1000), 0);
        SetSceneObjectBehaviour(Make("drifter", 0, 0), Drift);
        SetSceneObjectBehaviour(Make("steered", 10, 0), Steer);
        Make("still", -10, 5);
        const KeyBinding b = ThrottleBinding();
        BindKey(&b);
    };
    s.stop = [] {
        const KeyBinding b = ThrottleBinding();
        UnbindKey(&b);
        ShutdownObjectManager();
    };
    return s;
}

size_t StepCount(const ReplayScript& s) {
    size_t steps = 0;
    for (uint32_t ms : s.frameMs) steps += ((ms > MAX_FRAME_MS ? MAX_FRAME_MS : ms) + SIM_STEP_MS - 1) / SIM_STEP_MS;
    return steps;
}

TEST(ReplayHarness, ObjectManagerReplaysStepForStep) {
    const ReplayScript script = Script({});
    const auto run = ReplayTwice(script);
    EXPECT_EQ(run.firstDifference, -1);
    ASSERT_EQ(run.first.stepHashes.size(), StepCount(script));
    EXPECT_EQ(run.first.stepHashes.size(), 56u);
    // Every step moves the drifter, so no two steps hash alike.
    for (size_t i = 1; i < run.first.stepHashes.size(); i++)
        EXPECT_NE(run.first.stepHashes[i], run.first.stepHashes[i - 1]) << "step " << i;
}

TEST(ReplayHarness, ScriptedInputReachesTheHashedState) {
    ReplayScript script = Script({});
    const ReplayTrace held = RunReplay(script, 1, 0);
    script.input = nullptr;
    const ReplayTrace untouched = RunReplay(script, 1, 0);
    // Frames 0-3 are 16 + 16 + 33 + 7 ms: 2 + 2 + 4 + 1 steps before the press.
    EXPECT_EQ(FirstDifferingStep(held, untouched), 9);
}

TEST(ReplayHarness, StrayPresentationDrawIsFoundAtItsStep) {
    for (const int64_t from : {0, 1, 23, 55}) {  // of 56 steps
        Scene stray;
        stray.strayDrawFromStep = from;
        EXPECT_EQ(ReplayTwice(Script(stray)).firstDifference, from) << "draws from step " << from;
    }
}

// Seeding os::Rand at start does not make drawing from it inside a step
// safe: rendering and sound draw from it between steps.
TEST(ReplayHarness, StrayDrawIsFoundEvenAfterTheSceneSeedsTheStream) {
    Scene stray;
    stray.seedsPresentationStream = true;
    stray.strayDrawFromStep = 30;
    EXPECT_EQ(ReplayTwice(Script(stray)).firstDifference, 30);
}

TEST(ReplayHarness, TestStatesJoinTheHashForTheirScope) {
    static uint32_t counter = 0;
    const ReplayScript script = Script({});
    const ReplayTrace plain = RunReplay(script, 1, 0);
    {
        testsupport::HashedStateScope scope("counter", [](testsupport::StateHash& h) { h.Add(counter++); });
        counter = 0;
        const ReplayTrace withCounter = RunReplay(script, 1, 0);
        EXPECT_EQ(FirstDifferingStep(plain, withCounter), 0);
        counter = 0;
        EXPECT_EQ(RunReplay(script, 1, 0).stepHashes, withCounter.stepHashes);
    }
    EXPECT_EQ(RunReplay(script, 1, 0).stepHashes, plain.stepHashes);
}

TEST(ReplayHarness, FirstDifferingStepCountsAMissingStep) {
    const ReplayTrace a{{1, 2, 3}};
    EXPECT_EQ(FirstDifferingStep(a, a), -1);
    EXPECT_EQ(FirstDifferingStep(a, ReplayTrace{{1, 2}}), 2);
    EXPECT_EQ(FirstDifferingStep(a, ReplayTrace{{1, 5, 3}}), 1);
}

}  // namespace
