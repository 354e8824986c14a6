/*
 * Runs the directory client's calls against three directory servers that the fixture starts on
 * loopback ports. A call gets an array of addresses and tries them in order until one server
 * accepts, so the tests put faults on the earlier servers and check the returned status and the
 * accepted address. The server objects also show the other side: what was stored, how many
 * requests came in and which message numbers they had. Synchronous calls return the final status,
 * while asynchronous ones return SOCK_STARTED and deliver the status to a completion.
 */
#include "KitTestSupport.h"

#include "BoreaApi/DirectoryClient.h"
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/SocketEngine.h"
#include "os/PathsTempFolder.h"
#include "tools/kit/DirServer.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace QELAPI;
using tools::DirFault;
using tools::DirServer;

namespace {

// The tests add services here without calling AddFolder, so a new server must already have this
// folder, unlike /Nowhere further down.
const std::u16string kDir = u"/ZarnokVelder/Dir_1";
// A stem and a number, appended: GCC 12 misreads a literal put in front of a temporary string.
std::u16string Numbered(const char16_t* stem, int n) {
    std::u16string s(stem);
    s += tools::Wide(std::to_string(n));
    return s;
}

// The port is stored high byte first: 8 * 256 + 252 = 2300.
const uint8_t kEntry[6] = {0x08, 0xFC, 127, 0, 0, 1};  // port 2300 at 127.0.0.1
constexpr uint32_t kFlags = QELDir::GF_LISTING | QELDir::GF_OBJECT_TYPES | QELDir::GF_OBJECT_DATA;

// Each test gets three new servers, so stores, logs and request counts start out empty. The order
// of addresses is the order of trial, which makes addresses[0] the expected winner when nothing is
// wrong.
class DirClient : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        QELEventLog::SetFolder(dir.Path());
        for (int i = 0; i < 3; ++i) {
            servers[i] = std::make_unique<DirServer>(real);
            ASSERT_TRUE(servers[i]->Start());
            addresses[i] = Loopback(servers[i]->Port());
        }
    }
    void TearDown() override {
        // The switch is static and outlives the test, so it is put back here for the tests that
        // run afterwards.
        AuthSocket::SetReadStatusMinus7AsSessionLost(false);
        // Every socket of the calls is gone again.
        SocketEngine* e = GetWinsockIfMade();
        // There is nothing to check when no engine was made. Otherwise live is read under kitLock,
        // and the lock is released between tries so that the engine can go on removing sockets.
        if (e) {
            EXPECT_TRUE(Eventually([&] {
                CritSectLock lock(e->kitLock);
                return e->live.empty();
            }));
        }
        // The servers stop only after the socket check, so sockets that vanish merely because a
        // server shut down cannot hide one that a call left open.
        for (auto& s : servers) s->Stop();
        KitTest::TearDown();
    }
    // Adds a service to kDir synchronously, without an identity, and offers it to all three
    // servers. The display name "A race", the address kEntry and the lifespan of 300 are fixed,
    // and other tests rely on them. The time-out is in milliseconds.
    int32_t Add(const std::u16string& name, IPSocket::Address* accepted = nullptr, int32_t timeout = 2000,
                const QELDir::DataObjectSet& objects = {}) {
        return AddService(nullptr, addresses, 3, accepted, kDir, name, u"A race", kEntry, 6, 300, true, false, objects,
                          timeout, false, {});
    }
    os::TempFolder dir;
    std::unique_ptr<DirServer> servers[3];
    IPSocket::Address addresses[3];
};

