// Two identical races in one process ride alike step for step: nothing of
// the first (keys still held when the next race binds its controls, the
// object pool's order, counters) may steer the second.
#include "tests/game/RaceFixture.h"

#include <cstdint>
#include <vector>

#include "sim/ChaseCamera.h"
#include "sim/RaceCamera.h"
#include "sim/RiderEntity.h"
#include "tests/support/StateHash.h"
#include "world/ObjectManager.h"

namespace {

class RaceRepeatTest : public racetest::RaceFixture {
protected:
    // A hash of the racers, the race camera and the phase after each frame.
    std::vector<uint64_t> Ride(int frames) {
        EXPECT_EQ(Load(3), 0);
        std::vector<uint64_t> hashes;
        for (int f = 0; f < frames && !AppState.loopExitFlag; ++f) {
            if (f == 5) input.PressKey(57);
            if (f == 6) input.ReleaseKey(57);
            FollowLine();
            Frame1(10);
            testsupport::StateHash h;
            h.Add(RacePhase);
            for (const RiderEntity* r : RaceSession.racers) {
                if (!r || !r->body) continue;
                for (float v : {r->body->centre.x, r->body->centre.y, r->body->centre.z, r->speed, r->trackProgress})
                    h.Add(v);
                h.Add(r->place);
                h.Add(r->lapIndex);
            }
            for (float v : RaceChaseCamera.matrix.m) h.Add(v);
            h.Add(RaceCamera.mode);
            hashes.push_back(h.Value());
        }
        RaceUnload(nullptr);
        // The keys go up in the source only: the next race's first poll is
        // the first to see them, as when a player holds the throttle from
        // one race into the next.
        for (bool& k : held) k = false;
        for (int code : {54, 157, 203, 205}) input.ReleaseKey(code);
        return hashes;
    }
};

TEST_F(RaceRepeatTest, TheSecondOfTwoIdenticalRacesRidesLikeTheFirst) {
    // 30 s: the fly-over cut short, the countdown and some 25 s of racing.
    const std::vector<uint64_t> first = Ride(3000);
    const std::vector<uint64_t> second = Ride(3000);
    ASSERT_EQ(first.size(), second.size());
    size_t differs = first.size();
    for (size_t f = 0; f < first.size() && differs == first.size(); ++f)
        if (first[f] != second[f]) differs = f;
    EXPECT_EQ(differs, first.size()) << "the rides part at frame " << differs;
}

}  // namespace
