/*
 * Checks how one simulation step runs its phase calls, its two hooks and the frame's own
 * functions, by letting each of them append a string to one shared log. A StepScope at the start
 * of each test clears the log, empties the registrations and points two of Frame's functions at
 * the log. The test then registers calls, runs a step and compares the whole log, so a missing,
 * extra or misplaced call fails it.
 */
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "frame/SimulationStep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;

// Each tag makes a separate plain function, so a call registered by pointer can be told from the
// others without carrying data. Record<'p'> run with 7 logs "p7".
template <char Tag>
void Record(int32_t stepMs) {
    calls.push_back(std::string(1, Tag) + std::to_string(stepMs));
}

// The frame's call table, the hooks and the registered calls, put back
// however the test ends.
struct StepScope {
    // These initialisers run before the constructor's body, so they copy the globals before the
    // reset touches them.
    FrameCalls savedFrame = Frame;
    SimulationStepState savedSteps = SimulationSteps;
    StepScope() {
        calls.clear();
        ResetSimulationStep();
        Frame.advanceNetClock = [](uint32_t ms) { calls.push_back("net" + std::to_string(ms)); };
        Frame.updateSceneObjects = [](uint32_t ms) {
            calls.push_back("objects" + std::to_string(ms));
            return 0;
        };
    }
    ~StepScope() {
        SetPreStepHook(nullptr);
        SetPostStepHook(nullptr);
        Frame = savedFrame;
        SimulationSteps = savedSteps;
    }
};

}  // namespace

TEST(SimulationStep, PhasesRunInTheirOrderAroundTheFramesOwnCalls) {
    StepScope scope;
    // Registered out of order on purpose: the phase decides, not the time of registration.
    ASSERT_TRUE(AddStepCall(StepPhase::Sound, Record<'s'>));
    ASSERT_TRUE(AddStepCall(StepPhase::WorldAnimation, Record<'w'>));
    ASSERT_TRUE(AddStepCall(StepPhase::Objects, Record<'o'>));
    ASSERT_TRUE(AddStepCall(StepPhase::Progress, Record<'g'>));
    ASSERT_TRUE(AddStepCall(StepPhase::Physics, Record<'p'>));
    ASSERT_TRUE(AddStepCall(StepPhase::Controllers, Record<'c'>));
    ASSERT_TRUE(AddStepCall(StepPhase::Input, Record<'i'>));
    SetPreStepHook(Record<'<'>);
    SetPostStepHook(Record<'>'>);

    RunSimulationStep(7);
    // The network clock and the Input phase come before the pre-step hook. The frame's object
    // update runs between Progress and the Objects phase, and the post-step hook closes the step.
    const std::vector<std::string> expected = {"net7", "i7", "<7",        "c7", "p7", "g7",
                                               "objects7", "o7", "w7", "s7", ">7"};
    EXPECT_EQ(calls, expected);
}

TEST(SimulationStep, CallsKeepRegistrationOrderWithinAPhaseAndLeaveOnRemoval) {
    StepScope scope;
    EXPECT_TRUE(AddStepCall(StepPhase::Physics, Record<'a'>));
    EXPECT_TRUE(AddStepCall(StepPhase::Physics, Record<'b'>));
    EXPECT_TRUE(AddStepCall(StepPhase::Physics, Record<'c'>));
    EXPECT_FALSE(AddStepCall(StepPhase::Physics, Record<'b'>)) << "twice";
    EXPECT_FALSE(AddStepCall(StepPhase::Physics, nullptr));
    // The refused second 'b' left no entry behind, so one removal is enough and the next one finds
    // nothing.
    EXPECT_TRUE(RemoveStepCall(StepPhase::Physics, Record<'b'>));
    EXPECT_FALSE(RemoveStepCall(StepPhase::Physics, Record<'b'>));
    EXPECT_FALSE(RemoveStepCall(StepPhase::Sound, Record<'a'>)) << "another phase";

    RunSimulationStep(10);
    const std::vector<std::string> expected = {"net10", "a10", "c10", "objects10"};
    EXPECT_EQ(calls, expected);
}

TEST(SimulationStep, AFullPhaseRefusesMoreAndResetEmptiesEveryPhase) {
    StepScope scope;
    StepCall distinct[] = {Record<'0'>, Record<'1'>, Record<'2'>, Record<'3'>, Record<'4'>,
                           Record<'5'>, Record<'6'>, Record<'7'>, Record<'8'>};
    // One function more than a phase holds: the last is refused by Controllers but accepted by
    // Sound, so the limit counts per phase.
    static_assert(sizeof distinct / sizeof distinct[0] == MAX_STEP_CALLS_PER_PHASE + 1);
    for (int32_t i = 0; i < MAX_STEP_CALLS_PER_PHASE; i++) EXPECT_TRUE(AddStepCall(StepPhase::Controllers, distinct[i]));
    EXPECT_FALSE(AddStepCall(StepPhase::Controllers, distinct[MAX_STEP_CALLS_PER_PHASE]));
    EXPECT_TRUE(AddStepCall(StepPhase::Sound, distinct[MAX_STEP_CALLS_PER_PHASE]));

    ResetSimulationStep();
    RunSimulationStep(10);
    const std::vector<std::string> expected = {"net10", "objects10"};
    EXPECT_EQ(calls, expected);
}
