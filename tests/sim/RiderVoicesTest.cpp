// The crashed rider's voices on the recording device: one groan per bounce,
// the groan cutting the scream, and a ragdoll without copies when sound is off.
#include <gtest/gtest.h>

#include "os/Rand.h"
#include "platform/SoundObject.h"
#include "sim/RiderRagdoll.h"
#include "sim/RiderVoices.h"
#include "tests/support/RaceSoundScope.h"

namespace {

// The sound scope is a member, so it exists before SetUp attaches the voices and outlives
// TearDown, which detaches them before it destroys the ragdoll.
class RiderVoicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race_.loaded);
        ragdoll_ = CreateRiderRagdoll(nullptr);
        ASSERT_NE(ragdoll_, nullptr);
        ASSERT_EQ(AttachRiderVoices(ragdoll_), 0);
        Ground(false);
        os::SeedRand(5);
    }
    void TearDown() override {
        if (ragdoll_) {
            DetachRiderVoices(ragdoll_);
            DestroyRiderRagdoll(ragdoll_);
        }
    }
    // Rewrites the contact timers of all particles, so one call fully decides whether the ragdoll
    // is in the air or has one particle down.
    void Ground(bool oneTouches) {
        for (uint32_t i = 0; i < ragdoll_->spring.particleCount; ++i) ragdoll_->spring.particles[i].contactTimer = 0;
        if (oneTouches) ragdoll_->spring.particles[7].contactTimer = 4;
    }
    // Valid only after a groan has been picked: lastPainVoice is -1 before that and would index in
    // front of the array. The tests check it first or have just played one.
    SoundObject* LastPain() const { return ragdoll_->painVoices[ragdoll_->lastPainVoice]; }
    void Finish(SoundObject* s) {
        race_.rig->recording.FinishVoice(s->buffer);
        race_.rig->Update();
    }
    // Sums over all the copies, so a second groan shows up even when a different copy plays it.
    int32_t PainPlays() const {
        int32_t n = 0;
        for (const SoundObject* s : ragdoll_->painVoices) n += race_.rig->Plays(s);
        return n;
    }
    testsupport::RaceSoundScope race_;
    RiderRagdoll* ragdoll_ = nullptr;
};

TEST_F(RiderVoicesTest, CopiesShareTheVoicesAndStartWithNothingPlayed) {
    for (int32_t i = 0; i < PAIN_VOICES; ++i) {
        ASSERT_NE(ragdoll_->painVoices[i], nullptr);
        EXPECT_EQ(ragdoll_->painVoices[i]->sample, RiderVoices.pain[i]->sample);
    }
    for (int32_t i = 0; i < CRASH_VOICES; ++i) ASSERT_NE(ragdoll_->crashVoices[i], nullptr);
    EXPECT_EQ(ragdoll_->lastCrashVoice, -1);
    EXPECT_EQ(ragdoll_->lastPainVoice, -1);
    // The shared voices may go first: the copies keep their sample.
    FreeRiderVoices();
    // Particle 2 gets a z of its own, 3, so the scream's position below can only match if it was
    // taken from this particle.
    ragdoll_->spring.particles[2].position = {1, 2, 3};
    PlayCrashVoice(ragdoll_);
    race_.rig->Update();
    ASSERT_GE(ragdoll_->lastCrashVoice, 0);
    SoundObject* scream = ragdoll_->crashVoices[ragdoll_->lastCrashVoice];
    EXPECT_TRUE(race_.rig->Heard(scream));
    EXPECT_EQ(scream->position.z, 3.0f) << "at the pelvis";
}

TEST_F(RiderVoicesTest, WhileAGroanPlaysFurtherImpactsAreSilent) {
    PlayPainVoice(ragdoll_);
    race_.rig->Update();
    ASSERT_GE(ragdoll_->lastPainVoice, 0);
    const int32_t first = ragdoll_->lastPainVoice;
    // Thirty more impacts must neither start a copy nor pick another one, hence the check on the
    // index as well as on the count.
    for (int i = 0; i < 30; ++i) PlayPainVoice(ragdoll_);
    race_.rig->Update();
    EXPECT_EQ(PainPlays(), 1);
    EXPECT_EQ(ragdoll_->lastPainVoice, first);
}