TEST_F(DirClient, EachCallReachesTheStore) {
    IPSocket::Address accepted;
    // The data begins with two bytes that are not text, so the object is not just a plain string.
    QELDir::DataObjectSet info{QELCommon::DataObject("ServiceInfo", std::string("\x01\x02info", 6))};
    ASSERT_EQ(Add(u"ZVeldr", &accepted, 2000, info), 0);
    EXPECT_TRUE(accepted == addresses[0]);
    auto stored = servers[0]->FindService(kDir, u"ZVeldr");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->displayName, u"A race");
    EXPECT_EQ(stored->netAddress, std::string(reinterpret_cast<const char*>(kEntry), 6));
    ASSERT_EQ(stored->dataObjects.size(), 1u);

    EXPECT_EQ(RenewService(nullptr, addresses, 3, nullptr, kDir, u"ZVeldr", kEntry, 6, 600, 2000, false, {}), 0);
    // Uses the same type name as info with new data. The later reads expect this data and no
    // longer what was added first.
    QELDir::DataObjectSet newer{QELCommon::DataObject("ServiceInfo", "players=3")};
    EXPECT_EQ(SetServiceDataObjectsAtAddress(nullptr, &addresses[0], kDir, u"ZVeldr",
                                             IPSocket::Address::FromNetAddress6(kEntry), newer, 0, 2000, false, {}),
              0);
    EXPECT_EQ(servers[0]->FindService(kDir, u"ZVeldr")->dataObjects.begin()->GetData(), "players=3");

    // In a request the object only names the wanted type, so its data stays empty.
    QELDir::DataObjectSet wanted{QELCommon::DataObject("ServiceInfo", "")};
    std::list<DirEntity> listing;
    EXPECT_EQ(GetDirectory(nullptr, addresses, 3, nullptr, kDir, &listing, kFlags, wanted, nullptr, nullptr, 2000,
                           false, {}),
              0);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing.front().name, u"ZVeldr");
    EXPECT_EQ(listing.front().dataObjects.begin()->GetData(), "players=3");

    DirEntity one;
    EXPECT_EQ(GetService(nullptr, addresses, 3, nullptr, kDir, u"ZVeldr", kEntry, 6, &one, kFlags, wanted, 2000,
                         false, {}),
              0);
    EXPECT_EQ(one.displayName, u"A race");

    EXPECT_EQ(RemoveServiceAtAddress(nullptr, &addresses[0], kDir, u"ZVeldr",
                                     IPSocket::Address::FromNetAddress6(kEntry), 2000, false, {}),
              0);
    EXPECT_FALSE(servers[0]->FindService(kDir, u"ZVeldr").has_value());
    // Gone: the server's own status comes back from every server.
    EXPECT_EQ(RemoveService(nullptr, addresses, 3, nullptr, kDir, u"ZVeldr", kEntry, 6, 2000, false, {}),
              tools::DIRS_NOT_FOUND);
    const auto log = servers[0]->Log();
    // Entries start with the message number and follow the order of the calls above, so a call
    // inserted between them shifts the indexes. The seventh entry is the second removal, which
    // found nothing; it is counted but its number is not compared.
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(log[0].substr(0, 4), "215 ");
    EXPECT_EQ(log[1].substr(0, 4), "205 ");
    EXPECT_EQ(log[2].substr(0, 4), "301 ");
    EXPECT_EQ(log[3].substr(0, 4), "103 ");
    EXPECT_EQ(log[4].substr(0, 4), "105 ");
    EXPECT_EQ(log[5].substr(0, 4), "209 ");
}

TEST_F(DirClient, LifespansRunOnTheServersClock) {
    // Atomic because the server may read the clock on its own thread while the test moves it.
    std::atomic<uint64_t> now{1000};
    servers[0]->SetClock([&] { return now.load(); });
    ASSERT_EQ(Add(u"Short"), 0);
    EXPECT_TRUE(servers[0]->FindService(kDir, u"Short").has_value());
    // Added at 1000 with a lifespan of 300, the entry runs until 1300. At 1301 it is past the end,
    // whether or not 1300 itself still counts as alive.
    now += 301;
    EXPECT_FALSE(servers[0]->FindService(kDir, u"Short").has_value());
}

TEST_F(DirClient, EarlyRefusals) {
    // Starts with a real address, so that the check for the empty one proves the refused call
    // overwrote it.
    IPSocket::Address accepted = addresses[0];
    static DirEntityListResult seen;
    CompletionContainer<DirEntityListResult> c([](DirEntityListResult r) { seen = r; });
    // The missing output list is what gets this call refused. The completion still runs, although
    // the call is synchronous and never starts, and its result has a list pointer that is not
    // null.
    EXPECT_EQ(GetDirectory(nullptr, addresses, 3, &accepted, kDir, nullptr, 0, {}, nullptr, nullptr, 2000, false, c),
              DIR_BAD_REQUEST);
    EXPECT_EQ(seen.status, DIR_BAD_REQUEST);
    EXPECT_TRUE(seen.server == EmptyDirAddress());
    EXPECT_NE(seen.entities, nullptr);
    EXPECT_TRUE(accepted == EmptyDirAddress());
    // A valid call straight after the refusal must still work.
    EXPECT_EQ(Add(u"x", nullptr, 2000), 0);
    EXPECT_EQ(AddService(nullptr, addresses, 0, nullptr, kDir, u"n", u"d", kEntry, 6, 1, false, false, {}, 100, false,
                         {}),
              DIR_BAD_REQUEST);
    EXPECT_EQ(AddService(nullptr, nullptr, 3, nullptr, kDir, u"n", u"d", kEntry, 6, 1, false, false, {}, 100, false,
                         {}),
              DIR_BAD_REQUEST);
    // A field too long for its encoding is refused before anything is sent.
    std::string longAddress(300, 'a');
    // The valid call above has already reached this server, so the count is compared with its
    // earlier value and not with zero.
    const uint32_t before = servers[0]->Requests();
    EXPECT_EQ(AddService(nullptr, addresses, 3, nullptr, kDir, u"n", u"d",
                         reinterpret_cast<const uint8_t*>(longAddress.data()), 300, 1, false, false, {}, 500, false, {}),
              DIR_BAD_REQUEST);
    EXPECT_EQ(servers[0]->Requests(), before);
}

