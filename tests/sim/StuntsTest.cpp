// Stunts: every combo of the three tables entered through the player's input
// mapping, the matcher's edge cases, every stunt through its start delay,
// clip and award, the place and control rules, the balance wobble over many
// seeds, and tricks on a bike held in the air until they land or fall.
#include "base/ConfigRecord.h"
#include "tests/sim/RiderTestSupport.h"

#include "sim/BalanceWobble.h"
#include "sim/ComboTracker.h"
#include "sim/SimRandom.h"
#include "sim/StuntState.h"
#include "sim/Stunts.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/AiTrack.h"
#include "world/Terrain.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using rider_test::RiderWorldTest;

// Bit i of a direction code stands for entry i, so code 1 is lean forward, 2 lean back, 4 left and
// 8 right, and 5 would be forward and left together.
constexpr int32_t kActionOfBit[4] = {ACTION_LEAN_FORWARD, ACTION_LEAN_BACK, ACTION_LEFT, ACTION_RIGHT};

// Sets up one player racer past the start, with no wheel touching and on control scheme 2, which
// lets two-axis stunts start. Tests either feed in_ through the input mapping to enter combos, or
// call the stunt functions on b_ directly. The global ControlScheme is changed for the test and
// set back to 1 before the base class tears down.
class StuntsTest : public RiderWorldTest {
protected:
    void SetUp() override {
        RiderWorldTest::SetUp();
        // The cheer count is global and would otherwise carry over from the test before.
        CheerRequests = 0;
        e_ = Make(RIDER_KIND_PLAYER);
        b_ = e_->body;
        b_->beforeStart = 0;
        b_->contactBits = 0;
        b_->handling.controlScheme = 2;
        b_->handling.landingAssist = 0;
        ControlScheme = 0;
    }
    void TearDown() override {
        ControlScheme = 1;
        RiderWorldTest::TearDown();
    }
    // One physics step of input mapping, as the player controller runs it.
    void Map() {
        const int32_t axes[3] = {0, 0, 0};
        MapPlayerInput(b_, &in_, axes, 10.0f);
        // Follows the mapping in the same step, so a combo that has just matched or failed is
        // closed before a test looks at the window.
        CloseFinishedCombo();
    }
    // Holds the button for one mapped step. The release is only written to the record here; the
    // input mapping sees it at the next Map call.
    void Press(int32_t action) {
        in_.actions[action] = 1;
        Map();
        in_.actions[action] = 0;
    }
    void Directions(int32_t bits) {
        // All four actions are written each time, so a code of 0 releases whatever was held.
        for (int32_t i = 0; i < 4; ++i) in_.actions[kActionOfBit[i]] = (bits >> i) & 1;
        Map();
    }
    void ClearStunt() {
        b_->stuntNumber = b_->trick = 0;
        b_->stuntStartDelay = b_->stuntAwardDelay = b_->stuntStartNow = 0;
    }
    PlayerInputRecord in_{};
    RiderEntity* e_ = nullptr;
    BikeBody* b_ = nullptr;
};

// One row of a combo table: the direction codes in order, and the stunt that the last one must
// request.
struct ComboCase {
    int32_t mode;
    std::vector<int32_t> codes;
    int32_t stunt;
};

std::vector<ComboCase> AllCombos() {
    std::vector<ComboCase> all;
    for (int32_t mode = 0; mode < COMBO_MODES; ++mode) {
        int32_t n = 0;
        const StuntComboEntry* t = GetStuntComboTable(mode, &n);
        for (int32_t i = 0; i < n; ++i) {
            ComboCase c{mode, {}, 0};
            int32_t k = 0;
            while (t[i].words[k] != COMBO_END) c.codes.push_back(t[i].words[k++]);
            // The stunt sits at the fixed index 4, however many codes come before it: a two-code
            // entry ends with COMBO_END at index 2 and still has its stunt at 4.
            c.stunt = t[i].words[4];
            all.push_back(c);
        }
    }
    return all;
}

