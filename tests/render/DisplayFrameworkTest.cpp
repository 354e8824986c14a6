/*
 * Checks how the display framework creates, shows, restores, resizes and releases its display
 * objects, using a recording device, a scripted window and recorded message boxes in place of real
 * ones. The fixture installs the fakes as services, and most tests call Initialize through Start
 * and then compare the device's call log, its state and the framework's own fields. Failures are
 * injected by call name, and surface loss is driven by a switch on the device. The error text and
 * viewport description helpers are checked separately at the end.
 */
#include "render/DisplayFramework.h"

#include "os/MessageBox.h"
#include "os/RecordingRenderDevice.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

class DisplayFrameworkTest : public ::testing::Test {
protected:
    DisplayFrameworkTest() : scope_(MakeServices()) {}

    // The services hold plain pointers to fixture members, so those members must outlive the scope
    // built from them. The window is not among them; Start hands it to Initialize directly.
    os::Services MakeServices() {
        os::Services s;
        s.render = &dev;
        s.messageBoxes = &boxes;
        return s;
    }

    // A null mode is accepted only for a window, where the client size stands in for it. With full
    // screen it gives os::kRenderInvalidArg.
    int32_t Start(bool full, const os::DisplayModeDesc* mode = &kMode) {
        return fw.Initialize(&window, nullptr, &os::kHardwareDeviceGuid, mode, full ? DISPLAY_FULLSCREEN : 0);
    }

    // Reads the fake device's state rather than its call log, so it holds however the objects were
    // released. A back buffer width of 0 stands for no back buffer.
    bool NothingLeft() const {
        return !dev.driverOpen && !dev.primary && !dev.clipper && dev.backWidth == 0 && !dev.depthBuffer &&
               !dev.device3D && !dev.viewportMade;
    }

    static constexpr os::DisplayModeDesc kMode{640, 480, 0, 16};
    os::RecordingRenderDevice dev;
    os::RecordingMessageBoxes boxes;
    os::ScriptedWindow window;
    DisplayFramework fw;

private:
    // Declared last, so it is built after the fakes it points to and destroyed before them. Moving
    // it above dev or boxes would break that.
    os::ServicesScope scope_;
};

TEST_F(DisplayFrameworkTest, ArgumentChecksComeBeforeAnything) {
    EXPECT_EQ(fw.Initialize(nullptr, nullptr, &os::kHardwareDeviceGuid, &kMode, 0), os::kRenderInvalidArg);
    EXPECT_EQ(fw.Initialize(&window, nullptr, &os::kHardwareDeviceGuid, nullptr, DISPLAY_FULLSCREEN),
              os::kRenderInvalidArg);
    // An empty log shows that the arguments are refused before the driver is even opened, so there
    // is nothing to release.
    EXPECT_TRUE(dev.calls.empty());
}

TEST_F(DisplayFrameworkTest, FullScreenCreationOrder) {
    ASSERT_EQ(Start(true), 0);
    // The log fixes the order: the depth format is looked up before the mode is set, and the depth
    // buffer exists before the 3D device is created.
    EXPECT_EQ(dev.Names(), (Names{"OpenDriver", "SetCooperativeLevel", "FindDevice", "EnumZBufferFormats",
                                  "SetDisplayMode", "CreatePrimarySurface", "CreateBackBuffer", "CreateDepthBuffer",
                                  "GetDisplayMode", "CreateDevice3D", "CreateViewport", "SetViewport"}));
    EXPECT_TRUE(dev.fullScreen);
    EXPECT_TRUE(dev.flipping);
    // Index 6 counts from zero in the list above, which makes it CreateBackBuffer. Inserting an
    // earlier call shifts this index.
    EXPECT_EQ(dev.calls[6].args, (std::vector<int64_t>{640, 480}));
    EXPECT_EQ(dev.depthFormat.depthBits, 16u);
    EXPECT_EQ(fw.width, 640);
    EXPECT_EQ(fw.screenRect, (os::Rect{0, 0, 640, 480}));
    EXPECT_EQ(fw.viewRect, (os::Rect{0, 0, 640, 480}));
    EXPECT_EQ(fw.device, &dev);
    EXPECT_EQ(fw.deviceMemory, DisplayMemory::Video);
    EXPECT_FALSE(fw.clipper);
}

