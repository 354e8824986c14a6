// Shared pieces of the simulation tests: a flat world loaded without a
// display, a racer on it, and the race's sounds on the recording device
// for the tests that listen.
#pragma once

#include <gtest/gtest.h>

#include "base/ConfigRecord.h"
#include "sim/BikeBody.h"
#include "sim/StuntState.h"
#include "tests/support/RaceSoundScope.h"
#include "tools/BikeRide.h"
#include "tools/FlatWorld.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace sim_test {

inline void LoadFlat(const tools::FlatWorldDesc& desc) {
    ASSERT_EQ(tools::LoadRideWorld(tools::BuildFlatWorld(desc)), 0);
}

class FlatWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config.eventMode = 0;
        CurrentEvent = nullptr;
        ResetStuntState();
        LoadFlat(Desc());
    }
    void TearDown() override {
        for (tools::Rider* r : started_) tools::StopRider(r);
        started_.clear();
        UnloadWorld();
        CurrentEvent = nullptr;
        sounds_.reset();
    }
    // The race's sounds, for bodies started afterwards; the listener at (x, y).
    testsupport::SoundRig& HearSounds(float x = 0.0f, float y = 0.0f) {
        sounds_ = std::make_unique<testsupport::RaceSoundScope>();
        EXPECT_TRUE(sounds_->loaded && sounds_->rig->wrote);
        sounds_->rig->ListenAt(x, y, 0.0f);
        return *sounds_->rig;
    }
    virtual tools::FlatWorldDesc Desc() { return {}; }

    // A player body at (x, y) facing +y, released unless asked otherwise.
    tools::Rider* Start(float x = 0.0f, float y = 0.0f, int32_t kind = BODY_PLAYER, bool released = true,
                        HandlingSettings h = tools::DefaultHandling()) {
        auto* r = new tools::Rider;
        tools::StartRider(r, x, y, {0, 1, 0}, h, kind, released);
        started_.push_back(r);
        owned_.emplace_back(r);
        return r;
    }
    static void Steps(BikeBody* b, int n, const tools::RideInputs& in = {}) {
        for (int i = 0; i < n; ++i) {
            tools::ApplyInputs(b, in);
            StepBikeBody(b);
        }
    }

private:
    std::unique_ptr<testsupport::RaceSoundScope> sounds_;
    std::vector<tools::Rider*> started_;
    std::vector<std::unique_ptr<tools::Rider>> owned_;
};

}  // namespace sim_test
