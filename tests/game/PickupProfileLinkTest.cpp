// The pickups pay into the current profile and stop once the replay controls
// were used, through the calls the front end installs.
#include "game/PickupProfileLink.h"

#include <gtest/gtest.h>

#include "game/Profile.h"
#include "game/ReplayBuffer.h"
#include "world/PickupProfile.h"

namespace {

struct PickupProfileLinkTest : ::testing::Test {
    ProfileRecord profile;
    void SetUp() override {
        InitProfile(profile);
        // Cleared before and after, because the replay flag is a global that would switch pickups
        // off in later tests.
        ReplayBuffer.replayUsed = 0;
        InstallPickupProfileCalls();
    }
    void TearDown() override {
        // The pointer refers to this fixture's own record and must not outlive it.
        CurrentProfile = nullptr;
        ReplayBuffer.replayUsed = 0;
        PickupProfile = PickupProfileCalls{};
    }
};

TEST_F(PickupProfileLinkTest, ValuesAndUnlocksAreTheCurrentProfiles) {
    CurrentProfile = nullptr;
    EXPECT_FALSE(PickupProfileActive());
    SetPickupProfileValue(PICKUP_PROFILE_EXTRA_POINTS, 50.0f);
    // With no current profile the write is dropped and reads give zero, instead of the value being
    // held for a later profile.
    EXPECT_EQ(GetPickupProfileValue(PICKUP_PROFILE_EXTRA_POINTS), 0.0f);
    EXPECT_EQ(GetPickupProfileControl(PICKUP_PROFILE_UNLOCKS), 0u);

    CurrentProfile = &profile;
    ASSERT_TRUE(PickupProfileActive());
    SetProfileValue(profile, PROFILE_VALUE_BIKE_POINTS, 120.0f);
    // The pickup side and the profile side have their own index names; writing through one and
    // reading through the other checks the translation between them.
    EXPECT_EQ(GetPickupProfileValue(PICKUP_PROFILE_BIKE_POINTS), 120.0f);
    SetPickupProfileValue(PICKUP_PROFILE_EXTRA_POINTS, 50.0f);
    EXPECT_EQ(GetProfileValue(profile, PROFILE_VALUE_PICKUP_POINTS), 50.0f);
    // Setting replaces the whole word, so a new unlock bit is combined with the ones already
    // there.
    SetPickupProfileControl(PICKUP_PROFILE_UNLOCKS, GetPickupProfileControl(PICKUP_PROFILE_UNLOCKS) | 8u);
    EXPECT_EQ(GetProfileControl(profile, PROFILE_UNLOCK_BITS) & 8u, 8u);
    EXPECT_EQ(GetPickupProfileValue(-1), 0.0f);
    EXPECT_EQ(GetPickupProfileValue(64), 0.0f);
}

TEST_F(PickupProfileLinkTest, TheReplayPanelsFlagSwitchesPickupsOff) {
    CurrentProfile = &profile;
    EXPECT_FALSE(PickupReplayUsed());
    ReplayBuffer.replayUsed = 1;
    EXPECT_TRUE(PickupReplayUsed());
    PickupProfile = PickupProfileCalls{};
    // The replay flag is still 1 here, so the false answer comes from the missing calls and not
    // from the flag.
    EXPECT_FALSE(PickupReplayUsed());
    EXPECT_FALSE(PickupProfileActive());
}

}  // namespace
