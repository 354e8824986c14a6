// Racers on a flat world with the object manager running: created through
// CreateRiderEntity and released after each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/ConfigRecord.h"
#include "net/NetSession.h"
#include "sim/BikeBody.h"
#include "sim/PlayerInput.h"
#include "sim/RaceCamera.h"
#include "sim/RaceGlobals.h"
#include "sim/ReplayCalls.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
#include "sim/RiderState.h"
#include "sim/StuntState.h"
#include "tests/support/RaceSoundScope.h"
#include "tools/BikeRide.h"
#include "tools/FlatWorld.h"
#include "world/World.h"
#include "world/WorldList.h"
#include "world/AiTrack.h"

namespace rider_test {

// Goes through the serialised form: WriteHandlingSettings fills the bytes and each group of four
// becomes one word, lowest byte first, so 01 02 00 00 gives 0x0201 = 513. The top byte is widened
// to unsigned before the shift, because a value of 128 or more shifted by 24 does not fit a signed
// int.
inline void HandlingWords(const HandlingSettings& h, int32_t out[12]) {
    uint8_t bytes[HANDLING_BYTES];
    WriteHandlingSettings(h, bytes);
    for (int32_t i = 0; i < 12; ++i)
        out[i] = static_cast<int32_t>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                      static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
}

class RiderWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config.eventMode = 0;
        CurrentEvent = nullptr;
        ResetStuntState();
        ResetRaceCamera();
        ReplayCalls = ReplayCallTable{};
        RiderSteps = ControllerCounters{};
        ResetPlayerInput();
        RacePhase = 1;
        ASSERT_EQ(tools::LoadRideWorld(tools::BuildFlatWorld({})), 0);
        // The bounds are read after the world is loaded, since the object manager is laid out over
        // them.
        const WorldBoundsRecord& b = WorldBounds;
        ShutdownObjectManager();
        ASSERT_EQ(InitObjectManager(0, 4, 4, 1, b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ), 0);
        EnterFastFpu();
    }
    // Undoes SetUp from the racers outwards: they are destroyed while the object manager and the
    // world still exist, and the sounds go after the racers that may have been made with them.
    void TearDown() override {
        LeaveFastFpu();
        for (RiderEntity* e : made_) DestroyRiderEntity(e);
        made_.clear();
        ShutdownObjectManager();
        UnloadWorld();
        FreeAiTrack();
        StopFakeNetSession();
        sounds_.reset();
    }
    // The race's sounds, for racers made afterwards; the listener at (x, y).
    testsupport::SoundRig& HearSounds(float x = 0.0f, float y = 0.0f) {
        // A second call builds the new scope before the assignment destroys the old one.
        sounds_ = std::make_unique<testsupport::RaceSoundScope>();
        EXPECT_TRUE(sounds_->loaded && sounds_->rig->wrote);
        sounds_->rig->ListenAt(x, y, 0.0f);
        return *sounds_->rig;
    }
    std::unique_ptr<testsupport::RaceSoundScope> sounds_;

    static RiderEntityDesc Desc(int32_t kind, float x = 0.0f, float y = 0.0f) {
        RiderEntityDesc d{};
        d.kind = kind;
        d.startX = x;
        d.startY = y;
        d.facing = {0.0f, 1.0f, 0.0f};
        d.markerColour = 0xFFFFFFFFu;
        HandlingWords(tools::DefaultHandling(), d.handling);
        return d;
    }
    RiderEntity* Make(const RiderEntityDesc& d) {
        RiderEntity* e = CreateRiderEntity(&d);
        // A failed creation is handed back as null and not recorded, so TearDown has no null to
        // destroy.
        if (e) made_.push_back(e);
        return e;
    }
    RiderEntity* Make(int32_t kind, float x = 0.0f, float y = 0.0f) { return Make(Desc(kind, x, y)); }
    // Takes a racer off the list without destroying it, for a test that destroys it itself;
    // otherwise TearDown would destroy it twice. A pointer that is not listed changes nothing.
    void Forget(RiderEntity* e) {
        for (auto it = made_.begin(); it != made_.end(); ++it)
            if (*it == e) {
                made_.erase(it);
                return;
            }
    }
    // Calls the racer's behaviour directly instead of updating the whole scene, so other objects
    // stand still.
    static void Slices(RiderEntity* e, int n, uint32_t ms = 10) {
        for (int i = 0; i < n; ++i) e->object->behaviour(e->object, ms, e);
    }

private:
    std::vector<RiderEntity*> made_;
};

}  // namespace rider_test
