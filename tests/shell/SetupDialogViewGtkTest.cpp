// The GTK dialog over a real model, where a display exists (see
// DisplayRequired); TRELK_SETUP_SHOW_MS keeps it up longer for a look.
#include <gtest/gtest.h>

#include <cstdlib>

#include "os/SetupDialogViewGtk.h"
#include "os/UrlOpener.h"
#include "tests/shell/SetupTestSupport.h"
#include "tests/support/DisplayRequired.h"

namespace {

// Needs a real display, so it skips where there is none. Where a display is required, the same two
// conditions fail instead, so a broken set-up can't pass as a skip.
TEST(SetupDialogViewGtk, ShowsTheModelAndEndsWithOk) {
    const bool mustRun = testsupport::DisplayRequired();
    if (!testsupport::DisplayNamed()) {
        if (mustRun) FAIL() << "no display, though TRELK_REQUIRE_DISPLAY is set";
        GTEST_SKIP() << "no display";
    }
    const char* showMs = std::getenv("TRELK_SETUP_SHOW_MS");
    // Nobody presses a button, so the view has to end by itself with OK. The time is 800 unless
    // the variable gives another; text that is not a number becomes 0.
    auto view = os::CreateGtkSetupDialogView(showMs ? std::atoi(showMs) : 800);
    if (!view->Available()) {
        if (mustRun) FAIL() << "GTK cannot open the display";
        GTEST_SKIP() << "GTK cannot open the display";
    }

    ConfigRecord record = DefaultConfigRecord();
    std::strcpy(record.sessionPassword, "never-shown");
    std::vector<SetupDisplayEntry> displays{
        Display("Primary Display Driver / OpenGL HAL", 0, 4,
                {Mode(640, 480, 16), Mode(640, 480, 32), Mode(800, 600, 16), Mode(1024, 768, 32)}),
        Display("Secondary Display Driver / OpenGL HAL", 1, 4)};
    // Gives the second display no mip filtering, so the two entries differ in what they support.
    displays[1].caps.filterMipNearest = displays[1].caps.filterLinearMipNearest = false;
    std::vector<SetupSoundEntry> sounds{Sound("Default sound device", 0, true, true), Sound("USB Audio", 7)};
    // Matches the first sound entry, whose guid is zero.
    std::memset(record.soundDeviceGuid, 0, sizeof(record.soundDeviceGuid));
    os::RecordingUrlOpener urls;
    SetupDialogModel model(&record, &displays, 0, &sounds, 0, "Olvan Quessandrik' Trelk 2000", "Trelk 2000",
                           DefaultSetupLinks(), &urls);
    // Run shows what Open has prepared, so the order matters.
    model.Open();
    EXPECT_EQ(view->Run(model), os::SETUP_COMMAND_OK);
    // The stored mode must be among those listed, and the first display lacks nothing worth a
    // notice.
    EXPECT_TRUE(model.TakeNotices().empty());
}

}  // namespace
