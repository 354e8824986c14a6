// The SDL input source's mouse on a real X server (the suite's virtual one):
// the game's pointer follows the system pointer when it is placed rather
// than moved, as remote desktops, tablets and virtual machines place it, and
// the pointer is kept in the window while the mouse is acquired. Skipped
// without an X display or when SDL already runs another video driver.
#include "os/InputSource.h"
#include "os/Services.h"
#include "os/ServicesScope.h"
#include "os/Window.h"
#include "os/sdl/SdlTestHooks.h"
#include "os/sdlinput/SdlInputTestHooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace {

class InputSdlPointer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        // Each test runs in a process of its own under the suite: SDL has not
        // started, and it is asked for the X server here.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        window_ = os::CreateSdlWindow();
        os::WindowDesc d;
        d.windowed = true;
        d.width = 320;
        d.height = 240;
        ASSERT_TRUE(window_->Create(d));
        const char* driver = os::SdlTestVideoDriver();
        if (std::strcmp(driver, "x11") != 0) GTEST_SKIP() << "SDL runs the \"" << driver << "\" driver";
        window_->Show();
        window_->Activate();
        services_.window = window_.get();
        scope_.emplace(services_);
        Pump();
    }
    void TearDown() override {
        scope_.reset();
        if (window_) window_->Destroy();
    }
    void Pump() {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            os::WindowEvent e;
            while (window_->PollEvent(e)) {
            }
        }
    }
    std::unique_ptr<os::Window> window_;
    os::Services services_ = os::GetServices();
    std::optional<os::ServicesScope> scope_;
};

TEST_F(InputSdlPointer, APlacedPointerMovesTheGamesPointerByAsMuch) {
    auto source = os::CreateSdlInputSource();
    ASSERT_TRUE(source->Open(os::InputDevice::Mouse));
    ASSERT_TRUE(source->Acquire(os::InputDevice::Mouse));
    Pump();
    os::MouseReading r;
    ASSERT_EQ(source->ReadMouse(r), os::InputReadStatus::Ok);  // whatever acquiring moved
    // Placed at points inside the window, as a warp does it.
    ASSERT_TRUE(os::PlaceSdlTestPointer(window_.get(), 100, 100));
    Pump();
    r = os::MouseReading{};
    ASSERT_EQ(source->ReadMouse(r), os::InputReadStatus::Ok);
    ASSERT_TRUE(os::PlaceSdlTestPointer(window_.get(), 130, 80));
    Pump();
    os::MouseReading r2;
    ASSERT_EQ(source->ReadMouse(r2), os::InputReadStatus::Ok);
    EXPECT_EQ(r2.dx, 30);
    EXPECT_EQ(r2.dy, -20);
    EXPECT_TRUE(os::SdlTestPointerGrabbed(window_.get())) << "the pointer stays in the window while acquired";
    source->Unacquire(os::InputDevice::Mouse);
    EXPECT_FALSE(os::SdlTestPointerGrabbed(window_.get()));
    source->Close(os::InputDevice::Mouse);
}

}  // namespace
