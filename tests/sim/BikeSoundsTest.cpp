// The bikes' sound sets on the recording device: which loop a bike's state
// fades in, the 30 ms ramps, the crash sound's choice, the ten sets and the
// set a leaving bike gives back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "os/Rand.h"
#include "platform/SoundObject.h"
#include "sim/BikeSounds.h"
#include "sim/RiderVoices.h"
#include "tests/support/RaceSoundScope.h"

namespace {

// Only the tail is compared, so the folder in front of a file name may differ. The size test must
// come first: the sizes are unsigned, and a tail longer than the name would wrap the start
// position and make compare throw.
bool EndsWith(const char* s, const std::string& tail) {
    const std::string t = s;
    return t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
}

// Each test begins with the first set of a freshly loaded race. The set belongs to the global
// BikeSounds table, so set_ is a plain pointer that nothing here frees.
class BikeSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test reaches a null
        // set_.
        ASSERT_TRUE(race_.loaded);
        ASSERT_TRUE(race_.rig->wrote);
        set_ = TakeBikeSoundSet();
        ASSERT_NE(set_, nullptr);
    }
    // What sounds after a few updates, as slots.
    std::vector<int32_t> Sounding() const {
        // Slots are gathered in rising order, so an expected list must be written in that order
        // too. Empty slots are skipped, as some hold no sound.
        std::vector<int32_t> out;
        for (int32_t i = 0; i < BIKE_SOUND_SLOTS; ++i)
            if (set_->sounds[i] && set_->sounds[i]->IsPlaying(0)) out.push_back(i);
        return out;
    }
    testsupport::RaceSoundScope race_;
    BikeSoundSet* set_ = nullptr;
};

TEST_F(BikeSoundsTest, TheBikesStateFadesInOneLoop) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int32_t riding, throttle, contact, slide, brake, release;
        float fraction;
        std::vector<int32_t> sounding;
    };
    const int32_t C1 = 0, C2 = 1, C3 = 2, C4 = 3, WO = BIKE_SOUND_DECELERATE_WO, WB = BIKE_SOUND_DECELERATE_WB,
                  TICK = BIKE_SOUND_TICKOVER, REVS = BIKE_SOUND_FREEREVS, SKID = BIKE_SOUND_SKID;
    // The fractions sit on the borders between the four constant loops: 0.25 already belongs to
    // slot 1, 0.5 to slot 2 and 0.75 to slot 3. Above 1 the last loop is kept; below 0 or with NaN
    // it is the first. Being off the bike outranks everything else, and with no wheel down the
    // skid stays silent even when slide is set.
    const Case cases[] = {
        {"slow", 1, 1, 3, 0, 0, 0, 0.1f, {C1}},
        {"a quarter", 1, 1, 3, 0, 0, 0, 0.25f, {C2}},
        {"a half", 1, 1, 1, 0, 0, 0, 0.5f, {C3}},
        {"three quarters", 1, 1, 2, 0, 0, 0, 0.75f, {C4}},
        {"flat out", 1, 1, 3, 0, 0, 0, 1.3f, {C4}},
        {"rolling backwards", 1, 1, 3, 0, 0, 0, -0.4f, {C1}},
        {"not a number", 1, 1, 3, 0, 0, 0, nan, {C1}},
        {"sliding", 1, 1, 3, 1, 0, 0, 0.3f, {C2, SKID}},
        {"airborne", 1, 1, 0, 1, 0, 0, 0.9f, {REVS}},
        {"off the bike", 0, 1, 3, 1, 1, 500, 0.9f, {TICK}},
        {"released, brake held", 1, 0, 3, 0, 1, 1000, 0.5f, {WB}},
        {"released, no brake", 1, 0, 3, 0, 0, 1000, 0.5f, {WO}},
        {"released, sliding", 1, 0, 3, 1, 0, 1000, 0.5f, {WO, SKID}},
        {"idling", 1, 0, 3, 0, 1, 0, 0.0f, {TICK}},
    };
    for (const Case& c : cases) {
        // Every case must start from silence. A loop of the case before would otherwise only begin
        // to fade out in the single update below, still count as playing and spoil the list.
        for (SoundObject* s : set_->sounds)
            if (s) s->Stop();
        race_.rig->Update();
        set_->riding = c.riding;
        set_->throttle = c.throttle;
        set_->contactBits = c.contact;
        set_->slide = c.slide;
        set_->brake = c.brake;
        set_->releaseTime = c.release;
        set_->topSpeedFraction = c.fraction;
        // One update is enough, since a fade-in starts the sound on its first step, long before
        // full volume.
        UpdateBikeSounds(10);
        EXPECT_EQ(Sounding(), c.sounding) << c.what;
    }
}

