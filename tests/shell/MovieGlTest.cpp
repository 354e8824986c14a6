// The whole program on the GL device with the demo's disc: the intro movie
// plays from the archive in the game's display.
#include "game/PerformanceTest.h"
#include "os/ClockManual.h"
#include "os/InputScripted.h"
#include "os/MessageBox.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/Registry.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "os/ffmpeg/FfmpegMoviePlayer.h"
#include "os/gl/GlRenderDevice.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/MoviePlayback.h"
#include "shell/ShellCalls.h"
#include "shell/Startup.h"
#include "tools/AviWriter.h"
#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMedia.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// WaitEvent compares the movie's frame count with this for equality, so a wait has to fall while
// the count stands at exactly this number.
constexpr uint32_t kShotFrame = 30;

// The scripted window, with waiting that moves the manual clock on; when the
// movie has shown the frame wanted, the screen is read back and Esc and a
// quit are typed.
class MovieWindow final : public os::Window {
public:
    // Clock and device pointer are held by reference, so both must outlive the window. The pointer
    // is read again at each wait, and while it is null no picture is taken.
    MovieWindow(os::ManualClock& clock, os::RenderDevice*& device) : clock_(clock), device_(device) {}
    bool Create(const os::WindowDesc& d) override { return inner.Create(d); }
    void Destroy() override { inner.Destroy(); }
    bool Exists() const override { return inner.Exists(); }
    void SetTitle(const std::string& t) override { inner.SetTitle(t); }
    void SetSize(int w, int h) override { inner.SetSize(w, h); }
    void GetSize(int& w, int& h) const override { inner.GetSize(w, h); }
    void Show() override { inner.Show(); }
    void Activate() override { inner.Activate(); }
    void Minimise() override { inner.Minimise(); }
    bool HasFocus() const override { return inner.HasFocus(); }
    void ShowCursor(bool shown) override { inner.ShowCursor(shown); }
    bool PollEvent(os::WindowEvent& e) override { return inner.PollEvent(e); }
    void PostQuit() override { inner.PostQuit(); }
    // Nothing really sleeps here: the time asked for is added to the manual clock, so the movie's
    // timing moves on as fast as the program can ask for waits.
    void WaitEvent(uint32_t ms) override {
        ++waits;
        longestWait = std::max(longestWait, ms);
        clock_.Advance(ms);
        if (!captured && MovieStats.framesShown == kShotFrame && device_) {
            // Only a successful read, which returns 0, sets the flag. After a failure the next
            // wait tries again if the same frame is still the last one shown.
            captured = device_->CaptureFrame(shot, shotWidth, shotHeight) == 0;
            os::WindowEvent esc;
            esc.kind = os::WindowEventKind::Char;
            esc.ch = 27;
            // Esc goes into the queue ahead of the quit, so the key is there for the movie before
            // the program is told to end.
            inner.Push(esc);
            inner.PushKind(os::WindowEventKind::Quit);
        }
        // From wait 5001 on, each further wait adds a quit. A run that ends this way still fails,
        // because the test demands fewer than 5000 waits.
        if (waits > 5000) inner.PushKind(os::WindowEventKind::Quit);  // never hang the run
    }

    os::ScriptedWindow inner;
    int waits = 0;
    uint32_t longestWait = 0;
    bool captured = false;
    std::vector<uint32_t> shot;
    uint32_t shotWidth = 0, shotHeight = 0;

private:
    os::ManualClock& clock_;
    os::RenderDevice*& device_;
};

