#include <gtest/gtest.h>

#include <vector>

#include "os/MessageBox.h"
#include "os/Services.h"
#include "base/AppState.h"
#include "shell/Setup.h"
#include "shell/ShellCalls.h"
#include "tests/shell/SetupTestSupport.h"

namespace {

// With no 3D device in the services the display lists stay empty: the set-up
// tells the user and ends the process as a failure, never with status 0.
TEST(SetupRunTest, NoDisplayDeviceEndsTheProcessWithAFailureStatus) {
    const os::Services savedServices = os::GetServices();
    const ShellCalls savedShell = Shell;
    const int savedStatus = AppState.exitStatus;

    MemoryRegistry registry;
    os::RecordingMessageBoxes messages;
    os::Services& services = os::GetServices();
    services = os::Services{};
    services.registry = &registry;
    services.messageBoxes = &messages;
    std::vector<int> ended;
    Shell.endProcess = [&ended](int status) { ended.push_back(status); };

    const int32_t result = RunSetup("Title", nullptr, nullptr, nullptr, 0, "Software\\Test\\SetupRun");

    EXPECT_EQ(result, 0);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], EXIT_STATUS_NO_DISPLAY_DEVICE);
    EXPECT_NE(ended[0], EXIT_STATUS_OK);
    EXPECT_EQ(AppState.exitStatus, EXIT_STATUS_NO_DISPLAY_DEVICE);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, SETUP_TEXT_NO_VIDEO_CARD);

    SaveConfigAndClose();
    ReleaseSetupDisplayLists();
    AppState.exitStatus = savedStatus;
    Shell = savedShell;
    services = savedServices;
}

}  // namespace
