// The GTK patch dialog over a real model, where a display exists (see
// DisplayRequired).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "os/PatchDialogViewGtk.h"
#include "os/StopSignals.h"
#include "tests/patch/PatchFixture.h"
#include "tests/support/DisplayRequired.h"

using namespace patch;

TEST(PatchDialogViewGtk, ItsTimerFindsTheDiscAndAStopRequestEndsIt) {
    const bool mustRun = testsupport::DisplayRequired();
    if (!testsupport::DisplayNamed()) {
        // A missing display normally skips the test; where one is required, the same condition is
        // a failure.
        if (mustRun) FAIL() << "no display, though TRELK_REQUIRE_DISPLAY is set";
        GTEST_SKIP() << "no display";
    }
    auto view = os::CreateGtkPatchDialogView();
    if (!view->Available()) {
        if (mustRun) FAIL() << "GTK cannot open the display";
        GTEST_SKIP() << "GTK cannot open the display";
    }

    patchtest::PatchFixture f;
    // The disc is in place before the dialog opens, so its timer can find it without further
    // input.
    f.InsertDisc(3217);
    PatchModel m = f.Start(f.OldSum());
    os::PosixFileSystem files;
    PatchDialog dialog(m, f.media, files);
    // The stop request is shared by the process, so it is cleared before the run and again after
    // it.
    os::ClearStopRequest();
    // Run blocks this thread, so another one asks it to stop, late enough for the timer to have
    // found the disc.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2600));
        os::RequestStop();
    });
    view->Run(dialog);
    stopper.join();
    os::ClearStopRequest();
    EXPECT_EQ(m.state, PATCH_STATE_READY);
    EXPECT_TRUE(dialog.Contents().installEnabled);
    // Stopping closes the dialog without ending the model or touching the installed program.
    EXPECT_FALSE(m.ended);
    EXPECT_EQ(patchtest::ReadBytes(f.program), f.oldProgram);
}
