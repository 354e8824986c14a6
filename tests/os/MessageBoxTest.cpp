/*
 * Exercises message boxes without a person to answer them. The recorder stores each box and
 * replies from a prepared list, while the system version falls back to stderr and the default
 * answer when the environment offers no display.
 */
#include "os/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(MessageBox, RecorderKeepsBoxesAndAnswersFromItsList) {
    os::RecordingMessageBoxes boxes;
    // The single answer goes to the first question. The error box before it uses none up, and the
    // second question finds the list empty and gets Ok.
    boxes.answers = {os::MessageBoxAnswer::Cancel};
    boxes.ShowError("Cap", "Broken");
    EXPECT_EQ(boxes.AskOkCancel("Winprintf", "first"), os::MessageBoxAnswer::Cancel);
    EXPECT_EQ(boxes.AskOkCancel("Winprintf", "second"), os::MessageBoxAnswer::Ok);
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_FALSE(boxes.shown[0].okCancel);
    EXPECT_EQ(boxes.shown[0].text, "Broken");
    EXPECT_TRUE(boxes.shown[2].okCancel);
}

TEST(MessageBox, WithoutDisplayPrintsAndTakesTheDefault) {
    // The test environment runs SDL off screen; make sure of it here.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_FALSE(os::MessageBoxesHaveDisplay());
    os::SystemMessageBoxes boxes;
    testing::internal::CaptureStderr();
    boxes.ShowError("Trelk", "Data File missing");
    const os::MessageBoxAnswer a = boxes.AskOkCancel("Winprintf", "go on?");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, os::MessageBoxAnswer::Ok);
    EXPECT_NE(err.find("Data File missing"), std::string::npos);
    EXPECT_NE(err.find("go on?"), std::string::npos);
}

TEST(MessageBox, NoDisplayVariablesMeansNoDisplay) {
    // The values are copied before the variables change, since getenv pointers may not survive
    // that. Afterwards the pointers are only compared with null, so a variable that was unset
    // stays unset and one that was empty comes back empty.
    const char* savedDriver = std::getenv("SDL_VIDEODRIVER");
    const std::string driver = savedDriver ? savedDriver : "";
    const char* d = std::getenv("DISPLAY");
    const std::string display = d ? d : "";
    const char* w = std::getenv("WAYLAND_DISPLAY");
    const std::string wayland = w ? w : "";
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(os::MessageBoxesHaveDisplay());
    // DISPLAY is enough by itself, with the driver and Wayland variables both still unset.
    setenv("DISPLAY", ":99", 1);
    EXPECT_TRUE(os::MessageBoxesHaveDisplay());
    unsetenv("DISPLAY");
    if (savedDriver) setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    if (d) setenv("DISPLAY", display.c_str(), 1);
    if (w) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}
