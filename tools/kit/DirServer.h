// A directory server for tests and local play: folders, service entries and
// their data objects in memory, lifespans on an injectable clock, speaking the
// directory messages in 4-byte-prefixed plain frames. Built straight on the os
// socket table (no kit sockets), with faults that can be switched on for every
// request or only the n-th.
#pragma once

#include "BoreaApi/msg/Dir/DirEntity.h"
#include "os/SocketTable.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace QELAPI {
class Identity;
}

namespace tools {

enum class DirFault {
    None,
    Refuse,           // not listening: connections are refused
    Drop,             // half a reply, then the connection closes
    Stall,            // no reply at all
    BadPrefix,        // a frame whose 4-byte prefix is `prefixValue` (0-4)
    BadBody,          // a directory reply that does not unpack
    Encrypted,        // a frame with an encrypted header byte
    Oversized,        // a prefix above the largest message
    PiecesOutOfOrder, // listing pieces in the wrong sequence
    OtherReplyFirst,  // a reply of another kind before the right one
    SessionLost,      // the common status reply -7
    Slow,             // the right reply, held back for the reply delay
    Trickle,          // the right reply, a byte at a time
    CloseAtAccept,    // connections accepted and closed before anything is read
};

// The server's own statuses (signed 16-bit on the wire).
enum : int16_t { DIRS_OK = 0, DIRS_NOT_FOUND = -2, DIRS_NO_FOLDER = -3, DIRS_NOT_SUPPORTED = -4 };

class DirServer {
public:
    // The table must outlive the server. Port 0 takes a free one.
    explicit DirServer(os::SocketTable& table, uint16_t port = 0);
    ~DirServer();
    DirServer(const DirServer&) = delete;
    DirServer& operator=(const DirServer&) = delete;

    bool Start();
    void Stop();
    // Connections accepted from now on are answered through authenticated
    // sockets proving this identity (the peer exchange, then encrypted
    // messages; no faults on them); null goes back to plain frames.
    void SetAnsweringIdentity(const QELAPI::Identity* identity);
    size_t AnsweringConnections();
    uint16_t Port() const { return port_; }

    // nth 0: every request; else only the n-th request from now on (1 = next).
    void SetFault(DirFault fault, uint32_t nth = 0, uint32_t prefixValue = 0);
    void SetEntitiesPerPiece(uint32_t n);
    // How long a Slow reply is held back (default 200 ms).
    void SetReplyDelayMs(uint32_t ms);
    // Seconds; lifespans count on it.
    void SetClock(std::function<uint64_t()> nowSeconds);

    // "<number> <path> <name>" a request, in arrival order.
    std::vector<std::string> Log();
    // Forgets the log, so a long run does not grow it without end.
    void ClearLog();
    uint32_t Requests();
    std::optional<QELDir::DirEntity> FindService(const std::u16string& path, const std::u16string& name);
    size_t ServiceCount(const std::u16string& path);
    void AddFolder(const std::u16string& path);
    size_t OpenConnections();

private:
    struct Service {
        QELDir::DirEntity entity;
        uint64_t expires = 0;  // 0: never
    };
    struct Connection {
        os::SocketHandle handle = os::NO_SOCKET;
        std::vector<uint8_t> in, out;
        bool closeWhenSent = false;
        bool dead = false;
        bool trickle = false;
        // A held-back reply and when it goes.
        std::vector<uint8_t> held;
        uint64_t heldUntilMs = 0;
    };

    void Run();
    bool Listen();
    void AnswerAuthenticated(os::SocketHandle accepted, const os::SockAddr16& from);

public:
    struct Answering;
    // Internal: the directory's answer to one request.
    std::vector<std::vector<uint8_t>> HandleRequest(const uint8_t* body, uint32_t length);

private:
    void Serve(Connection& c);
    void Answer(Connection& c, const uint8_t* body, uint32_t length);
    std::vector<std::vector<uint8_t>> Handle(const uint8_t* body, uint32_t length, bool faultActive);
    void Expire();

    os::SocketTable& table_;
    uint16_t port_;
    os::SocketHandle listener_ = os::NO_SOCKET;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Fault changes the serving loop has taken up (a refusal needs the loop to close its listener).
    std::condition_variable applied_;
    uint64_t faultWanted_ = 0, faultApplied_ = 0;

    std::mutex mutex_;
    DirFault fault_ = DirFault::None;
    uint32_t faultNth_ = 0;
    uint32_t faultBase_ = 0;
    uint32_t prefixValue_ = 0;
    uint32_t perPiece_ = 20;
    uint32_t replyDelayMs_ = 200;
    std::function<uint64_t()> clock_;
    std::vector<std::string> log_;
    uint32_t requests_ = 0;
    size_t connections_ = 0;
    const QELAPI::Identity* answeringIdentity_ = nullptr;
    std::mutex answeringMutex_;
    std::vector<std::unique_ptr<Answering>> answering_;
    // Folder path -> services keyed by name and net address.
    std::map<std::u16string, std::map<std::pair<std::u16string, std::string>, Service>> folders_;
};

// Narrow text of a UTF-16 string (characters above 0x7F as '?').
std::string Narrow(const std::u16string& s);
std::u16string Wide(const std::string& s);

}  // namespace tools