TEST_F(BikeSoundsTest, SlotsAreMappedByNameAndSetZeroHasTheHigherPriority) {
    EXPECT_TRUE(EndsWith(set_->sounds[BIKE_SOUND_DECELERATE_WO]->name, "DecelerateWO.wav"));
    EXPECT_TRUE(EndsWith(set_->sounds[BIKE_SOUND_DECELERATE_WB]->name, "DecelerateWB.wav"));
    EXPECT_TRUE(EndsWith(set_->sounds[BIKE_SOUND_TICKOVER]->name, "Sound125\\Tickover.wav"));
    // Slots count from 0 and file names from 1, so the sixth crash slot holds node6.
    EXPECT_TRUE(EndsWith(set_->sounds[BIKE_SOUND_CRASH1 + 5]->name, "crash node6.wav"));
    EXPECT_TRUE(EndsWith(set_->sounds[BIKE_SOUND_CHEER1 + 7]->name, "Success8.wav"));
    EXPECT_TRUE(EndsWith(set_->sounds[BIKE_SOUND_LAND_BIG]->name, "land big.wav"));
    EXPECT_EQ(set_->sounds[BIKE_SOUND_LAST_CRASH], nullptr);
    EXPECT_EQ(set_, &BikeSounds.sets[0]);
    EXPECT_EQ(set_->sounds[0]->priority, 10);
    EXPECT_EQ(BikeSounds.sets[1].sounds[0]->priority, -1);
    EXPECT_EQ(set_->sounds[0]->sample, BikeSounds.sets[9].sounds[0]->sample) << "duplicates share the sample";
    EXPECT_EQ(set_->lastCrash, -1);
    // The voice tables don't follow the file numbers: entry 0 is pain8 and entry 1 is pain1.
    EXPECT_TRUE(EndsWith(RiderVoices.pain[0]->name, "IKImpact\\pain8.wav"));
    EXPECT_TRUE(EndsWith(RiderVoices.pain[1]->name, "pain1.wav"));
    EXPECT_TRUE(EndsWith(RiderVoices.crash[0]->name, "IKOffBike\\crashing5.wav"));
    EXPECT_TRUE(EndsWith(RiderVoices.crash[9]->name, "crashing10.wav"));
}

TEST_F(BikeSoundsTest, RampsTake30MsEachWayAndTheStopFollowsOnTheNextUpdate) {
    SoundObject* s = set_->sounds[BIKE_SOUND_TICKOVER];
    const Vec3 at{4, 5, 6};
    // The ramp moves 100 per millisecond between -3000 and 0. A 10 ms step from the bottom gives
    // -2000, then -1000, then 0, and a further step is held at 0.
    const int32_t up[] = {-2000, -1000, 0, 0};
    for (int32_t v : up) {
        FadeInSound(s, 10, &at);
        EXPECT_EQ(s->volume, v);
    }
    EXPECT_EQ(s->loop, 1);
    EXPECT_EQ(s->position.z, 6.0f);
    race_.rig->Update();
    ASSERT_TRUE(race_.rig->Heard(s));
    const int32_t down[] = {-1000, -2000, -3000};
    for (int32_t v : down) {
        FadeOutSound(s, 10);
        EXPECT_EQ(s->volume, v);
    }
    race_.rig->Update();
    EXPECT_TRUE(race_.rig->Heard(s)) << "at -3000 it still plays";
    // The sound is already at the bottom here, so this call stops it instead of lowering it.
    FadeOutSound(s, 10);
    race_.rig->Update();
    EXPECT_FALSE(race_.rig->Heard(s));
    // A ramp of a step of 7 ms moves 700; a sound not playing is not faded out.
    FadeOutSound(s, 10);
    EXPECT_EQ(s->volume, -3000);
    FadeInSound(s, 7, nullptr);
    EXPECT_EQ(s->volume, -2300);
    FadeInSound(nullptr, 10, &at);
    FadeOutSound(nullptr, 10);
}