TEST_F(StuntsTest, EveryComboEnteredWithTrickButtonsAndDirectionsRequestsItsStunt) {
    const std::vector<ComboCase> all = AllCombos();
    ASSERT_EQ(all.size(), 24u);
    // Stunt numbers start at 1, so one extra slot lets them index the counts directly.
    std::vector<int32_t> seen(STUNT_COUNT + 1, 0);
    for (const ComboCase& c : all) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " stunt " << c.stunt);
        ClearStunt();
        ResetPlayerInput();
        // Mode 0 needs trick button A, mode 1 button B, and mode 2 both, pressed one after the
        // other.
        if (c.mode == 0 || c.mode == 2) Press(ACTION_TRICK_A);
        if (c.mode == 1 || c.mode == 2) Press(ACTION_TRICK_B);
        ASSERT_EQ(GetComboMode(), c.mode);
        for (size_t i = 0; i < c.codes.size(); ++i) {
            // Checked before each code goes in, so an entry that matched too early, on a part of
            // its codes, is caught.
            EXPECT_EQ(b_->stuntNumber, 0) << "after " << i << " codes";
            EXPECT_GT(PlayerInput.comboWindow, 0);
            Directions(c.codes[i]);
            // The release lets the same direction count again, as held buttons repeat nothing. It
            // is left out after the last code, so the match is checked while that direction is
            // still held.
            if (i + 1 < c.codes.size()) Directions(0);
        }
        EXPECT_EQ(b_->stuntNumber, c.stunt);
        EXPECT_EQ(b_->stuntStartDelay, STUNT_START_DELAY);
        EXPECT_EQ(PlayerInput.comboWindow, 0) << "a match closes the window";
        Directions(0);
        ++seen[c.stunt];
    }
    // With 24 combos and a count of one for each stunt, no stunt is without a combo and none has
    // two.
    for (int32_t s = 1; s <= STUNT_COUNT; ++s) EXPECT_EQ(seen[s], 1) << "stunt " << s;
}

TEST_F(StuntsTest, BeforeTheStartAMatchedComboRequestsNothing) {
    b_->beforeStart = 1;
    Press(ACTION_TRICK_A);
    // Forward, release, forward in mode 0 is the combo of stunt 9, so it is beforeStart alone that
    // holds the request back.
    Directions(1);
    Directions(0);
    Directions(1);
    EXPECT_EQ(b_->stuntNumber, 0);
    EXPECT_EQ(PlayerInput.comboWindow, 0) << "the combo is finished all the same";
}

