// The internet game list's costs, each read as a ratio to a baseline of the
// same run: a browse of the eight folders holding 64 games through the game's
// directory (listing, service reads, records into the list) against the same
// kit calls made bare; and the internet list screen's frame (step and items
// drawn into a sink, 64 games listed) while browses report those games into
// its list, against the same frame idle.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <list>
#include <string>
#include <thread>

#include "BoreaApi/ClientKit.h"
#include "BoreaApi/DataObject.h"
#include "BoreaApi/DirectoryClient.h"
#include "BoreaApi/QELEventLog.h"
#include "base/ConfigRecord.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/Profile.h"
#include "game/SessionListScreen.h"
#include "net/DPlayTransport.h"
#include "net/GameDirectory.h"
#include "net/NetSession.h"
#include "os/SessionFake.h"
#include "os/Clock.h"
#include "os/Services.h"
#include "os/SocketTable.h"
#include "shell/InternetDirectory.h"
#include "tools/kit/DirServer.h"

namespace {

using namespace QELAPI;

// Starts a directory server on the local machine and registers 64 games with it, eight in each of
// folders 1 to 8. Each benchmark makes its own, so its setup stays outside the timed loop.
struct Fixture {
    Fixture() {
        QELEventLog::SetEnabled(false);
        // The socket table has to be in place before the server starts and before any kit call is
        // made.
        os::GetServices().sockets = &table;
        server.Start();
        at = IPSocket::Address(0x0100007Fu, server.Port());
        ServiceInfoRecord r;
        r.maxPlayers = 4;
        r.players = 2;
        uint8_t bytes[SERVICE_INFO_SIZE];
        EncodeServiceInfo(r, bytes);
        // The length is passed explicitly because the encoded record is binary and may hold zero
        // bytes, which would cut the string short.
        const std::string data(reinterpret_cast<const char*>(bytes), sizeof bytes);
        for (int d = 1; d <= 8; ++d)
            for (int i = 0; i < 8; ++i) {
                // The last two bytes are the folder and the index, so no two games share a network
                // address: index 3 in folder 5 ends in 5, 3.
                const uint8_t net[6] = {0, 0, 10, 0, static_cast<uint8_t>(d), static_cast<uint8_t>(i)};
                const std::string p = DirectoryFolderPath(d);
                AddService(nullptr, &at, 1, nullptr, std::u16string(p.begin(), p.end()), u"ZVeldr", u"A game", net, 6,
                           0, true, false, {QELCommon::DataObject(SERVICE_INFO_TYPE, data)}, 2000, false, {});
            }
    }
    // The server and the client kit are shut down while the socket table is still set, and only
    // then is the global pointer cleared.
    ~Fixture() {
        server.Stop();
        ShutdownClientKit();
        os::GetServices().sockets = nullptr;
    }
    os::PosixSocketTable table;
    // The server is built on the table, so it must be declared after it. It is then also destroyed
    // first.
    tools::DirServer server{table};
    IPSocket::Address at;
};

// One iteration lists the eight folders and then asks for each entry found, which makes 8 + 64 =
// 72 calls when every game is listed.
void BM_GameBrowse64KitBaseline(benchmark::State& state) {
    Fixture f;
    const QELDir::DataObjectSet wanted{QELCommon::DataObject(SERVICE_INFO_TYPE, "")};
    for (auto _ : state) {
        for (int d = 1; d <= 8; ++d) {
            const std::string p = DirectoryFolderPath(d);
            const std::u16string path(p.begin(), p.end());
            std::list<DirEntity> list;
            GetDirectory(nullptr, &f.at, 1, nullptr, path, &list, DIRECTORY_GET_FLAGS_LIST, {}, nullptr, nullptr, 2000,
                         false, {});
            for (DirEntity& e : list) {
                const uint8_t* net = reinterpret_cast<const uint8_t*>(e.netAddress.data());
                GetService(nullptr, &f.at, 1, nullptr, path, u"ZVeldr", net, static_cast<uint16_t>(e.netAddress.size()),
                           &e, DIRECTORY_GET_FLAGS_SERVICE, wanted, 2000, false, {});
            }
        }
    }
}
// Wall clock time is used because the calls wait on the server, and CPU time of this thread would
// miss that wait.
BENCHMARK(BM_GameBrowse64KitBaseline)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GameBrowse64(benchmark::State& state) {
    Fixture f;
    os::SystemClock clock;
    InternetDirectory dir(&clock, nullptr);
    InternetDirectorySettings s;
    // Every server slot gets the address of the one local server.
    for (auto& server : s.servers) server = "127.0.0.1:" + std::to_string(f.server.Port());
    dir.SetSettings(s);
    int64_t games = 0;
    for (auto _ : state) {
        // Both are atomic because the callback may report from another thread while this one
        // waits. They are made anew for each browse, so the counts start at zero.
        std::atomic<int> ended{0};
        std::atomic<int> found{0};
        dir.Browse([&](const GameListEntry* e) {
            // A null entry and the failure mark both end the wait, so a failed browse does not
            // hang the loop. It shows as a games counter below 64.
            if (!e || e == GAME_LIST_FAILED)
                ended = 1;
            else
                ++found;
            return 1;
        });
        while (!ended.load()) std::this_thread::yield();
        // The callback holds references to ended and found, so the browse is stopped before they
        // go out of scope.
        dir.StopBrowse();
        games += found.load();
    }
    // The total is divided by the number of iterations, so 640 games over ten browses are shown as
    // 64.
    state.counters["games"] = benchmark::Counter(static_cast<double>(games), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GameBrowse64)->UseRealTime()->Unit(benchmark::kMillisecond);

void Sink(RenderContext*, int32_t, const ScreenQuad* quads, int32_t count) {
    benchmark::DoNotOptimize(quads);
    benchmark::DoNotOptimize(count);
}

void BM_InternetListFrame(benchmark::State& state) {
    const bool browsing = state.range(0) != 0;
    Fixture f;
    os::SystemClock clock;
    os::FakeSessionNetwork net;
    const auto service = net.MakeSession(0x0100000A);
    DPlayTransport transport(service.get(), &clock);
    SetDefaultTransport(&transport);
    DefaultNetSession().SetTransport(&transport);
    const GameDirectoryHookTable saved = GameDirectoryHooks;
    // The screen's own browse is replaced by one that reports nothing. The list then holds only
    // what this function puts into it, in the idle run as well as in the browsing one.
    GameDirectoryHooks.browse = [](GameListCallback) { return 0; };
    ProfileRecord profile;
    InitProfile(profile);
    CurrentProfile = &profile;
    ResetMenuFramework();
    InstallRaceMenuScreens();
    const MenuQuadOutput savedOut = MenuQuadsOut;
    MenuQuadsOut = Sink;
    NetworkKind = 2;
    GotoScreen(15);
    for (int i = 0; i < 101; ++i) CurrentScreen->update(10);
    // The idle list shows the 64 games a browse finds, so both draw the same lines.
    ServiceInfoRecord r;
    r.maxPlayers = 4;
    r.players = 2;
    for (int i = 0; i < 64; ++i) {
        GameListEntry e;
        std::snprintf(e.name, sizeof e.name, "A game");
        e.players = 2;
        e.maxPlayers = 4;
        SessionListAdd(SessionList.list, &e, 0);
    }
    CurrentScreen->update(10);

    InternetDirectory dir(&clock, nullptr);
    InternetDirectorySettings s;
    for (auto& server : s.servers) server = "127.0.0.1:" + std::to_string(f.server.Port());
    dir.SetSettings(s);
    std::atomic<bool> stop{false};
    std::thread browser;
    if (browsing) {
        // The thread and its callback hold their own shared pointer, so the list stays alive for
        // them even if the screen lets go of its own.
        std::shared_ptr<GameListStore> store = SessionList.list;
        browser = std::thread([&, store] {
            while (!stop.load()) {
                std::atomic<int> ended{0};
                dir.Browse([&, store](const GameListEntry* e) {
                    if (!e || e == GAME_LIST_FAILED) ended = 1;
                    // Taken under the list's lock like any report; as doubles they leave the 64 lines as they are.
                    return SessionListAdd(store, e, 1);
                });
                while (!ended.load() && !stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Ends the browse before ended, which the callback refers to, goes out of scope.
                dir.StopBrowse();
            }
        });
    }
    for (auto _ : state) {
        CurrentScreen->update(10);
        // The item array has no count. It ends at the entry of type MENU_ITEM_END, and a null
        // array draws nothing.
        for (MenuItem* m = CurrentItems; m && m->type != MENU_ITEM_END; ++m) DrawMenuItem(nullptr, m);
        SessionListDraw(nullptr);
    }
    stop = true;
    // The thread uses the directory and the list, so it is joined before the screen and session
    // are taken down. Destroying a thread that is still joinable would end the program.
    if (browser.joinable()) browser.join();
    LeaveScreen();
    ShutdownNetSession();
    MenuQuadsOut = savedOut;
    GameDirectoryHooks = saved;
    // The transport, like the profile below, is a local object, so the global pointers to it are
    // cleared before this function returns.
    DefaultNetSession().SetTransport(nullptr);
    SetDefaultTransport(nullptr);
    CurrentProfile = nullptr;
    NetworkKind = 0;
}
// 0, idle, is the baseline.
BENCHMARK(BM_InternetListFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
