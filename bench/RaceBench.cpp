// Eight racers on the demo track: one simulated second through the object
// manager (controllers, snapshots, poses, contacts), and the baseline of the
// same run, the bodies' bare StepBikeBody calls (220 each a second). Read the
// first as a multiple of the second.

#include <benchmark/benchmark.h>

#include "sim/BikeBody.h"
#include "sim/RiderControllers.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/ObjectManager.h"

namespace {

tools::DemoRace& EightRacers() {
    static tools::DemoRace race;
    if (race.racers.empty()) {
        static const std::vector<uint8_t> world = tools::BuildDemoTrackWorld();
        tools::StartDemoRace(&race, world, false, 8);
    }
    return race;
}

void BM_RaceBaseline_BareSteps(benchmark::State& state) {
    tools::DemoRace& race = EightRacers();
    if (race.racers.size() != 8) return state.SkipWithError("the race did not start");
    EnterFastFpu();
    for (auto _ : state) {
        for (int s = 0; s < 220; ++s)
            for (RiderEntity* e : race.racers) StepBikeBody(e->body);
    }
    LeaveFastFpu();
    state.SetLabel("one simulated second, 8 bodies");
}
BENCHMARK(BM_RaceBaseline_BareSteps)->Unit(benchmark::kMillisecond);

void BM_Race_UpdateSceneObjects(benchmark::State& state) {
    tools::DemoRace& race = EightRacers();
    if (race.racers.size() != 8) return state.SkipWithError("the race did not start");
    EnterFastFpu();
    for (auto _ : state) {
        for (int s = 0; s < 100; ++s) UpdateSceneObjects(10);
    }
    LeaveFastFpu();
    // Simulated seconds per real second; its inverse is real / simulated time.
    state.counters["sim_per_real"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel("one simulated second, 8 computer riders");
}
BENCHMARK(BM_Race_UpdateSceneObjects)->Unit(benchmark::kMillisecond);

}  // namespace
