// The internet game directory against three test directory servers: the
// folder of a name, the published record's bytes, registration with fail-over,
// republishing, renewal and re-adding on a test clock, removal, and browsing
// the eight folders with foreign, short and stale records among the games.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BoreaApi/ClientKit.h"
#include "BoreaApi/DataObject.h"
#include "BoreaApi/DirectoryClient.h"
#include "BoreaApi/SocketEngine.h"
#include "base/ByteOrder.h"
#include "game/GameListStore.h"
#include "net/GameDirectory.h"
#include "os/Clock.h"
#include "os/HostAddresses.h"
#include "os/Services.h"
#include "os/SocketTable.h"
#include "shell/InternetDirectory.h"
#include "tools/kit/DirServer.h"

using tools::DirFault;
using tools::DirServer;

namespace {

// Time on this clock moves when a test adds to it or when the code under test sleeps, and such a
// sleep returns at once. A minute of waiting therefore costs nothing in real time. The counter is
// atomic because the hosting thread reads it while the test moves it.
class TestClock final : public os::Clock {
public:
    uint32_t NowMs() override { return now.load(); }
    void Sleep(uint32_t ms) override { now += ms; }
    std::atomic<uint32_t> now{1000};
};

// Polls the condition every 5 ms until it holds or the time is up. The deadline runs on the real
// steady clock, not on TestClock, because the socket traffic being waited for takes real time. The
// condition is tried before the deadline is looked at, so it runs at least once even with a wait
// of 0.
template <typename Pred>
bool Eventually(Pred pred, int ms = 8000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Copies the four bytes in dotted order straight into memory, so the value is in network order
// whatever the host's byte order. On a little-endian machine Ip(127, 0, 0, 1) is 0x0100007F, the
// form in which the tests write the server address.
uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

std::string Record(int32_t version, uint32_t max, uint32_t players, bool password, int32_t running, size_t size = 88) {
    ServiceInfoRecord r;
    r.version = version;
    r.maxPlayers = max;
    r.players = players;
    r.passwordFlag[0] = password ? 1 : 0;
    r.hostAddresses[0] = Ip(127, 0, 0, 2);
    r.raceRunning = running;
    uint8_t b[SERVICE_INFO_SIZE];
    EncodeServiceInfo(r, b);
    std::string s(reinterpret_cast<const char*>(b), sizeof b);
    s.resize(size, '\0');
    return s;
}

// What a list callback was handed, in order.
struct Collected {
    // Guards the entries and both counters, since the callback fills them from the browse while
    // the test polls.
    std::mutex lock;
    std::vector<GameListEntry> entries;
    int ends = 0, failures = 0;
    // The callback keeps a pointer to this object, so the object must outlive the browse it is
    // handed to.
    GameListCallback Callback() {
        return [this](const GameListEntry* e) {
            std::lock_guard g(lock);
            // The failure mark is a special pointer value and not an entry, so it has to be told
            // apart before anything is dereferenced. A null pointer is the normal end of a round,
            // and what remains is a real entry, which is copied.
            if (e == GAME_LIST_FAILED)
                ++failures;
            else if (!e)
                ++ends;
            else
                entries.push_back(*e);
            return 1;
        };
    }
    // Counts finished rounds, whether they ended well or failed. Tests wait for this to leave 0
    // and then check which of the two it was.
    int Reports() {
        std::lock_guard g(lock);
        return ends + failures;
    }
    std::vector<std::string> Names() {
        std::lock_guard g(lock);
        std::vector<std::string> n;
        for (const auto& e : entries) n.emplace_back(e.name);
        return n;
    }
};

// Runs three directory servers on the loopback address and one client that uses the same socket
// table. The client's time comes from the test clock and the servers' time from serverSeconds, so
// a test can let an entry run out on a server while the client still believes it is listed.
struct DirectoryTest : ::testing::Test {
    os::PosixSocketTable table;
    std::unique_ptr<DirServer> servers[3];
    TestClock clock;
    std::atomic<uint64_t> serverSeconds{0};
    std::mutex factsLock;
    HostedGameFacts facts;
    std::unique_ptr<InternetDirectory> dir;

    void SetUp() override {
        // The socket table has to be in place before the directory makes its first call, and it
        // stays there until the client kit is shut down in TearDown.
        os::GetServices().sockets = &table;
        InternetDirectorySettings s;
        for (int i = 0; i < 3; ++i) {
            servers[i] = std::make_unique<DirServer>(table);
            ASSERT_TRUE(servers[i]->Start());
            servers[i]->SetClock([this] { return serverSeconds.load(); });
            // The port is asked for after Start and written into the settings, so the order of the
            // three servers here is the order in which the client tries them.
            s.servers[i] = "127.0.0.1:" + std::to_string(servers[i]->Port());
        }
        s.publishAddress = "127.0.0.2";
        s.callTimeoutMs = 2000;
        facts.sessionName = "Mud Run";
        facts.maxPlayers = 4;
        facts.players = 1;
        // The directory asks for the facts again whenever it needs them and gets a copy made under
        // the lock, because a test changes the player count while the hosting thread is running.
        dir = std::make_unique<InternetDirectory>(&clock, [this] {
            std::lock_guard g(factsLock);
            return facts;
        });
        dir->SetSettings(s);
    }
    // The order matters: the directory goes first, while its servers can still answer a removal,
    // then the servers stop, then the client kit shuts down. The socket table is taken away last
    // because the steps before it may still use it.
    void TearDown() override {
        dir.reset();
        for (auto& s : servers) s->Stop();
        EXPECT_TRUE(QELAPI::ShutdownClientKit());
        os::GetServices().sockets = nullptr;
    }
    void SetPlayers(uint32_t n) {
        std::lock_guard g(factsLock);
        facts.players = n;
    }
    // Derives the folder from the session name just as a browsing client would, so "Mud Run" is
    // looked for in folder 7.
    std::u16string Folder() const {
        const std::string p = DirectoryFolderPath(DirectoryFolderNumber(facts.sessionName));
        return std::u16string(p.begin(), p.end());
    }
    // The published record of the hosted entry on a server, if any.
    bool Published(int server, ServiceInfoRecord* out) {
        // Gives false while there is no entry or the entry has no record yet, so it can be polled
        // through Eventually right after a registration. Just the first data object is decoded.
        auto e = servers[server]->FindService(Folder(), u"ZVeldr");
        if (!e || e->dataObjects.empty()) return false;
        const std::string& d = e->dataObjects.begin()->GetData();
        return DecodeServiceInfo({reinterpret_cast<const uint8_t*>(d.data()), d.size()}, *out);
    }
    int CountLog(int server, const std::string& number) {
        int n = 0;
        for (const auto& line : servers[server]->Log())
            if (line.rfind(number + " ", 0) == 0) ++n;
        return n;
    }
    // Puts an entry on the first server directly through the client kit, bypassing
    // InternetDirectory, so that tests can list records which the game itself would not publish.
    // An ASSERT failing in here leaves this helper but not the calling test.
    void AddGame(int folder, const std::string& name, const std::string& type, const std::string& data,
                 uint8_t lastByte) {
        const std::string p = DirectoryFolderPath(folder);
        // Two bytes of port, 0 here, then the address 127.0.0.x. The last byte is what tells apart
        // games that share a folder and a name.
        const uint8_t net[6] = {0, 0, 127, 0, 0, lastByte};
        QELDir::DataObjectSet objects{QELCommon::DataObject(type, data)};
        const QELAPI::IPSocket::Address at(0x0100007Fu, servers[0]->Port());
        ASSERT_EQ(QELAPI::AddService(nullptr, &at, 1, nullptr, std::u16string(p.begin(), p.end()), u"ZVeldr",
                                     std::u16string(name.begin(), name.end()), net, 6, 600, true, false, objects, 2000,
                                     false, {}),
                  0);
    }
};

// The expected folders fit one rule: add up the bytes, shift right by two, keep the low three bits
// and add 1. "Mud Run" sums to 635, 635 >> 2 is 158, its low three bits are 6, so folder 7. For
// 0xFF the sum -1 stays -1 after the shift and gives 8, where a division rounding towards zero
// would give 1.
TEST(GameDirectoryRecords, FolderOfEveryNameAndTheRecordsBytes) {
    // Bytes count as signed: 0xFF is -1, and the shift of a negative sum is arithmetic.
    struct Case {
        std::string name;
        int32_t folder;
    } cases[] = {
        {"", 1},
        {std::string(1, '\x04'), 2},
        {std::string(1, '\x1c'), 8},
        {std::string(1, '\x20'), 1},
        {"A", 1},
        {"Mud Run", 7},
        {std::string(1, '\xff'), 8},
        {std::string(1, '\xf8'), 7},
        {std::string(1, '\xf4'), 6},
        {std::string("\x80\x80", 2), 1},
        {std::string("\x80\x01", 2), 1},
        {std::string("\xf0\x04", 2), 6},
    };
    for (const Case& c : cases) EXPECT_EQ(DirectoryFolderNumber(c.name), c.folder) << c.name;
    EXPECT_EQ(DirectoryFolderPath(3), "/ZarnokVelder/Dir_3");

    // The version is left at its default, which the first four encoded bytes show to be 1. These
    // offsets are what other players' programs read, so a change to the record's layout must fail
    // here.
    ServiceInfoRecord r;
    r.maxPlayers = 4;
    r.players = 2;
    r.passwordFlag[0] = 1;
    for (int i = 0; i < 16; ++i) r.instance[i] = static_cast<uint8_t>(0xA0 + i);
    r.hostAddresses[0] = Ip(10, 1, 2, 3);
    r.hostAddresses[1] = Ip(192, 168, 0, 9);
    r.raceRunning = 1;
    uint8_t b[SERVICE_INFO_SIZE];
    EncodeServiceInfo(r, b);
    EXPECT_EQ(ReadU32LE(b + 0), 1u);
    EXPECT_EQ(ReadU32LE(b + 4), 4u);
    EXPECT_EQ(ReadU32LE(b + 8), 2u);
    EXPECT_EQ(b[12], 1);
    for (int i = 13; i < 52; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[52], 0xA0);
    EXPECT_EQ(b[67], 0xAF);
    // Addresses lie in the record in dotted order and are not swapped like the little-endian
    // numbers around them. The two unused places after them stay zero.
    const uint8_t addresses[8] = {10, 1, 2, 3, 192, 168, 0, 9};
    EXPECT_EQ(std::memcmp(b + 68, addresses, 8), 0);
    for (int i = 76; i < 84; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(ReadU32LE(b + 84), 1u);
    ServiceInfoRecord back;
    ASSERT_TRUE(DecodeServiceInfo({b, sizeof b}, back));
    EXPECT_EQ(back.hostAddresses[1], r.hostAddresses[1]);
    // One byte less than the full 88 is refused, not filled up.
    EXPECT_FALSE(DecodeServiceInfo({b, 87}, back));
}

TEST(GameDirectoryRecords, HostAddressesSkipLoopbackAndKeepFour) {
    using os::InterfaceAddress;
    const std::vector<InterfaceAddress> five = {
        {Ip(127, 0, 0, 1), true, true},  {Ip(10, 0, 0, 1), true, false},   {Ip(10, 0, 0, 2), false, false},
        {Ip(10, 0, 0, 3), true, false},  {Ip(127, 0, 1, 1), true, false}, {Ip(10, 0, 0, 4), true, false},
        {Ip(10, 0, 0, 5), true, false},  {Ip(10, 0, 0, 6), true, false},
    };
    const std::vector<uint32_t> picked = os::PickHostAddresses(five);
    ASSERT_EQ(picked.size(), 4u);
    EXPECT_EQ(picked[0], Ip(10, 0, 0, 1));
    EXPECT_EQ(picked[1], Ip(10, 0, 0, 3));
    EXPECT_EQ(picked[3], Ip(10, 0, 0, 5));
    EXPECT_TRUE(os::PickHostAddresses({{Ip(127, 0, 0, 1), true, true}}).empty());
    uint32_t a = 0;
    EXPECT_TRUE(os::ParseIPv4("127.0.0.2", &a));
    EXPECT_EQ(a, Ip(127, 0, 0, 2));
    EXPECT_FALSE(os::ParseIPv4("127.0.0", &a));
}

// A record from elsewhere may hold any numbers, so they are brought into range instead of being
// believed: 200 and 99 players both become 8, and a running flag of 5 becomes 1. A higher version
// such as 7 is accepted, while version 0 is refused.
TEST(GameDirectoryRecords, ForeignRecordsAreHeldInRange) {
    QELDir::DirEntity e;
    e.displayName = u"Caf\u00e9 \u4e00 race with a name far longer than thirty";
    e.dataObjects.insert(QELCommon::DataObject("ServiceInfo", Record(7, 200, 99, true, 5)));
    GameListEntry out;
    ASSERT_TRUE(GameEntryFromService(e, &out));
    // Each character outside ASCII turns into one question mark, and the name is cut after 30
    // characters.
    EXPECT_EQ(std::string(out.name), "Caf? ? race with a name far lo");
    EXPECT_EQ(out.maxPlayers, 8u);
    EXPECT_EQ(out.players, 8u);
    EXPECT_EQ(out.passwordRequired, 1);
    EXPECT_EQ(out.raceRunning, 1);
    struct Bad {
        const char* type;
        // The four refusals each break one rule: version 0, one byte short, a type name that
        // merely begins with the right one, and a different type altogether.
        std::string data;
    } bad[] = {{"ServiceInfo", Record(0, 4, 1, false, 0)},
               {"ServiceInfo", Record(1, 4, 1, false, 0, 87)},
               {"ServiceInfoX", Record(1, 4, 1, false, 0)},
               {"Other", Record(1, 4, 1, false, 0)}};
    for (const Bad& b : bad) {
        QELDir::DirEntity f;
        f.dataObjects.insert(QELCommon::DataObject(b.type, b.data));
        EXPECT_FALSE(GameEntryFromService(f, &out)) << b.type << " " << b.data.size();
    }
    EXPECT_FALSE(GameEntryFromService(QELDir::DirEntity{}, &out));
}

TEST_F(DirectoryTest, RegistrationPublishesRenewsReaddsAndRemoves) {
    // The first server refuses: the second takes the entry and keeps it.
    servers[0]->SetFault(DirFault::Refuse);
    ASSERT_EQ(dir->RegisterHostedGame("secret"), 0);
    const QELAPI::IPSocket::Address second(0x0100007Fu, servers[1]->Port());
    EXPECT_TRUE(dir->AcceptingServer() == second);
    auto entry = servers[1]->FindService(Folder(), u"ZVeldr");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->displayName, u"Mud Run");
    const uint8_t net[6] = {0, 0, 127, 0, 0, 2};  // port 0, the published address
    EXPECT_EQ(entry->netAddress, std::string(reinterpret_cast<const char*>(net), 6));
    ServiceInfoRecord r;
    // The entry exists as soon as registration returns, but its record is published afterwards by
    // the hosting thread, so the record has to be waited for.
    ASSERT_TRUE(Eventually([&] { return Published(1, &r); }));
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.maxPlayers, 4u);
    EXPECT_EQ(r.players, 1u);
    EXPECT_EQ(r.passwordFlag[0], 1);
    EXPECT_EQ(r.hostAddresses[0], Ip(127, 0, 0, 2));
    EXPECT_EQ(r.hostAddresses[1], 0u);

    // Players join and leave: the listing follows without being asked.
    SetPlayers(4);
    dir->Nudge();
    ASSERT_TRUE(Eventually([&] { return Published(1, &r) && r.players == 4; }));
    SetPlayers(3);
    dir->UpdateHostEntry();
    ASSERT_TRUE(Eventually([&] { return Published(1, &r) && r.players == 3; }));

    // Renewal once a minute, to the accepting server alone.
    const uint32_t before = servers[1]->Requests();
    clock.now += 59000;
    dir->Nudge();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint32_t quiet = servers[1]->Requests();
    clock.now += 1000;
    dir->Nudge();
    ASSERT_TRUE(Eventually([&] { return servers[1]->Requests() > quiet; }));
    EXPECT_GE(quiet, before);
    // The third server was never needed: the second accepted the entry, and renewals go to the
    // server that accepted.
    EXPECT_EQ(servers[2]->Requests(), 0u);

    // The entry runs out on the server: the next renewal fails, the entry is
    // added again (the first server is back now) and republished at once.
    servers[0]->SetFault(DirFault::None);
    // Moves only the servers' time, so the client does not learn of the loss until its own clock
    // reaches the next renewal.
    serverSeconds += 1000;
    ASSERT_TRUE(Eventually([&] { return !servers[1]->FindService(Folder(), u"ZVeldr").has_value(); }));
    clock.now += 60000;
    dir->Nudge();
    // Finding the record on the first server shows that re-adding starts again from the top of the
    // list instead of staying with the second. The 3 players show that the current facts were
    // published, not those from the registration.
    ASSERT_TRUE(Eventually([&] { return Published(0, &r) && r.players == 3; }));
    const QELAPI::IPSocket::Address first(0x0100007Fu, servers[0]->Port());
    EXPECT_TRUE(dir->AcceptingServer() == first);

    // The removal is finished when this returns, so the entry's absence is checked without
    // polling.
    dir->StopHost();
    EXPECT_FALSE(dir->HostRunning());
    EXPECT_FALSE(servers[0]->FindService(Folder(), u"ZVeldr").has_value());
    // Nothing runs any more: a request to publish is dropped.
    dir->UpdateHostEntry();
    dir->StopHost();
}

TEST_F(DirectoryTest, AStopThatHangsOnARemovalEndsAfterFiveSecondsAndIsJoinedLater) {
    InternetDirectorySettings s;
    for (int i = 0; i < 3; ++i) s.servers[i] = "127.0.0.1:" + std::to_string(servers[i]->Port());
    s.publishAddress = "127.0.0.2";
    // The call timeout must be longer than the five seconds StopHost waits, or the stalled removal
    // would end by itself first and the limit would not be seen.
    s.callTimeoutMs = 6500;
    dir->SetSettings(s);
    ASSERT_EQ(dir->RegisterHostedGame(nullptr), 0);
    ServiceInfoRecord r;
    ASSERT_TRUE(Eventually([&] { return Published(0, &r); }));
    // The stall is set after the record has arrived, so that the removal is the call that hangs
    // and not the publishing.
    servers[0]->SetFault(DirFault::Stall);
    const auto start = std::chrono::steady_clock::now();
    dir->StopHost();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The window lies around five seconds: 4900 ms allows for timer inaccuracy, and 6400 ms is
    // still below the 6500 ms the stalled call may take.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::milliseconds(6400)) << "the player is not held for the whole removal";
    EXPECT_FALSE(dir->HostRunning());
    // The next game waits for the old thread's end, then registers as usual.
    servers[0]->SetFault(DirFault::None);
    ASSERT_EQ(dir->RegisterHostedGame(nullptr), 0);
    EXPECT_TRUE(dir->HostRunning());
    dir->StopHost();
    EXPECT_FALSE(servers[0]->FindService(Folder(), u"ZVeldr").has_value());
}

TEST_F(DirectoryTest, TheInterfacesGiveFourAddressesAndNoneGivesZeros) {
    // These settings leave the publish address empty, so the addresses come from the interface
    // source that each half of the test supplies.
    InternetDirectorySettings s;
    for (int i = 0; i < 3; ++i) s.servers[i] = "127.0.0.1:" + std::to_string(servers[i]->Port());
    s.callTimeoutMs = 2000;
    dir->SetSettings(s);
    dir->SetInterfaceSource([] { return std::vector<uint32_t>{}; });
    uint32_t a[4];
    dir->HostAddresses(a);
    // The OR is zero only if all four are, which also shows that unused places are written and not
    // left as they were.
    EXPECT_EQ(a[0] | a[1] | a[2] | a[3], 0u);
    ASSERT_EQ(dir->RegisterHostedGame(nullptr), 0);
    auto entry = servers[0]->FindService(Folder(), u"ZVeldr");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->netAddress, std::string(6, '\0')) << "port 0, address 0";
    ServiceInfoRecord r;
    ASSERT_TRUE(Eventually([&] { return Published(0, &r); }));
    EXPECT_EQ(r.hostAddresses[0] | r.hostAddresses[1] | r.hostAddresses[2] | r.hostAddresses[3], 0u);
    dir->StopHost();

