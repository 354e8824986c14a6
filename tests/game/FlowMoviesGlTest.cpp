// The flow's reward movies on the GL device with the real movie decoder: the
// next reward in the list plays full screen from the movie archive, in its
// own colour, and the list moves on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/MoviePlayback.h"
#include "game/FlowMovies.h"
#include "os/ClockManual.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "os/ffmpeg/FfmpegMoviePlayer.h"
#include "os/gl/GlRenderDevice.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "tools/AviWriter.h"
#include "tools/ByteWriter.h"
#include "tools/gendemo/DemoMedia.h"
#include "platform/MovieArchive.h"

namespace {

// Waiting moves the manual clock on; once the movie has shown its second
// frame the screen is read back and the movie left with Esc.
class CaptureWindow final : public os::Window {
public:
    // The device is held as a reference to the caller's pointer, so the window sees whatever that
    // pointer holds at the time of each wait.
    CaptureWindow(os::ManualClock& clock, os::RenderDevice*& device) : clock_(clock), device_(device) {
        inner.focused = true;
    }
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
    // This is where simulated time passes: a wait of 10 ms moves the clock on by 10 ms at once.
    // Without the advance a movie timed by this clock would never reach its second frame.
    void WaitEvent(uint32_t ms) override {
        clock_.Advance(ms);
        // From the 2001st wait on, each further wait queues another Esc, which bounds the run even
        // if no second frame is ever shown.
        if (++waits > 2000) Esc();   // never hang the run
        // Testing captured first keeps a good picture from being overwritten by a later wait.
        if (!captured && MovieStats.framesShown >= 2 && device_) {
            // CaptureFrame reports success with 0. Esc follows either way, so a failed read-back
            // still ends the movie and shows up later as captured being false.
            captured = device_->CaptureFrame(shot, shotWidth, shotHeight) == 0;
            Esc();
        }
    }
    // Queues the key on the inner window, the same queue that PollEvent reads from.
    void Esc() {
        os::WindowEvent esc;
        esc.kind = os::WindowEventKind::Char;
        esc.ch = 27;
        inner.Push(esc);
    }

    os::ScriptedWindow inner;
    int waits = 0;
    bool captured = false;
    std::vector<uint32_t> shot;
    uint32_t shotWidth = 0, shotHeight = 0;

private:
    // Neither the clock nor the device pointer is owned; both must outlive the window.
    os::ManualClock& clock_;
    os::RenderDevice*& device_;
};

// A second of a reward movie, 64 x 48 at 4 frames a second, in one colour.
std::vector<uint8_t> RewardMovie(uint32_t colour) {
    tools::AviMovie m;
    m.width = 64;
    m.height = 48;
    // Four frames a second make each frame last 250 ms, so the second one is due a quarter of a
    // second into the movie.
    m.fps = 4;
    m.frames = 4;
    // The fill length has to agree with the width and height set above, 64 * 48 = 3072 pixels. The
    // frame number is ignored, so it does not matter which frame is captured.
    m.draw = [colour](uint32_t, uint32_t* p) { std::fill(p, p + 64 * 48, colour); };
    return tools::WriteAvi(m);
}

TEST(FlowMoviesGl, TheNextRewardPlaysFullScreenInItsColour) {
    // The final 0 keeps a driver already chosen in the environment. It is set before the device is
    // created so that the choice can take effect.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<os::RenderDevice> device = os::CreateGlRenderDevice({false});
    os::RenderDevice* devicePointer = device.get();
    os::ManualClock clock(1000);
    CaptureWindow window(clock, devicePointer);
    os::FfmpegMoviePlayer movies;
    os::HostPathResolver paths;
    os::Services services;
    services.paths = &paths;
    services.clock = &clock;
    services.window = &window;
    services.render = device.get();
    services.movies = &movies;
    os::ServicesScope scope(services);
    const ConfigRecord savedConfig = Config;
    Config = DefaultConfigRecord();
    gRenderState = RenderState{};
    InitRenderDeviceAdapter();
    gRenderState.windowedAllowed = 1;
    ASSERT_TRUE(window.Create({}));
    uint8_t primary[16] = {};
    // A machine where the device cannot start skips the test instead of failing it.
    if (StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), 640, 480, 16, &window, 0) != 0) {
        FreeDisplayDeviceLists();
        GTEST_SKIP() << "no GL display";
    }
    // Two rewards side by side, told apart by their colour.
    const uint32_t colours[2] = {0x2060E0u, 0xE08020u};
    os::TempFolder folder;
    // The archive entries take their names from the reward list itself, so playback can find them
    // by the names it asks for.
    ASSERT_TRUE(tools::WriteFileBytes(folder.Path() + "Movies.dat",
                                      tools::BuildMovieArchive({{RewardMovies[4], RewardMovie(colours[0])},
                                                                {RewardMovies[5], RewardMovie(colours[1])}})));
    ASSERT_EQ(OpenMovieArchive((folder.Path() + "Movies.dat").c_str()), 0);
    const AppStateRecord savedApp = AppState;
    AppState.window = &window;
    AppState.active = 1;
    AppState.sound = nullptr;
    const FlowMovieState savedMovies = FlowMovies;
    // The index counts from zero, so 5 selects the second archive entry. Its neighbour has the
    // other colour, and an index off by one downwards would show it.
    FlowMovies.nextReward = 5;
    // Returns once the movie is over, here through the Esc that the window queues after its
    // capture.
    PlayRewardMovie();
    EXPECT_EQ(FlowMovies.nextReward, 6);
    ASSERT_TRUE(window.captured) << "the reward never showed a second frame";
    // The lookup below uses a fixed row length of 640, so the picture's size is checked before any
    // pixel is read.
    ASSERT_EQ(window.shotWidth, 640u);
    ASSERT_EQ(window.shotHeight, 480u);
    // The centre, two opposite corners and a point low on the left. A movie left at 64 x 48, or
    // drawn with wide borders, would miss some of them.
    for (const auto& p : std::vector<std::pair<uint32_t, uint32_t>>{{320, 240}, {20, 20}, {620, 460}, {100, 400}}) {
        // Rows are 640 pixels long, so the point (20, 20) is element 20 * 640 + 20 = 12820. The
        // mask drops the top byte, which carries no colour.
        const uint32_t got = window.shot[static_cast<size_t>(p.second) * 640 + p.first] & 0xFFFFFF;
        // Each channel is compared alone, within 12. The expected 0xE08020 gives 32, 128 and 224
        // at shifts 0, 8 and 16; the other reward would give 224, 96 and 32, which is at least 32
        // away in each channel.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(colours[1] >> shift & 0xFF), 12)
                << p.first << "," << p.second << " " << std::hex << got;
    }
    FlowMovies = savedMovies;
    AppState = savedApp;
    CloseMovieArchive();
    StopRenderDevice();
    FreeDisplayDeviceLists();
    gRenderState = RenderState{};
    Config = savedConfig;
}

}  // namespace
