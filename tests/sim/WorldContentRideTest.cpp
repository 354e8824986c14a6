// A headless ride on the demo track with its fences, moving objects,
// pickups and water loaded: the player breaks the start tape and rides on,
// collects the first star, and slows in the pond; computer riders keep
// riding past the tapes; two runs give the same states step for step however
// the presentation stream is drawn from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/ConfigRecord.h"
#include "os/RecordingRenderDevice.h"
#include "os/Rand.h"
#include "sim/BikeBody.h"
#include "sim/PlayerInput.h"
#include "sim/RaceGlobals.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/ModuleStates.h"
#include "tests/world/WorldContentSupport.h"
#include "tools/BikeRide.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoTrack.h"
#include "tools/gendemo/DemoWorldContent.h"
#include "world/AiTrack.h"
#include "world/GroundMaps.h"
#include "world/Terrain.h"
#include "world/DynamicObjects.h"
#include "world/Fences.h"
#include "tests/support/PickupProfileFake.h"
#include "world/Water.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

const std::vector<uint8_t>& WorldBytes() {
    static const std::vector<uint8_t> bytes = tools::BuildDemoTrackWorld();
    return bytes;
}

// Distance along the line from the start, or a lap's worth below 0 near the start.
float LineDistance(const BikeBody& b, float loop) {
    float s = tools::DemoLinePosition(b.centre.x, b.centre.y) - tools::DemoStartS();
    if (s < 0.0f) s += 1.0f;
    float d = s * loop;
    if (d > loop * 0.5f) d -= loop;
    return d;
}

struct RideLog {
    int tapeBreakStep = -1;
    Vec3 tapeBreakAt{};
    Vec3 snapAt{};
    int starStep = -1;
    std::string message;
    float extraPoints = 0;
    int riding = 0;
    float playerDistance = 0;
    float computersFarthest = 0;
    int computersRiding = 0;
    std::vector<uint64_t> hashes;
};

class WorldContentRideTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config.eventMode = 0;
        Config.eventMode = 1;
        CurrentEvent = nullptr;
        ASSERT_TRUE(display_.HeapCreated());
        ASSERT_EQ(display_.Start(), 0);
        BuildMathTables();
        profile_ = testsupport::PickupProfileRecord{};
        testsupport::UsePickupProfile(&profile_);
        testsupport::PickupReplayUsedFlag() = 0;
    }
    void TearDown() override {
        tools::StopDemoRace(&race_);
        UnloadWorld();
        WorldReader.adapter = nullptr;
        testsupport::UsePickupProfile(nullptr);
    }

    // The player follows the riding line on its keys; `perturb` presentation
    // draws between the steps.
    RideLog Ride(int steps, int perturb) {
        RideLog log;
        EXPECT_TRUE(tools::StartDemoRace(&race_, WorldBytes(), true, 3, &gRenderDeviceAdapter));
        if (race_.racers.empty()) return log;
        profile_ = testsupport::PickupProfileRecord{};
        os::SeedRand(static_cast<uint32_t>(perturb * 31 + 5));
        const float loop = [] {
            float total = 0, px, py;
            tools::DemoTrackCentre(0, &px, &py);
            for (int i = 1; i <= 4000; ++i) {
                float x, y;
                tools::DemoTrackCentre(i / 4000.0f, &x, &y);
                total += std::hypot(x - px, y - py);
                px = x, py = y;
            }
            return total;
        }();
        const FenceBatch* startTape = nullptr;
        {
            // The start tape's batches follow the two long tapes'.
            size_t k = 0;
            for (int f = 0; f < 2; ++f) {
                size_t covered = 0;
                while (covered < Fences.fences[static_cast<size_t>(f)].materials.size())
                    covered += Fences.batches[k++].segments.size();
            }
            startTape = &Fences.batches[k];
        }
        SoundObject* snap = Fences.sounds.empty() ? nullptr : Fences.sounds[0];
        RiderEntity* player = race_.racers[0];
        EnterFastFpu();
        for (int i = 0; i < steps; ++i) {
            const tools::RideInputs in = tools::FollowDemoLine(*player->body);
            race_.input->actions[ACTION_THROTTLE] = in.throttle;
            race_.input->actions[ACTION_BRAKE] = in.brake;
            race_.input->actions[ACTION_LEFT] = in.left;
            race_.input->actions[ACTION_RIGHT] = in.right;
            UpdateSceneObjects(10);
            // The race session's post-step work, the player's collision first:
            // the one break sound moves to whichever tape tore last.
            AnimateWorld(10);
            const std::vector<uint8_t> before = startTape->hit;
            CollideObjectWithWorld(player->object, 17);
            if (log.tapeBreakStep < 0 && startTape->hit != before) {
                log.tapeBreakStep = i;
                log.tapeBreakAt = player->body->centre;
                if (snap) log.snapAt = snap->position;
            }
            for (size_t k = 1; k < race_.racers.size(); ++k) CollideObjectWithWorld(race_.racers[k]->object, 17);
            for (int k = 0; k < perturb; ++k) os::Rand();
            if (log.starStep < 0 && player->messageTime > 0) {
                log.starStep = i;
                log.message = player->messageText;
            }
            log.hashes.push_back(testsupport::HashOptedInStates() ^ tools::HashDemoRace(race_));
        }
        LeaveFastFpu();
        log.extraPoints = profile_.values[PICKUP_PROFILE_EXTRA_POINTS];
        log.riding = player->body->riding;
        log.playerDistance = LineDistance(*player->body, loop);
        for (size_t k = 1; k < race_.racers.size(); ++k) {
            const BikeBody& b = *race_.racers[k]->body;
            log.computersRiding += b.riding;
            log.computersFarthest = std::max(log.computersFarthest, LineDistance(b, loop));
        }
        (void)snap;
        tools::StopDemoRace(&race_);
        return log;
    }

    os::RecordingRenderDevice device_;
    testsupport::DisplayScope display_{&device_};
    world_content::TestSound sound_;
    tools::DemoRace race_;
    testsupport::PickupProfileRecord profile_;
};

