// An internet game from end to end on the test directory servers: a host's
// session (in memory, at 10.0.0.1) publishes its entry through the
// directory, the player's internet list (screen 15) finds it there, joins it
// at the published address and reaches the lobby, where the host's entry
// follows the player count; leaving and the host's end remove the entry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "BoreaApi/ClientKit.h"
#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/EventListScreen.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/Profile.h"
#include "game/SessionListScreen.h"
#include "net/DPlayTransport.h"
#include "net/GameDirectory.h"
#include "net/NetSession.h"
#include "os/Clock.h"
#include "os/Services.h"
#include "os/SessionFake.h"
#include "os/SocketTable.h"
#include "shell/InternetDirectory.h"
#include "tools/kit/DirServer.h"
#include "world/WorldList.h"

namespace {

class FastClock final : public os::Clock {
public:
    uint32_t NowMs() override { return static_cast<uint32_t>(os::MonotonicMs64()) + skipped_.load(); }
    void Sleep(uint32_t ms) override {
        skipped_ += ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::atomic<uint32_t> skipped_{0};
};

template <typename Pred>
bool Eventually(Pred pred, int ms = 8000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

constexpr uint32_t kHostAddress = 0x0100000A;  // 10.0.0.1 in network order

void Step() {
    MenuInput(10);
    if (CurrentScreen && CurrentScreen->update) CurrentScreen->update(10);
    for (MenuItem* m = CurrentItems; m && m->type != MENU_ITEM_END; ++m) m->state &= ~ITEM_ACTIVATED;
}

int32_t Current() {
    for (int32_t s = 0; s < SCREEN_COUNT; ++s)
        if (CurrentScreen == &Screens[s]) return s;
    return -1;
}

TEST(InternetGame, PublishedListedJoinedAndRemoved) {
    os::PosixSocketTable table;
    os::GetServices().sockets = &table;
    std::unique_ptr<tools::DirServer> servers[3];
    InternetDirectorySettings settings;
    for (int i = 0; i < 3; ++i) {
        servers[i] = std::make_unique<tools::DirServer>(table);
        ASSERT_TRUE(servers[i]->Start());
        settings.servers[i] = "127.0.0.1:" + std::to_string(servers[i]->Port());
    }
    settings.publishAddress = "10.0.0.1";
    settings.callTimeoutMs = 2000;

    os::FakeSessionNetwork net;
    FastClock clock;
    // The host: a session of its own whose directory entry the directory keeps.
    auto hostService = net.MakeSession(kHostAddress);
    DPlayTransport hostTransport(hostService.get(), &clock);
    ConfigRecord hostConfig = DefaultConfigRecord();
    NetGameSession host(&hostTransport, &hostConfig);
    InternetDirectory directory(&clock, [&] {
        HostedGameFacts f;
        f.sessionName = "Mud Run";
        f.maxPlayers = 4;
        f.players = static_cast<uint32_t>(hostTransport.PlayerCount());
        return f;
    });
    directory.SetSettings(settings);
    InstallInternetDirectory(&directory);

    ASSERT_EQ(host.InitNetSession(1), 0);
    NetPlayerSettings hs;
    ASSERT_EQ(host.HostGame("Hosty", hs, "Mud Run", 4, "secret"), 0);
    EXPECT_TRUE(directory.HostRunning());
    const std::string folder = DirectoryFolderPath(DirectoryFolderNumber("Mud Run"));
    const std::u16string path(folder.begin(), folder.end());
    ASSERT_TRUE(servers[0]->FindService(path, u"ZVeldr").has_value());

    // The player: the default session, on the same network, through the menus.
    auto ownService = net.MakeSession(0x0200000A);
    DPlayTransport ownTransport(ownService.get(), &clock);
    SetDefaultTransport(&ownTransport);
    DefaultNetSession().SetTransport(&ownTransport);
    ProfileRecord profile{};
    InitProfile(profile);
    std::snprintf(profile.name, sizeof profile.name, "Joiner");
    CurrentProfile = &profile;
    const ConfigRecord saved = Config;
    Config = DefaultConfigRecord();
    FreeWorldList();
    ResetEventList();
    ResetMenuFramework();
    InstallRaceMenuScreens();
    AppState = AppStateRecord{};
    NetworkKind = 2;
    GotoScreen(15);
    ASSERT_TRUE(Eventually([] {
        Step();
        return SessionList.list->searching.load() == 0 && SessionList.shownCount > 0;
    }));
    const char* const* lines = static_cast<const char* const*>(Screens[15].items[5].text);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(std::string(lines[0]), "P   Mud Run               1/4");
    // The game needs its password: typed into the field, then joined.
    ASSERT_EQ(Screens[15].items[8].flags & ITEM_HIDDEN, 0);
    Screens[15].items[8].state |= ITEM_ACTIVATED;
    Screens[15].update(10);
    for (char c : std::string("secret\r")) {
        LastTypedChar = static_cast<uint8_t>(c);
        Step();
    }
    EXPECT_STREQ(SessionList.joinPassword, "secret");
    Screens[15].items[3].state |= ITEM_ACTIVATED;
    Screens[15].update(10);
    ASSERT_EQ(Current(), 13);
    EXPECT_EQ(GetLocalSlot(), 2);

    // Two players now: the host's entry says so without being asked.
    ServiceInfoRecord r;
    ASSERT_TRUE(Eventually([&] {
        directory.Nudge();
        auto e = servers[0]->FindService(path, u"ZVeldr");
        if (!e || e->dataObjects.empty()) return false;
        const std::string& d = e->dataObjects.begin()->GetData();
        return DecodeServiceInfo({reinterpret_cast<const uint8_t*>(d.data()), d.size()}, r) && r.players == 2;
    }));
    EXPECT_EQ(r.passwordFlag[0], 1);
    EXPECT_EQ(r.hostAddresses[0], kHostAddress);

    // The player leaves; the host ends its game and the entry goes.
    Screens[13].items[1].state |= ITEM_ACTIVATED;
    Screens[13].update(10);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(GetNetSessionState(), 0);
    host.ShutdownNetSession();
    EXPECT_FALSE(directory.HostRunning());
    EXPECT_FALSE(servers[0]->FindService(path, u"ZVeldr").has_value());

    LeaveScreen();
    StopGameEnumeration();
    InstallInternetDirectory(nullptr);
    DefaultNetSession().SetTransport(nullptr);
    SetDefaultTransport(nullptr);
    CurrentProfile = nullptr;
    Config = saved;
    NetworkKind = 0;
    AppState = AppStateRecord{};
    for (auto& s : servers) s->Stop();
    directory.StopBrowse();
    EXPECT_TRUE(QELAPI::ShutdownClientKit());
    os::GetServices().sockets = nullptr;
}

}  // namespace