TEST_F(DisplayFrameworkTest, WindowedCreationUsesAClipperAndTheModeSize) {
    dev.windowClientWidth = 1000;
    dev.windowClientHeight = 700;
    // The position is set before Initialize and must survive it: 30 + 640 = 670 and 40 + 480 = 520
    // in screenRect below. viewRect stays relative to the back buffer and starts at 0, 0.
    fw.Move(30, 40);
    ASSERT_EQ(Start(false), 0);
    // Compared with full screen, SetDisplayMode is gone and a clipper follows the primary surface.
    // The client size is queried even though the given mode then decides the buffer size.
    EXPECT_EQ(dev.Names(), (Names{"OpenDriver", "SetCooperativeLevel", "FindDevice", "EnumZBufferFormats",
                                  "GetWindowClientSize", "CreatePrimarySurface", "CreateClipper", "CreateBackBuffer",
                                  "CreateDepthBuffer", "GetDisplayMode", "CreateDevice3D", "CreateViewport",
                                  "SetViewport"}));
    EXPECT_FALSE(dev.fullScreen);
    EXPECT_FALSE(dev.flipping);
    EXPECT_EQ(dev.backWidth, 640u);
    EXPECT_EQ(fw.viewRect, (os::Rect{0, 0, 640, 480}));
    EXPECT_EQ(fw.screenRect, (os::Rect{30, 40, 670, 520}));
    // Without a mode the window's size is used.
    fw.DestroyObjects();
    ASSERT_EQ(Start(false, nullptr), 0);
    EXPECT_EQ(dev.backWidth, 1000u);
    EXPECT_EQ(dev.backHeight, 700u);
}

TEST_F(DisplayFrameworkTest, EachFailingStepGivesItsCodeAndReleasesEverything) {
    // A general failure is turned into the code of the step that failed, while running out of
    // video memory is passed through unchanged. The clipper row has to be windowed, because full
    // screen never creates one.
    struct Case {
        const char* call;
        int32_t injected;
        bool full;
        int32_t expected;
    } cases[] = {
        {"OpenDriver", os::kRenderFail, true, DISPLAY_E_NODIRECTDRAW},
        {"SetCooperativeLevel", os::kRenderFail, true, DISPLAY_E_COOPERATIVELEVEL},
        {"FindDevice", os::kRenderNotFound, true, DISPLAY_E_NODIRECT3D},
        {"SetDisplayMode", os::kRenderFail, true, DISPLAY_E_BADMODE},
        {"CreatePrimarySurface", os::kRenderFail, true, DISPLAY_E_NOPRIMARY},
        {"CreatePrimarySurface", os::kRenderOutOfVideoMemory, false, os::kRenderOutOfVideoMemory},
        {"CreateClipper", os::kRenderFail, false, DISPLAY_E_NOCLIPPER},
        {"CreateBackBuffer", os::kRenderFail, false, DISPLAY_E_NOBACKBUFFER},
        {"CreateBackBuffer", os::kRenderOutOfVideoMemory, true, os::kRenderOutOfVideoMemory},
        {"CreateDepthBuffer", os::kRenderFail, true, DISPLAY_E_NOZBUFFER},
        {"CreateDepthBuffer", os::kRenderOutOfVideoMemory, true, os::kRenderOutOfVideoMemory},
        {"CreateDevice3D", os::kRenderFail, true, DISPLAY_E_NO3DDEVICE},
        {"CreateViewport", os::kRenderFail, true, DISPLAY_E_NOVIEWPORT},
        {"SetViewport", os::kRenderFail, false, DISPLAY_E_NOVIEWPORT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << (c.full ? " full screen" : " windowed"));
        // Assigning replaces the previous entry, so only the step under test fails in this round.
        dev.failures = {{c.call, c.injected}};
        EXPECT_EQ(Start(c.full), c.expected);
        // No DestroyObjects call comes in between: Initialize itself must release what it had made
        // before the failure, and the next round starts from that empty state.
        EXPECT_TRUE(NothingLeft());
        EXPECT_EQ(fw.directDraw, nullptr);
        EXPECT_EQ(fw.device, nullptr);
    }
}

