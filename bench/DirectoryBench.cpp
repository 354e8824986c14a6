// The directory client's costs, each read as a ratio to a baseline of the same
// run: a 100-entity reply packed and unpacked against copying its bytes; 1 KB
// messages through a message socket against the bare stream socket; a browse
// (8 listings, then 240 service reads) against 248 bare status requests.

#include <benchmark/benchmark.h>

#include "BoreaApi/ClientKit.h"
#include "BoreaApi/DirectoryClient.h"
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/TMsgSocket.h"
#include "BoreaApi/msg/Dir/DirMessages.h"
#include "os/LoopbackPeer.h"
#include "os/Services.h"
#include "os/SocketTable.h"
#include "tools/kit/DirServer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace QELAPI;

// Builds the reply that the copy, pack and unpack benchmarks share, so that their times refer to
// the same content.
QELMsg::SMsgDirG2MultiEntityReply HundredEntities() {
    QELMsg::SMsgDirG2MultiEntityReply r;
    r.getFlags = QELDir::GF_LISTING | QELDir::GF_OBJECT_TYPES | QELDir::GF_OBJECT_DATA;
    r.dataTypes.insert(QELCommon::DataObject("ServiceInfo", ""));
    for (int i = 0; i < 100; ++i) {
        DirEntity e;
        e.kind = QELDir::KIND_SERVICE;
        e.name = u"ZVeldr";
        e.displayName = u"Game number " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        // The explicit length is needed because the bytes include zeros; without it the string
        // would end after the third byte.
        e.netAddress = std::string("\x08\xFC\x7F\x00\x00\x01", 6);
        // Each entity carries 88 bytes of its own value, i, so no two payloads are alike.
        e.dataObjects.insert(QELCommon::DataObject("ServiceInfo", std::string(88, static_cast<char>(i))));
        r.entities.push_back(e);
    }
    r.lastPiece = true;
    return r;
}

void BM_ReplyCopyBaseline(benchmark::State& state) {
    auto r = HundredEntities();
    // Pack has to come first: the header pointer and data length read next describe the packed
    // message.
    r.Pack();
    std::vector<uint8_t> bytes(r.GetHeaderPtr(), r.GetHeaderPtr() + r.GetDataLen());
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_ReplyCopyBaseline);

void BM_ReplyPack100(benchmark::State& state) {
    auto r = HundredEntities();
    for (auto _ : state) benchmark::DoNotOptimize(r.Pack());
}
BENCHMARK(BM_ReplyPack100);

void BM_ReplyUnpack100(benchmark::State& state) {
    auto r = HundredEntities();
    r.Pack();
    // Made once outside the loop, so a pass times just the building of a reply from received
    // bytes, and its destruction.
    QELMsg::SmallMessage received(r.GetDataLen(), r.GetHeaderPtr());
    for (auto _ : state) {
        QELMsg::SMsgDirG2MultiEntityReply back(received);
        benchmark::DoNotOptimize(back.entities.size());
    }
}
BENCHMARK(BM_ReplyUnpack100);

// Installs a socket table in the global services for the length of one benchmark. The destructor
// shuts the client kit down while the table is still installed, and only then clears the pointer;
// the table itself is destroyed after the destructor body.
struct Kit {
    Kit() {
        QELEventLog::SetEnabled(false);
        os::GetServices().sockets = &table;
    }
    ~Kit() {
        ShutdownClientKit();
        os::GetServices().sockets = nullptr;
    }
    os::PosixSocketTable table;
};