TEST_F(RiderVoicesTest, OneGroanPerBounce) {
    PlayPainVoice(ragdoll_);
    race_.rig->Update();
    Finish(LastPain());
    // Ended, but a hand is still on the ground: silent, and still armed off.
    Ground(true);
    // Ten calls with a particle down must leave the index alone; were it reset here, a rider
    // sliding along the ground would groan over and over.
    for (int i = 0; i < 10; ++i) PlayPainVoice(ragdoll_);
    race_.rig->Update();
    EXPECT_EQ(PainPlays(), 1);
    EXPECT_GE(ragdoll_->lastPainVoice, 0);
    // Fully in the air: the first impact re-arms, the next one groans.
    Ground(false);
    // Two calls are needed: the first finds the groan ended and nothing touching, and merely puts
    // the index back to -1; the second sees -1 and plays.
    PlayPainVoice(ragdoll_);
    EXPECT_EQ(ragdoll_->lastPainVoice, -1);
    PlayPainVoice(ragdoll_);
    race_.rig->Update();
    EXPECT_EQ(PainPlays(), 2);
}

TEST_F(RiderVoicesTest, AGroanCutsTheScreamAndARideAgainStopsBoth) {
    PlayCrashVoice(ragdoll_);
    race_.rig->Update();
    SoundObject* scream = ragdoll_->crashVoices[ragdoll_->lastCrashVoice];
    ASSERT_TRUE(race_.rig->Heard(scream));
    PlayPainVoice(ragdoll_);
    race_.rig->Update();
    EXPECT_FALSE(race_.rig->Heard(scream));
    SoundObject* groan = LastPain();
    EXPECT_TRUE(race_.rig->Heard(groan));
    // The indices are kept to show that stopping silences the voices without re-arming the groan,
    // which a reset to -1 would do.
    const int32_t crash = ragdoll_->lastCrashVoice, pain = ragdoll_->lastPainVoice;
    StopRiderVoices(ragdoll_);
    race_.rig->Update();
    EXPECT_FALSE(race_.rig->Heard(groan));
    EXPECT_EQ(ragdoll_->lastCrashVoice, crash) << "the last values stay";
    EXPECT_EQ(ragdoll_->lastPainVoice, pain);
    // A scream always starts from its beginning.
    PlayCrashVoice(ragdoll_);
    EXPECT_EQ(race_.rig->recording.FindVoice(ragdoll_->crashVoices[ragdoll_->lastCrashVoice]->buffer)->cursor, 0u);
}

TEST(RiderVoicesOff, WithoutASoundSystemTheRagdollHasNoCopies) {
    // The sound system is a global used by other tests too, so it is put back at the end.
    SoundSystem* saved = GameSound;
    GameSound = nullptr;
    RiderRagdoll* r = CreateRiderRagdoll(nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(AttachRiderVoices(r), -1);
    for (SoundObject* s : r->painVoices) EXPECT_EQ(s, nullptr);
    for (SoundObject* s : r->crashVoices) EXPECT_EQ(s, nullptr);
    // With no copies attached these calls must return before picking an index, so both stay at -1.
    PlayCrashVoice(r);
    PlayPainVoice(r);
    StopRiderVoices(r);
    EXPECT_EQ(r->lastCrashVoice, -1);
    EXPECT_EQ(r->lastPainVoice, -1);
    EXPECT_EQ(DetachRiderVoices(r), -1);
    DestroyRiderRagdoll(r);
    // A null ragdoll must be accepted as well, by the two play calls and the stop call.
    PlayCrashVoice(nullptr);
    PlayPainVoice(nullptr);
    StopRiderVoices(nullptr);
    GameSound = saved;
}

}  // namespace