// prefix matters only to the BadPrefix rows. allThree is the status expected when every server has
// the same fault.
struct FaultRow {
    const char* name;
    DirFault fault;
    uint32_t prefix;
    int32_t allThree;
};

// The statuses fall into four groups: 100008 for a refused connection, 100009 for a server that
// never answers in time, 100011 for a connection closed without a reply, and 100012 for a reply
// that cannot be used.
const FaultRow kFaults[] = {
    {"refuse", DirFault::Refuse, 0, 100008},
    {"drop", DirFault::Drop, 0, 100011},
    {"stall", DirFault::Stall, 0, 100009},
    {"prefix 0", DirFault::BadPrefix, 0, 100012},
    {"prefix 2", DirFault::BadPrefix, 2, 100012},
    {"prefix 4", DirFault::BadPrefix, 4, 100012},
    {"body", DirFault::BadBody, 0, 100012},
    {"encrypted", DirFault::Encrypted, 0, 100012},
    {"oversized", DirFault::Oversized, 0, 100012},
    {"other reply first", DirFault::OtherReplyFirst, 0, 100012},
    {"session lost", DirFault::SessionLost, 0, 100012},
    {"closed at accept", DirFault::CloseAtAccept, 0, 100011},
};

TEST_F(DirClient, FailOverOnEveryFault) {
    AuthSocket::SetReadStatusMinus7AsSessionLost(true);
    int n = 0;
    for (const FaultRow& row : kFaults) {
        SCOPED_TRACE(row.name);
        // Server 1 faulty: the second answers.
        servers[0]->SetFault(row.fault, 0, row.prefix);
        IPSocket::Address accepted;
        // The counter keeps the names apart: the first row adds f0 and g1, the next one f2 and g3.
        EXPECT_EQ(Add(Numbered(u"f", n++), &accepted, 300), 0);
        EXPECT_TRUE(accepted == addresses[1]);
        // Servers 1 and 2: the third.
        servers[1]->SetFault(row.fault, 0, row.prefix);
        EXPECT_EQ(Add(Numbered(u"g", n++), &accepted, 300), 0);
        EXPECT_TRUE(accepted == addresses[2]);
        // All three: the last one's status, and nobody accepted.
        servers[2]->SetFault(row.fault, 0, row.prefix);
        // accepted still holds addresses[2] from the call before, so the next check shows that a
        // failed call clears it. The name h can be used again in each row because no server
        // accepts it.
        EXPECT_EQ(Add(u"h", &accepted, 300), row.allThree);
        EXPECT_TRUE(accepted == EmptyDirAddress());
        // Without this the next row would begin with all three servers faulty, and the second one
        // could not answer.
        for (auto& s : servers) s->SetFault(DirFault::None);
    }
}

TEST_F(DirClient, SlowAndTrickledRepliesAreTheServersAnswer) {
    // Held back for less than the time-out, or sent a byte at a time: the
    // first server still answers, listings in pieces included.
    for (DirFault fault : {DirFault::Slow, DirFault::Trickle}) {
        SCOPED_TRACE(fault == DirFault::Slow ? "slow" : "trickle");
        // With two entities to a piece, even the first round's three services need two pieces.
        servers[0]->SetEntitiesPerPiece(2);
        servers[0]->SetReplyDelayMs(150);
        servers[0]->SetFault(fault);
        // The names differ between the rounds and the store is kept, so the second listing also
        // has the first round's services. That is why the size is checked as at least 3.
        const std::u16string name = fault == DirFault::Slow ? u"slow" : u"trickle";
        IPSocket::Address accepted;
        ASSERT_EQ(Add(name + u"1", &accepted, 1500), 0);
        EXPECT_TRUE(accepted == addresses[0]);
        ASSERT_EQ(Add(name + u"2", &accepted, 1500), 0);
        ASSERT_EQ(Add(name + u"3", &accepted, 1500), 0);
        std::list<DirEntity> listing;
        EXPECT_EQ(GetDirectory(nullptr, addresses, 3, &accepted, kDir, &listing, kFlags, {}, nullptr, nullptr, 1500,
                               false, {}),
                  0);
        EXPECT_TRUE(accepted == addresses[0]);
        EXPECT_GE(listing.size(), 3u);
        // No request at the second server proves that the client waited for the first and did not
        // fail over.
        EXPECT_EQ(servers[1]->Requests(), 0u);
        servers[0]->SetFault(DirFault::None);
    }
    // Held back past the time-out: the next server takes it.
    servers[0]->SetReplyDelayMs(1500);
    servers[0]->SetFault(DirFault::Slow);
    IPSocket::Address accepted;
    EXPECT_EQ(Add(u"late", &accepted, 300), 0);
    EXPECT_TRUE(accepted == addresses[1]);
}

