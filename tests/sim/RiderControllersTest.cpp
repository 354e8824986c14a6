// The controllers' fixed-step scheme, crash resets and respawns, the remote
// racer's lag, the replay switch, the bike frame and the crash handling.
#include "base/ConfigRecord.h"
#include "tests/sim/RiderTestSupport.h"

#include <cstring>

#include "net/NetSession.h"
#include "base/ByteOrder.h"
#include "world/Terrain.h"
#include "world/AiTrack.h"

namespace {

using rider_test::RiderWorldTest;

// Steps a slice runs, after priming.
uint64_t StepsOf(RiderEntity* e, uint32_t ms) {
    // The counter is shared by all riders. The difference belongs to this one because its
    // behaviour is the only one called in between.
    const uint64_t before = RiderSteps.steps;
    e->object->behaviour(e->object, ms, e);
    return RiderSteps.steps - before;
}

// The expected numbers follow from 10 ms adding 11 to the account and a step taking 5 from it. The
// first slice leaves 1 after two steps, the next three leave 2, 3 and 4, and the fifth reaches 15,
// which is three steps and nothing over. The priming step is not paid from the account.
TEST_F(RiderWorldTest, SlicesBecomeWholeStepsAndTheRestCarries) {
    RiderEntity* e = Make(RIDER_KIND_AI);
    EXPECT_EQ(StepsOf(e, 10), 3u) << "priming and two steps";
    EXPECT_FLOAT_EQ(e->timeAccount, 1.0f);
    const uint64_t expected[] = {2, 2, 2, 3};
    for (uint64_t n : expected) EXPECT_EQ(StepsOf(e, 10), n);
    EXPECT_NEAR(e->timeAccount, 0.0f, 1e-4f);
    // A short slice runs no step and takes no snapshot.
    const uint64_t snapshots = RiderSteps.snapshots;
    // 3 ms adds 3.3, which is less than a step and stays in the account.
    EXPECT_EQ(StepsOf(e, 3), 0u);
    EXPECT_EQ(RiderSteps.snapshots, snapshots);
    EXPECT_NEAR(e->timeAccount, 3.3f, 1e-4f);
    // A capped frame of 202 ms as the frame loop cuts it.
    e->timeAccount = 0.0f;
    uint64_t total = 0;
    for (int i = 0; i < 20; ++i) total += StepsOf(e, 10);
    total += StepsOf(e, 2);
    // 202 ms is worth 222.2, or 44 whole steps. One more is allowed for rounding in the carried
    // remainder.
    EXPECT_LE(total, 45u);
    EXPECT_GE(total, 44u);
}

TEST_F(RiderWorldTest, ComputerRidersAreBackAfter3001MsNotBefore) {
    RiderEntity* e = Make(RIDER_KIND_AI);
    Slices(e, 5);
    e->body->riding = 0;
    Slices(e, 300);
    // The 300 slices add up to exactly 3000 ms, which is not yet enough; the reset needs more, and
    // the next slice brings it.
    EXPECT_EQ(e->body->crashTimer, 3000);
    EXPECT_FALSE(e->body->riding);
    EXPECT_NE(e->body->crashedRider, nullptr);
    Slices(e, 1);
    EXPECT_TRUE(e->body->riding);
    EXPECT_EQ(e->body->crashTimer, 0);
    EXPECT_EQ(e->body->crashedRider, nullptr);
}

TEST_F(RiderWorldTest, EventModeZeroWaitsForTheResetRequests) {
    Config.eventMode = 0;
    PlayerInputRecord input{};
    RiderEntityDesc d = Desc(RIDER_KIND_PLAYER, 100.0f, 0.0f);
    d.input = &input;
    RiderEntity* e = Make(d);
    Slices(e, 5);
    e->body->riding = 0;
    // Five seconds, well beyond the 3000 ms after which a computer rider would be back.
    Slices(e, 500);
    EXPECT_FALSE(e->body->riding) << "no timer in event mode 0";
    EXPECT_EQ(e->body->crashTimer, 0);
    input.actions[ACTION_RESET_A] = 1;
    input.actions[ACTION_RESET_B] = 1;
    Slices(e, 1);
    EXPECT_TRUE(e->body->riding);
    EXPECT_EQ(input.actions[ACTION_RESET_A], 0);
    EXPECT_EQ(input.actions[ACTION_RESET_B], 1) << "B waits while A is taken";
    // The rider is already riding again here, yet the B request is still taken and cleared. A
    // request left standing would fire later.
    Slices(e, 1);
    EXPECT_EQ(input.actions[ACTION_RESET_B], 0);
}

TEST_F(RiderWorldTest, BailNeedsPhaseEight) {
    PlayerInputRecord input{};
    RiderEntityDesc d = Desc(RIDER_KIND_PLAYER);
    d.input = &input;
    RiderEntity* e = Make(d);
    e->body->beforeStart = 0;
    // The request stays set through both phases, so the change of phase alone decides when the
    // rider falls.
    input.actions[ACTION_BAIL] = 1;
    RacePhase = 7;
    Slices(e, 2);
    EXPECT_TRUE(e->body->riding);
    RacePhase = 8;
    Slices(e, 1);
    EXPECT_FALSE(e->body->riding);
}

// A straight node line along +y at x = 0, nodes 100 apart, sequences 0-9.
void StraightNodes(bool gap = false) {
    FreeAiTrack();
    for (int i = 0; i < 10; ++i) {
        // Leaving out a node shifts the later ones: sequence 5 then sits at index 4, so position
        // in the list and sequence no longer agree.
        if (gap && i == 4) continue;
        AiTrackNode n{};
        n.sequence = static_cast<uint8_t>(i);
        n.target = {0.0f, 100.0f * i, 0.0f};
        n.gateA = {-10.0f, 100.0f * i, 0.0f};
        n.gateB = {10.0f, 100.0f * i, 0.0f};
        AiTrack.nodes.push_back(n);
    }
    AiTrack.startNode = 0;
    // Must follow the last push, since the index is built from the nodes present at this call.
    BuildAiTrackIndex();
}

TEST_F(RiderWorldTest, RespawnProjectsOntoTheTrackLine) {
    StraightNodes();
    struct Case {
        const char* what;
        int32_t kind;
        int32_t gateSequence;
        Vec3 gate;
        int32_t eventMode;
        Vec3 expected;
    };
    // Gate sequence 5 means the segment from node 4 at y = 400 to node 5 at y = 500. A gate point
    // at y = 450 keeps its y and loses its sideways offset of 30; at 380 it falls before the
    // segment and lands on the one from node 3; at 520 it is held at 500.
    const Case cases[] = {
        {"this segment", RIDER_KIND_AI, 5, {30.0f, 450.0f, 5.0f}, 1, {0.0f, 450.0f, 0.0f}},
        {"behind its start: the segment before", RIDER_KIND_AI, 5, {30.0f, 380.0f, 5.0f}, 1, {0.0f, 380.0f, 0.0f}},
        {"past its end: cut at the end", RIDER_KIND_AI, 5, {30.0f, 520.0f, 5.0f}, 1, {0.0f, 500.0f, 0.0f}},
        {"player in event mode 2: the start node", RIDER_KIND_PLAYER, 5, {30.0f, 450.0f, 5.0f}, 2,
         {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Config.eventMode = c.eventMode;
        RiderEntity* e = Make(c.kind, 50.0f, 50.0f);
        BikeBody* b = e->body;
        b->hasTarget = 1;
        b->gateSequence = c.gateSequence;
        b->gatePoint = c.gate;
        RespawnRider(b);
        EXPECT_NEAR(b->centre.x, c.expected.x, 0.5f);
        EXPECT_NEAR(b->centre.y, c.expected.y, 0.5f);
        // The target stays the gate that was being ridden for, even when the player is put back at
        // the start node.
        EXPECT_EQ(b->targetSequence, c.gateSequence);
        EXPECT_GT(b->forward.y, 0.99f) << "faces along the segment";
        if (c.kind == RIDER_KIND_PLAYER) {
            EXPECT_EQ(b->targetPoint.x, 0.0f);
        } else {
            // The gate line runs from x = -10 to 10, so 0.3 of it is -10 + 0.3 * 20 = -4 and 0.7
            // is 4. The player instead aims at the node's exact target.
            EXPECT_GE(b->targetPoint.x, -4.0f - 1e-3f);   // 0.3-0.7 of the gate line
            EXPECT_LE(b->targetPoint.x, 4.0f + 1e-3f);
        }
    }
}

TEST_F(RiderWorldTest, RespawnOverASequenceGapOrWithoutATargetUsesTheSavedPose) {
    StraightNodes(true);
    // Two ways to have no usable segment: with a target, node 4 is missing before node 5; without
    // one, the gate fields must not be used at all. Both must fall back on areaPoint and
    // areaSequence.
    for (int32_t hasTarget : {1, 0}) {
        RiderEntity* e = Make(RIDER_KIND_AI, 50.0f, 50.0f);
        BikeBody* b = e->body;
        b->hasTarget = static_cast<uint8_t>(hasTarget);
        b->gateSequence = 5;   // node 4 is missing
        b->gatePoint = {30.0f, 450.0f, 5.0f};
        b->areaPoint = {70.0f, 60.0f, 5.0f};
        b->areaSequence = 2;
        RespawnRider(b);
        EXPECT_NEAR(b->centre.x, 70.0f, 0.5f) << hasTarget;
        EXPECT_EQ(b->targetSequence, 2);
    }
}

// Remote racers: lag from the received clock.
struct LagCase {
    uint32_t tick;
    int32_t senderAhead;   // ms the sender's clock is ahead of ours
    uint64_t steps;
    uint32_t clockGain;    // our clock's catch-up
};

TEST_F(RiderWorldTest, RemoteStatesRunTheirLag) {
    // A sender behind us costs extra steps, but a bounded number: 400 ms in full would be 88. The
    // results fit half a tick of lag, as (10 + 50) * 1.1 = 66 gives 13 steps and (10 + 75) * 1.1 =
    // 93.5 gives 18. A sender ahead adds no steps and moves our clock forward instead, by the full
    // 30 ms but by only 100 of 5000.
    const LagCase cases[] = {{100, 30, 2, 30}, {100, -400, 13, 0}, {150, -400, 18, 0}, {100, 5000, 2, 100}};
    for (const LagCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tick << " " << c.senderAhead);
        StartFakeNetSession(1, c.tick, 1);
        // Moves the clock well away from zero, so that a sender 400 ms behind still has a positive
        // time.
        AdvanceNetClock(10000);
        RiderEntityDesc d = Desc(RIDER_KIND_REMOTE, 200.0f, 0.0f);
        d.netSlot = 2;
        RiderEntity* e = Make(d);
        StepsOf(e, 10);   // primes
        // Clears what the priming slice left over; a remainder could tip the count to one step
        // more.
        e->timeAccount = 0.0f;
        RiderNetState s{};
        ReadRiderNetState(e->payload, &s);
        // The state repeats the racer's own particle positions, so only its time stamp differs
        // from what the racer already has.
        for (int i = 0; i < 4; ++i) s.position[i] = e->body->spring.particles[i].position;
        s.flags = NET_FLAG_RIDING;
        uint8_t m[8 + RIDER_NET_STATE_SIZE];
        m[0] = sizeof m;
        m[1] = GM_RIDER_STATE;
        m[2] = 3;
        m[3] = 0;
        WriteU32LE(m + 4, static_cast<uint32_t>(static_cast<int32_t>(GetNetClock()) + c.senderAhead));
        WriteRiderNetState(s, m + 8);
        ReceiveGameMessage(m, sizeof m);
        // Read after the message is received, so the gain measured is the one made by the slice
        // that uses the state.
        const uint32_t clock = GetNetClock();
        EXPECT_EQ(StepsOf(e, 10), c.steps);
        EXPECT_EQ(GetNetClock() - clock, c.clockGain);
        Forget(e);
        DestroyRiderEntity(e);
    }
}

TEST_F(RiderWorldTest, ReplayPlaybackShowsTheTapeAndGivesBackOwnSkins) {
    PlayerInputRecord input{};
    RiderEntityDesc d = Desc(RIDER_KIND_PLAYER);
    d.input = &input;
    d.bikeSkin = 3;
    d.riderSkin = 5;
    RiderEntity* e = Make(d);
    e->body->beforeStart = 0;
    // The recorder's calls as a counting fake.
    static int32_t recorded, played, playing;
    recorded = played = playing = 0;
    ReplayCalls.record = [](BikeBody*) { return ++recorded, 0; };
    ReplayCalls.play = [](BikeBody*) { return ++played, 0; };
    ReplayCalls.playing = [] { return playing; };
    input.actions[ACTION_THROTTLE] = 1;
    Slices(e, 100);
    EXPECT_GT(recorded, 0);
    EXPECT_EQ(played, 0);
    playing = 1;
    Slices(e, 1);
    // The switch replaces the object's behaviour function, so later slices go straight to the
    // replay controller until playing turns 0 again.
    ASSERT_EQ(e->object->behaviour, UpdateReplayRider);
    EXPECT_EQ(e->body->kind, BODY_REPLAY);
    e->bikeSkin = 9;   // a keyframe would set the recorded skins
    e->model->skin = 1;
    const int32_t recordedBefore = recorded;
    Slices(e, 20);
    EXPECT_GT(played, 0);
    EXPECT_EQ(recorded, recordedBefore) << "the replay body records nothing";
    playing = 0;
    Slices(e, 1);
    EXPECT_EQ(e->object->behaviour, UpdatePlayerRider);
    EXPECT_EQ(e->body->kind, BODY_PLAYER);
    // The skins given in the description come back, 3 for the bike and 5 for the rider's model,
    // not the 9 and 1 written during playback.
    EXPECT_EQ(e->bikeSkin, 3);
    EXPECT_EQ(e->model->skin, 5);
}

TEST_F(RiderWorldTest, ShowcasePrimesOnlyTheFirstOfTheProgram) {
    ShowcasePrimePending = 1;
    RiderEntity* a = Make(RIDER_KIND_SHOWCASE);
    // A 1 ms slice is too short for an ordinary step, so the single step counted is the priming
    // one. The second showcase rider then finds the flag used up and runs none.
    EXPECT_EQ(StepsOf(a, 1), 1u);
    RiderEntity* b = Make(RIDER_KIND_SHOWCASE, 30.0f, 0.0f);
    EXPECT_EQ(StepsOf(b, 1), 0u);
    // Drawn centred on its object.
    const BikePoseSnapshot& shown = b->body->poseSnapshots[SNAPSHOT_SHOWN];
    float sx = 0;
    for (const Vec3& p : shown.position) sx += p.x;
    EXPECT_NEAR(sx, 0.0f, 1e-3f);
}

// The bike frame's part angles from the particle spacing.
TEST_F(RiderWorldTest, SwingArmAndForkFollowTheParticles) {
    RiderEntity* e = Make(RIDER_KIND_AI);
    struct Case {
        float arm, fork;
        float degrees, offset;
    };
    // The arm angle comes from the distance between particles 0 and 2, the fork offset from that
    // between 1 and 3. The last two rows show the limits: an arm of 1.0 gives the same 30 degrees
    // as 2.35, a fork of 5.0 gives no more than 3.7, and one of 1.0 no less than 2.2.
    const Case cases[] = {{2.5f, 3.7f, 26.0f, 0.05f}, {3.85f, 2.2f, -10.0f, -0.1f}, {2.35f, 5.0f, 30.0f, 0.05f},
                          {1.0f, 1.0f, 30.0f, -0.1f}};
    for (const Case& c : cases) {
        BikePoseSnapshot s{};
        s.position[0] = {0, 0, 0};
        s.position[2] = {0, 0, c.arm};
        s.position[3] = {0, 3, 2};
        s.position[1] = {0, 3, 2 - c.fork};
        ComputeBikeFrame(e, &s);
        EXPECT_NEAR(e->swingArmAngle / 0.017453292f, c.degrees, 0.02f);
        EXPECT_NEAR(e->forkOffset, c.offset, 1e-4f);
    }
}

TEST_F(RiderWorldTest, StuntScoreBurstsWhileTheScoreCountsUp) {
    StartFakeNetSession(2, 100, 4);
    RiderEntity* e = Make(RIDER_KIND_PLAYER);
    BikeBody* b = e->body;
    b->displayedScore = 120.0f;
    // This frame takes in the jump to 120, and the outbox is then emptied, so the loop below
    // starts from a score already announced.
    ComputeBikeFrame(e, &b->poseSnapshots[SNAPSHOT_SHOWN]);
    FakeNetOutbox().clear();
    int bursts = 0;
    for (float v = 120.0f; v <= 150.0f; v += 2.0f) {
        b->displayedScore = v;
        const size_t before = FakeNetOutbox().size();
        ComputeBikeFrame(e, &b->poseSnapshots[SNAPSHOT_SHOWN]);
        if (FakeNetOutbox().size() != before) {
            ++bursts;
            // The message is sent without guarantee, so it goes out five times to survive losses.
            EXPECT_EQ(FakeNetOutbox().size() - before, 5u);
            const auto& m = FakeNetOutbox().back().bytes;
            EXPECT_EQ(m[0], 8);
            EXPECT_EQ(m[1], GM_STUNT_SCORE);
            EXPECT_EQ(m[2], 4);
            EXPECT_EQ(ReadI32LE(m.data() + 4), static_cast<int32_t>(v));
            EXPECT_EQ(FakeNetOutbox().back().slot, 0);
            EXPECT_EQ(FakeNetOutbox().back().guaranteed, 0);
        }
    }
    // The loop shows 16 values from 120 to 150, but the first repeats the score already shown,
    // which leaves 15 changes.
    EXPECT_EQ(bursts, 15);
    const size_t still = FakeNetOutbox().size();
    for (int i = 0; i < 10; ++i) ComputeBikeFrame(e, &b->poseSnapshots[SNAPSHOT_SHOWN]);
    EXPECT_EQ(FakeNetOutbox().size(), still);
    // Computer riders send nothing.
    RiderEntity* ai = Make(RIDER_KIND_AI, 40.0f, 0.0f);
    ai->body->displayedScore = 99.0f;
    ComputeBikeFrame(ai, &ai->body->poseSnapshots[SNAPSHOT_SHOWN]);
    EXPECT_EQ(FakeNetOutbox().size(), still);
}

TEST_F(RiderWorldTest, AnUndrawnRidersFallStartsAtTheBikeOnce) {
    testsupport::SoundRig& rig = HearSounds(300.0f, -200.0f);
    RiderEntity* e = Make(RIDER_KIND_AI, 300.0f, -200.0f);
    // Adds up the plays of all crash voices, since the test does not fix which one is chosen. The
    // rig is updated first so that sounds just started are counted.
    auto screams = [&] {
        rig.Update();
        int32_t n = 0;
        for (const SoundObject* s : e->body->ragdoll->crashVoices) n += rig.Plays(s);
        return n;
    };
    Slices(e, 20);
    e->body->riding = 0;
    Slices(e, 1);
    SceneObject* crash = e->body->crashedRider;
    ASSERT_NE(crash, nullptr);
    EXPECT_EQ(crash->type, CRASH_OBJECT_TYPE);
    EXPECT_EQ(crash->body.sphereCount, static_cast<uint32_t>(RAGDOLL_PARTICLES));
    EXPECT_EQ(screams(), 1);
    for (int32_t j = 0; j < RAGDOLL_PARTICLES; ++j) {
        Vec3 d;
        SubtractVec3(&e->body->ragdoll->spring.particles[j].position, &e->body->centre, &d);
        EXPECT_LT(GetVec3Length(&d), 5.0f) << j;
    }
    // Falling again without riding in between: still one object.
    e->body->riding = 0;
    Slices(e, 5);
    EXPECT_EQ(e->body->crashedRider, crash);
    EXPECT_EQ(screams(), 1);
    // Riding again removes it.
    e->body->riding = 1;
    // Called directly instead of through a slice, so the removal is seen without any simulation
    // step in between.
    HandleRiderCrash(e);
    EXPECT_EQ(e->body->crashedRider, nullptr);
    EXPECT_FALSE(IsLiveSceneObject(crash));
    // ... and silences the scream.
    rig.Update();
    // The voice number is used as an index on the next line, so a negative one must stop the test
    // here.
    ASSERT_GE(e->body->ragdoll->lastCrashVoice, 0);
    EXPECT_EQ(rig.Stops(e->body->ragdoll->crashVoices[e->body->ragdoll->lastCrashVoice]), 1);
}

}  // namespace

namespace {

using rider_test::RiderWorldTest;

TEST_F(RiderWorldTest, ReceivedStuntScoresReachTheSendersRacerOnTheMainThread) {
    StartFakeNetSession(1, 100, 1);
    RegisterRacerMessages();
    RiderEntityDesc d = Desc(RIDER_KIND_REMOTE);
    d.netSlot = 4;
    RiderEntity* r = Make(d);
    uint8_t m[8] = {8, GM_STUNT_SCORE, 5, 0};
    WriteU32LE(m + 4, 4321);
    ReceiveGameMessage(m, sizeof m);
    EXPECT_EQ(r->stuntScore, 0) << "not before the main thread runs the queue";
    RunQueuedRacerMessages();
    EXPECT_EQ(r->stuntScore, 4321);
    // Number 6 belongs to slot 5, which has no racer in this test; the score must not spill over
    // to the one in slot 4.
    m[2] = 6;   // another player's score
    WriteU32LE(m + 4, 7);
    ReceiveGameMessage(m, sizeof m);
    RunQueuedRacerMessages();
    EXPECT_EQ(r->stuntScore, 4321);
    // The handler is shared beyond this test, so it is taken out before the next one runs.
    SetRacerMessageHandler(nullptr);
}

}  // namespace
