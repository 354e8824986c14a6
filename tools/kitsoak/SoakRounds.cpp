/*
 * Runs the client kit against directory and authentication servers on the loopback address while
 * those servers, or the kit's own sockets, misbehave in chosen ways, and checks that calls end in
 * time with the status the fault should lead to. Start builds the World, which owns the socket
 * tables, servers, keys and identities; Rounds turns the fault tables into named closures over
 * that World; Stop takes it down. The usual round sets a fault, makes its calls through a helper
 * that watches for hangs and notes status and duration, and then clears the faults. The closures
 * refer to the World, so they must run after a successful Start and before Stop.
 */
#include "tools/kitsoak/SoakRounds.h"

#include "BoreaApi/AuthSocket.h"
#include "BoreaApi/ClientKit.h"
#include "BoreaApi/DataObject.h"
#include "BoreaApi/DirectoryClient.h"
#include "BoreaApi/Identity.h"
#include "BoreaApi/LoginMessages.h"
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/SocketEngine.h"
#include "BoreaApi/TMsgSocket.h"
#include "BoreaApi/crypt/Auth1Certificate.h"
#include "BoreaApi/crypt/EGKeys.h"
#include "net/GameDirectory.h"
#include "os/Clock.h"
#include "os/PathsTempFolder.h"
#include "os/Registry.h"
#include "os/Services.h"
#include "os/SocketTable.h"
#include "os/SocketTableFaulty.h"
#include "shell/InternetDirectory.h"
#include "tools/kit/AuthServer.h"
#include "tools/kit/DirServer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

