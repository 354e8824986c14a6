// The flow's movies in order on a recording player, the rider slot from a
// damaged profile, and releasing the race controls.
#include "game/FlowMovies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "frame/MoviePlayback.h"
#include "game/BikeSetup.h"
#include "game/Profile.h"
#include "os/HapticRecorder.h"
#include "os/InputScripted.h"
#include "os/Services.h"
#include "platform/Input.h"
#include "sim/PlayerInput.h"

namespace {

// A global because the player hook is a plain function with no place for a pointer to the test.
std::vector<std::string> Played;
void Record(const char* name) { Played.push_back(name); }

struct FlowMoviesTest : ::testing::Test {
    // The recorder stands in for the real player, so a call to play a movie only adds its name to
    // the list.
    void SetUp() override {
        Played.clear();
        FlowMoviePlayer = Record;
        FlowMovies = FlowMovieState{};
    }
    // Puts the globals back for later tests. CurrentProfile must not keep pointing at a record on
    // a finished test's stack.
    void TearDown() override {
        FlowMoviePlayer = PlayMovie;
        FlowMovies = FlowMovieState{};
        CurrentProfile = nullptr;
        BikeChoice = {1, 1, 1, {10, 10, 10, 10}};
    }
};

TEST_F(FlowMoviesTest, RewardsGoThroughTheListAndWrap) {
    // One call more than the list is long, so that the last one shows the wrap.
    for (int i = 0; i < REWARD_MOVIE_COUNT + 1; ++i) PlayRewardMovie();
    ASSERT_EQ(Played.size(), 14u);
    // Thirteen different names in the first thirteen plays prove that no reward is repeated before
    // the list is through.
    EXPECT_EQ(std::set<std::string>(Played.begin(), Played.begin() + 13).size(), 13u);
    EXPECT_EQ(Played[13], Played[0]);
    EXPECT_EQ(Played[0], RewardMovies[0]);
}

TEST_F(FlowMoviesTest, GameOverPlaysTheSlumpForARetiredRaceAndStillMovesOn) {
    PlayGameOverMovie(0);
    PlayGameOverMovie(1);
    PlayGameOverMovie(2);
    PlayGameOverMovie(0);
    ASSERT_EQ(Played.size(), 4u);
    EXPECT_EQ(Played[0], GameOverMovies[0]);
    EXPECT_EQ(Played[1], SLUMP_MOVIE);
    EXPECT_EQ(Played[2], SLUMP_MOVIE);
    // The two retired races took up entries 1 and 2 without playing them, so the fourth call plays
    // entry 3 and not entry 1.
    EXPECT_EQ(Played[3], GameOverMovies[3]);
    // Four calls are already made; this uses up the rest of the list so that the next call wraps
    // to the first entry.
    for (int i = 4; i < GAME_OVER_MOVIE_COUNT; ++i) PlayGameOverMovie(0);
    PlayGameOverMovie(0);
    EXPECT_EQ(Played.back(), GameOverMovies[0]);
}

TEST_F(FlowMoviesTest, PodiumsUseTheFourSetsInTurn) {
    // Places count from zero, and the set advances on every call: BOW, CUP, MFLEX, PNCH, then BOW
    // again. The sixth call, with place 7, uses up the CUP turn, so the seventh plays the MFLEX
    // winner.
    const int places[] = {2, 0, 0, 1, 2, 7, 0};
    for (int p : places) PlayPodiumMovie(p);
    const std::vector<std::string> expected = {"Podium\\BOW_3RD_SOND.bik", "Podium\\CUP_1ST_SOND.bik",
                                               "Podium\\MFLEX_1ST_SOND.bik", "Podium\\PNCH_2ND_SOND.bik",
                                               "Podium\\BOW_3RD_SOND.bik", "Podium\\MFLEX_1ST_SOND.bik"};
    EXPECT_EQ(Played, expected);  // place 7 plays nothing, the set still moves on
    // A damaged index starts the list again.
    FlowMovies.nextReward = 999;
    FlowMovies.nextGameOver = -3;
    PlayRewardMovie();
    PlayGameOverMovie(0);
    EXPECT_EQ(Played[Played.size() - 2], RewardMovies[0]);
    EXPECT_EQ(Played.back(), GameOverMovies[0]);
    // A null or empty name plays nothing, so the count stays at the six podium movies plus the two
    // just played.
    PlayFlowMovie(nullptr);
    PlayFlowMovie("");
    EXPECT_EQ(Played.size(), 8u);
}

TEST_F(FlowMoviesTest, TheRiderSlotFromAProfileHoldsEveryValueInRange) {
    ProfileRecord p{};
    InitProfile(p);
    CurrentProfile = &p;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t option0, option1;
        float preset, custom;
        int32_t wantOption0, wantOption1, wantPreset, wantCustom;
    };
    // Options outside 0 to 2 become 1. Floats are cut towards zero before their range is checked:
    // -0.5 passes as preset 0 and 100.9 as 100, while preset 5.0 falls back to 1 and custom 101.0
    // to 10. NaN and the infinities take the fallbacks too.
    const Case cases[] = {
        {0, 2, 2.9f, 55.5f, 0, 2, 2, 55},       {-1, 3, nan, nan, 1, 1, 1, 10},
        {7, 1, 1e30f, -1e30f, 1, 1, 1, 10},     {2, 0, -0.5f, 100.0f, 2, 0, 0, 100},
        {1, 1, 4.0f, 100.9f, 1, 1, 4, 100},     {1, 1, 5.0f, 101.0f, 1, 1, 1, 10},
        {1, 1, INFINITY, -INFINITY, 1, 1, 1, 10},
    };
    for (const Case& c : cases) {
        SetProfileOption(p, 0, c.option0);
        SetProfileOption(p, 1, c.option1);
        SetProfileValue(p, PROFILE_VALUE_SETUP_CHOICE, c.preset);
        for (int i = 0; i < 4; ++i) SetProfileValue(p, PROFILE_VALUE_CUSTOM_SETUP + i, c.custom);
        FillPlayerRiderSlot();
        SCOPED_TRACE(testing::Message() << c.preset << " " << c.custom);
        EXPECT_EQ(BikeChoice.option0, c.wantOption0);
        EXPECT_EQ(BikeChoice.option1, c.wantOption1);
        EXPECT_EQ(BikeChoice.preset, c.wantPreset);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(BikeChoice.custom[i], c.wantCustom);
        // The corrected preset is also written back to the profile: a stored 2.9 reads 2.0
        // afterwards and a stored 5.0 reads 1.0.
        EXPECT_EQ(GetProfileValue(p, PROFILE_VALUE_SETUP_CHOICE), static_cast<float>(c.wantPreset));
        BikeSetup setup{};
        // Whatever the profile held, the resulting slot has to give an engine number from 0 to 2.
        const int32_t engine = ComputeBikeSetup(setup);
        EXPECT_GE(engine, 0);
        EXPECT_LE(engine, 2);
    }
    CurrentProfile = nullptr;
    // 3 differs from the 1 left by the last case, so a call that wrote the fallback would be
    // noticed.
    BikeChoice.preset = 3;
    FillPlayerRiderSlot();  // no profile: untouched
    EXPECT_EQ(BikeChoice.preset, 3);
}

