// The GTK patch dialog over a real model. Runs only where a display exists
// (for example under xvfb-run).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "os/PatchDialogViewGtk.h"
#include "os/StopSignals.h"
#include "tests/patch/PatchFixture.h"

using namespace patch;

TEST(PatchDialogViewGtk, ItsTimerFindsTheDiscAndAStopRequestEndsIt) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    auto view = os::CreateGtkPatchDialogView();
    if (!view->Available()) GTEST_SKIP() << "GTK cannot open the display";

    patchtest::PatchFixture f;
    f.InsertDisc(3217);
    PatchModel m = f.Start(f.OldSum());
    os::PosixFileSystem files;
    PatchDialog dialog(m, f.media, files);
    os::ClearStopRequest();
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2600));
        os::RequestStop();
    });
    view->Run(dialog);
    stopper.join();
    os::ClearStopRequest();
    EXPECT_EQ(m.state, PATCH_STATE_READY);
    EXPECT_TRUE(dialog.Contents().installEnabled);
    EXPECT_FALSE(m.ended);
    EXPECT_EQ(patchtest::ReadBytes(f.program), f.oldProgram);
}