void Echo1K(benchmark::State& state, bool framed) {
    // Declared before the peer and sockets, so it is destroyed after them and the table outlives
    // its users.
    Kit kit;
    {
        os::LoopbackPeer peer(os::PeerMode::Echo);
        IPSocket::Address a(0x0100007Fu, peer.Port());
        auto* tcp = new TCPSocket(&a);
        // Both variants run over this one TCPSocket: the framed one through s, the bare one by
        // calling tcp directly once s has been opened.
        TMsgSocket s(tcp, true, 4);
        s.Open(nullptr, 2000, false, {});
        std::vector<uint8_t> out(1028, 7), in(1028);
        for (auto _ : state) {
            if (framed) {
                s.SendRawMsg(1024, out.data(), 2000, false, false, {});
                uint32_t n = 0;
                // The received message is a new array that the caller must delete, so the framed
                // time includes that release, while the bare path reads into a reused buffer.
                delete[] s.RecvRawMsg(nullptr, &n, 2000, false, {});
            } else {
                // The bare path moves 1028 bytes, four more than the framed path's 1024-byte
                // payload.
                tcp->Send(1028, out.data(), 2000, false, false, {});
                tcp->Recv(1028, in.data(), 2000, false, {});
            }
        }
    }
}
void BM_Stream1KBare(benchmark::State& state) { Echo1K(state, false); }
void BM_Stream1KMsgSocket(benchmark::State& state) { Echo1K(state, true); }
// Wall-clock time is used because waiting for the echo would hardly show in this thread's CPU
// time.
BENCHMARK(BM_Stream1KBare)->UseRealTime();
BENCHMARK(BM_Stream1KMsgSocket)->UseRealTime();

// Registers 8 directories of 30 services outside the timed loop, then makes 8 x 31 = 248 requests
// per pass, either as one listing plus 30 service reads for each directory or as 31 renewals.
void Browse(benchmark::State& state, bool listings) {
    Kit kit;
    tools::DirServer server(kit.table);
    server.Start();
    // The address is made after Start, when the server's port is asked for.
    IPSocket::Address a(0x0100007Fu, server.Port());
    // The services all share this address and differ by path and name. The reads and renewals
    // below must repeat the same path, name and address that were registered.
    const uint8_t entry[6] = {0x08, 0xFC, 127, 0, 0, 1};
    for (int d = 1; d <= 8; ++d)
        for (int i = 0; i < 30; ++i)
            AddService(nullptr, &a, 1, nullptr, u"/ZarnokVelder/Dir_" + tools::Wide(std::to_string(d)),
                       u"g" + tools::Wide(std::to_string(i)), u"game", entry, 6, 0, false, false,
                       {QELCommon::DataObject("ServiceInfo", std::string(88, 'i'))}, 2000, false, {});
    const QELDir::DataObjectSet wanted{QELCommon::DataObject("ServiceInfo", "")};
    const uint32_t flags = QELDir::GF_LISTING | QELDir::GF_OBJECT_TYPES | QELDir::GF_OBJECT_DATA;
    for (auto _ : state) {
        for (int d = 1; d <= 8; ++d) {
            const std::u16string path = u"/ZarnokVelder/Dir_" + tools::Wide(std::to_string(d));
            if (listings) {
                // A fresh list for each directory, so entries do not pile up from one listing to
                // the next.
                std::list<DirEntity> list;
                GetDirectory(nullptr, &a, 1, nullptr, path, &list, flags, {}, nullptr, nullptr, 2000, false, {});
                for (int i = 0; i < 30; ++i) {
                    DirEntity e;
                    GetService(nullptr, &a, 1, nullptr, path, u"g" + tools::Wide(std::to_string(i)), entry, 6, &e,
                               flags, wanted, 2000, false, {});
                }
            } else {
                // There are 31 requests for 30 names: i % 30 brings the last one back to g0, and
                // this extra request matches the listing on the other side.
                for (int i = 0; i < 31; ++i)
                    RenewService(nullptr, &a, 1, nullptr, path, u"g" + tools::Wide(std::to_string(i % 30)), entry, 6,
                                 0, 2000, false, {});
            }
        }
    }
    // Stopped before the function returns, while the socket table it was given is still alive in
    // kit.
    server.Stop();
}
void BM_Browse248StatusBaseline(benchmark::State& state) { Browse(state, false); }
void BM_Browse8Listings240Services(benchmark::State& state) { Browse(state, true); }
BENCHMARK(BM_Browse248StatusBaseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Browse8Listings240Services)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
