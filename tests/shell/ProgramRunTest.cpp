// The program from start to end with the real modules, on a recording 3D
// device and a scripted window: it starts, runs frames and ends on the main
// menu's quit.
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
#include "frame/FrameLoop.h"
#include "shell/ShellCalls.h"
#include "shell/Startup.h"
#include "tests/game/MenuDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

TEST(ProgramRun, StartsRunsFramesAndEndsOnQuitWithStatusZero) {
    os::TempFolder folder;
    ASSERT_TRUE(folder.WriteFile("Tracks.dat", "archive"));
    setenv("TRELK_PROGRAM_FOLDER", folder.Path().c_str(), 1);
    unsetenv("TRELK_DATA_ROOT");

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
    std::vector<int> ended;
    bool saved_settings = false;
    uint32_t framesAtEnd = 0;
    Config = DefaultConfigRecord();
    // The data file and the set-up have their own tests; here they only succeed.
    Shell.makeLoadCache = [](const char*) { return 1; };
    Shell.runSetup = [](const char*, uint8_t* driver, uint8_t* device3D, uint8_t*, int32_t, const char*) {
        FreeDisplayDeviceLists();
        EnumerateDisplayDevices(nullptr);
        std::memset(driver, 0, 16);
        std::memcpy(device3D, os::kHardwareDeviceGuid.bytes.data(), 16);
        return 1;
    };
    Shell.createSoundSystem = []() -> SoundSystem* { return nullptr; };
    Shell.saveConfigAndClose = [&] {
        saved_settings = true;
        return 0;
    };
    Shell.endProcess = [&](int status) {
        ended.push_back(status);
        framesAtEnd = device.framesPresented;
    };
    // Esc waits in the queue from the start and cuts the movies short; then the quit button.
    os::WindowEvent esc;
    esc.kind = os::WindowEventKind::Char;
    esc.ch = 27;
    window.Push(esc);

    menutest::MenuDriver driver;
    driver.Click(0, 9);
    driver.Install();
    // The performance test has runs of its own; here it draws nothing and changes nothing.
    PerformanceTestLengthMs = 0;
    const int status = WinMain(nullptr, nullptr, "Trelk2000 /NOCONFIG", 0);
    PerformanceTestLengthMs = PERFORMANCE_TEST_MS;
    driver.Uninstall();
    EXPECT_TRUE(driver.Done());
    Shell = saved;
    unsetenv("TRELK_PROGRAM_FOLDER");

    EXPECT_EQ(status, 0);
    EXPECT_EQ(ended, std::vector<int>{0});
    EXPECT_TRUE(saved_settings);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_GE(framesAtEnd, 1u);
    EXPECT_FALSE(window.Exists());
    EXPECT_EQ(window.calls.front(), "Create");
    EXPECT_EQ(window.calls.back(), "Destroy");
    FreeDisplayDeviceLists();
    gRenderState = RenderState{};
    gTextureState = TextureState{};
}
