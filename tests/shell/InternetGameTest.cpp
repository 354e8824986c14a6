// An internet game from end to end on the test directory servers: a host's
// session publishes its entry through the directory, the player's internet
// list (screen 15) finds it there, joins it at the published address and
// reaches the lobby, where the host's entry follows the player count and the
// two exchange chat; leaving and the host's end remove the entry. Once with
// sessions in memory, once on ENet with the host on 127.0.0.1 and the player
// on 127.0.0.2 (the game's fixed port on each).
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
#include "os/SessionEnet.h"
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

struct Network {
    virtual ~Network() = default;
    virtual std::unique_ptr<os::SessionService> Make(uint32_t address) = 0;
    uint32_t hostAddress = 0, ownAddress = 0;
    const char* published = "";
    virtual os::Clock& Clock() = 0;
};
struct InMemory final : Network {
    InMemory() {
        hostAddress = 0x0100000A;  // 10.0.0.1
        ownAddress = 0x0200000A;
        published = "10.0.0.1";
    }
    std::unique_ptr<os::SessionService> Make(uint32_t address) override { return net.MakeSession(address); }
    // Sleeping moves this clock at once: waits for answers that come at once end quickly.
    os::Clock& Clock() override { return clock; }
    os::FakeSessionNetwork net;
    FastClock clock;
};
struct Enet final : Network {
    Enet() {
        hostAddress = os::LoopbackAddress(1);
        ownAddress = os::LoopbackAddress(2);
        published = "127.0.0.1";
    }
    std::unique_ptr<os::SessionService> Make(uint32_t address) override {
        os::SessionNetSettings s;
        s.bindAddress = address;
        s.discoveryTargets = {hostAddress};
        return os::MakeEnetSession(s);
    }
    os::Clock& Clock() override { return clock; }
    os::SystemClock clock;
};

void PublishListJoinAndRemove(Network& net) {
    os::PosixSocketTable table;
    os::GetServices().sockets = &table;
    std::unique_ptr<tools::DirServer> servers[3];
    InternetDirectorySettings settings;
    for (int i = 0; i < 3; ++i) {
        servers[i] = std::make_unique<tools::DirServer>(table);
        ASSERT_TRUE(servers[i]->Start());
        settings.servers[i] = "127.0.0.1:" + std::to_string(servers[i]->Port());
    }
    settings.publishAddress = net.published;
    settings.callTimeoutMs = 2000;

    os::Clock& clock = net.Clock();
    // The host: a session of its own whose directory entry the directory keeps.
    auto hostService = net.Make(net.hostAddress);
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
    auto ownService = net.Make(net.ownAddress);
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
    SessionList.joinPassword[0] = 0;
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
    EXPECT_EQ(r.hostAddresses[0], net.hostAddress);

    // Chat both ways: the player's line reaches the host, the host's the player's lobby.
    for (char c : std::string("hello host")) {
        LastTypedChar = static_cast<uint8_t>(c);
        Step();
    }
    MenuKeyFlags[MENU_KEY_RETURN] = 1;
    Step();
    ASSERT_TRUE(Eventually([&] {
        ChatLines lines;
        host.CopyChatLines(&lines);
        return std::string(lines.lines[CHAT_LINES - 1]) == "hello host";
    }));
    {
        const char text[] = "welcome";
        uint8_t m[6 + sizeof text] = {static_cast<uint8_t>(5 + sizeof text), 13, 1, 0, sizeof text};
        std::memcpy(m + 5, text, sizeof text);
        host.SendGameMessage(m, m[0], 0, 1);
    }
    ASSERT_TRUE(Eventually([] {
        Step();
        const char* const* chat = static_cast<const char* const*>(Screens[13].items[4].text);
        return chat && std::string(chat[CHAT_LINES - 1]) == "welcome";
    }));
    const char* const* chat = static_cast<const char* const*>(Screens[13].items[4].text);
    EXPECT_EQ(std::string(chat[CHAT_LINES - 2]), "\xE7- Hosty -");
    // The host's ping reaches the player and comes back: the round trip of the player shows on the host.
    EXPECT_TRUE(Eventually([&] {
        uint8_t ping[12] = {12, 161, 1, 0};
        const uint32_t now = clock.NowMs() - 5;
        std::memcpy(ping + 8, &now, 4);
        host.SendGameMessage(ping, 12, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        NetPlayerInfo* t = host.LockPlayerTable();
        const uint32_t trip = t[1].roundTrip;
        host.UnlockPlayerTable();
        return trip != 0;
    }));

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

TEST(InternetGame, PublishedListedJoinedAndRemovedInMemory) {
    InMemory net;
    PublishListJoinAndRemove(net);
}

TEST(InternetGame, PublishedListedJoinedAndRemovedOnLoopback) {
    Enet net;
    PublishListJoinAndRemove(net);
}

}  // namespace