namespace kitsoak {

using QELAPI::IPSocket;
using tools::AuthFault;
using tools::DirFault;

namespace {

const std::u16string kDir = u"/ZarnokVelder/Dir_1";
// The net address given to every add, so entries made by different rounds differ by name alone.
// That is why the rounds draw a fresh name before adding.
const uint8_t kEntry[6] = {0x08, 0xFC, 127, 0, 0, 1};
constexpr uint32_t kFlags = QELDir::GF_LISTING | QELDir::GF_OBJECT_TYPES | QELDir::GF_OBJECT_DATA;
// Short time-outs, so a stalled server costs little and the modes cycle often.
constexpr int32_t kTimeoutMs = 400;
// Slack over a call's own bound: the sanitizers and a busy machine slow everything.
constexpr uint32_t kSlackMs = 4000;

// The longest a call on `servers` servers may take: each server may use its
// time-out on the connect, the request and the reply, and be reopened twice.
uint32_t CallLimit(int32_t timeoutMs, uint32_t servers) {
    // With the usual 400 ms, three servers and two reopens this gives 400 * 3 * 3 * 3 + 4000 =
    // 14800 ms; one server gives 7600 ms. The time-out must not be negative, as the cast would
    // turn it into a huge limit.
    return static_cast<uint32_t>(timeoutMs) * servers * 3 * (1 + QELAPI::DIR_REOPENS_PER_SERVER) + kSlackMs;
}

// The constant holds the address as it lies in memory on a little-endian machine: bytes 7F 00 00
// 01, which is 127.0.0.1.
IPSocket::Address Loopback(uint16_t port) { return IPSocket::Address(0x0100007Fu, port); }

// Time that moves only when told to: Sleep advances the count and returns at once, so a long
// renewal interval costs no real waiting. The count is atomic because a round moves it while the
// directory object may be reading it on another thread.
class ManualClock final : public os::Clock {
public:
    uint32_t NowMs() override { return now.load(); }
    void Sleep(uint32_t ms) override { now += ms; }
    std::atomic<uint32_t> now{1000};
};

// Polls the predicate about every 5 ms on the calling thread until it holds or the time is up. The
// predicate is tested before the clock, so it runs at least once, and a condition that already
// holds returns true without a sleep. It may run many times, so it must be cheap and free of
// lasting effects.
template <typename Pred>
bool Within(uint32_t ms, Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One way for a directory server to misbehave, with what the kit's calls should make of it. The
// same row feeds a round with one faulty server, a round with a fault on a later request, and a
// round with the fault everywhere.
struct DirRow {
    const char* name;
    DirFault fault;
    // Handed to SetFault along with the fault. The two BadPrefix rows differ in this value alone,
    // and the other rows leave it at 0.
    uint32_t prefix;
    bool failsAlone;   // a server under it gives no usable answer: the call moves on
    int32_t allThree;  // an add's status when every server has it
};

// A row with failsAlone set carries a non-zero allThree, since no server is left to answer; the
// last three rows still let an add succeed and carry 0. Keep the two columns in step when adding a
// row, because the every-server round takes its expectations from both.
const DirRow kDirRows[] = {
    {"refuse", DirFault::Refuse, 0, true, 100008},
    {"drop mid-frame", DirFault::Drop, 0, true, QELAPI::SOCK_CLOSED},
    {"stall", DirFault::Stall, 0, true, QELAPI::SOCK_TIMED_OUT},
    {"prefix 0", DirFault::BadPrefix, 0, true, QELAPI::SOCK_BAD_REPLY},
    {"prefix 3", DirFault::BadPrefix, 3, true, QELAPI::SOCK_BAD_REPLY},
    {"bad body", DirFault::BadBody, 0, true, QELAPI::SOCK_BAD_REPLY},
    {"encrypted", DirFault::Encrypted, 0, true, QELAPI::SOCK_BAD_REPLY},
    {"oversized", DirFault::Oversized, 0, true, QELAPI::SOCK_BAD_REPLY},
    {"other reply first", DirFault::OtherReplyFirst, 0, true, QELAPI::SOCK_BAD_REPLY},
    {"session lost", DirFault::SessionLost, 0, true, QELAPI::SOCK_BAD_REPLY},
    {"close at accept", DirFault::CloseAtAccept, 0, true, QELAPI::SOCK_CLOSED},
    {"pieces out of order", DirFault::PiecesOutOfOrder, 0, false, 0},
    {"slow", DirFault::Slow, 0, false, 0},
    {"trickle", DirFault::Trickle, 0, false, 0},
};

// One way for an authentication server to misbehave, with the exact status a login should end in.
// The fault goes on the first server, or on all three when allServers is set.
struct AuthRow {
    const char* name;
    AuthFault fault;
    bool allServers;
    int32_t status;
};

// The pairs show which faults make a login move on. A stall on the first server alone ends in 0
// because the next one answers, while a stall everywhere ends in SOCK_TIMED_OUT. A refusal, a bad
// certificate or a wrong echo from the first server is final, so those rows expect an error
// although two good servers remain.
const AuthRow kAuthRows[] = {
    {"try next everywhere", AuthFault::TryNext, true, QELAPI::LOGIN_ALL_REFUSED},
    {"try next once", AuthFault::TryNext, false, 0},
    {"refused", AuthFault::Refuse, false, QELAPI::LOGIN_REFUSED},
    {"server status", AuthFault::ServerStatus, false, -1505},
    {"expired certificate", AuthFault::Expired, false, QELAPI::LOGIN_MALFORMED},
    {"bad signature", AuthFault::BadSignature, false, QELAPI::LOGIN_MALFORMED},
    {"malformed reply", AuthFault::Malformed, false, QELAPI::LOGIN_MALFORMED},
    {"no echo", AuthFault::NoEcho, false, QELAPI::LOGIN_MALFORMED},
    {"wrong echo", AuthFault::WrongEcho, false, QELAPI::LOGIN_MALFORMED},
    {"private key of another", AuthFault::OtherPrivateKey, false, QELAPI::LOGIN_MALFORMED},
    {"stall", AuthFault::Stall, false, 0},
    {"stall everywhere", AuthFault::Stall, true, QELAPI::SOCK_TIMED_OUT},
    {"close", AuthFault::Close, false, 0},
    {"close everywhere", AuthFault::Close, true, QELAPI::SOCK_CLOSED},
    {"block length", AuthFault::BlockLength, false, 0},
    {"block length everywhere", AuthFault::BlockLength, true, QELAPI::LOGIN_BAD_KEY_BLOCK},
    {"block refused everywhere", AuthFault::BlockRefused, true, QELAPI::LOGIN_BAD_KEY_BLOCK_REPLY},
};

bool IsZero(int32_t s) { return s == 0; }
using Ok = std::function<bool(int32_t)>;

// Completions land here: plain functions, so a late one never writes into a
// frame that is gone (a late one is a hang, reported as such).
std::atomic<int32_t> gRenewDone{-1};
// Holds -1 while no completion has arrived, and is set back to -1 before an asynchronous login
// starts. Without that reset the wait would end at once on the status of an earlier run.
std::atomic<int32_t> gLoginDone{-1};

}  // namespace

// Everything the rounds share. Members are destroyed in reverse order of declaration, so the
// socket tables come first and outlive the servers built on them. Stop still releases the servers
// and identities by hand, because the kit has to be shut down in between.
struct SoakWorld::World {
    os::PosixSocketTable real;
    // Wraps the real table and is the one installed for the kit. The servers are built on the real
    // table directly, so capped sends and hanging connects strike the kit's side and leave the
    // servers' side alone.
    os::FaultySocketTable faulty{real};
    os::TempFolder dir;
    std::unique_ptr<os::FileRegistry> store;
    std::array<QELCrypt::EGPrivateKey, 4> keys;  // the authority, the block, two users
    std::unique_ptr<tools::AuthServer> auth[3];
    // Filled by Start as each authentication server comes up. User passes this list on, so an
    // identity made before the servers are running would have no server to ask.
    std::vector<IPSocket::Address> authAt;
    std::unique_ptr<tools::DirServer> dirs[3];
    IPSocket::Address dirAt[3];
    // A fourth directory server that answers through an identity. No fault is set on it, so
    // ClearFaults leaves it out.
    std::unique_ptr<tools::DirServer> secure;
    IPSocket::Address secureAt;
    std::unique_ptr<QELAPI::Identity> client, answering;
    ManualClock clock;
    // Guards facts once a round runs, because the game directory fetches them through a callback
    // while the round changes them.
    std::mutex factsLock;
    HostedGameFacts facts;
    // A plain counter without a lock, so names have to be drawn on the round's own thread before
    // any callers are started.
    uint64_t serial = 0;

