/*
 * Serves an in-memory tree of folders and services over sockets. Run, on the serving thread,
 * accepts clients and moves bytes; Serve cuts complete frames out of a connection's input, Answer
 * applies the chosen fault, and Handle reads or changes the tree and returns the reply bodies.
 * With an answering identity set, a new connection goes to an authenticated socket instead, whose
 * completions reach the same Handle through HandleRequest. The tree, the log, the counters and the
 * fault settings are shared under mutex_, while answeringMutex_ guards the list of authenticated
 * connections. Listen must succeed before the thread starts, and Stop joins the thread before it
 * closes the listener.
 */
#include "tools/kit/DirServer.h"

#include "BoreaApi/AuthSocket.h"
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Comm/TMsgCommStatusReply.h"
#include "BoreaApi/msg/Dir/DirMessages.h"
#include "os/Clock.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tools {

using namespace QELMsg;

// Works per UTF-16 unit, so a character stored as a surrogate pair comes out as two question
// marks. Good enough for log lines, not for keys.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// The loop variable is unsigned so that bytes from 0x80 up are not sign-extended into wrong code
// units.
std::u16string Wide(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s) out.push_back(c);
    return out;
}

// The default clock counts monotonic seconds, not calendar time. The tree starts with a root
// folder and eight children, Dir_1 to Dir_8, each without services.
DirServer::DirServer(os::SocketTable& table, uint16_t port) : table_(table), port_(port) {
    clock_ = [] { return os::MonotonicMs64() / 1000; };
    folders_[u"/ZarnokVelder"];
    for (int i = 1; i <= 8; ++i) folders_[u"/ZarnokVelder/Dir_" + Wide(std::to_string(i))];
}

DirServer::~DirServer() { Stop(); }

// Leaves listener_ either listening or NO_SOCKET, never half set up. Run relies on that to tell
// whether the port is open and to try again on its next pass after a failure.
bool DirServer::Listen() {
    os::SockError err;
    listener_ = table_.Open(os::SockType::Stream, err);
    if (listener_ == os::NO_SOCKET) return false;
    if (!table_.Bind(listener_, os::MakeSockAddr16(0x0100007Fu, port_), err) || !table_.Listen(listener_, 16, err)) {
        table_.Close(listener_);
        listener_ = os::NO_SOCKET;
        return false;
    }
    // Taken once, before the serving thread starts; a refusal's re-listen keeps it.
    os::SockAddr16 local{};
    // The port sits in bytes 2 and 3 of the address, high byte first: 0x1F and 0x90 give 0x1F90,
    // which is 8080.
    if (port_ == 0 && table_.LocalAddress(listener_, local, err))
        port_ = static_cast<uint16_t>((local[2] << 8) | local[3]);
    return true;
}

