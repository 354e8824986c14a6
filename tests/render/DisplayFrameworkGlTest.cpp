// The display framework on the real GL device and the real SDL window
// (offscreen video driver, Mesa llvmpipe).
#include "render/DisplayFramework.h"
#include "render/DisplayLists.h"

#include "os/RealServices.h"
#include "os/ServicesScope.h"
#include "os/Window.h"
#include "os/gl/GlRenderDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Runs the framework against a real render device and window. The device is made and owned here,
// and the fixture keeps it alive until the framework and the services scope have let go of it.
class DisplayFrameworkGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 means an SDL_VIDEODRIVER already set in the environment wins over
        // the offscreen default.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // Our own device first, so that the real services keep it.
        device_ = os::CreateGlRenderDevice({false});
        services_.render = device_.get();
        os::CreateRealServices(services_);
        ASSERT_EQ(services_.render, device_.get());
        scope_ = std::make_unique<os::ServicesScope>(services_);
        os::WindowDesc desc;
        desc.title = "display test";
        desc.width = 320;
        desc.height = 240;
        desc.windowed = true;
        ASSERT_TRUE(services_.window->Create(desc));
    }
    void TearDown() override {
        // Order matters here: the framework gives up its objects while the device still exists,
        // and the scope ends before the device it refers to is destroyed.
        fw_.DestroyObjects();
        FreeDisplayDeviceLists();
        scope_.reset();
        device_.reset();
        if (services_.window != nullptr) services_.window->Destroy();
        // The device was destroyed with device_ above, so this pointer dangles. It is cleared
        // before the services are torn down.
        services_.render = nullptr;
        os::DestroyRealServices(services_);
    }

    os::Services services_;
    std::unique_ptr<os::RenderDevice> device_;
    std::unique_ptr<os::ServicesScope> scope_;
    DisplayFramework fw_;
};

TEST_F(DisplayFrameworkGlTest, OpensClearsPresentsAndReadsBack) {
    // The selection the game starts with.
    ASSERT_EQ(EnumerateDisplayDevices(nullptr), 0);
    ASSERT_EQ(SelectDisplayDevice(nullptr, &os::kHardwareDeviceGuid, 640, 480), 0);
    DisplayDriverRecord* driver = nullptr;
    DisplayDeviceRecord* device = nullptr;
    ASSERT_EQ(GetSelectedDisplayDevice(&driver, &device), 0);
    ASSERT_NE(device->selectedMode, nullptr);

    // Flags 0 ask for a window. The window was created at 320x240, yet the buffers take the
    // selected mode's 640x480.
    ASSERT_EQ(fw_.Initialize(services_.window, driver->guidPtr, device->guidPtr, &device->selectedMode->desc, 0), 0);
    ASSERT_NE(fw_.device, nullptr);
    EXPECT_EQ(fw_.width, 640);
    EXPECT_EQ(fw_.height, 480);
    EXPECT_TRUE(fw_.zBuffer);

    os::RenderDevice* d = fw_.device;
    ASSERT_EQ(d->BeginScene(), 0);
    ASSERT_EQ(d->Clear(os::Rect{0, 0, 640, 480}, os::kClearTarget | os::kClearZBuffer, 0x2080C0, 1.0f), 0);
    // Right and bottom edges are exclusive, so this rectangle is the single pixel (100, 100). Only
    // the colour is cleared, and the depth values stay as the first clear left them.
    ASSERT_EQ(d->Clear(os::Rect{100, 100, 101, 101}, os::kClearTarget, 0xFFFF00, 1.0f), 0);
    ASSERT_EQ(d->EndScene(), 0);
    ASSERT_EQ(fw_.ShowFrame(1), 0);
    EXPECT_EQ(d->FramesPresented(), 1u);

    uint32_t px[2] = {};
    // Two pixels of row 100 are read: column 99 still has the background and column 100 the
    // marker. Both come back with the top byte set to FF. A vertically flipped read would look at
    // row 379 and miss the marker.
    ASSERT_EQ(d->ReadColour(os::Rect{99, 100, 101, 101}, px), 0);
    EXPECT_EQ(px[0], 0xFF2080C0u);
    EXPECT_EQ(px[1], 0xFFFFFF00u);
    std::vector<uint32_t> frame;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(d->CaptureFrame(frame, w, h), 0);
    ASSERT_EQ(w, 640u);
    // Rows are stored one after another from the top, so the marker is at 100 * 640 + 100 = 64100.
    EXPECT_EQ(frame[100 * 640 + 100], 0xFFFFFF00u);
    float z = 0;
    ASSERT_EQ(d->ReadDepth(os::Rect{5, 5, 6, 6}, &z), 0);
    EXPECT_EQ(z, 1.0f);

    // A windowed mode change keeps the display and resizes its buffers.
    ASSERT_EQ(fw_.ResizeBuffers(800, 600), 0);
    ASSERT_EQ(d->BeginScene(), 0);
    ASSERT_EQ(d->Clear(os::Rect{0, 0, 800, 600}, os::kClearTarget, 0x00FF00, 1.0f), 0);
    // This is the bottom right pixel of the new size. It exists only if the buffers really grew
    // from 640x480.
    ASSERT_EQ(d->ReadColour(os::Rect{799, 599, 800, 600}, px), 0);
    EXPECT_EQ(px[0], 0xFF00FF00u);
    ASSERT_EQ(fw_.ShowFrame(0), 0);

    // Lost surfaces: the show reports them while the display is away and
    // restores them once it is back.
    d->SetLostSwitch(true);
    EXPECT_EQ(fw_.ShowFrame(0), os::kRenderSurfaceLost);
    EXPECT_EQ(d->BeginScene(), os::kRenderSurfaceLost);
    d->SetLostSwitch(false);
    EXPECT_EQ(fw_.RestoreSurfaces(), 0);
    EXPECT_FALSE(d->IsPrimaryLost());
    EXPECT_FALSE(d->IsDepthBufferLost());
    ASSERT_EQ(d->BeginScene(), 0);
    EXPECT_EQ(fw_.ShowFrame(0), 0);
    // TearDown calls DestroyObjects again, so it has to accept a framework that is already empty.
    EXPECT_EQ(fw_.DestroyObjects(), 0);
}

TEST_F(DisplayFrameworkGlTest, FullScreenOnTheDesktopAndBack) {
    const os::DisplayModeDesc mode{512, 384, 0, 32};
    ASSERT_EQ(fw_.Initialize(services_.window, nullptr, &os::kHardwareDeviceGuid, &mode, DISPLAY_FULLSCREEN), 0);
    EXPECT_EQ(fw_.device->GetDisplayMode().bitsPerPixel, 32u);
    ASSERT_EQ(fw_.device->BeginScene(), 0);
    ASSERT_EQ(fw_.device->Clear(os::Rect{0, 0, 512, 384}, os::kClearTarget, 0xFF0000, 1.0f), 0);
    ASSERT_EQ(fw_.ShowFrame(0), 0);
    EXPECT_EQ(fw_.DestroyObjects(), 0);
    // And again in a window on the same device.
    ASSERT_EQ(fw_.Initialize(services_.window, nullptr, &os::kHardwareDeviceGuid, &mode, 0), 0);
    EXPECT_EQ(fw_.width, 512);
    EXPECT_EQ(fw_.DestroyObjects(), 0);
}

}  // namespace
