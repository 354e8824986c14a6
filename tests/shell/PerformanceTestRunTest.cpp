// A first run of the whole program with the demo's models and menu world on
// a recording 3D device: the performance test runs once the menu world is
// loaded (for one second here), sets the detail settings from what it drew,
// stores them, and the main menu's quit ends the program.
#include "game/PerformanceScene.h"
#include "game/PerformanceTest.h"
#include "os/Clock.h"
#include "os/MessageBox.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/RecordingRenderDevice.h"
#include "os/Registry.h"
#include "os/ServicesScope.h"
#include "os/Window.h"
#include "os/WindowScripted.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/Texture.h"
#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "shell/ShellCalls.h"
#include "shell/Startup.h"
#include "tests/game/MenuDriver.h"
#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"
#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "tools/gendemo/DemoMenuWorld.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

TEST(PerformanceTestRun, TheFirstRunMeasuresTheSceneAndStoresTheDetails) {
    os::TempFolder folder;
    tools::DemoDataFile data;
    tools::AddLanguageTexts(data);
    tools::AddDemoMenuArt(data);
    tools::AddDemoSkins(data);
    tools::AddDemoBike(data);
    tools::AddDemoRider(data);
    ASSERT_TRUE(tools::WriteDemoDataFile(folder.Path(), data));
    ASSERT_TRUE(tools::WriteFileBytes(folder.Path() + "Tracks.dat",
                                      tools::WritePackArchive({{tools::kMenuWorldFileName, tools::BuildMenuWorld(), true}})));
    ASSERT_TRUE(folder.MakeFolder("Tracks"));
    setenv("TRELK_PROGRAM_FOLDER", folder.Path().c_str(), 1);
    unsetenv("TRELK_DATA_ROOT");

    // A real clock, unlike a manual one, moves by itself while frames are drawn, so the
    // measurement takes its full length in real time.
    os::SystemClock clock;
    os::ScriptedWindow window;
    os::RecordingMessageBoxes boxes;
    os::HostPathResolver paths;
    os::FileRegistry registry(folder.Path() + "registry");
    os::RecordingRenderDevice device;
    os::Services services;
    services.clock = &clock;
    services.window = &window;
    services.messageBoxes = &boxes;
    services.paths = &paths;
    services.registry = &registry;
    services.render = &device;
    os::ServicesScope scope(services);

    const ShellCalls saved = Shell;
    Config = DefaultConfigRecord();
    // Without this flag the run would not measure anything, and the later checks would fail for a
    // less obvious reason.
    ASSERT_EQ(Config.runPerformanceTest, 1) << "a first run asks for the test";
    Shell.runSetup = [](const char*, uint8_t* driver, uint8_t* device3D, uint8_t*, int32_t, const char*) {
        FreeDisplayDeviceLists();
        EnumerateDisplayDevices(nullptr);
        std::memset(driver, 0, 16);
        std::memcpy(device3D, os::kHardwareDeviceGuid.bytes.data(), 16);
        return 1;
    };
    Shell.createSoundSystem = []() -> SoundSystem* { return nullptr; };
    // What the test stored, before the program's end stores the record again.
    std::vector<uint8_t> stored;
    // Stands in for the final save and writes nothing. It copies what the registry holds at that
    // moment, so the details checked below can only come from an earlier store. If the value is
    // missing, the vector stays empty and the test fails further down.
    Shell.saveConfigAndClose = [&] {
        os::RegistryValue v;
        if (registry.ReadValue(CONFIG_KEY_PATH, CONFIG_VALUE_NAME, v) == os::RegistryStatus::Ok) stored = v.data;
        return 0;
    };
    std::vector<int> ended;
    Shell.endProcess = [&](int status) { ended.push_back(status); };
    os::WindowEvent esc;
    esc.kind = os::WindowEventKind::Char;
    esc.ch = 27;
    // All input is prepared before WinMain is called, because that call returns only once the
    // program has ended.
    window.Push(esc);
    menutest::MenuDriver driver;
    // The click on the main menu's quit is what ends the run. Done() later shows whether the
    // driver got to make it.
    driver.Click(0, 9);
    driver.Install();
    // A global shared with other tests, so the normal length is set again right after the run.
    PerformanceTestLengthMs = 1000;
    const int status = WinMain(nullptr, nullptr, "Trelk2000 /NOCONFIG", 0);
    PerformanceTestLengthMs = PERFORMANCE_TEST_MS;
    driver.Uninstall();
    // The lambdas refer to the local registry and vectors and must not stay in the global table
    // after this test.
    Shell = saved;
    unsetenv("TRELK_PROGRAM_FOLDER");
    FreeDisplayDeviceLists();
    // The recording device is local, so the global render and texture states are reset before it
    // goes.
    gRenderState = RenderState{};
    gTextureState = TextureState{};

    EXPECT_EQ(status, 0);
    EXPECT_EQ(ended, std::vector<int>{0});
    EXPECT_TRUE(driver.Done()) << "the main menu came up after the test";
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_TRUE(PerformanceStats.measured);
    EXPECT_GT(PerformanceStats.framesDrawn, 0u);
    // The scene keeps its own frame count, and the two agree only if no frame was drawn without
    // it.
    EXPECT_EQ(PerformanceSceneRecord.frames, PerformanceStats.framesDrawn) << "the rider in every frame drawn";
    // The rider's model is most of what is counted.
    EXPECT_GT(PerformanceStats.triangles, static_cast<uint64_t>(PerformanceStats.framesDrawn) * 500u);
    // The recording device gives no figure for video memory, and the statistics must pass on the
    // marker for that unchanged.
    EXPECT_EQ(PerformanceStats.videoMemory, os::kUnreportedVideoMemory);

    ASSERT_FALSE(stored.empty()) << "the test stores the record";
    ConfigRecord record{};
    ASSERT_TRUE(DecodeConfigRecord(stored.data(), stored.size(), &record));
    EXPECT_EQ(record.runPerformanceTest, 0);
    // The number of triangles depends on how many frames the machine manages, so the expected
    // detail is worked out from the measured count and not written as a fixed number.
    EXPECT_EQ(record.sceneDetail, PerformanceSceneDetail(PerformanceStats.triangles));
    // A whole-number division: a scene detail of 100 gives 2, and anything below 40 gives 0.
    EXPECT_EQ(record.particleDetail, record.sceneDetail / 40);
    EXPECT_EQ(record.textureDetail, 1);
    EXPECT_EQ(record.terrainDetail, 2);
    EXPECT_EQ(record.trilinearFiltering, 1);
}