    const std::vector<uint32_t> five = {Ip(10, 0, 0, 1), Ip(10, 0, 0, 2), Ip(10, 0, 0, 3), Ip(10, 0, 0, 4),
                                        Ip(10, 0, 0, 5)};
    dir->SetInterfaceSource([five] { return five; });
    dir->HostAddresses(a);
    EXPECT_EQ(a[0], five[0]);
    EXPECT_EQ(a[3], five[3]);
}

// Registration reports -1 after every server has refused and leaves no host running. Stopping is
// still allowed afterwards.
TEST_F(DirectoryTest, RegistrationFailsWhenNoServerTakesIt) {
    for (auto& s : servers) s->SetFault(DirFault::Refuse);
    EXPECT_EQ(dir->RegisterHostedGame(nullptr), -1);
    EXPECT_FALSE(dir->HostRunning());
    dir->StopHost();
}

TEST_F(DirectoryTest, BrowseListsEveryFolderAndSkipsWhatIsNotAGame) {
    // The two real games sit in the first and the last folder, so a walk that misses either end of
    // the range loses a name. Each of the others fails for one reason: version 0, 40 bytes of
    // record, or a foreign type.
    AddGame(1, "First", "ServiceInfo", Record(1, 4, 2, true, 1), 11);
    AddGame(1, "Stale", "ServiceInfo", Record(0, 4, 2, false, 0), 12);
    AddGame(4, "Short", "ServiceInfo", Record(1, 4, 2, false, 0, 40), 13);
    AddGame(4, "Foreign", "Something", Record(1, 4, 2, false, 0), 14);
    AddGame(8, "Last", "ServiceInfo", Record(1, 2, 1, false, 0), 15);
    Collected c;
    ASSERT_EQ(dir->Browse(c.Callback()), 0);
    // The round must have reported before StopBrowse is called, otherwise the stop could cut it
    // short and "Last" would be missing.
    ASSERT_TRUE(Eventually([&] { return c.Reports() > 0; }));
    dir->StopBrowse();
    EXPECT_EQ(c.ends, 1);
    EXPECT_EQ(c.failures, 0);
    EXPECT_EQ(c.Names(), (std::vector<std::string>{"First", "Last"}));
    EXPECT_EQ(c.entries[0].passwordRequired, 1);
    EXPECT_EQ(c.entries[0].raceRunning, 1);
    EXPECT_EQ(c.entries[0].hostAddresses[0], Ip(127, 0, 0, 2));

    // Two browses in a row: the second replaces the first, each reports its own round.
    Collected a, b;
    ASSERT_EQ(dir->Browse(a.Callback()), 0);
    ASSERT_EQ(dir->Browse(b.Callback()), 0);
    ASSERT_TRUE(Eventually([&] { return b.Reports() > 0; }));
    dir->StopBrowse();
    EXPECT_EQ(b.ends, 1);
    EXPECT_EQ(b.Names().size(), 2u);
    // The first browse may have been replaced before or after it finished, so either no report or
    // one is right, but never two.
    EXPECT_LE(a.Reports(), 1);
}

