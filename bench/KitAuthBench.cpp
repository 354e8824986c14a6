// Authenticated sockets in memory: an encrypted round trip against the plain
// one of this run (read as a ratio), and a full peer exchange against opening
// on a kept session.

#include <benchmark/benchmark.h>

#include "BoreaApi/AuthSocket.h"
#include "BoreaApi/ClientKit.h"
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/crypt/Auth1Certificate.h"
#include "BoreaApi/crypt/EGKeys.h"
#include "os/PathsTempFolder.h"
#include "os/Services.h"
#include "os/SocketTable.h"
#include "tools/kit/AuthServer.h"
#include "tools/kit/MemorySocket.h"

#include <memory>
#include <vector>

namespace {

using namespace QELAPI;
using tools::MemorySocket;

// Measures what messages and connections cost over pairs of linked memory sockets. RoundTrip
// passes one message each way, and for the encrypted case both ends first adopt a session. Open
// times a requester authenticating against an answering socket, using two identities that are
// logged in once per process. Emptying the session table before each opening is what separates the
// full exchange from an opening on a kept session.
AuthSession* Session() {
    auto* s = new AuthSession;
    const uint8_t k[8] = {2, 4, 6, 8, 10, 12, 14, 16};
    // The key bytes and the id are fixed, so two separate session objects match and each end can
    // read what the other encrypted.
    s->key = QELCrypt::BFSymmetricKey(8, k);
    s->sessionId = 5;
    s->lifetime = 3600;
    return s;
}

// A message of n bytes out and back through two sockets.
void RoundTrip(benchmark::State& state, bool encrypted) {
    const auto n = static_cast<uint32_t>(state.range(0));
    MemorySocket wa(1), wb(1);
    MemorySocket::Link(wa, wb);
    AuthSocket a(nullptr, &wa, false, 4, true, true, false, true, false, 1800, false);
    AuthSocket b(nullptr, &wb, false, 4, true, true, false, true, false, 1800, false);
    if (encrypted) {
        a.AdoptSession(Session());
        b.AdoptSession(Session());
    }
    std::vector<uint8_t> message(n, 0x5A);
    // Writing the first byte needs n to be at least 1; the registered sizes are 100 and 8192.
    message[0] = 5;
    for (auto _ : state) {
        // Both ends run on this one thread, so each send has to come before the receive that
        // collects it. The received buffer belongs to the caller and is freed at once with
        // delete[].
        a.AuthSendRawMsg(n, message.data(), true, 1000, false, true, {});
        delete[] b.AuthRecvRawMsg(nullptr, nullptr, true, 1000, false, {});
        b.AuthSendRawMsg(n, message.data(), true, 1000, false, true, {});
        delete[] a.AuthRecvRawMsg(nullptr, nullptr, true, 1000, false, {});
    }
    // The factor 2 counts both directions: n = 100 adds 200 bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * 2);
}

void BM_PlainRoundTrip(benchmark::State& state) { RoundTrip(state, false); }
BENCHMARK(BM_PlainRoundTrip)->Arg(100)->Arg(8192);

void BM_EncryptedRoundTrip(benchmark::State& state) { RoundTrip(state, true); }
BENCHMARK(BM_EncryptedRoundTrip)->Arg(100)->Arg(8192);

// Two identities logged in at an authentication server in this process.
struct World {
    World() {
        QELCommon::QELEventLog::SetFolder(dir.Path());
        // The socket table goes into the services before the server starts and before the
        // identities log in over it.
        os::GetServices().sockets = &table;
        for (auto& k : keys) k.Create(0);
        server = std::make_unique<tools::AuthServer>(table, keys[0], keys[1]);
        server->AddAccount({u"a", u"pa", keys[2], 1, u""});
        server->AddAccount({u"b", u"pb", keys[3], 2, u""});
        server->Start();
        // The verifier is the public half of keys[0], the same key the server was given, and it is
        // set before either identity authenticates.
        const std::string verifier = keys[0].PublicKeyBytes();
        Identity::SetVerifierKey(reinterpret_cast<const uint8_t*>(verifier.data()), verifier.size());
        // The port is read only after Start, when the server is running.
        const IPSocket::Address at(0x0100007Fu, server->Port());
        requester = std::make_unique<Identity>(u"a", u"", u"pa", u"", u"", std::vector<IPSocket::Address>{at});
        answerer = std::make_unique<Identity>(u"b", u"", u"pb", u"", u"", std::vector<IPSocket::Address>{at});
        // The second login is tried only if the first returned 0, and ok stays false unless both
        // succeed.
        ok = requester->Authenticate(0, false, 5000, false, {}) == 0 && answerer->Authenticate(0, false, 5000, false, {}) == 0;
    }
    os::TempFolder dir;
    os::PosixSocketTable table;
    QELCrypt::EGPrivateKey keys[4];
    std::unique_ptr<tools::AuthServer> server;
    std::unique_ptr<Identity> requester, answerer;
    bool ok = false;
};

// Built on first use and never deleted, so the socket table that the services point at stays valid
// until the process ends.
World& TheWorld() {
    static World* w = new World;
    return *w;
}

void AnswerOnce(AuthSocket::AuthRecvRawMsgResult r, int) { delete[] r.message; }

// Opens one requester against a fresh answering socket.
void Open(benchmark::State& state, bool keep) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("no login");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!keep) {
            // With no session left to reuse, the opening has to go through the whole exchange.
            // When keep is set, nothing here empties the table, so sessions from earlier
            // iterations remain available.
            AcquireSessionTable()->ClearForTest();
            ReleaseSessionTable();
        }
        MemorySocket rw(1), aw(1);
        MemorySocket::Link(rw, aw);
        AuthSocket answering(w.answerer.get(), &aw, false, 4, true, true, false, true, true, 1800, false);
        // The answering side must already be waiting for a message, because the blocking open
        // below runs on this same thread. AnswerOnce frees whatever message arrives.
        answering.AuthRecvRawMsg(nullptr, nullptr, false, 2000, true,
                                 CompletionContainer<AuthSocket::AuthRecvRawMsgResult>(
                                     new CompletionWithContents<AuthSocket::AuthRecvRawMsgResult, int>(AnswerOnce, 0,
                                                                                                       true)));
        AuthSocket requester(w.requester.get(), &rw, false, 4, true, true, false, true, false, 1800, false);
        state.ResumeTiming();
        if (requester.OpenAndAuthenticate(true, 2000, false, {}) != 0) state.SkipWithError("exchange failed");
        state.PauseTiming();
        // Both ends are closed with the clock stopped, so the figure leaves these calls out.
        aw.Close(0, false, {});
        rw.Close(0, false, {});
        state.ResumeTiming();
    }
}

void BM_OpenWithFullExchange(benchmark::State& state) { Open(state, false); }
BENCHMARK(BM_OpenWithFullExchange)->Unit(benchmark::kMillisecond);

void BM_OpenOnKeptSession(benchmark::State& state) { Open(state, true); }
BENCHMARK(BM_OpenOnKeptSession)->Unit(benchmark::kMillisecond);

}  // namespace