// A second call while the thread exists changes nothing and returns true. Listening first lets the
// caller see a failure and read the final port as soon as this returns. After Stop the thread is
// no longer joinable, so the server can be started again.
bool DirServer::Start() {
    if (thread_.joinable()) return true;
    if (!Listen()) return false;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// One connection answered through an authenticated socket.
struct DirServer::Answering {
    DirServer* server = nullptr;
    std::unique_ptr<QELAPI::AuthSocket> socket;
    // Atomic because the completion sets it without holding answeringMutex_, while Run,
    // AnswerAuthenticated and AnsweringConnections read it.
    std::atomic<bool> done{false};
};

namespace {

void NextRequest(DirServer::Answering* a);

// Handles one finished receive: answers the message if there is one, then either marks the
// connection done or posts the next receive. Replies are handed to the socket before that next
// receive, so requests on one connection are answered in order.
void OnAuthenticatedRequest(QELAPI::AuthSocket::AuthRecvRawMsgResult r, DirServer::Answering* a) {
    if (r.message) {
        const std::vector<std::vector<uint8_t>> replies = a->server->HandleRequest(r.message, r.length);
        // The message buffer belongs to this callback. The replies are separate vectors, so it can
        // go before they are sent.
        delete[] r.message;
        for (const auto& reply : replies)
            a->socket->AuthSendRawMsg(static_cast<uint32_t>(reply.size()), reply.data(), true, 2000, true, true, {});
    }
    if (r.closed || r.malformed || !a->socket->IsOpen()) {
        // Must be the last use of the connection here: once the flag is set, Run may erase the
        // entry and destroy it.
        a->done = true;
        return;
    }
    NextRequest(a);
}

// Posts a single receive with the connection as context, so the entry must stay alive until that
// receive completes.
void NextRequest(DirServer::Answering* a) {
    a->socket->AuthRecvRawMsg(nullptr, nullptr, false, -1, true,
                              QELAPI::CompletionContainer<QELAPI::AuthSocket::AuthRecvRawMsgResult>(
                                  new QELAPI::CompletionWithContents<QELAPI::AuthSocket::AuthRecvRawMsgResult,
                                                                     DirServer::Answering*>(OnAuthenticatedRequest, a,
                                                                                            true)));
}

}  // namespace

// Keeps the pointer, not a copy, so the identity must outlive its use here. Null returns to plain
// connections. Only connections accepted afterwards are affected.
void DirServer::SetAnsweringIdentity(const QELAPI::Identity* identity) {
    std::lock_guard<std::mutex> g(mutex_);
    answeringIdentity_ = identity;
}

// Counts entries not yet done; finished ones may still be in the list until Run removes them.
size_t DirServer::AnsweringConnections() {
    std::lock_guard<std::mutex> g(answeringMutex_);
    size_t n = 0;
    for (auto& a : answering_) n += !a->done;
    return n;
}

// Entry point for authenticated connections. The request is counted in its own scope because
// Handle locks mutex_ again and a std::mutex cannot be locked twice by one thread. The reply
// faults live in Answer and so do not apply on this path, though these requests still advance the
// count that an n-th fault is measured against.
std::vector<std::vector<uint8_t>> DirServer::HandleRequest(const uint8_t* body, uint32_t length) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        ++requests_;
    }
    return Handle(body, length, false);
}

void DirServer::AnswerAuthenticated(os::SocketHandle accepted, const os::SockAddr16& from) {
    const QELAPI::Identity* identity = nullptr;
    {
        std::lock_guard<std::mutex> g(mutex_);
        identity = answeringIdentity_;
    }
    auto* tcp = new QELAPI::TCPSocket();
    QELAPI::Socket::RawAddress peer;
    std::memcpy(peer.bytes, from.data(), 16);
    if (!tcp->AdoptAccepted(accepted, peer)) {
        delete tcp;
        return;
    }
    auto a = std::make_unique<Answering>();
    a->server = this;
    a->socket = std::make_unique<QELAPI::AuthSocket>(identity, tcp, true, 4, true, true, false, true, true, 1800, false);
    // Taken before the move below empties the unique_ptr; the object itself stays at the same
    // address when the list grows or shrinks.
    Answering* raw = a.get();
    {
        std::lock_guard<std::mutex> g(answeringMutex_);
        // Finished connections go as new ones come.
        answering_.erase(std::remove_if(answering_.begin(), answering_.end(), [](auto& x) { return x->done.load(); }),
                         answering_.end());
        answering_.push_back(std::move(a));
    }
    // Started only once the list owns the entry, and with answeringMutex_ released.
    NextRequest(raw);
}

void DirServer::Stop() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Set under mutex_ so that a SetFault caller cannot check the flag, miss the change and
        // then sleep through the notification.
        stop_ = true;
    }
    applied_.notify_all();
    // Run uses listener_ without a lock, so the thread has to end before the listener is closed
    // and reset here.
    if (thread_.joinable()) thread_.join();
    if (listener_ != os::NO_SOCKET) table_.Close(listener_);
    listener_ = os::NO_SOCKET;
    std::vector<std::unique_ptr<Answering>> answering;
    {
        std::lock_guard<std::mutex> g(answeringMutex_);
        // Moves the entries out so that the sockets are destroyed without answeringMutex_ held.
        answering.swap(answering_);
    }
    // Each socket ends its receive as closed before it goes.
    answering.clear();
}