TEST_F(DirectoryTest, BrowseStoppedInTheThirdFolderEndsWithTheNullEntry) {
    // One game in each folder makes the collected names show exactly how many folders were
    // visited.
    for (int f = 1; f <= 8; ++f) AddGame(f, "Game " + std::to_string(f), "ServiceInfo", Record(1, 4, 1, false, 0),
                                         static_cast<uint8_t>(20 + f));
    Collected c;
    GameListCallback inner = c.Callback();
    InternetDirectory* d = dir.get();
    ASSERT_EQ(dir->Browse([&, inner, d](const GameListEntry* e) {
                  // The stop is asked for from inside the callback, before the entry is passed on.
                  // Game 3 is still recorded, because its delivery has already begun, and folders
                  // 4 to 8 are not listed. The round then ends with null and not with the failure
                  // mark.
                  if (e && e != GAME_LIST_FAILED && std::string(e->name) == "Game 3") d->RequestBrowseStop();
                  return inner(e);
              }),
              0);
    ASSERT_TRUE(Eventually([&] { return c.Reports() > 0; }));
    dir->StopBrowse();
    EXPECT_EQ(c.ends, 1);
    EXPECT_EQ(c.Names(), (std::vector<std::string>{"Game 1", "Game 2", "Game 3"}));
}