TEST_F(WorldContentRideTest, ThePlayerBreaksTheStartTapeTakesTheStarAndEveryRunIsTheSame) {
    const int steps = 1500;   // 15 s
    const RideLog a = Ride(steps, 0);
    ASSERT_FALSE(Fences.fences.empty()) << "the fences loaded";
    ASSERT_GE(a.tapeBreakStep, 0) << "the start tape never broke";
    EXPECT_LT(std::hypot(a.snapAt.x - a.tapeBreakAt.x, a.snapAt.y - a.tapeBreakAt.y), 6.0f)
        << "TapeSnap plays where the bike tore the tape";
    EXPECT_EQ(a.message, "50 EXTRA POINTS");
    EXPECT_GT(a.starStep, a.tapeBreakStep);
    EXPECT_EQ(a.extraPoints, 50.0f);
    EXPECT_EQ(a.riding, 1) << "the bike rides on";
    EXPECT_GT(a.playerDistance, tools::kDemoFirstStarDistance + 50.0f);
    EXPECT_EQ(a.computersRiding, 3);
    EXPECT_GT(a.computersFarthest, 250.0f) << "past both tapes and the star";

    const RideLog b = Ride(steps, 7);
    ASSERT_EQ(a.hashes.size(), b.hashes.size());
    size_t first = a.hashes.size();
    for (size_t i = 0; i < a.hashes.size() && first == a.hashes.size(); ++i)
        if (a.hashes[i] != b.hashes[i]) first = i;
    EXPECT_EQ(first, a.hashes.size()) << "first step that differs";
    EXPECT_EQ(b.tapeBreakStep, a.tapeBreakStep);
}

