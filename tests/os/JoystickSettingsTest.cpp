/*
 * Starts a joystick settings program through a temporary PATH and checks that Launch tells whether
 * it could be started. A small script plays the program and leaves its argument count in a marker
 * file, which the test then waits for.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "os/JoystickSettings.h"
#include "os/PathsTempFolder.h"

namespace {

// Replaces PATH for the life of the object. The old value is copied, as setenv may invalidate the
// pointer from getenv, and had keeps an unset PATH apart from an empty one.
struct PathScope {
    std::string saved;
    bool had;
    explicit PathScope(const std::string& path) {
        const char* p = std::getenv("PATH");
        had = p != nullptr;
        if (p) saved = p;
        setenv("PATH", path.c_str(), 1);
    }
    ~PathScope() {
        if (had)
            setenv("PATH", saved.c_str(), 1);
        else
            unsetenv("PATH");
    }
};

// The program is found on the PATH and started with no arguments, no shell
// between: a stand-in records how many it got.
TEST(JoystickSettings, StartsTheProgramFromThePathWithoutArguments) {
    os::TempFolder bin;
    const std::string marker = bin.Path() + "ran";
    // The script names its shell by full path and needs only echo, which is built into the shell,
    // because PATH holds nothing but this folder.
    ASSERT_TRUE(bin.WriteFile("jstest-gtk", "#!/bin/sh\necho \"$#\" > '" + marker + "'\n"));
    std::filesystem::permissions(bin.Path() + "jstest-gtk", std::filesystem::perms::owner_all);
    {
        PathScope path(bin.Path());
        os::SystemJoystickSettings launcher;
        EXPECT_TRUE(launcher.Launch());
    }
    std::string seen;
    // The marker can be missing or still empty when Launch returns, so it is polled for up to 200
    // times 10 ms, about two seconds.
    for (int i = 0; i < 200 && seen.empty(); ++i) {
        std::ifstream in(marker);
        std::getline(in, seen);
        if (seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen, "0");
}

TEST(JoystickSettings, NoProgramOnThePathIsReported) {
    os::TempFolder empty;
    PathScope path(empty.Path());
    os::SystemJoystickSettings launcher;
    EXPECT_FALSE(launcher.Launch());
    os::RecordingJoystickSettings recorder;
    recorder.starts = false;
    EXPECT_FALSE(recorder.Launch());
    EXPECT_EQ(recorder.launches, 1);
}

}  // namespace