TEST(ComboTracker, ButtonSequencesAndTheirAnswers) {
    // Each entry of bits is the full set of buttons held at that call. An answer above 0 is the
    // matched stunt, -1 means the sequence is still open and -2 that no entry fits.
    struct Case {
        const char* what;
        int32_t mode;
        std::vector<int32_t> bits;      // one FeedComboButtons call each
        std::vector<int32_t> answers;
    };
    const Case cases[] = {
        {"1, release, 1", 0, {1, 0, 1}, {-1, -1, 9}},
        {"1 and 2 together", 0, {3}, {-2}},
        {"holding 1, adding 2", 0, {1, 3}, {-1, 8}},
        {"held buttons repeat nothing", 0, {2, 2, 2, 0, 0, 2}, {-1, -1, -1, -1, -1, 4}},
        {"a release of one of two is a code of its own", 0, {1, 3, 1}, {-1, 8, -1}},
        {"three codes wait after two", 2, {8, 0, 1, 0, 2}, {-1, -1, -1, -1, 20}},
        {"a three-code prefix then a wrong code", 2, {4, 0, 8, 0, 4}, {-1, -1, -1, -1, -2}},
        {"mode 1", 1, {4, 0, 1}, {-1, -1, 1}},
        {"a code no entry starts", 1, {1}, {-2}},
        {"bits above the four buttons start nothing", 0, {16}, {-2}},
        {"another mode", 3, {1}, {-2}},
        {"a negative mode", -1, {1}, {-2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetStuntState();
        // The mode is set after the state reset, which would otherwise undo it, and the combo is
        // then cleared so each row starts with no codes.
        SetComboMode(c.mode);
        ResetCombo();
        ASSERT_EQ(c.bits.size(), c.answers.size());
        for (size_t i = 0; i < c.bits.size(); ++i) EXPECT_EQ(FeedComboButtons(c.bits[i]), c.answers[i]) << i;
    }
    // After a match or a failure the sequence starts again.
    ResetStuntState();
    EXPECT_EQ(FeedComboButtons(3), -2);
    // A failure clears both the codes and the remembered buttons; with either left over, the next
    // sequence would be compared from the wrong place.
    EXPECT_EQ(StuntGlobals.comboCount, 0);
    EXPECT_EQ(StuntGlobals.comboLastBits, 0);
    EXPECT_EQ(FeedComboButtons(1), -1);
    EXPECT_EQ(FeedComboButtons(0), -1);
    EXPECT_EQ(FeedComboButtons(1), 9);
    EXPECT_EQ(FeedComboButtons(2), -1);
    // The 2 after the match counts as the first code of a new sequence, not as the third of the
    // old one.
    EXPECT_EQ(StuntGlobals.comboCount, 1);
}

// Table rows are counted from 0 and stunts from 1, so the number must be from 1 to STUNT_COUNT.
bool WobbleFree(int32_t stunt) { return !StuntPoseTable[stunt - 1].wobbleActive; }

TEST_F(StuntsTest, EveryStuntStartsAfterThirtyStepsWithACheerAndIsAwardedThirtyStepsAfterItsClip) {
    int32_t wobbleFree = 0;
    for (int32_t stunt = 1; stunt <= STUNT_COUNT; ++stunt) {
        SCOPED_TRACE(testing::Message() << "stunt " << stunt);
        const StuntPose& pose = StuntPoseTable[stunt - 1];
        ClearStunt();
        b_->pendingPoints = 0.0f;
        b_->riding = 1;
        const int32_t cheers = CheerRequests;
        RequestStunt(b_, stunt);
        // One update fewer than the delay must start nothing; the update after the loop is the one
        // that starts the trick.
        for (int32_t i = 1; i < STUNT_START_DELAY; ++i) {
            UpdateStunt(b_);
            ASSERT_EQ(b_->trick, 0) << "step " << i;
        }
        UpdateStunt(b_);
        ASSERT_EQ(b_->trick, pose.trick);
        EXPECT_EQ(e_->model->clipNumber, pose.trick);
        EXPECT_EQ(CheerRequests, cheers + 1);
        EXPECT_EQ(b_->wobbleActive, pose.wobbleActive);
        EXPECT_EQ(b_->stuntPlaceRule, pose.placeRule);
        EXPECT_EQ(b_->wobble.axes, pose.wobbleAxes);
        // A marker value: a wobble stunt must award exactly these points, while a wobble-free one
        // must ignore them and give STUNT_GROUND_POINTS.
        b_->wobble.points = 37.0f;   // as the trick's wobble collected
        // The clip runs its frames; the trick lasts until it ends.
        const int32_t clipMs = RiderClipFrameSpan(pose.trick) * RIDER_CLIP_FRAME_MS;
        // Stops one millisecond short of the clip's length, so the later advance by 1 shows that
        // the trick lasts until the very end and no longer.
        AdvanceRiderClip(e_->object, static_cast<uint32_t>(clipMs - 1), e_);
        UpdateStunt(b_);
        EXPECT_EQ(b_->trick, pose.trick);
        // Leaves a lean in the pose to show that the end of the trick puts it back to zero.
        e_->model->pose[POSE_SIDE] = 0.4f;
        AdvanceRiderClip(e_->object, 1, e_);
        UpdateStunt(b_);
        EXPECT_EQ(b_->trick, 0);
        EXPECT_EQ(b_->stuntNumber, 0);
        EXPECT_EQ(e_->model->pose[POSE_SIDE], 0.0f);
        EXPECT_EQ(b_->stuntAwardDelay, STUNT_AWARD_DELAY);
        // Counted like the start delay: nothing is awarded until the last update of the delay.
        for (int32_t i = 1; i < STUNT_AWARD_DELAY; ++i) {
            UpdateStunt(b_);
            ASSERT_EQ(b_->pendingPoints, 0.0f) << "step " << i;
        }
        UpdateStunt(b_);
        const float expected = WobbleFree(stunt) ? STUNT_GROUND_POINTS : 37.0f;
        EXPECT_EQ(b_->pendingPoints, expected);
        wobbleFree += WobbleFree(stunt) ? 1 : 0;
        // Scored on landing, once the air timer has run out.
        const float before = b_->score;
        // Both wheels are down in this step and the one before, and no air time or multiplier is
        // left, so the score should rise by exactly the pending points.
        b_->contactBits = 3;
        b_->previousContactBits = 3;
        b_->airTimer = 0;
        b_->airMultiplier = 0.0f;
        UpdateAirRotationScore(b_);
        EXPECT_EQ(b_->score - before, expected);
        // The total is compared with this stunt alone although the loop goes on, so it holds the
        // latest landing and is not a running sum.
        EXPECT_EQ(e_->stuntTotal, static_cast<int32_t>(expected));
        EXPECT_EQ(b_->pendingPoints, 0.0f);
        // Back in the air for the next round, since stunts under place rule 2 do not start on the
        // ground.
        b_->contactBits = 0;
    }
    EXPECT_EQ(wobbleFree, 5);
}

TEST_F(StuntsTest, PlaceRulesSchemesAndBodyKindsDecideWhetherTheTrickStarts) {
    struct Case {
        const char* what;
        int32_t stunt;
        int32_t contactBits;
        float speed;
        int32_t scheme;
        int32_t kind;
        int32_t trick;
    };
    // Rule 2 wants no wheel down, rule 1 accepts the ground only with enough speed (49 fails, 51
    // passes), and rule 0 accepts any place. On scheme 0 a wobble stunt is refused for a player or
    // remote body but allowed for computer and showcase riders if it has one axis; two axes need
    // scheme 2. The expected trick is a clip number and may differ from the stunt: 22 gives 34.
    const Case cases[] = {
        {"rule 2 in the air", 1, 0, 0.0f, 2, BODY_PLAYER, 1},
        {"rule 2 on the ground", 1, 3, 80.0f, 2, BODY_PLAYER, 0},
        {"rule 2 on one wheel", 2, 1, 80.0f, 2, BODY_PLAYER, 0},
        {"rule 1 on the ground at 49", 22, 3, 49.0f, 2, BODY_PLAYER, 0},
        {"rule 1 on the ground at 51", 22, 3, 51.0f, 2, BODY_PLAYER, 34},
        {"rule 1 in the air at 10", 24, 0, 10.0f, 2, BODY_PLAYER, 36},
        {"rule 0 on the ground at rest", 9, 3, 0.0f, 2, BODY_PLAYER, 9},
        {"wobble stunt, scheme 0, player", 1, 0, 0.0f, 0, BODY_PLAYER, 0},
        {"wobble stunt, scheme 0, computer", 1, 0, 0.0f, 0, BODY_COMPUTER, 1},
        {"wobble stunt, scheme 0, showcase", 10, 0, 0.0f, 0, BODY_SHOWCASE, 10},
        {"wobble stunt, scheme 0, remote", 10, 0, 0.0f, 0, BODY_PASSIVE, 0},
        {"wobble-free stunt, scheme 0, player", 4, 0, 0.0f, 0, BODY_PLAYER, 4},
        {"two axes, scheme 1", 3, 0, 0.0f, 1, BODY_PLAYER, 0},
        {"two axes, scheme 2", 3, 0, 0.0f, 2, BODY_PLAYER, 3},
        {"two axes, computer on scheme 0", 13, 0, 0.0f, 0, BODY_COMPUTER, 0},
        {"one axis, scheme 1", 19, 0, 0.0f, 1, BODY_PLAYER, 29},
        {"no stunt", 0, 0, 0.0f, 2, BODY_PLAYER, 0},
        {"past the table", 25, 0, 0.0f, 2, BODY_PLAYER, 0},
        {"a received byte", 255, 0, 0.0f, 2, BODY_PLAYER, 0},
        {"negative", -3, 0, 0.0f, 2, BODY_PLAYER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b_->stuntNumber = c.stunt;
        b_->contactBits = c.contactBits;
        b_->speed = c.speed;
        b_->handling.controlScheme = c.scheme;
        b_->kind = c.kind;
        // The 7 is no rule from the table, so it shows whether the rule was written. The offset
        // and points are non-zero for the same reason: the reset below would not be visible
        // otherwise.
        b_->stuntPlaceRule = 7;
        b_->wobble.offset = {0.5f, 0.5f, 0.0f};
        b_->wobble.points = 12.0f;
        EXPECT_EQ(SelectStuntPose(b_), c.trick);
        // The wobble starts again whatever the answer.
        EXPECT_EQ(b_->wobble.offset.x, 0.0f);
        EXPECT_EQ(b_->wobble.offset.y, 0.0f);
        EXPECT_EQ(b_->wobble.points, 0.0f);
        EXPECT_NEAR(GetVec3Length(&b_->wobble.drift), WOBBLE_START_DRIFT, 1e-7f);
        // A number outside the table must be refused before the table is read, so the rule stays 7
        // while the wobble falls back to active on one axis.
        if (c.stunt < 1 || c.stunt > STUNT_COUNT) {
            EXPECT_EQ(b_->stuntPlaceRule, 7) << "unchanged";
            EXPECT_EQ(b_->wobbleActive, 1);
            EXPECT_EQ(b_->wobble.axes, 1);
        }
    }
    b_->kind = BODY_PLAYER;
}

// The physics step runs the wobble once a step in a trick, and twice more on
// the ground where the place rule forbids the trick there.
TEST_F(StuntsTest, OnTheGroundThePlaceRulesRunTheWobbleTwiceMore) {
    // The last field is the number of wobble updates expected from a single physics step: one for
    // a trick the place allows, three for one it forbids, none for a computer rider.
    struct Case {
        const char* what;
        int32_t kind;
        int32_t rule;
        int32_t contactBits;
        float progress;
        float speed;
        int32_t updates;
    };
    const Case cases[] = {
        {"in the air", BODY_PLAYER, 2, 0, 0.5f, 30.0f, 1},
        {"rule 2 on the ground", BODY_PLAYER, 2, 3, 0.5f, 30.0f, 3},
        {"rule 0 on the ground", BODY_PLAYER, 0, 3, 0.5f, 30.0f, 1},
        {"rule 1, mid-clip, slow", BODY_PLAYER, 1, 3, 0.5f, 30.0f, 3},
        {"rule 1, mid-clip, fast", BODY_PLAYER, 1, 3, 0.5f, 60.0f, 1},
        {"rule 1, early in the clip", BODY_PLAYER, 1, 3, 0.1f, 30.0f, 1},
        {"a computer rider", BODY_COMPUTER, 2, 3, 0.5f, 30.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b_->kind = c.kind;
        b_->riding = 1;
        b_->trick = 1;
        b_->wobbleActive = 1;
        b_->stuntPlaceRule = c.rule;
        StartRiderClip(e_->model, 1);
        // Progress is set by hand because rule 1 depends on it: at 0.1 a slow rider is still let
        // off, at 0.5 he is not.
        e_->model->clipProgress = c.progress;
        // Puts the shared counter at WOBBLE_FIRST_TURN. Each update lowers it by one, so the
        // difference after the step is the number of updates.
        StartBalanceWobble(&b_->wobble, 1);
        // What the body-dynamics stage measures at the start of the step.
        for (int32_t i = 0; i < 2; ++i) {
            b_->spring.particles[i].contactTimer = c.contactBits ? 5 : 0;
            b_->spring.particles[i].velocity = {0.0f, c.speed, 0.0f};
        }
        // All particles move alike, so the mean velocity of the body is the row's speed and
        // matches the previous one set below.
        for (int32_t i = 2; i < BIKE_PARTICLES; ++i) b_->spring.particles[i].velocity = {0.0f, c.speed, 0.0f};
        b_->previousMeanVelocity = {0.0f, c.speed, 0.0f};   // no jolt to throw the rider
        StepBikeBody(b_);
        // If the rider fell in the step, the count below would no longer tell the rules apart.
        ASSERT_EQ(b_->riding, 1);
        EXPECT_EQ(WOBBLE_FIRST_TURN - StuntGlobals.wobbleCounter, c.updates);
    }
    b_->kind = BODY_PLAYER;
}

TEST_F(StuntsTest, RequestsArmTheDelayOnlyWithTheFeetUpAndNoDelayRunning) {
    RequestStunt(b_, 5);
    EXPECT_EQ(b_->stuntStartDelay, STUNT_START_DELAY);
    // Stands for a delay that is partly used up. The new number replaces the old one but does not
    // start the wait afresh, so repeated requests cannot put a stunt off for ever.
    b_->stuntStartDelay = 12;
    RequestStunt(b_, 6);
    EXPECT_EQ(b_->stuntNumber, 6);
    EXPECT_EQ(b_->stuntStartDelay, 12) << "a running delay goes on";
    ClearStunt();
    e_->model->pose[POSE_SECOND_FOOT] = 0.3f;
    // The number is still stored when a foot is out; what is missing is the delay, and without it
    // the stunt cannot start.
    RequestStunt(b_, 6);
    EXPECT_EQ(b_->stuntStartDelay, 0) << "a foot out";
    // A number without a delay is dropped by the next update.
    UpdateStunt(b_);
    EXPECT_EQ(b_->stuntNumber, 0);
    EXPECT_EQ(b_->trick, 0);
    e_->model->pose[POSE_SECOND_FOOT] = 0.0f;
    // Zero means no stunt, so it must not arm the delay even with the feet up.
    RequestStunt(b_, 0);
    EXPECT_EQ(b_->stuntStartDelay, 0);
}

TEST_F(StuntsTest, ARiderStillInAClipStartsNoTrick) {
    StartRiderClip(e_->model, 7);
    RequestStunt(b_, 1);
    // The delay runs out while clip 7 still plays. The start is then dropped, not saved for when
    // the clip ends: stuntStartNow is back to 0 and no cheer is asked for.
    for (int32_t i = 0; i < STUNT_START_DELAY; ++i) UpdateStunt(b_);
    EXPECT_EQ(b_->trick, 0);
    EXPECT_EQ(b_->stuntStartNow, 0);
    EXPECT_EQ(CheerRequests, 0);
}

TEST_F(StuntsTest, AFallDuringTheTrickAwardsNothing) {
    RequestStunt(b_, 12);
    for (int32_t i = 0; i < STUNT_START_DELAY; ++i) UpdateStunt(b_);
    ASSERT_EQ(b_->trick, 12);
    // The rider is off before the clip ends, so the end of the trick must not arm the award delay.
    b_->riding = 0;
    AdvanceRiderClip(e_->object, 100000, e_);
    // Far more updates than the award delay, so a late award would show.
    for (int32_t i = 0; i < 100; ++i) UpdateStunt(b_);
    EXPECT_EQ(b_->trick, 0);
    EXPECT_EQ(b_->stuntAwardDelay, 0);
    EXPECT_EQ(b_->pendingPoints, 0.0f);
}

TEST_F(StuntsTest, AReceivedStuntStartsOnARemoteBodyAndAnyByteIsSafe) {
    b_->kind = BODY_PASSIVE;
    b_->handling.controlScheme = 0;
    // Stunt 9 is wobble-free and 1 is not, so on scheme 0 they separate playing from refusing; 25
    // and 255 lie past the table and must be refused without reading it.
    for (uint8_t stunt : {uint8_t{9}, uint8_t{1}, uint8_t{25}, uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(stunt));
        ClearStunt();
        RiderNetState s{};
        // Packing the body's own state first gives the record valid values everywhere, so the
        // stunt byte is the one thing that differs when it is unpacked.
        PackRiderNetState(b_, &s, nullptr);
        s.stunt = stunt;
        UnpackRiderNetState(b_, &s);
        EXPECT_EQ(b_->stuntNumber, stunt);
        EXPECT_EQ(b_->stuntStartDelay, STUNT_START_DELAY);
        // Received again while the delay runs: the delay goes on.
        for (int32_t i = 0; i < 5; ++i) UpdateStunt(b_);
        UnpackRiderNetState(b_, &s);
        // The same state arrives many times while a stunt is pending. If each arrival set the
        // delay again, the remote trick would never start.
        EXPECT_EQ(b_->stuntStartDelay, STUNT_START_DELAY - 5);
        for (int32_t i = 5; i < STUNT_START_DELAY; ++i) UpdateStunt(b_);
        // A remote body on scheme 0 plays only the wobble-free ones.
        EXPECT_EQ(b_->trick, stunt == 9 ? 9 : 0);
    }
    b_->kind = BODY_PLAYER;
}

// Lengths go through the table square root.
class BalanceWobbleTest : public ::testing::Test {
protected:
    void SetUp() override { BuildMathTables(); }
    // The redirection counter is a global shared by all wobbles, so it is reset for the tests that
    // follow.
    void TearDown() override { ResetStuntState(); }
};

TEST_F(BalanceWobbleTest, NudgesMoveByTheStepForwardAndBackOnlyWithTwoAxes) {
    BalanceWobble w;
    InitBalanceWobble(&w);
    EXPECT_EQ(w.nudgeStep, 0.00025f);
    EXPECT_EQ(w.axes, 1);
    NudgeWobbleLeft(&w);
    EXPECT_EQ(w.offset.x, -0.00025f);
    NudgeWobbleRight(&w);
    NudgeWobbleRight(&w);
    EXPECT_EQ(w.offset.x, 0.00025f);
    // One step forward and two back would leave -0.00025 if they acted, so the 0 below shows they
    // are ignored on one axis and did not just cancel out.
    NudgeWobbleForward(&w);
    NudgeWobbleBack(&w);
    NudgeWobbleBack(&w);
    EXPECT_EQ(w.offset.y, 0.0f);
    w.axes = 2;
    NudgeWobbleForward(&w);
    EXPECT_EQ(w.offset.y, 0.00025f);
    NudgeWobbleBack(&w);
    NudgeWobbleBack(&w);
    EXPECT_EQ(w.offset.y, -0.00025f);
}

// Compares unit vectors, so a change of length alone counts as the same direction. Neither vector
// may be zero, as both are divided by their length. The tolerance leaves room for the table square
// root.
bool SameDirection(const Vec3& a, const Vec3& b) {
    const float la = GetVec3Length(&a), lb = GetVec3Length(&b);
    return std::fabs(a.x / la - b.x / lb) < 2e-3f && std::fabs(a.y / la - b.y / lb) < 2e-3f;
}

TEST_F(BalanceWobbleTest, DriftsTurnsScoresAndFallsOverAHundredSeeds) {
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        // Odd seeds use one axis and even seeds two, fifty of each.
        const int32_t axes = seed % 2 ? 1 : 2;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " axes " << axes);
        SeedSimRandom(seed);
        ResetStuntState();
        BalanceWobble w;
        InitBalanceWobble(&w);
        StartBalanceWobble(&w, axes);
        ASSERT_EQ(StuntGlobals.wobbleCounter, WOBBLE_FIRST_TURN);
        ASSERT_EQ(w.axes, axes);
        if (axes == 1) {
            // With one axis the drift must have no forward part, or the offset would leave the
            // centre in a direction the rider cannot correct.
            ASSERT_EQ(w.drift.y, 0.0f);
        }
        ASSERT_NEAR(GetVec3Length(&w.drift), WOBBLE_START_DRIFT, 1e-7f);
        int32_t fell = 0, turns = 0;
        for (int32_t update = 1; update <= 5000 && !fell; ++update) {
            // The values before the update are kept, because drift, offset and points are each
            // checked as a change from them.
            const Vec3 drift = w.drift, offset = w.offset;
            const float points = w.points;
            const int32_t r = UpdateBalanceWobble(&w);
            const float l = GetVec3Length(&w.drift);
            ASSERT_GE(l, WOBBLE_MIN_DRIFT * 0.999f) << update;
            ASSERT_LE(l, WOBBLE_MAX_DRIFT * 1.001f) << update;
            ASSERT_EQ(w.offset.x, offset.x + w.drift.x);
            // The direction may change at update WOBBLE_FIRST_TURN and then once every
            // WOBBLE_REDIRECTION_PERIOD. In between the drift may change its length but not its
            // direction.
            const bool turn = update == WOBBLE_FIRST_TURN ||
                              (update > WOBBLE_FIRST_TURN && (update - WOBBLE_FIRST_TURN) % WOBBLE_REDIRECTION_PERIOD == 0);
            if (!turn) {
                ASSERT_TRUE(SameDirection(drift, w.drift)) << "update " << update;
            } else if (!SameDirection(drift, w.drift)) {
                // A redirection may happen to pick nearly the same direction, so turns are counted
                // and one is required per seed, instead of one at each due update.
                ++turns;
            }
            // The distance from the centre: the sideways offset alone for one axis, the full
            // length for two. Above 1 the rider falls.
            const float a = axes == 1 ? std::fabs(w.offset.x) : GetVec3Length(&w.offset);
            if (a > 1.0f) {
                ASSERT_EQ(r, 0) << update;
                ASSERT_EQ(w.points, points) << "no points for a fall";
                fell = update;
            } else {
                ASSERT_EQ(r, 1) << update;
                // Points fall with the cube of the distance: at 0.5 an update gives 0.125 on one
                // axis and three times that, 0.375, on two.
                const float expect = (1.0f - a) * (1.0f - a) * (1.0f - a) * (axes == 2 ? 3.0f : 1.0f);
                ASSERT_NEAR(w.points - points, expect, 1e-4f) << update;
            }
        }
        EXPECT_GT(turns, 0);
        if (axes == 2) {
            // Required for two axes only; on one axis a seed may stay in range for all 5000
            // updates.
            EXPECT_GT(fell, 0) << "two axes always get away";
        }
    }
}

TEST_F(BalanceWobbleTest, AStepFromTheCentreGivesOneOrThreePoints) {
    for (int32_t axes : {1, 2}) {
        SeedSimRandom(5);
        ResetStuntState();
        BalanceWobble w;
        InitBalanceWobble(&w);
        StartBalanceWobble(&w, axes);
        ASSERT_EQ(UpdateBalanceWobble(&w), 1);
        const float a = axes == 1 ? std::fabs(w.offset.x) : GetVec3Length(&w.offset);
        EXPECT_LE(a, WOBBLE_MAX_DRIFT);
        // The first step leaves the centre by at most one drift, so a little less than the full
        // points is right: at a distance of 0.001 two axes give 3 * 0.999^3, about 2.991.
        EXPECT_NEAR(w.points, axes == 1 ? 1.0f : 3.0f, 0.03f);
    }
}

TEST_F(BalanceWobbleTest, TheRedirectionCounterIsSharedByEveryWobble) {
    SeedSimRandom(9);
    ResetStuntState();
    BalanceWobble a, b;
    InitBalanceWobble(&a);
    InitBalanceWobble(&b);
    StartBalanceWobble(&a, 1);
    for (int32_t i = 0; i < 30; ++i) UpdateBalanceWobble(&a);
    EXPECT_EQ(StuntGlobals.wobbleCounter, WOBBLE_FIRST_TURN - 30);
    // The second wobble was never started, yet its updates count down the same counter: 30 and 10
    // make 40.
    for (int32_t i = 0; i < 10; ++i) UpdateBalanceWobble(&b);
    EXPECT_EQ(StuntGlobals.wobbleCounter, WOBBLE_FIRST_TURN - 40);
    StartBalanceWobble(&b, 2);
    EXPECT_EQ(StuntGlobals.wobbleCounter, WOBBLE_FIRST_TURN) << "a start sets it for both";
    // A NaN offset is a fall, not balance points.
    a.offset.x = std::nanf("");
    // Comparisons with NaN are false, so a plain "greater than 1" check would let this offset
    // through and then add NaN to the points.
    EXPECT_EQ(UpdateBalanceWobble(&a), 0);
}

// A player's bike held in the air (no gravity) through a trick, then let
// down from a few units up.
struct AirTrick {
    bool crashed = false;
    bool wobbleFell = false;   // the wobble left its range while the trick ran
    // The highest value seen during the ride, as landing sets the body's own pending points back
    // to zero.
    float pending = 0.0f;
    float score = 0.0f;
    int32_t total = 0;
};

class StuntBikeTest : public StuntsTest {
protected:
    // Runs one whole trick in 10 ms slices, up to 12 s: the bike hangs without gravity while the
    // stunt is requested, played and awarded, then drops. It ends early at a crash or at the first
    // score. The same racer is used for each ride, so whatever an earlier one left behind has to
    // be reset here or by the caller.
    AirTrick Ride(int32_t stunt, uint32_t seed) {
        SeedSimRandom(seed);
        ResetStuntState();
        const Vec3 at = {0.0f, 0.0f, GetTerrainHeight(0.0f, 0.0f) + 8.0f}, facing = {0.0f, 1.0f, 0.0f};
        HandlingSettings h = b_->handling;
        h.controlScheme = 2;
        h.landingAssist = 0;
        PlaceBikeBody(b_, &at, &facing, &h);
        b_->beforeStart = 0;
        // A score left from the ride before would end the loop in its first slice, since any score
        // above 0 is taken as a landing.
        b_->score = b_->displayedScore = 0.0f;
        b_->spring.gravity.z = 0.0f;
        RequestStunt(b_, stunt);
        AirTrick out;
        bool started = false;
        for (int32_t ms = 0; ms < 12000; ms += 10) {
            Slices(e_, 1);
            if (b_->trick != 0) started = true;
            // The rider is off while the trick is still set, which tells a fall by the wobble from
            // a crash at the landing.
            if (started && b_->trick != 0 && !b_->riding) out.wobbleFell = true;
            if (b_->crashedRider) out.crashed = true;
            // Gravity comes back only when both the trick and its award delay are over, so the
            // points are already pending when the wheels touch.
            if (started && b_->trick == 0 && b_->stuntAwardDelay == 0) b_->spring.gravity.z = BIKE_GRAVITY_Z;
            if (b_->pendingPoints > out.pending) out.pending = b_->pendingPoints;
            if (out.crashed || b_->score > 0.0f) break;
        }
        EXPECT_TRUE(started);
        out.score = b_->score;
        out.total = e_->stuntTotal;
        return out;
    }
};

TEST_F(StuntBikeTest, AWobbleTrickLongerThanItsFallCrashesTheRiderAndAShortOneLandsScored) {
    int32_t landed = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        // Stunt 17 plays a 30-frame clip on two axes: the wobble always gets away first.
        const AirTrick longer = Ride(17, seed);
        EXPECT_TRUE(longer.wobbleFell);
        EXPECT_TRUE(longer.crashed);
        EXPECT_EQ(longer.pending, 0.0f);
        EXPECT_EQ(longer.score, 0.0f);
        if (b_->crashedRider) {
            // The next ride uses this racer again, so the crash is dealt with first.
            b_->riding = 1;
            HandleRiderCrash(e_);
        }
        // Stunt 21 plays a 12-frame clip on one axis: it may end first.
        const AirTrick shorter = Ride(21, seed);
        // The drop itself must not throw the rider: a crash is expected exactly when the wobble
        // got away during the trick.
        EXPECT_EQ(shorter.crashed, shorter.wobbleFell);
        if (!shorter.crashed) {
            ++landed;
            EXPECT_GT(shorter.pending, 0.0f);
            // Scoring drops the fraction: 152.7 pending points would score 152.
            EXPECT_EQ(shorter.score, static_cast<float>(static_cast<int32_t>(shorter.pending)));
            EXPECT_EQ(shorter.total, static_cast<int32_t>(shorter.pending));
        } else {
            b_->riding = 1;
            HandleRiderCrash(e_);
        }
    }
    // Whether the short trick outlasts its wobble depends on the seed, so one landing among the
    // eight is enough; without it the checks above would never have run.
    EXPECT_GT(landed, 0);
    // A wobble-free trick lands its 10 points.
    const AirTrick ground = Ride(9, 1);
    EXPECT_FALSE(ground.crashed);
    EXPECT_EQ(ground.score, STUNT_GROUND_POINTS);
}

}  // namespace