// Numbers the fault and, if the thread runs, blocks until Run has acted on that number, so a
// caller that sets or lifts a refusal finds the port already closed or reopened where that
// succeeded. Must not be called from the serving thread, which would wait for itself.
void DirServer::SetFault(DirFault fault, uint32_t nth, uint32_t prefixValue) {
    std::unique_lock<std::mutex> g(mutex_);
    fault_ = fault;
    faultNth_ = nth;
    // Makes nth count from this call: with 10 requests so far and nth 2, the fault hits when
    // requests_ reaches 12, as 12 - 10 is 2.
    faultBase_ = requests_;
    prefixValue_ = prefixValue;
    const uint64_t wanted = ++faultWanted_;
    if (thread_.joinable()) applied_.wait(g, [&] { return faultApplied_ >= wanted || stop_; });
}

void DirServer::SetEntitiesPerPiece(uint32_t n) {
    std::lock_guard<std::mutex> g(mutex_);
    // At least 1, because Handle divides by this value when it splits a listing.
    perPiece_ = std::max(1u, n);
}

void DirServer::SetReplyDelayMs(uint32_t ms) {
    std::lock_guard<std::mutex> g(mutex_);
    replyDelayMs_ = ms;
}

// The function is called with mutex_ held, so it must not call back into methods of this server
// that lock it. It must not be empty either, since Handle and Expire call it unchecked.
void DirServer::SetClock(std::function<uint64_t()> nowSeconds) {
    std::lock_guard<std::mutex> g(mutex_);
    clock_ = std::move(nowSeconds);
}

std::vector<std::string> DirServer::Log() {
    std::lock_guard<std::mutex> g(mutex_);
    return log_;
}

void DirServer::ClearLog() {
    std::lock_guard<std::mutex> g(mutex_);
    log_.clear();
    log_.shrink_to_fit();
}

uint32_t DirServer::Requests() {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
}

// The number of plain connections at the start of Run's latest pass, so it can lag by a pass.
// Authenticated ones are counted by AnsweringConnections.
size_t DirServer::OpenConnections() {
    std::lock_guard<std::mutex> g(mutex_);
    return connections_;
}

// Adding an existing path keeps its services. Missing parent folders are not created.
void DirServer::AddFolder(const std::u16string& path) {
    std::lock_guard<std::mutex> g(mutex_);
    folders_[path];
}

// Matches by name alone and returns the first hit, though services are keyed by name and net
// address together. The result is a copy, usable after the lock is released.
std::optional<QELDir::DirEntity> DirServer::FindService(const std::u16string& path, const std::u16string& name) {
    std::lock_guard<std::mutex> g(mutex_);
    Expire();
    auto f = folders_.find(path);
    if (f == folders_.end()) return std::nullopt;
    for (auto& [key, s] : f->second)
        if (key.first == name) return s.entity;
    return std::nullopt;
}

// Gives 0 both for an empty folder and for an unknown one.
size_t DirServer::ServiceCount(const std::u16string& path) {
    std::lock_guard<std::mutex> g(mutex_);
    Expire();
    auto f = folders_.find(path);
    return f == folders_.end() ? 0 : f->second.size();
}

// The caller must hold mutex_. An expiry of 0 means no expiry; otherwise a service goes once the
// clock reaches its time, so one set to 1030 is gone at 1030, not at 1031.
void DirServer::Expire() {
    const uint64_t now = clock_();
    for (auto& [path, services] : folders_)
        for (auto it = services.begin(); it != services.end();)
            it = it->second.expires && it->second.expires <= now ? services.erase(it) : std::next(it);
}