    // Index 0 gives ann and any other value gives bob. The password is a parameter so that a round
    // can also log in with a wrong one.
    QELAPI::Identity User(int which, const std::u16string& password) {
        const std::u16string login = which == 0 ? u"ann" : u"bob";
        return QELAPI::Identity(login, u"text2", password, u"", u"text5", authAt);
    }
    std::u16string NextName() { return u"soak" + tools::Wide(std::to_string(++serial)); }
    // The verifier and the servers' key block, as a login leaves them.
    bool InstallKeys() {
        const std::string der = keys[0].PublicKeyBytes();
        QELAPI::Identity::SetVerifierKey(reinterpret_cast<const uint8_t*>(der.data()), der.size());
        // The first server's block serves for all three, since Start builds them from the same two
        // keys.
        const std::vector<uint8_t> block = auth[0]->KeyBlock();
        return QELAPI::Identity::InstallPublicKeyBlock(block.data(), block.size()) == 0;
    }
    // Puts the servers, the socket table and the session-lost switch back to normal, so that one
    // round's fault does not leak into the next. It needs all six servers to exist, and it does
    // not undo anything set through FailCall.
    void ClearFaults() {
        for (auto& s : auth) s->SetFault(AuthFault::None);
        for (auto& s : dirs) s->SetFault(DirFault::None);
        faulty.CapSends(0);
        faulty.HangConnects(false);
        QELAPI::AuthSocket::SetReadStatusMinus7AsSessionLost(false);
    }
};

// Creates an empty World and nothing more; no server runs and no service is installed until Start.
SoakWorld::SoakWorld(HangWatch& watch, Tally& tally) : watch_(watch), tally_(tally), w_(std::make_unique<World>()) {}

// Stop returns at once when the World is already gone, so an explicit Stop before destruction does
// no harm.
SoakWorld::~SoakWorld() { Stop(); }

// Gives up with false at the first step that fails and leaves the World half built. Stop checks
// each server for null, so it can be called after such a failure as well.
bool SoakWorld::Start() {
    World& w = *w_;
    // The socket table and the registry have to be in place before the logins further down, which
    // already go through the kit.
    os::GetServices().sockets = &w.faulty;
    w.store = std::make_unique<os::FileRegistry>(w.dir.Path() + "registry");
    os::GetServices().registry = w.store.get();
    QELCommon::QELEventLog::SetFolder(w.dir.Path());
    for (auto& k : w.keys) k.Create(0);
    const std::string der = w.keys[0].PublicKeyBytes();
    // Just the public half of the authority's key is stored; the servers below receive the key
    // itself.
    if (!w.store->WriteValue(QELAPI::VERIFIER_KEY_PATH, QELAPI::VERIFIER_KEY_VALUE,
                             os::RegistryValue::Binary(reinterpret_cast<const uint8_t*>(der.data()), der.size())))
        return false;
    // All three servers share keys and accounts, so a login that moves on to the next one can
    // still succeed. They are listed in index order, and faults meant for one server go on index
    // 0.
    for (auto& s : w.auth) {
        s = std::make_unique<tools::AuthServer>(w.real, w.keys[0], w.keys[1]);
        s->AddAccount({u"ann", u"secretann", w.keys[2], 100, u""});
        s->AddAccount({u"bob", u"secretbob", w.keys[3], 101, u"Speedy"});
        if (!s->Start()) return false;
        w.authAt.push_back(Loopback(s->Port()));
    }
    // Unlike the authentication servers, these do not share their entries: an entry added to one
    // is unknown to the next. Several expected statuses in Rounds depend on that.
    for (int i = 0; i < 3; ++i) {
        w.dirs[i] = std::make_unique<tools::DirServer>(w.real);
        // Small pieces, so listings come in several.
        w.dirs[i]->SetEntitiesPerPiece(3);
        // Well inside the time-out, so a busy machine still sees the reply in time.
        w.dirs[i]->SetReplyDelayMs(kTimeoutMs / 4);
        if (!w.dirs[i]->Start()) return false;
        w.dirAt[i] = Loopback(w.dirs[i]->Port());
    }
    w.client = std::make_unique<QELAPI::Identity>(w.User(0, u"secretann"));
    w.answering = std::make_unique<QELAPI::Identity>(w.User(1, u"secretbob"));
    // These logins run without any fault and get 3000 ms instead of the short time-out, because
    // the authenticated rounds cannot work without both identities.
    if (w.client->Authenticate(0, false, 3000, false, {}) != 0) return false;
    if (w.answering->Authenticate(0, false, 3000, false, {}) != 0) return false;
    w.secure = std::make_unique<tools::DirServer>(w.real);
    // The server is handed a bare pointer, so the identity must outlive it. Stop keeps to this by
    // resetting the server before the identity.
    w.secure->SetAnsweringIdentity(w.answering.get());
    if (!w.secure->Start()) return false;
    w.secureAt = Loopback(w.secure->Port());
    // The session name stays the same for the whole run: the game rounds derive the folder from it
    // and look for it in the browse. The player count is changed by those rounds.
    w.facts.sessionName = "Soak Run";
    w.facts.maxPlayers = 4;
    w.facts.players = 1;
    return true;
}

// The order matters. The servers stop first, then the kit shuts down while the tables, servers and
// identities still exist, and then the objects are released. The service pointers are cleared
// before the World goes, as they point at the socket table and the registry inside it.
void SoakWorld::Stop() {
    if (!w_) return;
    World& w = *w_;
    if (w.secure) w.secure->Stop();
    for (auto& s : w.dirs)
        if (s) s->Stop();
    for (auto& s : w.auth)
        if (s) s->Stop();
    QELAPI::ShutdownClientKit();
    w.secure.reset();
    for (auto& s : w.dirs) s.reset();
    for (auto& s : w.auth) s.reset();
    w.client.reset();
    w.answering.reset();
    QELAPI::Identity::ResetProcessStateForTest();
    os::GetServices().sockets = nullptr;
    os::GetServices().registry = nullptr;
    w_.reset();
}

// Clears what the servers have recorded, on all seven of them. It needs a World that Start has
// completed, since the authenticated server is used without a null check.
void SoakWorld::ForgetServerLogs() {
    for (auto& s : w_->dirs) s->ClearLog();
    w_->secure->ClearLog();
    for (auto& s : w_->auth) s->ClearLogins();
}

std::string SoakWorld::KitSockets() {
    size_t live = 0;
    // Asks for the engine without creating one, so a report made before any kit call shows 0
    // sockets. The list of live sockets is read under the kit's own lock because other threads may
    // change it.
    if (QELAPI::SocketEngine* e = QELAPI::GetWinsockIfMade()) {
        QELAPI::CritSectLock lock(e->kitLock);
        live = e->live.size();
    }
    return std::to_string(live) + " kit sockets, " + std::to_string(w_->secure->AnsweringConnections()) +
           " answering on the authenticated server";
}

// Returns true as soon as no kit socket is left, or when there is no engine at all, and false
// after waitMs. The lock is taken afresh on each poll and released between polls, so that other
// threads get the chance to remove their sockets.
bool SoakWorld::KitSocketsGone(uint32_t waitMs) {
    return Within(waitMs, [] {
        QELAPI::SocketEngine* e = QELAPI::GetWinsockIfMade();
        if (!e) return true;
        QELAPI::CritSectLock lock(e->kitLock);
        return e->live.empty();
    });
}

// Builds the list without making a single call; the work happens when a round is invoked. The
// closures hold the World, the watch and the tally by reference, and copy the row, the mode name
// and the helper lambdas, because those are locals that end with this method.
std::vector<Round> SoakWorld::Rounds() {
    World& w = *w_;
    HangWatch& watch = watch_;
    Tally& tally = tally_;
    // One watched call, its status noted against what the mode leads to.
    auto call = [&watch, &tally](const std::string& mode, const std::string& op, uint32_t limitMs,
                                 const std::function<int32_t()>& fn, const std::function<bool(int32_t)>& ok) {
        int32_t status;
        const uint64_t start = os::MonotonicMs64();
        {
            // The watch covers the call alone: its scope closes before the result is noted, so
            // time spent in the tally cannot look like a hang.
            Watched watched(watch, mode + ": " + op, limitMs);
            status = fn();
        }
        tally.Note(mode, op, status, ok(status), os::MonotonicMs64() - start);
        return status;
    };
    // For calls whose outcome depends on timing or on an earlier failure. They are still watched,
    // so such a call must end within its limit whatever it returns.
    const auto anyStatus = [](int32_t) { return true; };

    // Every call of the directory client on the three plain servers; `good`
    // says whether the mode leaves a server that answers.
    auto directoryCalls = [&w, &tally, call, anyStatus](const std::string& mode, bool good, int32_t addStatus,
                                                        bool listingsFail, int32_t renewStatus) {
        const std::u16string name = w.NextName();
        const uint32_t limit = CallLimit(kTimeoutMs, 3);
        // With a good server left the call must return 0; with none it must return some error,
        // whichever that is.
        const auto expect = [good](int32_t s) { return good ? s == 0 : s != 0; };
        IPSocket::Address accepted;
        QELDir::DataObjectSet info{QELCommon::DataObject("ServiceInfo", std::string("\x01\x02soak", 6))};
        // The add comes first because the later expectations hang on it. It also reports which
        // server took the entry, and the set-objects call needs that address.
        const int32_t added = call(
            mode, "add", limit,
            [&] {
                return QELAPI::AddService(nullptr, w.dirAt, 3, &accepted, kDir, name, u"A soak", kEntry, 6, 60, true,
                                          false, info, kTimeoutMs, false, {});
            },
            [addStatus](int32_t s) { return s == addStatus; });
        // If the add failed there is nothing to renew, fetch or remove, so most of the later
        // checks accept any status instead of reporting the same failure again.
        const bool stored = added == 0;
        // After a stored entry and with a good server, the renewal must return exactly
        // renewStatus, which is not always 0. With no good server it must fail, and without a
        // stored entry any status passes.
        call(
            mode, "renew", limit,
            [&] {
                return QELAPI::RenewService(nullptr, w.dirAt, 3, nullptr, kDir, name, kEntry, 6, 60, kTimeoutMs, false,
                                            {});
            },
            stored && good ? Ok([renewStatus](int32_t s) { return s == renewStatus; }) : stored ? Ok(expect)
                                                                                             : Ok(anyStatus));
        if (stored) {
            QELDir::DataObjectSet newer{QELCommon::DataObject("ServiceInfo", "players=2")};
            // Goes straight to the server that accepted the entry, so there is no other one to
            // move on to and the limit is that of a single server, 7600 ms.
            call(
                mode, "set objects", CallLimit(kTimeoutMs, 1),
                [&] {
                    return QELAPI::SetServiceDataObjectsAtAddress(nullptr, &accepted, kDir, name,
                                                                  IPSocket::Address::FromNetAddress6(kEntry), newer, 0,
                                                                  kTimeoutMs, false, {});
                },
                IsZero);
        }
        QELDir::DataObjectSet wanted{QELCommon::DataObject("ServiceInfo", "")};
        std::list<QELDir::DirEntity> listing;
        // Success is demanded only when a server answers and the mode does not break listings.
        // Otherwise any status passes, and the check that follows still applies.
        const int32_t listed = call(
            mode, "list", limit,
            [&] {
                return QELAPI::GetDirectory(nullptr, w.dirAt, 3, nullptr, kDir, &listing, kFlags, wanted, nullptr,
                                            nullptr, kTimeoutMs, false, {});
            },
            [good, listingsFail](int32_t s) { return good && !listingsFail ? s == 0 : true; });
        // A listing that failed must leave the list empty; entries gathered before the error may
        // not reach the caller.
        if (listed != 0 && !listing.empty())
            tally.Problem("listing", mode + ": a failed listing handed back " + std::to_string(listing.size()));
        QELDir::DirEntity one;
        call(
            mode, "get", limit,
            [&] {
                return QELAPI::GetService(nullptr, w.dirAt, 3, nullptr, kDir, name, kEntry, 6, &one, kFlags, wanted,
                                          kTimeoutMs, false, {});
            },
            stored ? Ok(expect) : Ok(anyStatus));
        // The same renewal finishing through a completion on the kit's thread.
        gRenewDone = -1;
        // The lambda captures nothing and writes to a global, so it stays valid even if it runs
        // after this frame has ended.
        QELAPI::CompletionContainer<QELAPI::DirResult> c([](QELAPI::DirResult r) { gRenewDone = r.status; });
        call(
            mode, "renew async", limit,
            [&]() -> int32_t {
                // An asynchronous call returns SOCK_STARTED when the completion will carry the
                // result. Any other value is the final status, and waiting for a completion would
                // then use up the whole limit.
                const int32_t started = QELAPI::RenewService(nullptr, w.dirAt, 3, nullptr, kDir, name, kEntry, 6, 60,
                                                             kTimeoutMs, true, c);
                if (started != QELAPI::SOCK_STARTED) return started;
                Within(CallLimit(kTimeoutMs, 3), [] { return gRenewDone.load() != -1; });
                return gRenewDone.load();
            },
            stored ? Ok(expect) : Ok([](int32_t s) { return s != -1 && s != QELAPI::SOCK_STARTED; }));
        // Takes the entry away again, so that entries do not pile up on the servers from round to
        // round.
        call(
            mode, "remove", limit,
            [&] {
                return QELAPI::RemoveService(nullptr, w.dirAt, 3, nullptr, kDir, name, kEntry, 6, kTimeoutMs, false,
                                             {});
            },
            stored ? Ok(expect) : Ok(anyStatus));
    };

    // The fault-free round comes first and shows that the calls work before any fault is added.
    std::vector<Round> rounds;
    rounds.push_back({"directory, no fault", [&w, directoryCalls] {
                          directoryCalls("directory, no fault", true, 0, false, 0);
                          w.ClearFaults();
                      }});
    for (const DirRow& row : kDirRows) {
        // Here the fault is on the first server and applies to every request. Two good servers
        // remain, so all calls are expected to succeed whatever the row says about failing alone.
        rounds.push_back({std::string("directory, one server: ") + row.name, [&w, directoryCalls, row] {
                              const std::string mode = std::string("directory, one server: ") + row.name;
                              if (row.fault == DirFault::SessionLost)
                                  QELAPI::AuthSocket::SetReadStatusMinus7AsSessionLost(true);
                              w.dirs[0]->SetFault(row.fault, 0, row.prefix);
                              directoryCalls(mode, true, 0, false, 0);
                              w.ClearFaults();
                          }});
        rounds.push_back({std::string("directory, second request: ") + row.name, [&w, directoryCalls, row] {
                              const std::string mode = std::string("directory, second request: ") + row.name;
                              if (row.fault == DirFault::SessionLost)
                                  QELAPI::AuthSocket::SetReadStatusMinus7AsSessionLost(true);
                              // Faults of the connection itself need every request.
                              if (row.fault == DirFault::Refuse || row.fault == DirFault::CloseAtAccept) return;
                              // The 2 selects the second request, where 0 in the other rounds
                              // means every one. With a drop, for example, the add is request 1
                              // and is stored on the first server; the renewal is request 2, gets
                              // no usable answer there and moves on to a server without the entry,
                              // giving DIRS_NOT_FOUND. For a lost session, or a fault that does
                              // not fail alone, the renewal must return 0.
                              w.dirs[0]->SetFault(row.fault, 2, row.prefix);
                              // The renewal is that second request: the next server has no such entry.
                              directoryCalls(mode, true, 0, false, row.failsAlone && row.fault != DirFault::SessionLost
                                                                         ? tools::DIRS_NOT_FOUND
                                                                         : 0);
                              w.ClearFaults();
                          }});
        // Nothing is left to fall back on, so the row's own status is what the add must return.
        // Slow and trickling servers still count as good. Pieces out of order spoil the listing
        // alone, so for that row just the list call is excused.
        rounds.push_back({std::string("directory, every server: ") + row.name, [&w, directoryCalls, row] {
                              const std::string mode = std::string("directory, every server: ") + row.name;
                              if (row.fault == DirFault::SessionLost)
                                  QELAPI::AuthSocket::SetReadStatusMinus7AsSessionLost(true);
                              for (auto& s : w.dirs) s->SetFault(row.fault, 0, row.prefix);
                              directoryCalls(mode, !row.failsAlone, row.allThree,
                                             row.fault == DirFault::PiecesOutOfOrder, 0);
                              w.ClearFaults();
                          }});
    }

    // Several callers at once while the first server misbehaves: each call is
    // its own record on the shared engine.
    for (const DirFault fault : {DirFault::Stall, DirFault::Drop, DirFault::Trickle, DirFault::SessionLost}) {
        // The search takes the display name from the table above. Each of the four faults has a
        // row there; a fault added to the loop without one would leave this pointer null and be
        // dereferenced on the mode line.
        const DirRow* row = nullptr;
        for (const DirRow& r : kDirRows)
            if (r.fault == fault) row = &r;
        const std::string mode = std::string("directory, four callers: ") + row->name;
        rounds.push_back({mode, [&w, call, mode, fault] {
                              if (fault == DirFault::SessionLost)
                                  QELAPI::AuthSocket::SetReadStatusMinus7AsSessionLost(true);
                              w.dirs[0]->SetFault(fault);
                              std::vector<std::u16string> names;
                              // All four names are drawn before the first thread starts, because
                              // the counter behind them is not protected.
                              for (int t = 0; t < 4; ++t) names.push_back(w.NextName());
                              std::vector<std::thread> callers;
                              // Each caller has its own name and copies what it needs, while the
                              // World is shared. The call helper reports to the same watch and
                              // tally from four threads at once, so both must stand concurrent
                              // use.
                              for (int t = 0; t < 4; ++t)
                                  callers.emplace_back([&w, call, mode, name = names[t]] {
                                      const uint32_t limit = CallLimit(kTimeoutMs, 3);
                                      call(
                                          mode, "add", limit,
                                          [&] {
                                              return QELAPI::AddService(nullptr, w.dirAt, 3, nullptr, kDir, name,
                                                                        u"d", kEntry, 6, 60, false, false, {},
                                                                        kTimeoutMs, false, {});
                                          },
                                          IsZero);
                                      QELDir::DirEntity e;
                                      // Has to find the entry just added. The fault does not
                                      // change during the round, so the add and the get should
                                      // settle on the same server.
                                      call(
                                          mode, "get", limit,
                                          [&] {
                                              return QELAPI::GetService(nullptr, w.dirAt, 3, nullptr, kDir, name,
                                                                        kEntry, 6, &e, kFlags, {}, kTimeoutMs, false,
                                                                        {});
                                          },
                                          IsZero);
                                      call(
                                          mode, "remove", limit,
                                          [&] {
                                              return QELAPI::RemoveService(nullptr, w.dirAt, 3, nullptr, kDir, name,
                                                                           kEntry, 6, kTimeoutMs, false, {});
                                          },
                                          IsZero);
                                  });
                              // The callers must be finished before the faults are cleared, or
                              // their last calls would run against healthy servers.
                              for (auto& t : callers) t.join();
                              w.ClearFaults();
                          }});
    }

    // The kit's own sockets misbehaving: sends cut short, connects that never
    // finish, a failing receive or socket.
    rounds.push_back({"sockets: sends of one byte", [&w, directoryCalls] {
                          // Every message then leaves in as many sends as it has bytes, so the kit
                          // has to carry on correctly after a partial send. The results must be
                          // the same as without a fault.
                          w.faulty.CapSends(1);
                          directoryCalls("sockets: sends of one byte", true, 0, false, 0);
                          w.ClearFaults();
                      }});
    rounds.push_back({"sockets: connects hang", [&w, call] {
                          // No connect completes, so each server costs its time-out in turn. The
                          // add must fail, and do so within the limit for three servers.
                          w.faulty.HangConnects(true);
                          IPSocket::Address accepted;
                          call(
                              "sockets: connects hang", "add", CallLimit(kTimeoutMs, 3),
                              [&] {
                                  return QELAPI::AddService(nullptr, w.dirAt, 3, &accepted, kDir, w.NextName(), u"d",
                                                            kEntry, 6, 60, false, false, {}, kTimeoutMs, false, {});
                              },
                              [](int32_t s) { return s != 0; });
                          w.ClearFaults();
                      }});
    const std::pair<const char*, os::SockCall> failing[] = {{"receive reset", os::SockCall::Recv},
                                                            {"send reset", os::SockCall::Send},
                                                            {"socket refused", os::SockCall::Open},
                                                            {"connect refused", os::SockCall::Connect}};
    for (const auto& [what, which] : failing) {
        const std::string mode = std::string("sockets: ") + what;
        // A structured binding cannot be captured by a lambda in C++17, so the value is copied
        // into an ordinary variable first.
        const os::SockCall kind = which;
        rounds.push_back({mode, [&w, call, anyStatus, mode, kind] {
                              // The failure is armed afresh before each of the two calls, so the
                              // second one meets it as well. All four kinds report ConnReset,
                              // whatever the row's text says. Either status is accepted; what
                              // counts is that the calls end in time.
                              w.faulty.FailCall(kind, 1, os::SockError::ConnReset);
                              const std::u16string name = w.NextName();
                              // One server has nowhere to move on to; three have.
                              call(
                                  mode, "add on one", CallLimit(kTimeoutMs, 1),
                                  [&] {
                                      return QELAPI::AddService(nullptr, w.dirAt, 1, nullptr, kDir, name, u"d", kEntry,
                                                                6, 60, false, false, {}, kTimeoutMs, false, {});
                                  },
                                  anyStatus);
                              w.faulty.FailCall(kind, 1, os::SockError::ConnReset);
                              call(
                                  mode, "remove on three", CallLimit(kTimeoutMs, 3),
                                  [&] {
                                      return QELAPI::RemoveService(nullptr, w.dirAt, 3, nullptr, kDir, name, kEntry, 6,
                                                                   kTimeoutMs, false, {});
                                  },
                                  anyStatus);
                          }});
    }

    // Logins under every fault of the authentication servers.
    rounds.push_back({"login", [&w, call, &tally] {
                          for (const AuthRow& row : kAuthRows) {
                              const std::string mode = std::string("login: ") + row.name;
                              // Drops the verifier key and key block left by the previous row. The
                              // rows about the block depend on this, since a login that already
                              // had the block would not run into their fault.
                              QELAPI::Identity::ResetProcessStateForTest();
                              const bool blockFault =
                                  row.fault == AuthFault::BlockLength || row.fault == AuthFault::BlockRefused;
                              for (int i = 0; i < 3; ++i) {
                                  // Every server is reset first, because a row that hits all three
                                  // may be followed by one that hits only the first.
                                  w.auth[i]->SetFault(AuthFault::None);
                                  if (i == 0 || row.allServers) w.auth[i]->SetFault(row.fault);
                              }
                              // Login faults hit the login alone: the key block is there already.
                              if (!blockFault) w.InstallKeys();
                              QELAPI::Identity id = w.User(0, u"secretann");
                              const int32_t status = call(
                                  mode, "authenticate", CallLimit(kTimeoutMs, 3),
                                  [&] { return id.Authenticate(0, false, kTimeoutMs, false, {}); },
                                  [&row](int32_t s) { return s == row.status; });
                              // The getters hand over objects that the caller must delete, hence
                              // the owning pointers. Success has to leave both a certificate and a
                              // private key, and a failed login must not leave the pair.
                              std::unique_ptr<QELAuth::Auth1Certificate> cert(id.GetCertificate());
                              std::unique_ptr<QELCrypt::EGPrivateKey> key(id.GetPrivateKey());
                              if ((status == 0) != (cert && key))
                                  tally.Problem("login state", mode + ": a certificate after status " +
                                                                   std::to_string(status) + " is " +
                                                                   (cert ? "there" : "missing"));
                          }
                          w.ClearFaults();
                          // The last table row was a block fault, so the process is left without a
                          // usable block. Installing it again makes the next login meet a wrong
                          // password and nothing else.
                          QELAPI::Identity::ResetProcessStateForTest();
                          if (!w.InstallKeys()) tally.Problem("login state", "the key block does not install again");
                          QELAPI::Identity wrong = w.User(0, u"guess");
                          call(
                              "login: wrong password", "authenticate", CallLimit(kTimeoutMs, 3),
                              [&] { return wrong.Authenticate(0, false, kTimeoutMs, false, {}); },
                              [](int32_t s) { return s == -1505; });
                          // A login finishing through its completion.
                          gLoginDone = -1;
                          // Gets five times the usual time-out, 2000 ms, because this login is
                          // meant to succeed. The limit grows with it: 2000 * 3 * 3 * 3 + 4000 =
                          // 58000 ms with two reopens.
                          QELAPI::Identity later = w.User(1, u"secretbob");
                          call(
                              "login: asynchronous", "authenticate", CallLimit(kTimeoutMs * 5, 3),
                              [&]() -> int32_t {
                                  // As with the asynchronous renewal, the completion is awaited
                                  // only after SOCK_STARTED. If it does not come, the value stays
                                  // -1 and the zero check reports it.
                                  const int32_t started = later.Authenticate(
                                      0, false, kTimeoutMs * 5, true,
                                      QELAPI::CompletionContainer<QELAPI::Identity::AuthResult>(
                                          [](QELAPI::Identity::AuthResult r) { gLoginDone = r.status; }));
                                  if (started != QELAPI::SOCK_STARTED) return started;
                                  Within(CallLimit(kTimeoutMs * 5, 3), [] { return gLoginDone.load() != -1; });
                                  return gLoginDone.load();
                              },
                              IsZero);
                          // The completion can arrive before the identity has finished its own
                          // work. The identity is a local of this round, so up to two seconds are
                          // allowed for it to come to rest before it is destroyed.
                          Within(2000, [&] { return !later.InProgress(); });
                      }});

    // The logged-in client on the server that answers through authenticated sockets.
    auto secureCalls = [&w, call](const std::string& mode) {
        // Passing the logged-in client where the plain rounds pass null is what selects the
        // authenticated sockets. There is one server and no second chance, so the time-out is 2000
        // ms, the limit 22000 ms, and all three calls must return 0.
        const std::u16string name = w.NextName();
        const uint32_t limit = CallLimit(kTimeoutMs * 5, 1);
        call(
            mode, "add", limit,
            [&] {
                return QELAPI::AddService(w.client.get(), &w.secureAt, 1, nullptr, kDir, name, u"Secure", kEntry, 6,
                                          60, true, false, {}, kTimeoutMs * 5, false, {});
            },
            IsZero);
        std::list<QELDir::DirEntity> listing;
        call(
            mode, "list", limit,
            [&] {
                return QELAPI::GetDirectory(w.client.get(), &w.secureAt, 1, nullptr, kDir, &listing,
                                            QELDir::GF_LISTING, {}, nullptr, nullptr, kTimeoutMs * 5, false, {});
            },
            IsZero);
        call(
            mode, "remove", limit,
            [&] {
                return QELAPI::RemoveService(w.client.get(), &w.secureAt, 1, nullptr, kDir, name, kEntry, 6,
                                             kTimeoutMs * 5, false, {});
            },
            IsZero);
    };
    rounds.push_back({"authenticated directory", [secureCalls] { secureCalls("authenticated directory"); }});
    // The same calls with each send cut to one byte, so the authenticated exchange is put together
    // from the smallest possible pieces as well.
    rounds.push_back({"authenticated directory, sends of one byte", [&w, secureCalls] {
                          w.faulty.CapSends(1);
                          secureCalls("authenticated directory, sends of one byte");
                          w.ClearFaults();
                      }});

    // The game's own directory threads: a hosted game's entry and a browse of the folders.
    struct GameRow {
        const char* name;
        DirFault fault;
        bool everyServer;
    };
    const GameRow gameRows[] = {{"no fault", DirFault::None, false},
                                {"one server stalls", DirFault::Stall, false},
                                {"one server drops", DirFault::Drop, false},
                                {"every server refuses", DirFault::Refuse, true},
                                {"every server stalls", DirFault::Stall, true}};
    // The array of rows is a local of this method, so each closure takes its row by value.
    for (const GameRow& row : gameRows) {
        const std::string mode = std::string("game directory: ") + row.name;
        rounds.push_back({mode, [&w, call, &tally, mode, row] {
                              for (int i = 0; i < 3; ++i)
                                  if (i == 0 || row.everyServer) w.dirs[i]->SetFault(row.fault);
                              // With the fault on the first server alone, two others can still
                              // host and list. With it everywhere, hosting must fail and the
                              // browse is just started and stopped.
                              const bool good = !row.everyServer;
                              InternetDirectorySettings settings;
                              for (int i = 0; i < 3; ++i)
                                  settings.servers[i] = "127.0.0.1:" + std::to_string(w.dirs[i]->Port());
                              settings.publishAddress = "127.0.0.2";
                              settings.callTimeoutMs = kTimeoutMs;
                              {
                                  // An earlier game round leaves two players and a running race
                                  // behind. Starting from one player is what makes the later
                                  // change to two visible in the published entry.
                                  std::lock_guard<std::mutex> g(w.factsLock);
                                  w.facts.players = 1;
                                  w.facts.raceRunning = 0;
                              }
                              // The callback takes the lock and returns a copy, so the directory
                              // can fetch the facts from its own thread while the round changes
                              // them.
                              InternetDirectory directory(&w.clock, [&w] {
                                  std::lock_guard<std::mutex> g(w.factsLock);
                                  return w.facts;
                              });
                              directory.SetSettings(settings);
                              const int32_t hosted = call(
                                  mode, "host", CallLimit(kTimeoutMs, 3),
                                  [&] { return directory.RegisterHostedGame(nullptr); },
                                  [good](int32_t s) { return good ? s == 0 : s != 0; });
                              if (hosted == 0) {
                                  {
                                      // The lock is released before UpdateHostEntry, because the
                                      // directory's callback takes the same lock to read the new
                                      // facts.
                                      std::lock_guard<std::mutex> g(w.factsLock);
                                      w.facts.players = 2;
                                      w.facts.raceRunning = 1;
                                  }
                                  directory.UpdateHostEntry();
                                  // A minute on: the entry is renewed.
                                  w.clock.now += DIRECTORY_RENEW_MS + 1000;
                                  // Moving the manual clock wakes no thread, so the directory is
                                  // prompted to look at the time again.
                                  directory.Nudge();
                                  // The browse below must find the published record.
                                  const IPSocket::Address at = directory.AcceptingServer();
                                  // The folder follows from the session name, so the check looks
                                  // in the same place where the game should have been listed.
                                  const std::u16string path =
                                      tools::Wide(DirectoryFolderPath(DirectoryFolderNumber(w.facts.sessionName)));
                                  for (auto& s : w.dirs) {
                                      // Only the server that accepted the entry is examined; the
                                      // others do not hold it. Ports tell the servers apart, as
                                      // all of them listen on the loopback address.
                                      if (!(Loopback(s->Port()) == at)) continue;
                                      // Publishing happens in the background, so the server's own
                                      // record is polled. The initial entry said one player, so a
                                      // count of 2 shows that the update arrived and not merely
                                      // that the entry exists.
                                      const bool published = Within(CallLimit(kTimeoutMs, 1), [&] {
                                          auto entry = s->FindService(path, tools::Wide(DIRECTORY_ENTRY_NAME));
                                          GameListEntry e;
                                          return entry && GameEntryFromService(*entry, &e) && e.players == 2;
                                      });
                                      if (!published) tally.Problem("publish", mode + ": the new player count is not listed");
                                  }
                              }
                              // Shared between the round and the browse callback and guarded by
                              // its own lock. The callback holds a reference count on it, so the
                              // record stays alive for as long as the callback does.
                              struct Seen {
                                  std::mutex lock;
                                  int ends = 0, failures = 0;
                                  bool ours = false;
                              };
                              auto seen = std::make_shared<Seen>();
                              const std::string ourName = w.facts.sessionName;
                              directory.Browse([seen, ourName](const GameListEntry* e) {
                                  std::lock_guard<std::mutex> g(seen->lock);
                                  // The callback receives three kinds of value: the failure mark,
                                  // null for the end of the list, or a real entry. The mark is
                                  // compared first because it is not an entry and its name must
                                  // not be read.
                                  if (e == GAME_LIST_FAILED)
                                      ++seen->failures;
                                  else if (!e)
                                      ++seen->ends;
                                  else if (ourName == e->name)
                                      seen->ours = true;
                                  return 1;
                              });
                              if (good) {
                                  // Eight folders, each listed and its games read.
                                  const uint32_t limit = 8 * CallLimit(kTimeoutMs, 3);
                                  // Turns the outcome into a status: 0 for exactly one end and no
                                  // failure, otherwise -1. A browse that is still running when the
                                  // wait gives up has no end recorded and so also yields -1. With
                                  // two reopens the limit is 8 * 14800 = 118400 ms.
                                  const int32_t browsed = call(
                                      mode, "browse", limit,
                                      [&]() -> int32_t {
                                          Within(limit, [&] { return !directory.Browsing(); });
                                          std::lock_guard<std::mutex> g(seen->lock);
                                          return seen->ends == 1 && seen->failures == 0 ? 0 : -1;
                                      },
                                      IsZero);
                                  // Held until this branch closes and no further. StopBrowse below
                                  // must run without it, or a callback waiting for the lock could
                                  // hold up the stop.
                                  std::lock_guard<std::mutex> g(seen->lock);
                                  // Looked at only if both hosting and browsing worked, so an
                                  // earlier failure is not reported a second time.
                                  if (browsed == 0 && hosted == 0 && !seen->ours)
                                      tally.Problem("browse", mode + ": the hosted game is not in the list");
                              } else {
                                  // A pause of 200 ms, half the call time-out, lets the browse get
                                  // under way, so that with stalling servers the stop arrives
                                  // while a call is still waiting.
                                  std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs / 2));
                              }
                              // StopBrowse gives no status, so the lambda supplies 0 and just the
                              // time taken is judged. Stopping must be possible in the middle of a
                              // browse that is getting no answers.
                              call(
                                  mode, "stop browse", CallLimit(kTimeoutMs, 3),
                                  [&] {
                                      directory.StopBrowse();
                                      return 0;
                                  },
                                  IsZero);
                              // Runs after a failed hosting too. Its limit is the directory's own
                              // stopping time plus the slack, and does not depend on the number of
                              // servers.
                              call(
                                  mode, "stop host", DIRECTORY_STOP_WAIT_MS + kSlackMs,
                                  [&] {
                                      directory.StopHost();
                                      return 0;
                                  },
                                  IsZero);
                              // Comes after both stops, so they too are tried with the fault still
                              // in force.
                              w.ClearFaults();
                          }});
    }
    return rounds;
}

}  // namespace kitsoak