TEST_F(DisplayFrameworkTest, LowBitDepthAndMissingZBufferFormats) {
    // The windowed path does not set a mode, so the desktop's 8 bits are what GetDisplayMode
    // reports, and they are refused.
    dev.desktopMode.bitsPerPixel = 8;
    EXPECT_EQ(Start(false), DISPLAY_E_LOWBITDEPTH);
    EXPECT_TRUE(NothingLeft());
    EXPECT_EQ(dev.Count("CreateDepthBuffer"), 1);  // the depth is read after the Z-buffer is made
    dev.desktopMode.bitsPerPixel = 32;
    // The only format offered is not a depth format, so none can be chosen. The desktop is back at
    // 32 bits, which keeps the bit depth check from causing the error.
    dev.zBufferFormats = {{false, 16}};
    EXPECT_EQ(Start(false), DISPLAY_E_NOZBUFFER);
    EXPECT_TRUE(NothingLeft());
}

TEST_F(DisplayFrameworkTest, ZBufferFormatChoice) {
    // A 16-bit depth format wins wherever it stands in the list. Without one, later entries
    // replace earlier ones, so 24 followed by 32 gives 32.
    struct Case {
        std::vector<os::ZBufferFormat> offered;
        uint32_t chosen;
    } cases[] = {
        {{{true, 24}, {true, 32}}, 32},              // no 16-bit format: the last one
        {{{true, 24}, {true, 16}, {true, 32}}, 16},  // the first 16-bit one
        {{{true, 32}, {false, 16}}, 32},             // non-depth formats are ignored
    };
    for (const auto& c : cases) {
        dev.zBufferFormats = c.offered;
        ASSERT_EQ(Start(true), 0);
        EXPECT_EQ(fw.zBufferFormat.depthBits, c.chosen);
        EXPECT_EQ(dev.depthFormat.depthBits, c.chosen);
        fw.DestroyObjects();
    }
    // A device that removes hidden surfaces itself gets no Z-buffer.
    dev.drivers[0].devices[0].hardware.hiddenSurfaceRemoval = true;
    ASSERT_EQ(Start(true), 0);
    EXPECT_FALSE(fw.zBuffer);
    // The three calls come from the three rounds of the loop above; this last start adds none.
    EXPECT_EQ(dev.Count("CreateDepthBuffer"), 3);
}

TEST_F(DisplayFrameworkTest, NoDeviceGuidMakesOnlyTheBuffers) {
    // A null device GUID is a valid request, not an error: the buffers are made without a 3D
    // device, depth buffer or viewport, so setting a viewport rectangle afterwards is refused.
    ASSERT_EQ(fw.Initialize(&window, nullptr, nullptr, &kMode, DISPLAY_FULLSCREEN), 0);
    EXPECT_EQ(dev.Count("CreateDevice3D"), 0);
    EXPECT_EQ(dev.Count("CreateDepthBuffer"), 0);
    EXPECT_EQ(fw.device, nullptr);
    EXPECT_EQ(fw.SetViewportRect(0, 0, 10, 10), DISPLAY_E_NOVIEWPORT);
}

TEST_F(DisplayFrameworkTest, ShowFrameVsyncAndRestore) {
    EXPECT_EQ(fw.ShowFrame(1), DISPLAY_E_NOFRONT);
    ASSERT_EQ(Start(true), 0);
    ASSERT_EQ(fw.ShowFrame(0), 0);
    EXPECT_FALSE(dev.lastPresentVsync);
    ASSERT_EQ(fw.ShowFrame(1), 0);
    EXPECT_TRUE(dev.lastPresentVsync);
    // Lost while the switch is on: the show reports it.
    dev.SetLostSwitch(true);
    EXPECT_EQ(fw.ShowFrame(1), os::kRenderSurfaceLost);
    dev.SetLostSwitch(false);
    // Clearing the log drops the failed show, so the list below has only the calls of the next
    // one. Turning the switch off does not restore anything by itself; ShowFrame does that before
    // presenting.
    dev.ClearLog();
    ASSERT_EQ(fw.ShowFrame(1), 0);  // restored first, then shown
    EXPECT_EQ(dev.Names(), (Names{"RestorePrimary", "RestoreDepthBuffer", "Present"}));
    fw.DestroyObjects();
    // In a window the flag has no effect.
    ASSERT_EQ(Start(false), 0);
    ASSERT_EQ(fw.ShowFrame(1), 0);
    EXPECT_FALSE(dev.lastPresentVsync);
}