// A rider who crashes in a race to course points is put back at his last
// place inside the track area. Deep water there (the ground map's deep band,
// or the pond) throws him off again at once, every time: a stall for ever.
TEST_F(WorldContentRideTest, ARiderPutBackAnywhereInTheTrackAreaCanRideOn) {
    ASSERT_EQ(tools::LoadRideWorld(WorldBytes(), &gRenderDeviceAdapter), 0);
    ASSERT_TRUE(AiTrack.areaInUse);
    int inside = 0, deep = 0;
    Vec3 firstDeep{}, nearestPond{};
    float cx, cy, best = 1e9f;
    tools::DemoPondCentre(&cx, &cy);
    // The wheels reach a few units past the centre a rider is put back at.
    const float reach[5][2] = {{0, 0}, {6, 0}, {-6, 0}, {0, 6}, {0, -6}};
    for (float y = tools::kDemoTrackMin; y < tools::kDemoTrackMax; y += 4.0f) {
        for (float x = tools::kDemoTrackMin; x < tools::kDemoTrackMax; x += 4.0f) {
            if (!IsInsideTrackArea(x, y)) continue;
            ++inside;
            const float toPond = std::hypot(x - cx, y - cy);
            if (toPond < best) best = toPond, nearestPond = {x, y, 0};
            for (const auto& r : reach) {
                const float px = x + r[0], py = y + r[1];
                const int32_t surface = GetGroundSurfaceAt(px, py);
                float level = 0;
                const bool deepGround = IsWaterLevel(surface) && (surface - 144) * 0.009009009f > 0.3f;
                const bool deepPond = GetWaterHeight(px, py, &level) && level - GetTerrainHeight(px, py) > 1.0f;
                if (!deepGround && !deepPond) continue;
                if (deep++ == 0) firstDeep = {px, py, static_cast<float>(surface)};
                break;
            }
        }
    }
    EXPECT_GT(inside, 10000);
    EXPECT_EQ(deep, 0) << "deep water at (" << firstDeep.x << ", " << firstDeep.y << "), ground " << firstDeep.z;

    // Put back at the place of the area nearest the pond, a rider stays on.
    ASSERT_LT(best, 1e9f);
    tools::Rider r;
    const Vec3 facing{(cx - nearestPond.x) / best, (cy - nearestPond.y) / best, 0.0f};
    tools::StartRider(&r, nearestPond.x, nearestPond.y, facing, tools::DefaultHandling(), BODY_PLAYER, true);
    tools::RideInputs in;
    EnterFastFpu();
    for (int i = 0; i < 300; ++i) {
        tools::ApplyInputs(&r.body, in);
        StepBikeBody(&r.body);
    }
    LeaveFastFpu();
    EXPECT_TRUE(r.body.riding) << "at (" << nearestPond.x << ", " << nearestPond.y << "), " << best << " from the pond";
    tools::StopRider(&r);
}

TEST_F(WorldContentRideTest, ThePondHoldsABikeBack) {
    ASSERT_EQ(tools::LoadRideWorld(WorldBytes(), &gRenderDeviceAdapter), 0);
    ASSERT_EQ(Water.areas.size(), 2u);
    float cx, cy;
    tools::DemoPondCentre(&cx, &cy);
    // From 40 short of the middle, straight in at full throttle, with the
    // water and then without it.
    const Vec3 facing{0.7071f, 0.7071f, 0.0f};
    float speed[2] = {};
    for (int run = 0; run < 2; ++run) {
        WaterState saved;
        if (run == 1) std::swap(saved, Water);
        tools::Rider r;
        tools::StartRider(&r, cx - facing.x * 40.0f, cy - facing.y * 40.0f, facing, tools::DefaultHandling(), BODY_PLAYER, true);
        tools::RideInputs in;
        in.throttle = true;
        EnterFastFpu();
        for (int i = 0; i < 500; ++i) {
            tools::ApplyInputs(&r.body, in);
            StepBikeBody(&r.body);
        }
        LeaveFastFpu();
        speed[run] = r.body.speed;
        tools::StopRider(&r);
        if (run == 1) std::swap(saved, Water);
    }
    EXPECT_LT(speed[0], speed[1] * 0.6f) << "in the pond " << speed[0] << ", on dry ground " << speed[1];
}

}  // namespace

namespace {

// Four computer riders with the tapes, the start tape, the movers and the
// water in place still lap the track.
TEST_F(WorldContentRideTest, ComputerRidersStillLapPastTheTapes) {
    ASSERT_TRUE(tools::StartDemoRace(&race_, WorldBytes(), false, 4, &gRenderDeviceAdapter));
    ASSERT_FALSE(Fences.batches.empty());
    EnterFastFpu();
    bool done = false;
    for (int ms = 0; ms < 180000 && !done; ms += 10) {
        UpdateSceneObjects(10);
        AnimateWorld(10);
        for (RiderEntity* e : race_.racers) CollideObjectWithWorld(e->object, 17);
        done = true;
        for (const RiderEntity* e : race_.racers) done = done && e->lapIndex >= 1;
    }
    LeaveFastFpu();
    for (size_t i = 0; i < race_.racers.size(); ++i) {
        EXPECT_GE(race_.racers[i]->lapIndex, 1) << "rider " << i;
        EXPECT_EQ(race_.racers[i]->body->riding, 1) << "rider " << i;
    }
}

}  // namespace