TEST_F(DirClient, ServerRefusalsMoveOnAndTheLastCounts) {
    // A missing folder is a refusal by the server: every one is asked.
    EXPECT_EQ(AddService(nullptr, addresses, 3, nullptr, u"/Nowhere", u"n", u"d", kEntry, 6, 1, false, false, {}, 1000,
                         false, {}),
              tools::DIRS_NO_FOLDER);
    // Exactly one request each: a refusal by the server is not tried again on that same server.
    for (auto& s : servers) EXPECT_EQ(s->Requests(), 1u);
    // Only the first refuses: the second takes it.
    servers[1]->AddFolder(u"/Nowhere");
    IPSocket::Address accepted;
    EXPECT_EQ(AddService(nullptr, addresses, 3, &accepted, u"/Nowhere", u"n", u"d", kEntry, 6, 1, false, false, {},
                         1000, false, {}),
              0);
    EXPECT_TRUE(accepted == addresses[1]);
}

TEST_F(DirClient, SessionLostReopensTheSameServerTwiceAtMost) {
    AuthSocket::SetReadStatusMinus7AsSessionLost(true);
    // The fault strikes once. The first request is lost, the client opens the same server again,
    // and the second request succeeds, which makes two requests there and none at the next server.
    servers[0]->SetFault(DirFault::SessionLost, 1);
    IPSocket::Address accepted;
    EXPECT_EQ(Add(u"s1", &accepted), 0);
    EXPECT_TRUE(accepted == addresses[0]);
    EXPECT_EQ(servers[0]->Requests(), 2u);
    EXPECT_EQ(servers[1]->Requests(), 0u);
    // Now the fault has no limit. The client sends the first request and two more after reopening,
    // then moves on, so three are added to the two counted before.
    servers[0]->SetFault(DirFault::SessionLost, 0);
    EXPECT_EQ(Add(u"s2", &accepted), 0);
    EXPECT_TRUE(accepted == addresses[1]);
    EXPECT_EQ(servers[0]->Requests(), 2u + 3u);
}

// The count is atomic, so the callback may run on a different thread from the test.
struct Counted {
    std::atomic<int> calls{0};
};

// user is the pointer given to GetDirectory, handed back with each entity.
void CountEntity(DirEntity*, void* user) { ++static_cast<Counted*>(user)->calls; }

TEST_F(DirClient, ListingsInPiecesAndCutBackOnFailure) {
    // Ten entities in pieces of three arrive as 3 + 3 + 3 + 1.
    for (auto& s : servers) s->SetEntitiesPerPiece(3);
    for (int i = 0; i < 10; ++i) {
        // Each server gets its own copy of the listing.
        for (auto& a : addresses)
            ASSERT_EQ(AddService(nullptr, &a, 1, nullptr, kDir, Numbered(u"e", i), u"d", kEntry, 6,
                                 300, false, false, {}, 2000, false, {}),
                      0);
    }
    Counted counted;
    std::list<DirEntity> listing;
    EXPECT_EQ(GetDirectory(nullptr, addresses, 3, nullptr, kDir, &listing, kFlags, {}, CountEntity, &counted, 2000,
                           false, {}),
              0);
    EXPECT_EQ(listing.size(), 10u);
    EXPECT_EQ(counted.calls.load(), 10);
    // Pieces out of sequence from server 1, after its first piece was taken:
    // nothing of it stays, and the second server's listing is the result.
    servers[0]->SetFault(DirFault::PiecesOutOfOrder);
    // Emptied first, so that the ten entities counted below can only come from this call.
    listing.clear();
    counted.calls = 0;
    IPSocket::Address accepted;
    EXPECT_EQ(GetDirectory(nullptr, addresses, 3, &accepted, kDir, &listing, kFlags, {}, CountEntity, &counted, 2000,
                           false, {}),
              0);
    EXPECT_TRUE(accepted == addresses[1]);
    EXPECT_EQ(listing.size(), 10u);
    // The callback must not see entities that are thrown away later. Had it been told of the first
    // server's piece of three, the count would be 13.
    EXPECT_EQ(counted.calls.load(), 10);
    // On every server: 100012, and an empty list.
    servers[1]->SetFault(DirFault::PiecesOutOfOrder);
    servers[2]->SetFault(DirFault::PiecesOutOfOrder);
    // The list starts empty here, so finding it empty afterwards means that no piece from any of
    // the three servers was left in it.
    listing.clear();
    EXPECT_EQ(GetDirectory(nullptr, addresses, 3, nullptr, kDir, &listing, kFlags, {}, nullptr, nullptr, 2000, false,
                           {}),
              SOCK_BAD_REPLY);
    EXPECT_TRUE(listing.empty());
}

