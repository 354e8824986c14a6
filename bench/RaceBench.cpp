// Eight racers on the demo track: one simulated second through the object
// manager (controllers, snapshots, poses, contacts), and the baseline of the
// same run, the bodies' bare StepBikeBody calls (220 each a second). Read the
// first as a multiple of the second. Then the same eight thrown off: a
// simulated second of their ragdolls (UpdateRagdollObject every 10 ms) read
// against a simulated second of their controllers riding.

#include <benchmark/benchmark.h>

#include "sim/BikeBody.h"
#include "sim/RiderControllers.h"
#include "sim/RiderRagdoll.h"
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

void BM_RaceBaseline_EightRidingControllers(benchmark::State& state) {
    tools::DemoRace& race = EightRacers();
    if (race.racers.size() != 8) return state.SkipWithError("the race did not start");
    EnterFastFpu();
    for (auto _ : state) {
        for (int s = 0; s < 100; ++s)
            for (RiderEntity* e : race.racers) e->object->behaviour(e->object, 10, e);
    }
    LeaveFastFpu();
    state.SetLabel("one simulated second, 8 riders' controllers");
}
BENCHMARK(BM_RaceBaseline_EightRidingControllers)->Unit(benchmark::kMillisecond);

void BM_Race_EightCrashedRagdolls(benchmark::State& state) {
    tools::DemoRace& race = EightRacers();
    if (race.racers.size() != 8) return state.SkipWithError("the race did not start");
    EnterFastFpu();
    auto crashAll = [&] {
        for (RiderEntity* e : race.racers) {
            if (e->body->crashedRider) continue;
            e->body->riding = 0;
            HandleRiderCrash(e);
        }
    };
    crashAll();
    int64_t seconds = 0;
    for (auto _ : state) {
        // A ragdoll falls for a few seconds and then lies: throw them off again now and then.
        if (++seconds % 4 == 0) {
            state.PauseTiming();
            for (RiderEntity* e : race.racers) {
                e->body->riding = 1;
                HandleRiderCrash(e);
            }
            crashAll();
            state.ResumeTiming();
        }
        for (int s = 0; s < 100; ++s)
            for (RiderEntity* e : race.racers)
                if (SceneObject* o = e->body->crashedRider) o->behaviour(o, 10, e);
    }
    for (RiderEntity* e : race.racers) {
        e->body->riding = 1;
        HandleRiderCrash(e);
    }
    LeaveFastFpu();
    state.counters["sim_per_real"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel("one simulated second, 8 crashed riders' ragdolls");
}
BENCHMARK(BM_Race_EightCrashedRagdolls)->Unit(benchmark::kMillisecond);

}  // namespace
