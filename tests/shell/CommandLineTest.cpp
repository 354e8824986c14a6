/*
 * Checks how a command line is split into tokens, how those tokens become options, and how
 * arguments and paths are put together. NextCommandToken moves a cursor through the text,
 * ParseCommandLine turns a whole line into a CommandLineOptions, and JoinCommandLine builds a line
 * that the parser can read back. The bounded copies are tested right at the edge of their buffers.
 */
#include "base/AppState.h"
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandLine, TokensQuotesAndBlanks) {
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"a b", {"a", "b"}},
        {" \ta\t\tb  ", {"a", "b"}},
        {"\"my folder\" x", {"my folder", "x"}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"\"\" x", {"", "x"}},
        {"a\"b c", {"a\"b", "c"}},  // a quote inside a token is just a character
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        const char* cursor = c.line;
        char token[64];
        while (*cursor) {
            const char* before = cursor;
            if (NextCommandToken(&cursor, token, sizeof token)) got.push_back(token);
            // Stops the loop if a call consumes nothing, so a faulty tokenizer fails the
            // comparison instead of hanging the test.
            if (cursor == before) break;
        }
        EXPECT_EQ(got, c.tokens) << c.line;
    }
}

// A token that does not fit leaves an empty buffer and returns false, just as the end of the line
// does, so callers have to look at the cursor to tell the two apart.
TEST(CommandLine, TokenCopiesAreBounded) {
    const char* line = "abcdefgh next";
    const char* cursor = line;
    char token[8];
    EXPECT_FALSE(NextCommandToken(&cursor, token, sizeof token));  // 8 characters need 9 bytes
    EXPECT_STREQ(token, "");
    EXPECT_STREQ(cursor, "next");  // the long token is skipped, not split
    EXPECT_TRUE(NextCommandToken(&cursor, token, sizeof token));
    EXPECT_STREQ(token, "next");
    EXPECT_FALSE(NextCommandToken(&cursor, token, sizeof token));
}

// Option names ignore case, and a later world name replaces an earlier one. The tracks folder gets
// a closing backslash unless it already ends in a slash of either kind.
TEST(CommandLine, Options) {
    struct Case {
        const char* line;
        std::string tracks;
        std::string world;
        int windowed;
        int noConfig;
    } cases[] = {
        {"game", "", "", 0, 0},
        {"game /TRACKFOLDER \"C:\\My Tracks\"", "C:\\My Tracks\\", "", 0, 0},
        {"game /trackfolder /data/tracks", "/data/tracks\\", "", 0, 0},
        {"game /TrackFolder tracks\\", "tracks\\", "", 0, 0},
        {"game /TRACKFOLDER /data/tracks/", "/data/tracks/", "", 0, 0},
        {"game /TRACKFOLDER", "", "", 0, 0},  // nothing follows: no folder
        {"game /window", "", "", 1, 0},
        {"game /WiNdOw /NoConfig", "", "", 1, 1},
        {"game /NOCONFIG", "", "", 0, 1},
        {"game first.wld second.wld", "", "second.wld", 0, 0},
        {"game \"my track.wld\" /WINDOW", "", "my track.wld", 1, 0},
        {"game /WINDOWS", "", "/WINDOWS", 0, 0},  // not an option: a world name
    };
    for (const Case& c : cases) {
        const CommandLineOptions o = ParseCommandLine(c.line);
        EXPECT_EQ(o.programPath, "game") << c.line;
        EXPECT_EQ(o.tracksFolder, c.tracks) << c.line;
        EXPECT_EQ(o.startupWorld, c.world) << c.line;
        EXPECT_EQ(o.windowed, c.windowed) << c.line;
        EXPECT_EQ(o.noConfig, c.noConfig) << c.line;
    }
}

// The overlong folder is consumed as the option's value, so /WINDOW after it still counts as an
// option. Two tokens are skipped here yet tooLong is 1, so it is a flag and not a count.
TEST(CommandLine, OverlongTokensAreSkippedAndReported) {
    const std::string longName(SHELL_PATH_SIZE + 10, 'x');
    const CommandLineOptions o = ParseCommandLine(("game /TRACKFOLDER " + longName + " /WINDOW " + longName).c_str());
    EXPECT_EQ(o.tooLong, 1);
    EXPECT_EQ(o.tracksFolder, "");
    EXPECT_EQ(o.startupWorld, "");
    EXPECT_EQ(o.windowed, 1);
}

// Joining quotes arguments that are empty or contain a blank, and drops quote characters inside
// them. The empty argument does not end up as the world because sayhi comes later.
TEST(CommandLine, JoiningArgumentsRoundTrips) {
    const char* argv[] = {"/opt/game/Trelk2000", "/TRACKFOLDER", "my tracks", "", "say\"hi"};
    const std::string line = JoinCommandLine(5, argv);
    EXPECT_EQ(line, "/opt/game/Trelk2000 /TRACKFOLDER \"my tracks\" \"\" sayhi");
    const CommandLineOptions o = ParseCommandLine(line.c_str());
    EXPECT_EQ(o.tracksFolder, "my tracks\\");
    EXPECT_EQ(o.startupWorld, "sayhi");
}

// A failed copy empties the buffer, but a failed append keeps what was there. With 4 characters
// present, 4 more would need 9 bytes, while 3 more fill the 8 exactly.
TEST(CommandLine, PathCopiesAreBounded) {
    char buf[8];
    EXPECT_TRUE(CopyPath(buf, sizeof buf, "1234567"));
    EXPECT_FALSE(CopyPath(buf, sizeof buf, "12345678"));
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(CopyPath(buf, sizeof buf, "1234"));
    EXPECT_FALSE(AppendPath(buf, sizeof buf, "5678"));
    EXPECT_STREQ(buf, "1234");
    EXPECT_TRUE(AppendPath(buf, sizeof buf, "567"));
    EXPECT_STREQ(buf, "1234567");
}