// Each pass removes finished authenticated entries, brings the listener in line with the fault,
// polls, then reads, answers and sends for each polled connection. The connection list is local to
// this thread and needs no lock.
void DirServer::Run() {
    std::vector<Connection> conns;
    while (!stop_) {
        {
            // Answered connections that ended give their kit sockets back now,
            // not when the next one comes.
            std::lock_guard<std::mutex> g(answeringMutex_);
            answering_.erase(
                std::remove_if(answering_.begin(), answering_.end(), [](auto& x) { return x->done.load(); }),
                answering_.end());
        }
        DirFault fault;
        uint64_t wanted;
        {
            std::lock_guard<std::mutex> g(mutex_);
            // Only a refusal of everything closes the port. One aimed at the n-th request leaves
            // it open and is carried out in Answer.
            fault = fault_ == DirFault::Refuse && faultNth_ == 0 ? DirFault::Refuse : DirFault::None;
            connections_ = conns.size();
            // Read under the same lock as the fault, so the number published below never covers a
            // fault this pass has not seen.
            wanted = faultWanted_;
        }
        // Refusing: nobody listens on the port until the fault is lifted.
        if (fault == DirFault::Refuse && listener_ != os::NO_SOCKET) {
            table_.Close(listener_);
            listener_ = os::NO_SOCKET;
            for (Connection& c : conns) table_.Close(c.handle);
            conns.clear();
        } else if (fault != DirFault::Refuse && listener_ == os::NO_SOCKET) {
            Listen();
        }
        {
            std::lock_guard<std::mutex> g(mutex_);
            // Published only after the listener was closed or reopened, since SetFault returns on
            // the strength of it.
            faultApplied_ = wanted;
        }
        applied_.notify_all();
        std::vector<os::PollEntry> entries;
        // The listener takes entry 0 when it is open, and the connections follow in list order;
        // the loop after the poll depends on this layout.
        if (listener_ != os::NO_SOCKET) entries.push_back({listener_, true, false});
        const uint64_t nowMs = os::MonotonicMs64();
        for (Connection& c : conns) {
            // Held replies become sendable once their time has come. This is done before the entry
            // is built, so the poll also asks for writability.
            if (!c.held.empty() && nowMs >= c.heldUntilMs) {
                c.out.insert(c.out.end(), c.held.begin(), c.held.end());
                c.held.clear();
            }
            entries.push_back({c.handle, true, !c.out.empty()});
        }
        os::SockError err;
        // The 20 ms limit lets an idle loop still notice a stop, a new fault or a held reply that
        // has come due.
        table_.Poll(entries.data(), entries.size(), 20, err);
        size_t at = 0;
        if (listener_ != os::NO_SOCKET) {
            if (entries[0].readable) {
                os::SockAddr16 from{};
                os::SocketHandle h = table_.Accept(listener_, &from, err);
                bool authenticated = false, closeAtAccept = false;
                {
                    std::lock_guard<std::mutex> g(mutex_);
                    authenticated = answeringIdentity_ != nullptr;
                    // Neither nth nor the request count is consulted: while this fault is set,
                    // each accepted connection is closed.
                    closeAtAccept = fault_ == DirFault::CloseAtAccept;
                }
                if (h != os::NO_SOCKET && closeAtAccept)
                    table_.Close(h);
                else if (h != os::NO_SOCKET && authenticated)
                    AnswerAuthenticated(h, from);
                else if (h != os::NO_SOCKET)
                    conns.push_back(Connection{h, {}, {}, false, false, false, {}, 0});
            }
            at = 1;
        }
        // A connection accepted in this pass has no poll entry yet; the bound on entries skips it
        // until the next pass.
        for (size_t i = 0; i < conns.size() && at + i < entries.size(); ++i) {
            Connection& c = conns[i];
            const os::PollEntry& e = entries[at + i];
            if (e.readable || e.failed) {
                uint8_t buf[4096];
                // WouldBlock is harmless. Any other result without data, such as the peer closing,
                // ends the connection.
                const long n = table_.Recv(c.handle, buf, sizeof buf, false, err);
                if (n > 0)
                    c.in.insert(c.in.end(), buf, buf + n);
                else if (err != os::SockError::WouldBlock)
                    c.dead = true;
                if (!c.dead) Serve(c);
            }
            if (!c.out.empty() && !c.dead) {
                // Tried without checking for writability, so a reply just made by Serve can leave
                // in the same pass. Trickle sends at most one byte per pass.
                const long n = table_.Send(c.handle, c.out.data(), c.trickle ? 1 : c.out.size(), err);
                if (n > 0) c.out.erase(c.out.begin(), c.out.begin() + n);
                else if (err != os::SockError::WouldBlock)
                    c.dead = true;
            }
            // Closes only after everything queued has gone out, which is how a deliberately halved
            // reply still reaches the client.
            if (c.out.empty() && c.held.empty() && c.closeWhenSent) c.dead = true;
        }
        // Removal waits for a loop of its own, because erasing earlier would shift connections
        // away from their poll entries.
        for (auto it = conns.begin(); it != conns.end();) {
            if (it->dead) {
                table_.Close(it->handle);
                it = conns.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Connection& c : conns) table_.Close(c.handle);
    std::lock_guard<std::mutex> g(mutex_);
    connections_ = 0;
}

// Takes every complete frame out of the input, so several requests read at once are all answered
// in order. It stops early once a fault has asked for the connection to close.
void DirServer::Serve(Connection& c) {
    while (c.in.size() >= 4 && !c.closeWhenSent) {
        // The prefix is little-endian and counts its own four bytes: 0B 00 00 00 means 11, a body
        // of 7.
        const uint32_t value = c.in[0] | (c.in[1] << 8) | (c.in[2] << 16) | (static_cast<uint32_t>(c.in[3]) << 24);
        // An empty body is refused, and so is one above 65535 bytes. Checking before waiting for
        // the rest keeps a wild length from making the input buffer grow towards it.
        if (value <= 4 || value > 65535 + 4) {
            c.dead = true;  // a client out of step
            return;
        }
        // The frame is incomplete; its bytes stay in the buffer until a later read adds the rest.
        if (c.in.size() < value) return;
        std::vector<uint8_t> body(c.in.begin() + 4, c.in.begin() + value);
        c.in.erase(c.in.begin(), c.in.begin() + value);
        Answer(c, body.data(), static_cast<uint32_t>(body.size()));
    }
}

namespace {

// Writes the same prefix form that Serve reads, counting itself: a 7-byte body is sent as 11
// bytes.
void Frame(std::vector<uint8_t>& out, const std::vector<uint8_t>& body) {
    const uint32_t v = static_cast<uint32_t>(body.size() + 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> Bytes(BaseMessage& m) {
    m.Pack();
    return std::vector<uint8_t>(m.GetHeaderPtr(), m.GetHeaderPtr() + m.GetDataLen());
}

std::vector<uint8_t> Status(int16_t status) {
    SMsgDirG2StatusReply r;
    r.status = status;
    return Bytes(r);
}

}  // namespace

// Counts the request, decides whether the fault applies to it, and queues the replies on the
// connection; Run does the sending.
void DirServer::Answer(Connection& c, const uint8_t* body, uint32_t length) {
    DirFault fault;
    uint32_t prefixValue, delayMs;
    {
        std::lock_guard<std::mutex> g(mutex_);
        ++requests_;
        const bool active = fault_ != DirFault::None && (faultNth_ == 0 || requests_ - faultBase_ == faultNth_);
        fault = active ? fault_ : DirFault::None;
        prefixValue = prefixValue_;
        delayMs = replyDelayMs_;
    }
    // Runs before the fault is looked at, so even an unanswered or broken request has changed the
    // tree and been logged. Handle returns at least one reply, which the uses of front() below
    // depend on.
    std::vector<std::vector<uint8_t>> replies = Handle(body, length, fault == DirFault::PiecesOutOfOrder);
    switch (fault) {
        case DirFault::Stall: return;
        case DirFault::Refuse:  // only the n-th: this connection is dropped unanswered
            c.closeWhenSent = true;
            return;
        case DirFault::Drop: {
            std::vector<uint8_t> whole;
            // Only the first half is queued: of an 11-byte frame, 5 bytes go out before the
            // connection closes.
            Frame(whole, replies.front());
            c.out.insert(c.out.end(), whole.begin(), whole.begin() + whole.size() / 2);
            c.closeWhenSent = true;
            return;
        }
        case DirFault::BadPrefix:
            // Sends the length given to SetFault as it is, low byte first, whatever the size of
            // the bytes after it.
            for (int i = 0; i < 4; ++i) c.out.push_back(static_cast<uint8_t>(prefixValue >> (8 * i)));
            c.out.insert(c.out.end(), {5, 2, 0, 1, 0, 0, 0});
            return;
        // The prefix is right for these five bytes, so the framing holds and only the body is at
        // fault.
        case DirFault::BadBody: Frame(c.out, {5, 2, 0, 1, 0}); return;
        case DirFault::Encrypted: Frame(c.out, {6, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}); return;
        case DirFault::Oversized: c.out.insert(c.out.end(), {0x00, 0x00, 0x02, 0x00, 5, 2, 0}); return;
        case DirFault::OtherReplyFirst: {
            // The kind of the true reply picks the stray one, so the two differ. Leaving the
            // switch then queues the true replies behind it.
            const bool statusExpected = replies.front().size() >= 5 && replies.front()[3] == 1;
            if (statusExpected) {
                SMsgDirG2SingleEntityReply other;
                Frame(c.out, Bytes(other));
            } else {
                Frame(c.out, Status(DIRS_OK));
            }
            break;
        }
        case DirFault::Slow:
            // Later requests on the connection queue behind this one.
            for (const auto& r : replies) Frame(c.held, r);
            // Each slow request moves the deadline for everything held: with a delay of 500 ms,
            // requests at 0 and 100 are both released at 600.
            c.heldUntilMs = os::MonotonicMs64() + delayMs;
            return;
        // Stays on for the connection, so its later replies go out byte by byte too.
        case DirFault::Trickle: c.trickle = true; break;
        case DirFault::SessionLost: {
            // Takes the place of the directory reply, which is discarded although the request was
            // carried out.
            QELMsg::TMsgCommStatusReply lost(-7, "session lost");
            Frame(c.out, Bytes(lost));
            return;
        }
        default: break;
    }
    // Behind a held-back reply, so the order stays.
    std::vector<uint8_t>& to = c.held.empty() ? c.out : c.held;
    for (const auto& r : replies) Frame(to, r);
}

// Holds mutex_ throughout, so each request sees and changes the tree as one step. Lapsed services
// are dropped first, so none of them can be found or listed.
std::vector<std::vector<uint8_t>> DirServer::Handle(const uint8_t* body, uint32_t length, bool piecesOutOfOrder) {
    std::lock_guard<std::mutex> g(mutex_);
    Expire();
    const uint64_t now = clock_();
    SmallMessage received(length, body);
    // A body that is too short or starts with another byte gets number 0, which no branch takes,
    // so it ends as not supported.
    const uint32_t number = length >= 5 && body[0] == 5 ? received.GetMessageType() : 0;
    std::string line = std::to_string(number);
    auto logged = [&](const SMsgDirG2KeyedBase& k) {
        line.append(" ").append(Narrow(k.path)).append(" ").append(Narrow(k.name));
    };
    std::vector<std::vector<uint8_t>> out;
    try {
        if (number == 202 || number == 203 || number == 215) {
            SMsgDirG2AddService m(received);
            m.Unpack();
            logged(m);
            auto f = folders_.find(m.path);
            if (f == folders_.end()) {
                out.push_back(Status(DIRS_NO_FOLDER));
            } else {
                Service s;
                s.entity.kind = QELDir::KIND_SERVICE;
                s.entity.path = m.path;
                s.entity.name = m.name;
                s.entity.netAddress = m.netAddress;
                s.entity.displayName = m.displayName;
                s.entity.dataObjects = m.dataObjects;
                line += " objects " + std::to_string(m.dataObjects.size());
                // A lifespan of 30 at clock 1000 gives 1030; a lifespan of 0 gives a service that
                // does not expire.
                s.expires = m.lifespan ? now + m.lifespan : 0;
                // Adding the same name and net address again replaces the whole service, its data
                // objects and expiry included. The same name at another address is a separate
                // service.
                f->second[{m.name, m.netAddress}] = s;
                out.push_back(Status(DIRS_OK));
            }
        } else if (number == 200 || number == 214) {
            SMsgDirG2AddDirectory m(received);
            m.Unpack();
            logged(m);
            if (!folders_.count(m.path)) {
                out.push_back(Status(DIRS_NO_FOLDER));
            } else {
                // Creates the folder, or leaves an existing one and its services alone; either way
                // the reply is OK.
                folders_[m.path + u"/" + m.name];
                out.push_back(Status(DIRS_OK));
            }
        } else if (number == 204 || number == 205 || number == 208 || number == 209 || number == 300 ||
                   number == 301 || number == 302 || number == 303) {
            std::unique_ptr<SMsgDirG2UpdateBase> m;
            // The upper bounds are enough because the outer test has let only these eight numbers
            // through: 208 fails the first and passes the second, so it is a removal.
            if (number <= 205) m = std::make_unique<SMsgDirG2RenewEntity>(received);
            else if (number <= 209) m = std::make_unique<SMsgDirG2RemoveEntity>(received);
            else if (number <= 301) m = std::make_unique<SMsgDirG2SetDataObjects>(received);
            else m = std::make_unique<SMsgDirG2ClearDataObjects>(received);
            m->Unpack();
            logged(*m);
            auto f = folders_.find(m->path);
            // With no folder there is nothing to search, so a placeholder iterator is used; the
            // test below stops at the missing folder before comparing it.
            auto s = f == folders_.end() ? decltype(f->second.end()){} : f->second.find({m->name, m->netAddress});
            if (f == folders_.end() || m->keyType != 1 || s == f->second.end()) {
                out.push_back(Status(DIRS_NOT_FOUND));
            } else {
                if (auto* r = dynamic_cast<SMsgDirG2RenewEntity*>(m.get()))
                    s->second.expires = r->lifespan ? now + r->lifespan : 0;
                else if (dynamic_cast<SMsgDirG2RemoveEntity*>(m.get()))
                    f->second.erase(s);
                else if (auto* set = dynamic_cast<SMsgDirG2SetDataObjects*>(m.get())) {
                    // Mode 0 replaces those of the same type, others add only new types.
                    for (const auto& o : set->dataObjects) {
                        auto old = s->second.entity.dataObjects.find(o);
                        if (old != s->second.entity.dataObjects.end()) {
                            if (set->setMode != 0) continue;
                            s->second.entity.dataObjects.erase(old);
                        }
                        s->second.entity.dataObjects.insert(o);
                    }
                } else if (auto* clear = dynamic_cast<SMsgDirG2ClearDataObjects*>(m.get())) {
                    for (const auto& t : clear->dataTypes) s->second.entity.dataObjects.erase(t);
                }
                out.push_back(Status(DIRS_OK));
            }
        } else if (number >= 102 && number <= 105) {
            SMsgDirG2GetEntity m(received);
            m.Unpack();
            logged(m);
            auto f = folders_.find(m.path);
            // Key type 1 asks for one service by exact name and net address. Any other type lists
            // the folder.
            if (m.keyType == 1) {
                SMsgDirG2SingleEntityReply r;
                r.getFlags = m.getFlags;
                r.dataTypes = m.dataTypes;
                auto s = f == folders_.end() ? decltype(f->second.end()){} : f->second.find({m.name, m.netAddress});
                if (f == folders_.end() || s == f->second.end())
                    r.status = DIRS_NOT_FOUND;
                else
                    r.entity = s->second.entity;
                out.push_back(Bytes(r));
            } else if (f == folders_.end()) {
                SMsgDirG2MultiEntityReply r;
                r.status = DIRS_NO_FOLDER;
                r.getFlags = m.getFlags;
                r.lastPiece = true;
                out.push_back(Bytes(r));
            } else {
                std::vector<QELDir::DirEntity> all;
                // Sub-folders first, then the services.
                for (const auto& [path, services] : folders_) {
                    // Accepts direct children only. For /A, the folder /A/B passes, /A/B/C fails
                    // on its second slash, and /ABC fails because the character after the prefix
                    // is not a slash.
                    if (path.size() > m.path.size() + 1 && path.compare(0, m.path.size(), m.path) == 0 &&
                        path[m.path.size()] == u'/' && path.find(u'/', m.path.size() + 1) == std::u16string::npos) {
                        QELDir::DirEntity d;
                        d.kind = QELDir::KIND_DIRECTORY;
                        d.path = m.path;
                        d.name = path.substr(m.path.size() + 1);
                        all.push_back(d);
                    }
                }
                for (const auto& [key, s] : f->second) all.push_back(s.entity);
                // Rounds up: 5 entities at 2 per piece make 3 pieces. An empty folder still makes
                // one, so the client gets a last piece.
                size_t pieces = std::max<size_t>(1, (all.size() + perPiece_ - 1) / perPiece_);
                for (size_t p = 0; p < pieces; ++p) {
                    SMsgDirG2MultiEntityReply r;
                    r.getFlags = m.getFlags;
                    r.dataTypes = m.dataTypes;
                    r.sequence = static_cast<uint8_t>(p);
                    r.lastPiece = p + 1 == pieces;
                    for (size_t i = p * perPiece_; i < std::min(all.size(), (p + 1) * perPiece_); ++i)
                        r.entities.push_back(all[i]);
                    out.push_back(Bytes(r));
                }
                if (piecesOutOfOrder) {
                    if (out.size() > 1) {
                        // The client sees sequence 1 ahead of sequence 0.
                        std::swap(out[0], out[1]);
                    } else {
                        // With one piece there is nothing to swap, so an empty piece numbered 1
                        // replaces it and piece 0 never arrives.
                        SMsgDirG2MultiEntityReply r;
                        r.getFlags = m.getFlags;
                        r.sequence = 1;
                        r.lastPiece = true;
                        out[0] = Bytes(r);
                    }
                }
            }
        } else if (number == 110) {
            SMsgDirG2GetNumEntities m(received);
            m.Unpack();
            SMsgDirG2GetNumEntitiesReply r;
            // Each queried path gets its own entry in the same order, so an unknown folder does
            // not fail the whole request. Counts cover services, not sub-folders, and stop at
            // 65535 to fit 16 bits.
            for (const auto& q : m.entries) {
                line.append(" ").append(Narrow(q.path));
                auto f = folders_.find(q.path);
                if (f == folders_.end())
                    r.entries.push_back({DIRS_NO_FOLDER, 0});
                else
                    r.entries.push_back({DIRS_OK, static_cast<uint16_t>(std::min<size_t>(f->second.size(), 65535))});
            }
            out.push_back(Bytes(r));
        } else {
            out.push_back(Status(DIRS_NOT_SUPPORTED));
        }
    } catch (const QELCommon::QELException&) {
        // Drops whatever was already prepared, so a request that cannot be unpacked gets exactly
        // one status reply.
        out.clear();
        out.push_back(Status(DIRS_NOT_SUPPORTED));
    } catch (const QELCommon::MemoryException&) {
        out.clear();
        out.push_back(Status(DIRS_NOT_SUPPORTED));
    }
    // Reached by failed requests too, giving one line per request. If unpacking threw, the line
    // holds only the number.
    log_.push_back(line);
    return out;
}

}  // namespace tools