TEST_F(FlowMoviesTest, ReleasingTheRaceControlsKeepsOrFreesTheDevice) {
    // The first pass keeps the controller device open, the second closes it.
    for (int release = 0; release < 2; ++release) {
        SCOPED_TRACE(release);
        os::HapticLog log;
        os::ScriptedInputSource source;
        source.hapticLog = &log;
        os::GetServices().input = &source;
        InitInput(nullptr, nullptr);
        ControllerForceFeedback = 1;
        int32_t menuFlag = 0;
        KeyBinding menu;
        menu.flags = KEYBIND_FLAG_TARGET | KEYBIND_ON_PRESS;
        menu.target = KeyTarget(&menuFlag);
        menu.code = 54;  // a race key too
        ASSERT_EQ(BindKey(&menu), 0);
        PlayerInputRecord* rec = CreateControllerDevice();
        ASSERT_NE(rec, nullptr);
        ASSERT_NE(rec->feedback, nullptr);
        ReleaseRaceControls(release);
        // The log shows whether the force feedback device is still open, which must depend on the
        // argument alone.
        EXPECT_EQ(log.open, release == 0);
        // Only the race's own bindings go; the menu's binding of the same key stays.
        const KeyBinding* left = GetKeyBindings(54);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->target, KeyTarget(&menuFlag));
        EXPECT_EQ(left->next, nullptr);
        UnbindKey(&menu);
        // Closes the device that the first pass kept; in the second pass it is already closed and
        // must stay so.
        ReleaseControllerDevice();
        EXPECT_FALSE(log.open);
        ReleaseInput();
        // The source is local to this pass, so the global pointer is cleared before it goes away,
        // and after ReleaseInput has finished with the input layer.
        os::GetServices().input = nullptr;
    }
}

}  // namespace
