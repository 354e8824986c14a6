// The menu world as the demo's track archive carries it: listed first with
// the menu world's category and never offered, loaded by its name, ground
// under the whole square the preview rider starts in and a closed loop of
// nodes for it to ride.
#include "tools/gendemo/DemoMenuWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "os/PathsTempFolder.h"
#include "platform/ImageBuffer.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/AiTrack.h"
#include "world/Terrain.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

TEST(DemoMenuWorld, TheArchiveListsItFirstAndTheGameLoadsIt) {
    BuildMathTables();
    CreateImageHeap();
    const std::filesystem::path cwd = std::filesystem::current_path();
    os::TempFolder folder;
    tools::DemoDataFile data;
    ASSERT_TRUE(tools::WriteDemoTracks(folder.Path(), data));
    FreeWorldList();
    ASSERT_EQ(BuildWorldList((folder.Path() + tools::kDemoTrackArchiveName).c_str(), (folder.Path() + "Tracks").c_str(),
                             nullptr),
              0);
    std::filesystem::current_path(cwd);

    ASSERT_GE(GetWorldCount(), 4);
    const WorldListEntry* menu = GetWorldEntry(0);
    EXPECT_EQ(menu->fileName, tools::kMenuWorldFileName);
    EXPECT_EQ(menu->category, 0xFFFFFFFFu);
    EXPECT_EQ(menu->trackId, 0u);
    EXPECT_EQ(FindWorldByFileName(MENU_WORLD_FILE), menu);
    // The tracks are all still there, each once, none in the menu world's category.
    for (int32_t i = 1; i < GetWorldCount(); ++i) EXPECT_LT(GetWorldEntry(i)->category, 3u) << i;
    EXPECT_NE(FindWorldById(tools::kDemoTrackId), nullptr);

    ASSERT_EQ(LoadWorld(MENU_WORLD_FILE, nullptr, nullptr), 0);
    // Ground under every start of the preview rider, as the generator shaped it.
    for (float x = 0.0f; x < 1000.0f; x += 125.0f)
        for (float y = 0.0f; y < 1000.0f; y += 125.0f)
            EXPECT_NEAR(GetTerrainHeight(x, y), tools::MenuWorldHeight(x, y), 1.0f) << x << ", " << y;
    // A closed loop with more sequences than the showcase's first target (1-10).
    ASSERT_EQ(GetAiTrackMaxSequence(), tools::kMenuLoopNodes - 1);
    ASSERT_NE(GetAiTrackStartNode(), nullptr);
    for (int32_t s = 0; s < tools::kMenuLoopNodes; ++s) {
        const AiTrackNode* a = GetAiTrackNode(s, 0);
        const AiTrackNode* b = GetAiTrackNode((s + 1) % tools::kMenuLoopNodes, 0);
        ASSERT_TRUE(a && b) << s;
        const float d = std::hypot(a->target.x - b->target.x, a->target.y - b->target.y);
        EXPECT_GT(d, 50.0f) << s;
        EXPECT_LT(d, 150.0f) << s;
        EXPECT_GE(a->target.x, 0.0f);
        EXPECT_LT(a->target.x, 1000.0f);
    }
    UnloadWorld();
    FreeWorldList();
    DestroyImageHeap();
}

}  // namespace