namespace {

// Computer riders on the demo track pick stunts off its marked jump and play them.
TEST(StuntRace, ComputerRidersPlayStuntsOffTheDemoTracksJump) {
    Config.eventMode = 0;
    // Cheers are counted from zero here, as this test does not use the fixture that clears them.
    CheerRequests = 0;
    tools::DemoRace race;
    ASSERT_TRUE(tools::StartDemoRace(&race, tools::BuildDemoTrackWorld(), false, 4));
    EnterFastFpu();
    int32_t trickSteps = 0;
    std::vector<int32_t> tricks;
    // Simulates 90 s in 9000 slices, enough for the riders to reach the jump.
    for (int32_t ms = 0; ms < 90000; ms += 10) {
        UpdateSceneObjects(10);
        for (RiderEntity* e : race.racers) {
            const int32_t t = e->body->trick;
            if (t == 0) continue;
            // Counts racers times slices, so one trick lasting 50 slices adds 50; the list below
            // keeps each trick number once.
            ++trickSteps;
            if (std::find(tricks.begin(), tricks.end(), t) == tricks.end()) tricks.push_back(t);
        }
    }
    LeaveFastFpu();
    EXPECT_GT(trickSteps, 0);
    EXPECT_GE(CheerRequests, 1);
    for (int32_t t : tricks) {
        bool inTable = false;
        // A trick passes if some table row has its number and uses one axis, so a two-axis trick
        // fails just like an unknown number.
        for (const StuntPose& p : StuntPoseTable) inTable = inTable || (p.trick == t && p.wobbleAxes == 1);
        EXPECT_TRUE(inTable) << "trick " << t << ": computer riders on scheme 0 play one-axis tricks only";
    }
    // The race is stopped while the world its racers stand on is still loaded; the world and the
    // track go after it.
    tools::StopDemoRace(&race);
    UnloadWorld();
    FreeAiTrack();
}

}  // namespace