TEST(MovieGl, TheIntroPlaysFromTheArchiveInTheGamesDisplay) {
    // The last argument 0 keeps a video driver already set in the environment, so the test can
    // also be run on a visible one.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    os::TempFolder folder;
    tools::DemoDataFile data;
    tools::AddLanguageTexts(data);
    // An archive without entries: the track file exists, but it holds nothing.
    ASSERT_TRUE(tools::WriteFileBytes(folder.Path() + "Tracks.dat", tools::WritePackArchive({})));
    ASSERT_TRUE(tools::WriteDemoDataFile(folder.Path(), data));
    ASSERT_TRUE(tools::WriteDemoMovies(folder.Path() + tools::kDemoDiscFolder));
    setenv("TRELK_PROGRAM_FOLDER", folder.Path().c_str(), 1);
    // Removed so that a value from the caller's environment plays no part in this run.
    unsetenv("TRELK_DATA_ROOT");

    std::unique_ptr<os::RenderDevice> device = os::CreateGlRenderDevice({false});
    os::RenderDevice* devicePointer = device.get();
    os::ManualClock clock(1000);
    MovieWindow window(clock, devicePointer);
    os::HostPathResolver paths;
    os::FileRegistry registry(folder.Path() + "registry");
    os::ScriptedInputSource input;
    os::RecordingMessageBoxes boxes;
    os::FfmpegMoviePlayer movies;
    os::Services services;
    services.clock = &clock;
    services.window = &window;
    services.messageBoxes = &boxes;
    services.paths = &paths;
    services.registry = &registry;
    services.render = device.get();
    services.input = &input;
    services.movies = &movies;
    os::ServicesScope scope(services);

    const ShellCalls saved = Shell;
    Config = DefaultConfigRecord();
    // Takes the place of the setup dialog. The device lists are freed and built anew, then the
    // driver is given back as 16 zero bytes and the 3D device as the hardware device's identifier.
    Shell.runSetup = [](const char*, uint8_t* driver, uint8_t* device3D, uint8_t*, int32_t, const char*) {
        FreeDisplayDeviceLists();
        EnumerateDisplayDevices(nullptr);
        std::memset(driver, 0, 16);
        std::memcpy(device3D, os::kHardwareDeviceGuid.bytes.data(), 16);
        return 1;
    };
    Shell.createSoundSystem = []() -> SoundSystem* { return nullptr; };
    Shell.saveConfigAndClose = [] { return 0; };
    std::vector<int> ended;
    // Recording the status instead of ending the process lets WinMain return to the test. The
    // lambda refers to a local vector, so Shell must be put back before that vector goes.
    Shell.endProcess = [&](int s) { ended.push_back(s); };
    // The performance test has runs of its own; here it draws nothing and changes nothing.
    PerformanceTestLengthMs = 0;
    const int status = WinMain(nullptr, nullptr, "Trelk2000 /WINDOW /NOCONFIG", 0);
    PerformanceTestLengthMs = PERFORMANCE_TEST_MS;
    Shell = saved;
    unsetenv("TRELK_PROGRAM_FOLDER");
    FreeDisplayDeviceLists();
    gRenderState = RenderState{};
    // The device goes last, after the device lists and the render state have been dropped. The
    // window and the services still exist at this point.
    device.reset();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(ended, std::vector<int>{0});
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_TRUE(window.captured) << "the intro never showed frame " << kShotFrame;
    EXPECT_LE(window.longestWait, 1000u);
    EXPECT_LT(window.waits, 5000) << "the quit after the movie did not end the game";
    ASSERT_EQ(window.shotWidth, 640u);
    ASSERT_EQ(window.shotHeight, 480u);

    // The bars fill the screen, scaled from 320 x 240.
    for (uint32_t bar = 0; bar < 8; ++bar) {
        // Eight bars on 640 pixels are 80 wide each, and the 40 more leads to the middle, away
        // from blurred edges: bar 3 is read at x = 280.
        const uint32_t x = bar * 80 + 40, y = 360;
        const uint32_t got = window.shot[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF;
        const uint32_t want = tools::NumberedBarColour(bar);
        // Red, green and blue are compared one by one, each with room for a difference of 12,
        // since decoding and scaling need not give back the exact colour.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(want >> shift & 0xFF), 12)
                << "bar " << bar;
    }
    // The first and last rows and the rightmost column must not be black, which shows that the
    // picture reaches these edges without a border.
    for (uint32_t y : {0u, 479u})
        for (uint32_t x : {300u, 639u})
            EXPECT_NE(window.shot[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF, 0u) << x << "," << y << " is black";

    // A copy in the working folder, for a look.
    tools::BmpPicture picture;
    picture.width = 640;
    picture.height = 480;
    picture.pixels.resize(640 * 480 * 3);
    for (size_t i = 0; i < 640 * 480; ++i) {
        // The three low bytes of each pixel are written lowest first and the top byte is left out.
        // Pixel 641, the second of the second row, fills bytes 1923 to 1925.
        picture.pixels[i * 3] = static_cast<uint8_t>(window.shot[i]);
        picture.pixels[i * 3 + 1] = static_cast<uint8_t>(window.shot[i] >> 8);
        picture.pixels[i * 3 + 2] = static_cast<uint8_t>(window.shot[i] >> 16);
    }
    // No error if the folder is already there. The picture is also written when a colour check has
    // failed, but not after a failed ASSERT, which leaves the test early.
    std::filesystem::create_directories("movie-shots");
    tools::WriteBmpFile("movie-shots/intro-frame30.bmp", picture);
}

}  // namespace
