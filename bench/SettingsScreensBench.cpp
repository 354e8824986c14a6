// The settings screens' costs: the controls screen's list text, rebuilt every
// step, as a share of a 60 Hz frame; the profile list built from a folder of
// 200 profiles, as a share of a frame and beside reading them one by one; and
// on the GL device a menu frame after a picture change (every texture made
// again) beside a frame without one and as a share of 16.7 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "base/Maths.h"
#include "game/ControlsScreen.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/MenuResources.h"
#include "game/MenuScreenCommon.h"
#include "game/OptionsScreens.h"
#include "game/Profile.h"
#include "game/ProfileScreens.h"
#include "game/SettingsCalls.h"
#include "os/Process.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "os/gl/GlRenderDevice.h"
#include "platform/ImageBuffer.h"
#include "platform/LanguageText.h"
#include "platform/LoadCache.h"
#include "render/DisplayLists.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "tools/ProfileWriter.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"

namespace {

using Clock = std::chrono::steady_clock;
// One frame at 60 Hz, about 16.7 ms; the share counters divide by it.
constexpr double kFrameSeconds = 1.0 / 60.0;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_FormatBindingLine(benchmark::State& state) {
    ProfileRecord p;
    InitProfile(p);
    double seconds = 0;
    for (auto _ : state) {
        // The clock is read around the call alone, and the counter is the mean call over one
        // frame: 16.7 microseconds would show as 0.001.
        const auto t0 = Clock::now();
        FormatBindingLine(p);
        seconds += Seconds(t0, Clock::now());
        // The text is written to a global, not returned, so that global is what the compiler is
        // told is used.
        benchmark::DoNotOptimize(ControlsScreen.lines);
    }
    state.counters["share_of_16_7ms_frame"] = seconds / static_cast<double>(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_FormatBindingLine);

void BM_ListProfileFiles200(benchmark::State& state) {
    // The process number in the name keeps two runs at the same time out of each other's folder.
    const std::string root = "/tmp/trelk_bench_profiles_" + std::to_string(os::ProcessId()) + "/";
    std::filesystem::create_directories(root);
    if (InitProfileFolder(root.c_str()) != 0) {
        state.SkipWithError("no profiles folder");
        return;
    }
    // Copied after InitProfileFolder has set the global. File names are appended straight to it
    // below, so it has to end in a separator.
    const std::string folder = ProfileFolderPath;
    std::vector<std::string> paths;
    for (int32_t i = 0; i < 200; ++i) {
        char name[20];
        std::snprintf(name, sizeof name, "Rider%03d", i);
        const std::vector<uint8_t> bytes = tools::WriteProfileBytes(tools::DefaultProfileFields(name, 1, 2));
        paths.push_back(folder + name + ".prf");
        std::ofstream(paths.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ProfileRecord current;
    InitProfile(current);
    // A global now points at a local record, so it is set back to null before this function
    // returns.
    CurrentProfile = &current;
    ProfileFolderFailed = 0;
    double list = 0, reads = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Builds the list from the folder, then the loop below reads the same 200 files directly,
        // so both sums cover the same files in every iteration.
        ListProfileFiles();
        const auto t1 = Clock::now();
        for (const std::string& path : paths) {
            ProfileRecord r;
            benchmark::DoNotOptimize(ReadProfileFile(path, r));
        }
        const auto t2 = Clock::now();
        list += Seconds(t0, t1);
        reads += Seconds(t1, t2);
    }
    // A short list would make the timings look better than they are, so a count other than 200
    // marks the run as failed.
    if (ProfileList.entries.size() != 200) state.SkipWithError("not every profile listed");
    FreeProfileList();
    CurrentProfile = nullptr;
    // The global path goes back to the default because the folder it names is deleted on the next
    // line.
    std::snprintf(ProfileFolderPath, sizeof ProfileFolderPath, ".\\PROFILES");
    std::filesystem::remove_all(root);
    state.counters["share_of_16_7ms_frame"] = list / static_cast<double>(state.iterations()) / kFrameSeconds;
    // Both sums cover the same number of iterations, so no division by the count is needed. A
    // value of 1.2 means listing costs a fifth more than reading.
    state.counters["vs_plain_reads"] = list / reads;
}
BENCHMARK(BM_ListProfileFiles200)->Unit(benchmark::kMillisecond);

// Sets up a real GL menu: device, services, image heap, render device, then menu art and texts
// from a data file. A failed step returns with ok false, and the caller must test ok before
// drawing a frame.
struct GlMenu {
    std::unique_ptr<os::RenderDevice> device;
    os::Services services;
    // Members are destroyed in reverse order, so the scope is gone before the services and the
    // device it refers to.
    std::unique_ptr<os::ServicesScope> scope;
    os::ScriptedWindow window;
    std::string folder;
    bool ok = false;
    GlMenu() {
        // The last argument 0 leaves a driver already chosen in the environment alone. It must be
        // set before the device is created to have an effect.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        BuildMathTables();
        device = os::CreateGlRenderDevice({false});
        services.render = device.get();
        scope = std::make_unique<os::ServicesScope>(services);
        CreateImageHeap();
        Config = DefaultConfigRecord();
        gRenderState = RenderState{};
        InitRenderDeviceAdapter();
        // Set after gRenderState has been reset above, since the reset would wipe it.
        gRenderState.windowedAllowed = 1;
        uint8_t primary[16] = {};
        ok = StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), 640, 480, 16, &window, 0) == 0;
        if (!ok) return;
        InitQuadBatch(&gRenderDeviceAdapter, 256);
        SetQuadBatchScreenSize(640, 480);
        folder = "/tmp/trelk_bench_menu_" + std::to_string(os::ProcessId()) + "/";
        tools::DemoDataFile data;
        tools::AddLanguageTexts(data);
        tools::AddDemoMenuArt(data);
        ok = tools::WriteDemoDataFile(folder, data) &&
             MakeLoadCache((folder + tools::kDemoDataFileName).c_str()) == 1;
        if (!ok) return;
        LoadLanguageText(0);
        LoadMenuResources(&gRenderDeviceAdapter, nullptr);
    }
    ~GlMenu() {
        if (device) {
            // Menu resources and the quad batch go while the render device is still running, and
            // the image heap goes last of the graphics state.
            FreeMenuResources(&gRenderDeviceAdapter);
            FreeLanguageText();
            FreeLoadCache();
            FreeQuadBatch();
            StopRenderDevice();
        }
        FreeDisplayDeviceLists();
        gRenderState = RenderState{};
        DestroyImageHeap();
        // The name is still empty when the constructor stopped before writing data, and then there
        // is nothing to delete.
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    // One 10 ms menu step and its drawing. It is static because the screen, background and items
    // it works on are all globals, set by GotoScreen before the first call.
    static void Frame() {
        CurrentScreen->update(10);
        RenderContext context{};
        context.adapter = &gRenderDeviceAdapter;
        BeginRender();
        // The background goes first so that the items are drawn over it.
        if (CurrentBackground) gRenderDeviceAdapter.BlitSurfaceImageScaled(CurrentBackground, nullptr, nullptr);
        // The item array carries no count: the loop runs to the MENU_ITEM_END entry, and a null
        // array draws nothing.
        for (MenuItem* m = CurrentItems; m && m->type != MENU_ITEM_END; ++m) DrawMenuItem(&context, m);
        // Triangles the adapter has held back for blending have to be drawn before the frame is
        // closed.
        gRenderDeviceAdapter.FlushAlphaTriangles();
        EndRender();
    }
};

// Each iteration draws two frames: one with nothing changed, then one after a setting has moved.
// Pairing them puts both under the same machine conditions.
void BM_VideoScreenFrameAfterPictureChange(benchmark::State& state) {
    GlMenu gl;
    if (!gl.ok) {
        state.SkipWithError("no GL display");
        return;
    }
    const SettingsCallTable saved = SettingsCalls;
    SettingsCalls = DefaultSettingsCalls();
    ResetMenuFramework();
    InstallRaceMenuScreens();
    RaceRunning = 0;
    GotoScreen(VIDEO_SCREEN);
    // An untimed first frame keeps the work of entering the screen out of the sums.
    GlMenu::Frame();
    double changed = 0, plain = 0;
    int32_t k = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        GlMenu::Frame();
        const auto t1 = Clock::now();
        // Alternates between 60 and 40 (k = 1 gives 60, k = 2 gives 40), so each iteration changes
        // the value the last one left. The next plain frame finds it unchanged.
        Screens[VIDEO_SCREEN].items[4].value = static_cast<float>(40 + (++k % 2) * 20);
        GlMenu::Frame();
        const auto t2 = Clock::now();
        plain += Seconds(t0, t1);
        changed += Seconds(t1, t2);
    }
    // The screen is left while the device and menu resources still exist; gl is destroyed only
    // when the function returns.
    LeaveScreen();
    SettingsCalls = saved;
    state.counters["rebuild_vs_plain_frame"] = changed / plain;
    state.counters["rebuild_share_of_16_7ms_frame"] = changed / static_cast<double>(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_VideoScreenFrameAfterPictureChange)->Unit(benchmark::kMillisecond);

}  // namespace
