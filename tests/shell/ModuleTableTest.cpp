/*
 * Checks the module table against the functions that walk it. Rows are stopped one at a time on
 * fresh fakes, and the calls they log become the expectation for the complete shutdown, which must
 * give the same calls in the same order.
 */
#include "ShellFakes.h"

#include "shell/ModuleTable.h"
#include "shell/Startup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

TEST(ModuleTable, RowsAreNamedOnceAndEachStopsOneModule) {
    size_t count = 0;
    const ModuleLifecycle* modules = ModuleTable(&count);
    ASSERT_GT(count, 0u);
    std::set<std::string> names;
    for (size_t i = 0; i < count; i++) {
        ASSERT_NE(modules[i].name, nullptr);
        ASSERT_NE(modules[i].stop, nullptr) << modules[i].name;
        EXPECT_TRUE(names.insert(modules[i].name).second) << modules[i].name << " twice";

        // New fakes for each row, so the log holds the calls of this row alone.
        ShellFakes f;
        modules[i].stop();
        EXPECT_LE(f.log.size(), 1u) << modules[i].name;  // the sound system stops nothing without its object
    }
}

TEST(ModuleTable, ShutdownWalksTheTableBackwardsAndShutdownGameTakesItsRowsOnly) {
    size_t count = 0;
    const ModuleLifecycle* modules = ModuleTable(&count);
    std::vector<std::string> backwards;
    std::vector<std::string> gameRows;
    // The test comes before the decrement, so the body sees count - 1 down to 0, and an unsigned
    // index never has to go below zero.
    for (size_t i = count; i-- > 0;) {
        ShellFakes f;
        modules[i].stop();
        backwards.insert(backwards.end(), f.log.begin(), f.log.end());
        if (modules[i].startedByInitGame) gameRows.insert(gameRows.end(), f.log.begin(), f.log.end());
    }

    ShellFakes all;
    AppState = AppStateRecord{};
    EXPECT_EQ(ShutdownAll(), 0);
    EXPECT_EQ(all.log, backwards);

    ShellFakes game;
    EXPECT_EQ(ShutdownGame(), 0);
    EXPECT_EQ(game.log, gameRows);
    // The literal list pins names and order, as the comparison above would also hold if both logs
    // were empty.
    const std::vector<std::string> expectedGame = {"StopMusicThread", "ShutdownObjectManager", "FreeLanguageText"};
    EXPECT_EQ(game.log, expectedGame);
}

TEST(ModuleTable, ResetAllTakesEveryRowLastFirstAsTheShutdownDoes) {
    std::vector<std::string> stopped;
    {
        ShellFakes f;
        StopAllModules();
        // Copied out because these fakes end with the block.
        stopped = f.log;
    }
    ShellFakes f;
    ResetAllModules();
    EXPECT_EQ(f.log, stopped);  // no row has a reset of its own yet
}
