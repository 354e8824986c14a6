// The network screens on the GL device with the demo menu art: the local and
// internet game lists with games found, the host screen and the lobby with
// four players, their pings and a chat, each written as network-screen-<n>.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/EventListScreen.h"
#include "game/FrontEnd.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuResources.h"
#include "game/MenuScreenCommon.h"
#include "game/Profile.h"
#include "game/SessionListScreen.h"
#include "net/DPlayTransport.h"
#include "net/GameDirectory.h"
#include "net/NetSession.h"
#include "os/Clock.h"
#include "os/PathsTempFolder.h"
#include "os/SessionFake.h"
#include "platform/LanguageText.h"
#include "platform/LoadCache.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/MenuScreenDraw.h"
#include "tests/support/PngFile.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "world/WorldList.h"

namespace {

std::vector<uint32_t> Draw(RenderDeviceAdapter& a) { return testsupport::DrawMenuScreen(a, {true, true}); }
using testsupport::CountColours;

// The id goes into the first byte of the instance, so the three games differ in it as well as in
// their names and the local list, which drops a repeated session, keeps all of them.
GameListEntry Game(const char* name, uint8_t id, uint32_t players, uint32_t max, int32_t password, int32_t running) {
    GameListEntry e;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.players = players;
    e.maxPlayers = max;
    e.instance[0] = id;
    e.passwordRequired = password;
    e.raceRunning = running;
    return e;
}

TEST(NetworkScreensGl, ListsHostAndLobby) {
    testsupport::GlDisplay display;
    // The skip returns from the test before any global is changed, so it needs no cleanup.
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    InitQuadBatch(&gRenderDeviceAdapter, 256);
    SetQuadBatchScreenSize(640, 480);
    os::TempFolder tmp;
    tools::DemoDataFile data;
    tools::AddLanguageTexts(data);
    tools::AddDemoMenuArt(data);
    // The texts and the art have to be in the data before it is written, and the file has to exist
    // before the load cache is made from it. The texts and menu resources are loaded only after
    // that.
    ASSERT_TRUE(tools::WriteDemoDataFile(tmp.Path(), data));
    ASSERT_EQ(1, MakeLoadCache((tmp.Path() + tools::kDemoDataFileName).c_str()));
    LoadLanguageText(0);
    LoadMenuResources(&gRenderDeviceAdapter, nullptr);
    // Config is a global, so a copy is kept and put back at the end; otherwise these settings
    // would reach the tests that run later in the same process.
    const ConfigRecord savedConfig = Config;
    Config = DefaultConfigRecord();
    std::snprintf(Config.sessionName, sizeof Config.sessionName, "Mud Run");
    std::snprintf(Config.sessionPassword, sizeof Config.sessionPassword, "secret");
    Config.sessionPasswordOn = 1;
    Config.lanPlayerLimit = 6;
    Config.laps = 5;
    Config.eventMode = 1;
    ProfileRecord profile;
    InitProfile(profile);
    std::snprintf(profile.name, sizeof profile.name, "Joiner");
    // This points at a local of the test, so it is cleared again before the function returns.
    CurrentProfile = &profile;
    FreeWorldList();
    ResetEventList();
    WorldListEntry valley;
    valley.trackId = 1001;
    valley.category = 0;
    // The count of 9 takes in the eight letters and the zero after them. Without it the string
    // would end at the first zero and hold 8 bytes.
    valley.name = std::string("MxValley\0", 9);
    AddWorldListEntry(valley);
    FrontEnd.adapter = &gRenderDeviceAdapter;

    os::FakeSessionNetwork net;
    const auto service = net.MakeSession(0x0100000A);
    os::SystemClock clock;
    DPlayTransport transport(service.get(), &clock);
    SetDefaultTransport(&transport);
    DefaultNetSession().SetTransport(&transport);
    const GameDirectoryHookTable savedHooks = GameDirectoryHooks;
    // The hook reports a started search but makes no call back, so the internet list holds just
    // the games added by hand below.
    GameDirectoryHooks.browse = [](GameListCallback) { return 0; };
    GameDirectoryHooks.stopBrowse = [] {};

    ResetMenuFramework();
    InstallRaceMenuScreens();
    const GameListEntry games[] = {Game("Mud Run", 1, 2, 4, 1, 0), Game("Sunday Cup", 2, 3, 8, 0, 1),
                                   Game("Night Ride", 3, 1, 2, 1, 1)};
    for (int32_t screen : {9, 15}) {
        NetworkKind = screen == 9 ? 1 : 2;
        GotoScreen(screen);
        // The games are added after GotoScreen because the list exists only while its screen is
        // open. The last argument marks a local game.
        for (const GameListEntry& g : games) SessionListAdd(SessionList.list, &g, screen == 9);
        // The value is the index of the chosen line: 2 is Night Ride on the internet screen, 0 is
        // Mud Run on the local one. Both need a password, so the password field is shown.
        Screens[screen].items[5].value = screen == 15 ? 2.0f : 0.0f;
        // Entering the screen sets this flag. Setting it by hand draws the local list in
        // mid-search and the internet list with its search done.
        SessionList.list->searching = screen == 9 ? 1 : 0;
        const std::vector<uint32_t> pixels = Draw(gRenderDeviceAdapter);
        testsupport::WritePng("network-screen-" + std::to_string(screen) + ".png", pixels, 640, 480);
        // This is a coarse check that a cleared or nearly flat picture would not pass; no pixel is
        // compared with a reference.
        EXPECT_GT(CountColours(pixels), 30u) << screen;
        LeaveScreen();
        ShutdownNetSession();
    }

    // The loop left the kind at 2. With 1 the host screen shows the local network's limit, 6 from
    // above, which puts its slider at 4.
    NetworkKind = 1;
    GotoScreen(10);
    const std::vector<uint32_t> host = Draw(gRenderDeviceAdapter);
    testsupport::WritePng("network-screen-10.png", host, 640, 480);
    EXPECT_GT(CountColours(host), 30u);
    LeaveScreen();

    StartFakeNetSession(2, 100, 1);
    NetTrackId = 1001;
    NetPlayerInfo* t = LockPlayerTable();
    const char* names[4] = {"Joiner", "Dusty", "Rocket", "Wheelie"};
    const uint32_t trips[4] = {0, 48, 112, 9};
    for (int i = 0; i < 4; ++i) {
        std::snprintf(t[i].name, sizeof t[i].name, "%s", names[i]);
        // Row 0 is slot 1, the local player, and stays unmarked; only the three others are marked
        // in use.
        t[i].inUse = i > 0 ? 1 : 0;
        t[i].roundTrip = trips[i];
    }
    UnlockPlayerTable();
    for (const char* line : {"Ready when you are", "Go easy on the first jump"}) {
        // A chat message holds its whole length in byte 0, its type in byte 1, the text length
        // with the zero in byte 4 and the text from byte 5. "Ready when you are" has 18 letters,
        // which gives 24 and 19.
        uint8_t m[64] = {0, 13, 2, 0};
        const size_t n = std::strlen(line);
        m[0] = static_cast<uint8_t>(n + 6);
        m[4] = static_cast<uint8_t>(n + 1);
        std::memcpy(m + 5, line, n + 1);
        HandleGameMessage(m, static_cast<uint32_t>(n + 6), 2);
    }
    GotoScreen(13);
    for (char c : std::string("see you at the gate")) {
        // There is room for one typed character, so MenuInput has to take it before the next is
        // stored. No Return follows, which leaves the sentence in the entry line for the picture.
        LastTypedChar = static_cast<uint8_t>(c);
        MenuInput(10);
    }
    const std::vector<uint32_t> lobby = Draw(gRenderDeviceAdapter);
    testsupport::WritePng("network-screen-13.png", lobby, 640, 480);
    EXPECT_GT(CountColours(lobby), 30u);
    LeaveScreen();
    StopFakeNetSession();

    GameDirectoryHooks = savedHooks;
    // The session and the default both point at a transport on this function's stack, so both let
    // go of it before it is destroyed.
    DefaultNetSession().SetTransport(nullptr);
    SetDefaultTransport(nullptr);
    NetworkKind = 0;
    FrontEnd.adapter = nullptr;
    FreeWorldList();
    ResetEventList();
    CurrentProfile = nullptr;
    Config = savedConfig;
    FreeMenuResources(&gRenderDeviceAdapter);
    FreeLanguageText();
    FreeLoadCache();
    FreeQuadBatch();
}

}  // namespace