TEST_F(BikeSoundsTest, ReleasingWithTheBrakeHeldBrakesTheEngineForOneSecond) {
    set_->riding = 1;
    set_->contactBits = 3;
    set_->throttle = 0;
    set_->brake = 1;
    set_->releaseTime = BIKE_RELEASE_MS;
    // 99 steps of 10 ms use up 990 ms, and the braking loop must be the only one sounding in each
    // of them.
    for (int32_t ms = 10; ms < 1000; ms += 10) {
        UpdateBikeSounds(10);
        ASSERT_EQ(Sounding(), std::vector<int32_t>{BIKE_SOUND_DECELERATE_WB}) << ms;
    }
    UpdateBikeSounds(10);
    EXPECT_EQ(set_->releaseTime, 0);
    // The hundredth step brings the time to 0 and picks the tickover at once, so the time is
    // counted down before the loop is chosen. The braking loop is still fading out, which is why
    // the full list isn't compared here.
    EXPECT_TRUE(set_->sounds[BIKE_SOUND_TICKOVER]->IsPlaying(0));
    UpdateBikeSounds(10);
    EXPECT_EQ(set_->releaseTime, 0) << "not below 0";
}

TEST_F(BikeSoundsTest, ACrashSoundDoesNotCutItselfAndNeverFollowsTheOneBeforeIt) {
    // A fixed seed makes the random choices the same in each run.
    os::SeedRand(11);
    set_->centre = {0, 0, 0};
    PlayCrashSound(set_, -700);
    const int32_t first = set_->lastCrash;
    ASSERT_GE(first, 0);
    SoundObject* s = set_->sounds[BIKE_SOUND_CRASH1 + first];
    EXPECT_EQ(s->volume, -700);
    race_.rig->Update();
    ASSERT_TRUE(race_.rig->Heard(s));
    // While the last crash sound plays, further calls must leave the choice, the volume and the
    // number of starts as they are.
    for (int i = 0; i < 20; ++i) PlayCrashSound(set_, 0);
    race_.rig->Update();
    EXPECT_EQ(set_->lastCrash, first) << "the last one still plays: nothing changes";
    EXPECT_EQ(s->volume, -700);
    EXPECT_EQ(race_.rig->Plays(s), 1);
    int32_t last = first;
    std::vector<int32_t> seen(BIKE_CRASH_SOUNDS, 0);
    for (int i = 0; i < 300; ++i) {
        // The recording device is told that the voice has ended, and the update lets the sound
        // object notice. Without this the next call would be ignored, as above.
        race_.rig->recording.FinishVoice(set_->sounds[BIKE_SOUND_CRASH1 + last]->buffer);
        race_.rig->Update();
        PlayCrashSound(set_, 0);
        const int32_t k = set_->lastCrash;
        // With six sounds, adding 5 and wrapping means one step back: after 3 the choice may not
        // be 2, and after 0 not 5.
        ASSERT_NE(k, (last + 5) % BIKE_CRASH_SOUNDS) << "after " << last;
        ++seen[k];
        last = k;
        race_.rig->Update();
    }
    // The exclusion must not shut a sound out for good: 300 rounds have to reach each one.
    for (int32_t k = 0; k < BIKE_CRASH_SOUNDS; ++k) EXPECT_GT(seen[k], 0) << k;
}