TEST_F(DisplayFrameworkTest, RestoreSurfacesRestoresFrontAndDepthOnly) {
    ASSERT_EQ(Start(true), 0);
    dev.SetLostSwitch(true);
    // The result is 0 even though the surfaces are still lost, so a caller cannot take 0 as proof
    // that they are back. The primaryLost flag tells.
    EXPECT_EQ(fw.RestoreSurfaces(), 0);
    EXPECT_TRUE(dev.primaryLost);
    dev.SetLostSwitch(false);
    EXPECT_EQ(fw.RestoreSurfaces(), 0);
    EXPECT_FALSE(dev.primaryLost);
    EXPECT_FALSE(dev.depthLost);
}

TEST_F(DisplayFrameworkTest, ViewportRectAndMove) {
    ASSERT_EQ(Start(false), 0);
    // The arguments are x, y, width and height, while the stored rectangle holds edges: 10 + 100 =
    // 110 and 20 + 50 = 70.
    ASSERT_EQ(fw.SetViewportRect(10, 20, 100, 50), 0);
    EXPECT_EQ(fw.viewRect, (os::Rect{10, 20, 110, 70}));
    EXPECT_EQ(dev.GetViewport(), (os::Rect{10, 20, 110, 70}));
    // A rectangle the device refuses changes nothing.
    EXPECT_EQ(fw.SetViewportRect(600, 0, 100, 50), DISPLAY_E_NOVIEWPORT);
    EXPECT_EQ(fw.viewRect, (os::Rect{10, 20, 110, 70}));
    fw.Move(5, 6);
    EXPECT_EQ(fw.screenRect, (os::Rect{5, 6, 645, 486}));
    EXPECT_EQ(fw.viewRect, (os::Rect{10, 20, 110, 70}));  // it has a back buffer
    fw.DestroyObjects();
    ASSERT_EQ(Start(true), 0);
    // Full screen ignores Move, and the screen rectangle stays at the origin.
    fw.Move(5, 6);
    EXPECT_EQ(fw.screenRect, (os::Rect{0, 0, 640, 480}));
}

TEST_F(DisplayFrameworkTest, WindowedResizeRemakesTheBuffers) {
    ASSERT_EQ(Start(false), 0);
    ASSERT_EQ(fw.ResizeBuffers(800, 600), 0);
    EXPECT_EQ(dev.backWidth, 800u);
    EXPECT_EQ(dev.backHeight, 600u);
    EXPECT_TRUE(dev.depthBuffer);
    // The depth buffer must be remade together with the back buffer, at one value for each pixel:
    // 800 * 600 = 480000.
    EXPECT_EQ(dev.depth.size(), 800u * 600u);
    EXPECT_EQ(dev.GetViewport(), (os::Rect{0, 0, 800, 600}));
    EXPECT_EQ(fw.viewRect, (os::Rect{0, 0, 800, 600}));
    EXPECT_EQ(fw.ResizeBuffers(0, 600), os::kRenderInvalidArg);
    fw.DestroyObjects();
    ASSERT_EQ(Start(true), 0);
    EXPECT_EQ(fw.ResizeBuffers(800, 600), DISPLAY_E_NOBACKBUFFER);  // full screen changes mode instead
}

