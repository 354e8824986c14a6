/*
 * Sends formatted lines through the process-wide log and looks at where they end up: on stderr by
 * default, or in the innermost LogCapture while one is alive. Captures nest and have to end in
 * reverse order of their making, which scopes ensure.
 */
#include "os/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(Log, DefaultLinesGoToStderrWithModuleAndLevel) {
    testing::internal::CaptureStderr();
    os::Log(os::LogLevel::Info, "sound", "started %d voices", 16);
    os::Log(os::LogLevel::Warning, "game", "using %d x %d x %d", 640, 480, 16);
    // A null module prints as an empty name, leaving the line to start with the colon. Info lines
    // carry no level word, unlike warnings and errors.
    os::Log(os::LogLevel::Error, nullptr, "no module");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sound: started 16 voices\ngame: warning: using 640 x 480 x 16\n: error: no module\n");
}

TEST(Log, CaptureTakesEveryLineAndPutsThePreviousSinkBack) {
    os::LogCapture outer;
    {
        os::LogCapture inner;
        os::Log(os::LogLevel::Warning, "input", "no joystick");
        EXPECT_TRUE(inner.Has("input", "joystick"));
        EXPECT_FALSE(inner.Has("sound", "joystick"));
        inner.Clear();
        EXPECT_TRUE(inner.Entries().empty());
    }
    EXPECT_TRUE(outer.Entries().empty());
    os::Log(os::LogLevel::Error, "world", "%s", std::string(2000, 'x').c_str());  // cut, not overrun
    ASSERT_EQ(outer.Entries().size(), 1u);
    EXPECT_EQ(outer.Entries()[0].level, os::LogLevel::Error);
    // The 2000 characters are cut to 1023, and the line is still delivered.
    EXPECT_EQ(outer.Entries()[0].message.size(), 1023u);
}

TEST(Log, LinesFromManyThreadsAllArrive) {
    os::LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; i++) os::Log(os::LogLevel::Info, "music", "%d %d", t, i);
        });
    for (std::thread& t : threads) t.join();
    // Four threads with 100 lines each give 400. Only the count is checked, as the order between
    // threads is not fixed.
    EXPECT_EQ(log.Entries().size(), 400u);
}