TEST_F(DirectoryTest, AFailedListingReportsTheFailureAndAStalledOneIsBounded) {
    for (auto& s : servers) s->SetFault(DirFault::Refuse);
    Collected c;
    ASSERT_EQ(dir->Browse(c.Callback()), 0);
    ASSERT_TRUE(Eventually([&] { return c.Reports() > 0; }));
    dir->StopBrowse();
    // One failure is reported for the whole browse, not one for each server or folder, and no
    // normal end follows it.
    EXPECT_EQ(c.failures, 1);
    EXPECT_EQ(c.ends, 0);

    for (auto& s : servers) s->SetFault(DirFault::Stall);
    InternetDirectorySettings s;
    for (int i = 0; i < 3; ++i) s.servers[i] = "127.0.0.1:" + std::to_string(servers[i]->Port());
    // Even if one call to each of the three servers timed out in each of the eight folders, that
    // would be 3 * 8 * 200 ms = 4.8 seconds, which fits under the limit of eight checked below.
    s.callTimeoutMs = 200;
    dir->SetSettings(s);
    Collected stalled;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(dir->Browse(stalled.Callback()), 0);
    ASSERT_TRUE(Eventually([&] { return stalled.Reports() > 0; }, 10000));
    dir->StopBrowse();
    EXPECT_EQ(stalled.failures, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST_F(DirectoryTest, BrowsesReportIntoAStoreTheListReadsAndRevokes) {
    // Eight folders with three games each make 24 entries. All have the same name and record, but
    // 10 * f + g gives each its own address, from 10 to 82, so none may be merged with another.
    for (int f = 1; f <= 8; ++f)
        for (int g = 0; g < 3; ++g)
            AddGame(f, "Game", "ServiceInfo", Record(1, 4, 1, false, 0), static_cast<uint8_t>(10 * f + g));
    auto store = std::make_shared<GameListStore>();
    // Must be set before the browse starts, or the reading loop below could see 0 and finish
    // before anything was listed. The callback holds the store by shared pointer, so the store
    // lives as long as the browse may report into it.
    store->searching = 1;
    ASSERT_EQ(dir->Browse([store](const GameListEntry* e) { return SessionListAdd(store, e, 0); }), 0);
    // The list reads while the browse fills it, as the screen does each step.
    size_t seen = 0;
    while (store->searching.load() != 0) {
        // The lock is taken anew on each pass, which lets the browse add entries between two
        // reads.
        std::lock_guard lock(store->lock);
        seen = store->entries.size();
    }
    {
        std::lock_guard lock(store->lock);
        EXPECT_EQ(store->entries.size(), 24u);
        // Set under the same lock as the entries and released before the second browse begins, so
        // that browse finds the store already revoked and the count stays at 24.
        store->revoked = true;
    }
    EXPECT_LE(seen, 24u);
    // A second browse reports into the revoked store: nothing is taken.
    ASSERT_EQ(dir->Browse([store](const GameListEntry* e) { return SessionListAdd(store, e, 0); }), 0);
    dir->StopBrowse();
    std::lock_guard lock(store->lock);
    EXPECT_EQ(store->entries.size(), 24u);
}

}  // namespace
