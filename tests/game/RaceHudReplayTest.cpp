// The HUD only reads the race: the same seeded race with every HUD element
// on and with both toggles off ends in the same racer states.
#include "tests/game/RaceFixture.h"

#include <cstring>
#include <vector>

#include "game/RaceHud.h"

namespace {

class RaceHudReplayTest : public racetest::RaceFixture {
protected:
    std::vector<float> Ride(bool hudOn) {
        EXPECT_EQ(Load(3), 0);
        std::vector<float> state;
        int hudFrames = 0;
        for (int f = 0; f < 900 && !AppState.loopExitFlag; ++f) {
            RaceSession.hudToggles[0] = RaceSession.hudToggles[1] = hudOn ? 1 : 0;
            // A key cuts the fly-over short, so the race starts within the ride.
            if (f == 5) input.PressKey(57);
            if (f == 6) input.ReleaseKey(57);
            FollowLine();
            Frame1(10);
            // The fixture's frames draw nothing: the HUD of each frame is drawn here.
            if (hudOn) DrawRaceHud(RaceSession.racers, RaceSession.racerCount, RaceSession.playerRacer, nullptr);
            hudFrames += HudFrame.raceClock;
        }
        if (hudOn) {
            EXPECT_GT(hudFrames, 0) << "the racing panel was drawn";
        }
        for (RiderEntity* r : RaceSession.racers) {
            if (!r || !r->body) continue;
            state.insert(state.end(), {r->body->centre.x, r->body->centre.y, r->body->centre.z, r->speed,
                                       r->trackProgress, static_cast<float>(r->place)});
        }
        RaceUnload(nullptr);
        for (bool& h : held) h = false;
        for (int code : {54, 157, 203, 205}) input.ReleaseKey(code);
        return state;
    }
};

TEST_F(RaceHudReplayTest, TheRaceIsTheSameWithTheHudOnAndOff) {
    const std::vector<float> on = Ride(true);
    const std::vector<float> off = Ride(false);
    ASSERT_FALSE(on.empty());
    ASSERT_EQ(on.size(), off.size());
    EXPECT_EQ(0, std::memcmp(on.data(), off.data(), on.size() * sizeof(float)));
}

}  // namespace