TEST_F(DirClient, AsynchronousCallsComplete) {
    ASSERT_EQ(Add(u"async"), 0);
    // Static so that the completion can reach them without capturing anything. -1 marks a call
    // that has not finished.
    static std::atomic<int> status{-1};
    static IPSocket::Address server;
    // Statics keep their values if the test is run again in the same process.
    status = -1;
    CompletionContainer<DirResult> c([](DirResult r) {
        // server is written before status. The test waits on the atomic status and reads server
        // only after seeing it change, so the order must stay this way.
        server = r.server;
        status = r.status;
    });
    EXPECT_EQ(RenewService(nullptr, addresses, 3, nullptr, kDir, u"async", kEntry, 6, 100, 2000, true, c),
              SOCK_STARTED);
    ASSERT_TRUE(Eventually([&] { return status.load() != -1; }));
    EXPECT_EQ(status.load(), 0);
    EXPECT_TRUE(server == addresses[0]);
}

TEST_F(DirClient, SynchronousCallInsideACompletion) {
    ASSERT_EQ(Add(u"outer"), 0);
    struct State {
        IPSocket::Address* addresses;
        std::atomic<int> inner{-1};
    };
    // The completion captures nothing and finds the local st through this pointer.
    static State* state;
    State st{addresses};
    state = &st;
    CompletionContainer<DirResult> c([](DirResult) {
        // On the dispatch thread: the wait must keep the engine going.
        state->inner = RemoveService(nullptr, state->addresses, 3, nullptr, kDir, u"outer", kEntry, 6, 2000,
                                     false, {});
    });
    EXPECT_EQ(RenewService(nullptr, addresses, 3, nullptr, kDir, u"outer", kEntry, 6, 100, 2000, true, c),
              SOCK_STARTED);
    // st lives on the stack, so the test must not return before the completion has finished with
    // it. Storing inner is the completion's last step.
    ASSERT_TRUE(Eventually([&] { return st.inner.load() != -1; }));
    EXPECT_EQ(st.inner.load(), 0);
}

TEST_F(DirClient, GetServiceWithCallback) {
    ASSERT_EQ(Add(u"cb"), 0);
    static std::atomic<int> got{-1};
    static std::u16string display;
    got = -1;
    DirEntity e;
    EXPECT_EQ(GetServiceWithCallback(nullptr, addresses, 3, nullptr, kDir, u"cb", kEntry, 6, &e, kFlags, {}, 2000,
                                     false,
                                     [](DirEntityResult r, void*) {
                                         // The entity may be null in a result, so it is checked
                                         // before its name is read.
                                         display = r.entity ? r.entity->displayName : u"";
                                         got = r.status;
                                     },
                                     nullptr),
              0);
    // The call is synchronous, so the callback has already run when it returns and no waiting is
    // needed.
    EXPECT_EQ(got.load(), 0);
    EXPECT_EQ(display, u"A race");
}

TEST_F(DirClient, ManyThreadsAtOnce) {
    ASSERT_EQ(Add(u"shared"), 0);
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Eight threads with 50 calls each make 400. Failures are only counted, by leaving ok
            // short, so one failed call gives 399.
            for (int i = 0; i < 50; ++i) {
                DirEntity e;
                if (GetService(nullptr, addresses, 3, nullptr, kDir, u"shared", kEntry, 6, &e, kFlags, {}, 3000, false,
                               {}) == 0)
                    ++ok;
            }
        });
    // The threads use ok by reference, so all of them are joined before it is read.
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 400);
}

}  // namespace