TEST_F(BikeSoundsTest, TenSetsThenNoneAndAGivenBackSetIsSilentAndTakenAgain) {
    BikeSoundSet* sets[BIKE_SOUND_SETS] = {set_};
    for (int32_t i = 1; i < BIKE_SOUND_SETS; ++i) {
        sets[i] = TakeBikeSoundSet();
        ASSERT_EQ(sets[i], &BikeSounds.sets[i]);
    }
    EXPECT_EQ(TakeBikeSoundSet(), nullptr);
    EXPECT_EQ(BikeSounds.handedOut, 11) << "a call that gives nothing counts too";
    BikeSoundSet* leaver = sets[4];
    leaver->riding = 1;
    leaver->throttle = 1;
    leaver->contactBits = 3;
    leaver->topSpeedFraction = 0.6f;
    // Five steps of 10 ms outlast the 30 ms ramp, so the loop is at full volume. A fraction of 0.6
    // lies between 0.5 and 0.75, hence slot 2.
    for (int i = 0; i < 5; ++i) UpdateBikeSounds(10);
    race_.rig->Update();
    SoundObject* loop = leaver->sounds[2];
    ASSERT_TRUE(race_.rig->Heard(loop));
    ReleaseBikeSoundSet(leaver);
    // A fade needs three steps to reach the bottom and a fourth to stop, so five are enough for
    // silence.
    for (int i = 0; i < 5; ++i) UpdateBikeSounds(10);
    race_.rig->Update();
    for (SoundObject* s : leaver->sounds) EXPECT_FALSE(race_.rig->Heard(s));
    // All the other sets are still taken, so only the one given back can be returned.
    EXPECT_EQ(TakeBikeSoundSet(), leaver);
    EXPECT_EQ(leaver->riding, 0) << "taken again, it starts over";
    EXPECT_EQ(leaver->lastCrash, -1);
    // Nothing of another table, and no set at all, does harm.
    BikeSoundSet stray{};
    ReleaseBikeSoundSet(&stray);
    ReleaseBikeSoundSet(nullptr);
    PlayCrashSound(nullptr, 0);
    PlayLandingSound(nullptr, 1);
    PlayCheerSound(nullptr);
}

TEST_F(BikeSoundsTest, LandingsAndCheersPlayOnceAtTheCentre) {
    set_->centre = {1, 2, 3};
    PlayLandingSound(set_, 1);
    PlayLandingSound(set_, 0);
    EXPECT_TRUE(set_->sounds[BIKE_SOUND_LAND_BIG]->IsPlaying(0));
    EXPECT_TRUE(set_->sounds[BIKE_SOUND_LAND_SMALL]->IsPlaying(0));
    EXPECT_EQ(set_->sounds[BIKE_SOUND_LAND_BIG]->loop, 0);
    EXPECT_EQ(set_->sounds[BIKE_SOUND_LAND_BIG]->position.y, 2.0f);
    PlayCheerSound(set_);
    int32_t cheering = 0;
    // Which cheer is chosen is left open; only their number is checked.
    for (int32_t i = 0; i < BIKE_CHEER_SOUNDS; ++i) cheering += set_->sounds[BIKE_SOUND_CHEER1 + i]->IsPlaying(0);
    EXPECT_EQ(cheering, 1);
}

TEST(BikeSoundsClass, ClassThreeHasNoEngineButCrashesLandingsAndCheers) {
    testsupport::RaceSoundScope race(3);
    ASSERT_TRUE(race.loaded);
    BikeSoundSet* set = TakeBikeSoundSet();
    ASSERT_NE(set, nullptr);
    for (int32_t i = 0; i < BIKE_ENGINE_SOUNDS; ++i) EXPECT_EQ(set->sounds[i], nullptr) << i;
    for (int32_t i = BIKE_SOUND_CRASH1; i < BIKE_SOUND_SLOTS; ++i) {
        if (i == BIKE_SOUND_LAST_CRASH) continue;
        EXPECT_NE(set->sounds[i], nullptr) << i;
    }
    set->riding = 1;
    set->throttle = 1;
    set->contactBits = 3;
    // With empty engine slots, a riding bike on full throttle must still get through the update.
    UpdateBikeSounds(10);
    // The other classes load their own folders.
    for (int32_t c : {1, 2}) {
        ASSERT_EQ(LoadBikeSounds(c), 0);
        EXPECT_NE(std::string(BikeSounds.sets[0].sounds[0]->name).find(GetBikeSoundFolder(c)), std::string::npos);
    }
}

TEST(BikeSoundsOff, WithoutASoundSystemBikesGetNoSet) {
    // The global is put back at the end for later tests. The checks between are EXPECT, not
    // ASSERT, because an early return would leave it null.
    SoundSystem* saved = GameSound;
    GameSound = nullptr;
    EXPECT_EQ(LoadBikeSounds(0), -1);
    EXPECT_EQ(TakeBikeSoundSet(), nullptr);
    UpdateBikeSounds(10);
    EXPECT_EQ(LoadRiderVoices(), -1);
    GameSound = saved;
}

}  // namespace