TEST_F(DisplayFrameworkTest, DestroyOrderAndReferences) {
    EXPECT_EQ(fw.DestroyObjects(), 0);  // empty: nothing released
    EXPECT_TRUE(dev.calls.empty());
    ASSERT_EQ(Start(false), 0);
    dev.ClearLog();
    EXPECT_EQ(fw.DestroyObjects(), 0);
    // Users go before what they use: the viewport before the 3D device, the device before its
    // buffers, the primary surface before its clipper, and the driver last.
    EXPECT_EQ(dev.Names(), (Names{"ReleaseViewport", "ReleaseDevice3D", "ReleaseBackBuffer", "ReleaseDepthBuffer",
                                  "ReleasePrimarySurface", "ReleaseClipper", "ReleaseDriver"}));
    EXPECT_TRUE(NothingLeft());
    ASSERT_EQ(Start(true), 0);
    // References still held on the 3D device change the returned code but do not stop the release
    // of the remaining objects.
    dev.device3DReferencesLeft = 2;
    EXPECT_EQ(fw.DestroyObjects(), DISPLAY_E_DEVICEREFERENCED);
    EXPECT_TRUE(NothingLeft());
}

// Codes without a text of their own fall back to the generic line, which prints them as eight
// upper-case hex digits with leading zeros, as in 0000ABCD. Being close to a known code does not
// help: 81000002 lies between two listed ones and is still generic.
TEST(DisplayErrorTextTest, TextsTable) {
    const std::string closing = "\n\nThe game will now exit.";
    const std::string depthText =
        "This game requires a 16 bit (or higher) display mode !\nGo to \"Control Panel\\Display\" to set your "
        "display accordingly !";
    struct Case {
        uint32_t code;
        std::string text;
    } cases[] = {
        {0x82000001u, "No DirectDraw"},
        {0x82000002u, "Could not set Cooperative Level"},
        {0x82000003u, "No Direct3D"},
        {0x82000004u, "No 3D Device"},
        {0x82000005u, "No ZBuffer"},
        {0x82000006u, "No Viewport"},
        {0x82000007u, depthText},
        {0x8200000Du, depthText},
        {0x82000008u, "No Clipper"},
        {0x82000009u, "Bad display mode"},
        {0x8200000Au, "No backbuffer"},
        {0x81000001u, "Enumeration failed. Your system may be in an\nunstable state and need to be rebooted"},
        {0x81000003u, "Could not find any compatible Direct3D\ndevices."},
        {0x8007000Eu, "Not enough memory!"},
        {0x8876017Cu, "There was insufficient video memory to use the\nhardware device."},
        {0x8200000Eu, "Generic Direct3D error : 8200000E"},
        {0x81000002u, "Generic Direct3D error : 81000002"},
        {0x80004005u, "Generic Direct3D error : 80004005"},
        {0x0000ABCDu, "Generic Direct3D error : 0000ABCD"},
    };
    for (const auto& c : cases) {
        // The table is written in unsigned hex for reading, and codes with the top bit set become
        // negative int32_t values here. The closing sentence is added once for the whole table.
        EXPECT_EQ(DisplayErrorText(static_cast<int32_t>(c.code)), c.text + closing) << std::hex << c.code;
    }
}

TEST_F(DisplayFrameworkTest, ShowDisplayErrorUsesAnErrorBoxWithoutCaption) {
    // The fixture is needed because the box is reached through the installed services, where boxes
    // records it instead of showing it.
    ShowDisplayError(DISPLAY_E_NOCLIPPER);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(boxes.shown[0].okCancel);
    EXPECT_EQ(boxes.shown[0].caption, "");
    EXPECT_EQ(boxes.shown[0].text, "No Clipper\n\nThe game will now exit.");
}

TEST(InitViewportDescTest, Fields) {
    ViewportDesc d;
    // A leftover value shows that the function overwrites x rather than relying on a zeroed
    // structure.
    d.x = 99;
    InitViewportDesc(&d, 640, 480);
    // The eleven fields checked here at four bytes each make 44.
    EXPECT_EQ(d.size, 44u);
    EXPECT_EQ(d.x, 0u);
    EXPECT_EQ(d.y, 0u);
    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.height, 480u);
    // The clip volume runs from -1 to 1 across. Vertically it starts at the top edge, 1, and its
    // height of 2 reaches down to -1.
    EXPECT_EQ(d.clipX, -1.0f);
    EXPECT_EQ(d.clipY, 1.0f);
    EXPECT_EQ(d.clipWidth, 2.0f);
    EXPECT_EQ(d.clipHeight, 2.0f);
    EXPECT_EQ(d.minZ, 0.0f);
    EXPECT_EQ(d.maxZ, 1.0f);
}

}  // namespace
