// The race menus' per-frame costs as shares of a 60 Hz frame (16.7 ms): one
// step and one draw of each screen into a quad sink, and the event list's
// step with 300 tracks chosen, beside the same step with one track.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/ConfigRecord.h"
#include "game/EventListScreen.h"
#include "game/GameFlow.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/Profile.h"
#include "world/WorldList.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

void Sink(RenderContext*, int32_t, const ScreenQuad* quads, int32_t count) {
    benchmark::DoNotOptimize(quads);
    benchmark::DoNotOptimize(count);
}

ProfileRecord& BenchProfile() {
    static ProfileRecord p = [] {
        ProfileRecord r;
        InitProfile(r);
        return r;
    }();
    return p;
}

void Tracks(int32_t count) {
    FreeWorldList();
    ResetEventList();
    for (int32_t i = 0; i < count; ++i) {
        WorldListEntry e;
        e.trackId = 1001 + static_cast<uint32_t>(i);
        e.category = static_cast<uint32_t>(i % 3);
        e.name = "Track " + std::to_string(i) + std::string(1, '\0');
        AddWorldListEntry(e);
    }
}

// Timed by hand so the share of a frame is reported beside the time.
template <typename F>
void Run(benchmark::State& state, F f) {
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["frame_share"] = benchmark::Counter(seconds / kFrameSeconds, benchmark::Counter::kAvgIterations);
}

void BM_MenuScreenFrame(benchmark::State& state) {
    const int32_t screen = static_cast<int32_t>(state.range(0));
    Tracks(12);
    Config = DefaultConfigRecord();
    CurrentProfile = &BenchProfile();
    ResetMenuFramework();
    InstallRaceMenuScreens();
    ScreenAfterProfile = 1;
    GameType = screen == 12 ? GAME_TYPE_CHAMPIONSHIP : 1;
    const MenuQuadOutput saved = MenuQuadsOut;
    MenuQuadsOut = Sink;
    GotoScreen(screen);
    Run(state, [] {
        if (CurrentScreen->update) CurrentScreen->update(10);
        for (MenuItem* m = CurrentItems; m && m->type != MENU_ITEM_END; ++m) DrawMenuItem(nullptr, m);
    });
    LeaveScreen();
    MenuQuadsOut = saved;
    CurrentProfile = nullptr;
    FreeWorldList();
    ResetEventList();
}
BENCHMARK(BM_MenuScreenFrame)->Arg(0)->Arg(14)->Arg(7)->Arg(12)->Arg(11)->Unit(benchmark::kMicrosecond);

void BM_EventListUpdate(benchmark::State& state) {
    const int32_t tracks = static_cast<int32_t>(state.range(0));
    Tracks(tracks);
    Config = DefaultConfigRecord();
    CurrentProfile = &BenchProfile();
    ResetMenuFramework();
    InstallRaceMenuScreens();
    GameType = GAME_TYPE_CHAMPIONSHIP;
    GotoScreen(12);
    Screens[12].items[21].state |= ITEM_ACTIVATED;  // every track an event
    EventListUpdate(10);
    Screens[12].items[21].state = 0;
    Run(state, [] { EventListUpdate(10); });
    LeaveScreen();
    CurrentProfile = nullptr;
    FreeWorldList();
    ResetEventList();
}
// 1 track is the baseline.
BENCHMARK(BM_EventListUpdate)->Arg(1)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
