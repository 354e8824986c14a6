/*
 * Runs a game session over ENet, as its host or as one of the joined machines. Callers change the
 * shared state under mutex_ and queue packets; one service thread, started by Host or Join, owns
 * the ENet host, sends the queue and turns what arrives into player changes and events. Events
 * wait for Receive or go straight to a sink. Clients talk only to the host, which hands out player
 * ids and relays messages. Finding sessions uses plain UDP beside ENet, and Leave must end one
 * session before the next can start.
 */
#include "os/SessionEnet.h"

#include "os/Log.h"
#include "os/SessionFrames.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace os {
namespace {

constexpr uint8_t kChannelReliable = 0;
constexpr uint8_t kChannelUnsequenced = 1;
// A floor, not a default: a setting of 5000 is raised to 60000, while 90000 stays.
constexpr uint32_t kMinPeerTimeoutMs = 60000;

// ENet's start-up is for the whole process, so all sessions share one call, even when they are
// built on different threads.
void StartEnetOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) Log(LogLevel::Error, "session", "the network library did not start");
    });
}

uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

struct Player {
    std::string name;
    std::vector<uint8_t> data;
    ENetPeer* peer = nullptr;  // host: the machine it lives on; null for this machine
    // On a client peer is null for each player, so only this flag tells its own players from the
    // others.
    bool local = false;
};

// What a peer is to the host.
struct PeerState {
    // False from the connection until the Join is accepted; until then the peer gets no broadcasts
    // and only its Join is looked at.
    bool joined = false;
    bool toldUnowned = false;  // a message for a player it does not own was logged
};

class EnetSession final : public SessionService {
public:
    explicit EnetSession(const SessionNetSettings& s) : settings_(s) {
        if (settings_.peerTimeoutMs < kMinPeerTimeoutMs) settings_.peerTimeoutMs = kMinPeerTimeoutMs;
        StartEnetOnce();
        // One read of wakeFd_ clears however many wakes have gathered. eventFd_ is a semaphore
        // instead: each read takes one, so its count follows the number of queued events and it
        // stays readable until the last is taken.
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        eventFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
    }
    ~EnetSession() override {
        // The service thread uses both descriptors, so it has to be gone before they are closed.
        Leave();
        if (wakeFd_ >= 0) close(wakeFd_);
        if (eventFd_ >= 0) close(eventFd_);
    }

    int32_t Host(const SessionHostParams& params, SessionGuid* instance) override {
        // A client that lost its host is no longer open, but its thread still runs; it stays busy
        // until Leave has joined that thread.
        if (IsOpen() || thread_.joinable()) return SESSION_BUSY;
        ENetAddress address{};
        address.host = settings_.bindAddress;
        address.port = settings_.gamePort;
        const uint32_t maxPlayers = std::clamp<uint32_t>(params.maxPlayers, 1, SESSION_MAX_PLAYERS);
        // Four slots more than maxPlayers, so 12 for 8: a machine beyond the limit can still
        // connect, and the check on its Join decides whether there is room.
        ENetHost* host = enet_host_create(&address, maxPlayers + 4, 2, 0, 0);
        if (!host) {
            Log(LogLevel::Warning, "session", "cannot listen on port %u", settings_.gamePort);
            return SESSION_FAILED;
        }
        int discovery = OpenDiscoverySocket();
        std::random_device rd;
        SessionGuid guid;
        for (auto& b : guid) b = static_cast<uint8_t>(rd());
        {
            std::lock_guard lock(mutex_);
            // Has to come first, as it clears open_ and sets nextId_ back to 1. The rest must be
            // in place before the thread starts, since Run uses host_ and stop_ at once.
            ResetLocked();
            isHost_ = true;
            open_ = true;
            name_ = params.name.substr(0, 31);
            application_ = params.application;
            password_ = params.password;
            maxPlayers_ = maxPlayers;
            instance_ = guid;
            host_ = host;
            discoveryFd_ = discovery;
            stop_ = false;
        }
        if (instance) *instance = guid;
        thread_ = std::thread([this] { Run(); });
        return SESSION_OK;
    }

    // Blocks the caller until the service thread has an answer or timeoutMs runs out. The ENet
    // connection is only the first step: ClientEventLocked then sends the Join frame, and the
    // host's reply sets joinResult_.
    int32_t Join(uint32_t addressNet, uint16_t port, const SessionGuid& instance, const std::string& password,
                 uint32_t timeoutMs) override {
        if (IsOpen() || thread_.joinable()) return SESSION_BUSY;
        ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
        if (!host) return SESSION_FAILED;
        ENetAddress address{};
        address.host = addressNet;
        address.port = port ? port : settings_.gamePort;
        ENetPeer* peer = enet_host_connect(host, &address, 2, 0);
        if (!peer) {
            enet_host_destroy(host);
            return SESSION_FAILED;
        }
        // Minimum and maximum are the same, so a peer that stops acknowledging is given up after
        // just that time.
        enet_peer_timeout(peer, 0, settings_.peerTimeoutMs, settings_.peerTimeoutMs);
        {
            std::lock_guard lock(mutex_);
            ResetLocked();
            isHost_ = false;
            host_ = host;
            hostPeer_ = peer;
            joinInstance_ = instance;
            joinPassword_ = password;
            joinResult_ = 1;  // waiting
            stop_ = false;
        }
        thread_ = std::thread([this] { Run(); });
        int32_t result;
        {
            std::unique_lock lock(mutex_);
            // The wait releases mutex_, without which the service thread could not store the
            // result.
            changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return joinResult_ != 1; });
            result = joinResult_ == 1 ? SESSION_NO_ANSWER : joinResult_;
            if (result == SESSION_OK) open_ = true;
        }
        // Ends the thread and destroys its ENet host, so a failed Join leaves nothing behind that
        // would make the next one busy.
        if (result != SESSION_OK) StopThread();
        return result;
    }

    void Leave() override { StopThread(); }

    bool IsOpen() override {
        std::lock_guard lock(mutex_);
        return open_;
    }

    // Returns the new player's id, or 0 on failure. The host picks the id itself; a client asks
    // for one and blocks until the reply comes. A client must not call this from the sink, which
    // runs on the very thread that has to read the reply.
    SessionPlayerId CreatePlayer(const std::string& name, const std::vector<uint8_t>& data) override {
        if (data.size() > FRAME_MAX_DATA) return 0;
        std::unique_lock lock(mutex_);
        if (!open_) return 0;
        if (isHost_) {
            const SessionPlayerId id = nextId_++;
            players_[id] = Player{name, data, nullptr, true};
            SessionFrame f;
            f.type = FrameType::Created;
            f.b = id;
            f.text = name;
            f.data = data;
            BroadcastLocked(f, nullptr, true);
            return id;
        }
        // The host sends the token back with the id, so two threads creating players at once each
        // find their own reply.
        const uint32_t token = ++nextToken_;
        SessionFrame f;
        f.type = FrameType::Create;
        f.a = token;
        f.text = name;
        f.data = data;
        SendToHostLocked(f, true);
        // Waits up to five seconds, but stops early when the session closes.
        changed_.wait_for(lock, std::chrono::milliseconds(5000),
                          [&] { return createReplies_.count(token) != 0 || !open_; });
        auto it = createReplies_.find(token);
        if (it == createReplies_.end()) return 0;
        const SessionPlayerId id = it->second;
        createReplies_.erase(it);
        // The host leaves the asking machine out of its Created broadcast, so the player is
        // entered here, as a local one.
        players_[id] = Player{name, data, nullptr, true};
        return id;
    }

    int32_t DestroyPlayer(SessionPlayerId id) override {
        std::lock_guard lock(mutex_);
        auto it = players_.find(id);
        if (!open_ || it == players_.end()) return SESSION_FAILED;
        // The host may remove any player, a client only its own.
        if (!isHost_ && !it->second.local) return SESSION_FAILED;
        SessionFrame f;
        f.type = FrameType::Destroy;
        f.b = id;
        if (isHost_) {
            const bool local = it->second.local;
            players_.erase(it);
            BroadcastLocked(f, nullptr, true);
            // Removing one's own player raises no event here, because the caller already knows.
            if (!local) PushEventLocked({SessionEventKind::PlayerDestroyed, id, {}, {}});
        } else {
            players_.erase(it);
            SendToHostLocked(f, true);
        }
        return SESSION_OK;
    }

    int32_t SetPlayerData(SessionPlayerId id, const std::vector<uint8_t>& data) override {
        if (data.size() > FRAME_MAX_DATA) return SESSION_FAILED;
        std::lock_guard lock(mutex_);
        auto it = players_.find(id);
        // Only the machine a player lives on may change its data. The others learn of it through
        // the host, and no event is raised here.
        if (!open_ || it == players_.end() || !it->second.local) return SESSION_FAILED;
        it->second.data = data;
        SessionFrame f;
        f.type = FrameType::Data;
        f.b = id;
        f.data = data;
        if (isHost_)
            BroadcastLocked(f, nullptr, true);
        else
            SendToHostLocked(f, true);
        return SESSION_OK;
    }

    // Either output may be null and is then skipped. The values are copied under the lock, so they
    // stay good after the player is gone.
    bool GetPlayerData(SessionPlayerId id, std::vector<uint8_t>* data, std::string* name) override {
        std::lock_guard lock(mutex_);
        auto it = players_.find(id);
        if (it == players_.end()) return false;
        if (data) *data = it->second.data;
        if (name) *name = it->second.name;
        return true;
    }

    std::vector<SessionPlayerId> Players() override {
        std::lock_guard lock(mutex_);
        std::vector<SessionPlayerId> ids;
        for (auto& [id, p] : players_) ids.push_back(id);
        return ids;
    }

    // Takes 1 to SESSION_MAX_MESSAGE bytes from a local player; `to` of 0 means everyone.
    // SESSION_OK says that the message was accepted, not that it arrived.
    int32_t Send(SessionPlayerId from, SessionPlayerId to, const uint8_t* bytes, size_t size,
                 bool reliable) override {
        if (!bytes || size == 0 || size > SESSION_MAX_MESSAGE) return SESSION_FAILED;
        std::lock_guard lock(mutex_);
        auto it = players_.find(from);
        if (!open_ || it == players_.end() || !it->second.local) {
            // Logged once in the life of this object, as ResetLocked does not clear the flag; a
            // game that keeps sending would otherwise flood the log.
            if (open_ && !toldSendRefused_) {
                toldSendRefused_ = true;
                Log(LogLevel::Warning, "session", "a send for player %u refused: %s", from,
                    it == players_.end() ? "no such player" : "not a player of this machine");
            }
            return SESSION_FAILED;
        }
        SessionFrame f;
        f.type = FrameType::Message;
        f.a = from;
        f.b = to;
        f.data.assign(bytes, bytes + size);
        if (!isHost_) {
            SendToHostLocked(f, reliable);
            return SESSION_OK;
        }
        RouteLocked(f, nullptr, reliable);
        return SESSION_OK;
    }

    // Does not wait: it returns false when the queue is empty. Callers that want to sleep can poll
    // EventFd.
    bool Receive(SessionEvent* event) override {
        std::lock_guard lock(mutex_);
        if (events_.empty()) return false;
        uint64_t one;
        // Takes exactly one from the semaphore for the one event removed below.
        if (read(eventFd_, &one, sizeof one) != sizeof one) {
            // The counter and the queue move together under the lock.
        }
        *event = std::move(events_.front());
        events_.pop_front();
        return true;
    }

    int EventFd() override { return eventFd_; }

    bool SetEventSink(std::function<void(const SessionEvent&)> sink) override {
        // From the sink itself no dispatch can be waited for: it is this one.
        std::unique_lock<std::mutex> dispatch(dispatchLock_, std::defer_lock);
        // Holding dispatchLock_ means that no sink is running, so once this returns to another
        // thread the old sink is no longer in use. It is taken before mutex_, as in
        // DispatchDirect; the reverse order could deadlock.
        if (std::this_thread::get_id() != serviceThread_.load()) dispatch.lock();
        std::lock_guard lock(mutex_);
        if (sink) {
            // What waits in the queue goes first, in order.
            uint64_t v;
            // One read for each event moved, so the counter reaches zero together with the queue
            // and EventFd stops being readable.
            while (!events_.empty()) {
                if (read(eventFd_, &v, sizeof v) != sizeof v) {
                }
                direct_.push_back(std::move(events_.front()));
                events_.pop_front();
            }
            // The service thread may be asleep and would otherwise hand these on only after its
            // poll ends.
            Wake();
        } else {
            // Without a sink, events not yet delivered go back to Receive's queue, and the counter
            // rises by one for each.
            for (auto& e : direct_) {
                events_.push_back(std::move(e));
                const uint64_t one = 1;
                if (write(eventFd_, &one, sizeof one) != sizeof one) {
                }
            }
            direct_.clear();
        }
        sink_ = std::move(sink);
        return true;
    }

    SessionStats Stats() override {
        std::lock_guard lock(mutex_);
        return stats_;
    }

    // Needs no open session: it uses its own socket and reads only settings_. It blocks for the
    // whole timeoutMs, since more hosts may answer until then.
    std::vector<SessionListing> Enumerate(const SessionGuid& application, uint32_t timeoutMs) override {
        std::vector<SessionListing> found;
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return found;
        int yes = 1;
        // Linux refuses to send to a broadcast address without this option.
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
        SessionFrame q;
        q.type = FrameType::Query;
        q.guid = application;
        const std::vector<uint8_t> query = EncodeFrame(q);
        std::vector<uint32_t> targets = settings_.discoveryTargets;
        if (targets.empty()) targets.push_back(htonl(INADDR_BROADCAST));
        for (uint32_t t : targets) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = t;
            to.sin_port = htons(settings_.discoveryPort);
            sendto(fd, query.data(), query.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        const uint64_t deadline = NowMs() + timeoutMs;
        for (;;) {
            const uint64_t now = NowMs();
            if (now >= deadline) break;
            pollfd p{fd, POLLIN, 0};
            // Waits only for what is left: with a deadline at 5000 and the time at 4700, at most
            // 300 ms.
            if (poll(&p, 1, static_cast<int>(deadline - now)) <= 0) continue;
            uint8_t buf[600];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            SessionFrame f;
            if (n <= 0 || !DecodeFrame(buf, static_cast<size_t>(n), &f) || f.type != FrameType::Listing) continue;
            SessionListing l;
            l.name = f.text.substr(0, 31);
            l.instance = f.guid;
            l.players = f.a;
            l.maxPlayers = f.b;
            l.passwordRequired = f.reason != 0;
            // The address is taken from the datagram itself, but the port from the frame, because
            // the answer leaves from the discovery socket and not from the game port.
            l.address = from.sin_addr.s_addr;
            l.port = f.port;
            bool dup = false;
            // A host reached through several targets answers each query; its instance id shows
            // that it is the same session.
            for (auto& e : found) dup = dup || e.instance == l.instance;
            if (!dup) found.push_back(l);
        }
        close(fd);
        return found;
    }

private:
    // Needs mutex_ held and no service thread running. It empties what the last session left,
    // including events nobody received.
    void ResetLocked() {
        players_.clear();
        events_.clear();
        direct_.clear();
        uint64_t drain;
        // Each read takes only one from a semaphore counter, so read until it fails at zero; a
        // count left over would announce events that are gone.
        while (read(eventFd_, &drain, sizeof drain) == sizeof drain) {
        }
        createReplies_.clear();
        hostPeer_ = nullptr;
        nextId_ = 1;
        open_ = false;
    }

    // Gives -1 on failure, and Run then leaves the third descriptor out of its poll.
    int OpenDiscoverySocket() {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = settings_.bindAddress;
        a.sin_port = htons(settings_.discoveryPort);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            // Still playable by address; only discovery is lost.
            Log(LogLevel::Warning, "session", "discovery port %u is taken", settings_.discoveryPort);
            close(fd);
            return -1;
        }
        return fd;
    }

    // Does nothing without a thread, so the destructor may call it again after Leave. Events
    // already queued are kept and can still be received until the next session resets them.
    void StopThread() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            // Set before the wake, so the thread finds it on its next turn.
            stop_ = true;
        }
        Wake();
        // mutex_ must be free here, because Run takes it for its goodbye.
        thread_.join();
        std::lock_guard lock(mutex_);
        open_ = false;
        isHost_ = false;
        players_.clear();
        // Lets a CreatePlayer that is still waiting see that the session has closed.
        changed_.notify_all();
    }

    bool OnServiceThread() const { return std::this_thread::get_id() == serviceThread_.load(); }

    // The service's own thread looks at its queues before it sleeps again: it needs no wake.
    void WakeFromOther() {
        if (!OnServiceThread()) Wake();
    }

    void Wake() {
        const uint64_t one = 1;
        if (write(wakeFd_, &one, sizeof one) != sizeof one) {
            // The counter is already nonzero: the thread wakes anyway.
        }
    }

    // With a sink, events gather in direct_ and eventFd_ is left alone; without one they go to
    // events_, and the counter rises by one to match.
    void PushEventLocked(SessionEvent e) {
        if (sink_) {
            direct_.push_back(std::move(e));
            stats_.eventQueueHigh = std::max(stats_.eventQueueHigh, static_cast<uint32_t>(direct_.size()));
            WakeFromOther();
            return;
        }
        events_.push_back(std::move(e));
        stats_.eventQueueHigh = std::max(stats_.eventQueueHigh, static_cast<uint32_t>(events_.size()));
        const uint64_t one = 1;
        if (write(eventFd_, &one, sizeof one) != sizeof one) {
            // A counter near its limit: readers still see it readable.
        }
    }

    // Null once the service's thread has let go of its host: nothing is sent then.
    ENetPacket* MakePacket(const SessionFrame& f, bool reliable) {
        if (!host_) return nullptr;
        const std::vector<uint8_t> bytes = EncodeFrame(f);
        // ENet copies the bytes into the packet, so the local vector may go.
        return enet_packet_create(bytes.data(), bytes.size(),
                                  reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    }

    // Sends are queued under the lock and handed to the library by the service
    // thread, in the order they were queued. One packet may go to several peers.
    void QueueLocked(ENetPeer* peer, ENetPacket* packet, bool reliable) {
        outgoing_.push_back({peer, packet, reliable ? kChannelReliable : kChannelUnsequenced});
        stats_.sendQueueHigh = std::max(stats_.sendQueueHigh, static_cast<uint32_t>(outgoing_.size()));
        WakeFromOther();
    }
    void QueuePacketLocked(ENetPeer* peer, const SessionFrame& f, bool reliable) {
        if (ENetPacket* packet = MakePacket(f, reliable)) QueueLocked(peer, packet, reliable);
    }
    // Once the host is lost hostPeer_ is null and the frame is dropped silently.
    void SendToHostLocked(const SessionFrame& f, bool reliable) {
        if (hostPeer_) QueuePacketLocked(hostPeer_, f, reliable);
    }
    // Host: to every joined peer except `except`, one packet for all.
    void BroadcastLocked(const SessionFrame& f, ENetPeer* except, bool reliable) {
        ENetPacket* packet = nullptr;
        for (auto& [peer, st] : peers_) {
            if (!st.joined || peer == except) continue;
            // Made only when the first receiver is found: with no joined peers there is no packet
            // to free.
            if (!packet && !(packet = MakePacket(f, reliable))) return;
            QueueLocked(peer, packet, reliable);
        }
    }

    // Host: delivers a message stamped with its sender to its receivers.
    void RouteLocked(SessionFrame& f, ENetPeer* sourcePeer, bool reliable) {
        const SessionPlayerId to = f.b;
        f.b = 0;
        if (to != 0) {
            auto it = players_.find(to);
            if (it == players_.end()) return;
            if (it->second.local)
                PushEventLocked({SessionEventKind::Message, f.a, {}, f.data});
            else if (it->second.peer != sourcePeer) {
                QueuePacketLocked(it->second.peer, f, reliable);
                if (sourcePeer) ++stats_.relayed;
            }
            return;
        }
        bool hostHasOther = false;
        for (auto& [id, p] : players_) hostHasOther = hostHasOther || (p.local && id != f.a);
        // Say player 3 on machine A writes to all: the host gets one event if it has a player of
        // its own, and B and C share one packet if each has a player. A gets nothing, and relayed
        // rises by 2. A message from the host's own player raises no event here.
        if (hostHasOther && sourcePeer) PushEventLocked({SessionEventKind::Message, f.a, {}, f.data});
        ENetPacket* packet = nullptr;
        for (auto& [peer, st] : peers_) {
            if (!st.joined || peer == sourcePeer) continue;
            bool hasPlayer = false;
            for (auto& [id, p] : players_) hasPlayer = hasPlayer || p.peer == peer;
            // A machine that has joined but created no player yet has nobody to receive the
            // message.
            if (!hasPlayer) continue;
            if (!packet && !(packet = MakePacket(f, reliable))) return;
            QueueLocked(peer, packet, reliable);
            if (sourcePeer) ++stats_.relayed;
        }
    }

    // Hands the collected events to the sink, outside the lock (the sink may
    // call the service). What it answers is sent before the thread sleeps.
    void DispatchDirect() {
        std::lock_guard dispatch(dispatchLock_);
        std::function<void(const SessionEvent&)> sink;
        {
            std::lock_guard lock(mutex_);
            if (direct_.empty() || !sink_) return;
            // batch_ is empty at this point, so direct_ starts afresh. Events that the sink causes
            // go into direct_ and cannot disturb the loop over batch_.
            batch_.swap(direct_);
            // Calls go through a copy, because the sink may replace sink_ while it runs; the
            // current batch is still finished with the old one.
            sink = sink_;
        }
        for (const SessionEvent& e : batch_) sink(e);
        batch_.clear();  // its room serves the next swap
    }

    // Each turn sends what is queued, sleeps until the socket, a wake or a discovery query, then
    // handles everything that has arrived. mutex_ is held for the queues and for each event, but
    // not while sleeping or in the sink.
    void Run() {
        serviceThread_ = std::this_thread::get_id();
        for (;;) {
            int discoveryFd;
            ENetHost* host;
            bool undelivered;
            {
                std::lock_guard lock(mutex_);
                if (stop_) break;
                FlushLocked();
                discoveryFd = discoveryFd_;
                // The copy can be used without the lock, since this thread is the one that
                // destroys the host.
                host = host_;
                // Events the sink raised itself (it woke nobody) go out without a sleep.
                undelivered = sink_ && !direct_.empty();
            }
            pollfd fds[3] = {{host->socket, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {discoveryFd, POLLIN, 0}};
            // The library resends and pings on its own timers: wake often enough for them.
            poll(fds, discoveryFd >= 0 ? 3 : 2, undelivered ? 0 : 10);
            if (fds[1].revents & POLLIN) {
                uint64_t v;
                if (read(wakeFd_, &v, sizeof v) != sizeof v) {
                }
            }
            if (discoveryFd >= 0 && (fds[2].revents & POLLIN)) AnswerDiscovery();
            ENetEvent e;
            while (enet_host_service(host, &e, 0) > 0) {
                {
                    std::lock_guard lock(mutex_);
                    if (isHost_)
                        HostEventLocked(e);
                    else
                        ClientEventLocked(e);
                    // A received packet belongs to the receiver; it is freed after the handler has
                    // decoded it.
                    if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
                }
                DispatchDirect();
                // Once what the last read brought is handled, its answers go
                // out before the next read; answers to one read leave together.
                if (enet_list_empty(&host->dispatchQueue)) {
                    std::lock_guard lock(mutex_);
                    FlushLocked();
                }
            }
            DispatchDirect();
        }
        // Say goodbye so the others see us leave at once, not after the time-out.
        std::lock_guard lock(mutex_);
        // Sends what callers queued just before Leave, such as a last message.
        FlushLocked();
        // Walks ENet's own peer list and not peers_, so that connections which have not joined,
        // and a client's link to its host, are closed too.
        for (size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer* p = &host_->peers[i];
            if (p->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(p, 0);
        }
        enet_host_flush(host_);
        enet_host_destroy(host_);
        serviceThread_ = std::thread::id{};
        // mutex_ is held from the flush to here. Whoever takes it next finds a null host, and
        // MakePacket then makes no packet for it.
        host_ = nullptr;
        hostPeer_ = nullptr;
        peers_.clear();
        outgoing_.clear();
        if (discoveryFd_ >= 0) close(discoveryFd_);
        discoveryFd_ = -1;
    }

    // Everything queued goes out together: the library packs what waits for
    // one peer into as few datagrams as it can.
    void FlushLocked() {
        if (outgoing_.empty()) return;
        // This only puts the packets in each peer's queue; the flush at the end sends them.
        for (auto& o : outgoing_) enet_peer_send(o.peer, o.channel, o.packet);
        // A packet no peer took (all gone) is still ours to free, once.
        std::vector<ENetPacket*> freed;
        for (auto& o : outgoing_) {
            if (o.packet->referenceCount != 0 || std::find(freed.begin(), freed.end(), o.packet) != freed.end())
                continue;
            freed.push_back(o.packet);
            enet_packet_destroy(o.packet);
        }
        outgoing_.clear();
        if (host_) enet_host_flush(host_);
    }

    void AnswerDiscovery() {
        uint8_t buf[64];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(discoveryFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        SessionFrame q;
        if (n <= 0 || !DecodeFrame(buf, static_cast<size_t>(n), &q) || q.type != FrameType::Query) return;
        SessionFrame l;
        {
            std::lock_guard lock(mutex_);
            // Hosts stay silent to queries for another application.
            if (q.guid != application_) return;
            l.type = FrameType::Listing;
            l.guid = instance_;
            l.a = static_cast<uint32_t>(players_.size());
            l.b = maxPlayers_;
            // In a Listing the reason field is used as a flag: 1 says that a password is needed.
            l.reason = password_.empty() ? 0 : 1;
            l.port = settings_.gamePort;
            l.text = name_;
        }
        const std::vector<uint8_t> bytes = EncodeFrame(l);
        sendto(discoveryFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), len);
    }

    uint32_t MachinesLocked() {
        // Starts at 1 for the host's own machine. With maxPlayers_ at 4, three joined peers make
        // 4, and the next Join finds the session full.
        uint32_t n = 1;
        for (auto& [peer, st] : peers_) n += st.joined ? 1 : 0;
        return n;
    }

    // Treats the players of a lost machine as if it had destroyed each of them: the other machines
    // are told, and the host gets an event.
    void DropPeerPlayersLocked(ENetPeer* peer) {
        for (auto it = players_.begin(); it != players_.end();) {
            if (it->second.peer != peer) {
                ++it;
                continue;
            }
            const SessionPlayerId id = it->first;
            // Erasing gives the next position; the old iterator is no longer valid.
            it = players_.erase(it);
            SessionFrame f;
            f.type = FrameType::Destroy;
            f.b = id;
            BroadcastLocked(f, peer, true);
            PushEventLocked({SessionEventKind::PlayerDestroyed, id, {}, {}});
        }
    }

    // The library would otherwise start dropping unguaranteed sends on its own
    // whenever the round trip jitters (a busy machine is enough): the game's
    // states are few and small, and only the network may lose them.
    static void KeepEveryDatagram(ENetPeer* peer) {
        // The last argument is the deceleration; at zero the share of unreliable packets that ENet
        // lets through never goes down.
        enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
    }

    // A peer is entered on connecting, must pass the Join checks, and only then may act, and only
    // for players it owns.
    void HostEventLocked(const ENetEvent& e) {
        ENetPeer* peer = e.peer;
        if (e.type == ENET_EVENT_TYPE_CONNECT) {
            enet_peer_timeout(peer, 0, settings_.peerTimeoutMs, settings_.peerTimeoutMs);
            KeepEveryDatagram(peer);
            // ENet uses its peer slots again, so a new connection at a known address must start as
            // not joined.
            peers_[peer] = PeerState{};
            return;
        }
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
            // Comes before the erase and uses the same path as a normal departure, so a crash and
            // a polite leave look alike to the others.
            DropPeerPlayersLocked(peer);
            peers_.erase(peer);
            return;
        }
        if (e.type != ENET_EVENT_TYPE_RECEIVE) return;
        auto ps = peers_.find(peer);
        SessionFrame f;
        if (ps == peers_.end() || !DecodeFrame(e.packet->data, e.packet->dataLength, &f)) return;
        // A relayed message goes on in the same way as it came in, reliable or not.
        const bool reliable = (e.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
        if (!ps->second.joined) {
            if (f.type != FrameType::Join) return;
            SessionFrame answer;
            answer.type = FrameType::Refuse;
            const SessionGuid zero{};
            // An all-zero id asks for whichever session runs here; any other must match this one.
            if (f.guid != zero && f.guid != instance_)
                answer.reason = 4;
            else if (f.text != password_)
                answer.reason = 2;
            else if (MachinesLocked() >= maxPlayers_)
                answer.reason = 3;
            else {
                answer.type = FrameType::Accept;
                // The list is built and the peer marked as joined under one lock, so no player can
                // be missed in between: earlier ones are in the answer, and later ones come as
                // Created frames behind it on the reliable channel.
                for (auto& [id, p] : players_) answer.players.push_back({id, p.name, p.data});
                ps->second.joined = true;
            }
            QueuePacketLocked(peer, answer, true);
            if (answer.type == FrameType::Refuse) enet_peer_disconnect_later(peer, 0);
            return;
        }
        // Players of the host have a null peer, so no remote machine can pass for their owner.
        auto owned = [&](SessionPlayerId id) {
            auto it = players_.find(id);
            return it != players_.end() && it->second.peer == peer;
        };
        switch (f.type) {
        case FrameType::Create: {
            // The asking machine gets only the reply with its token, all other joined machines get
            // Created, and the host gets an event.
            const SessionPlayerId id = nextId_++;
            players_[id] = Player{f.text, f.data, peer, false};
            SessionFrame reply;
            reply.type = FrameType::CreatedReply;
            reply.a = f.a;
            reply.b = id;
            QueuePacketLocked(peer, reply, true);
            SessionFrame c;
            c.type = FrameType::Created;
            c.b = id;
            c.text = f.text;
            c.data = f.data;
            BroadcastLocked(c, peer, true);
            PushEventLocked({SessionEventKind::PlayerCreated, id, f.text, f.data});
            break;
        }
        case FrameType::Data:
            if (!owned(f.b)) return;
            players_[f.b].data = f.data;
            BroadcastLocked(f, peer, true);
            PushEventLocked({SessionEventKind::PlayerDataChanged, f.b, {}, f.data});
            break;
        case FrameType::Destroy:
            if (!owned(f.b)) return;
            players_.erase(f.b);
            BroadcastLocked(f, peer, true);
            PushEventLocked({SessionEventKind::PlayerDestroyed, f.b, {}, {}});
            break;
        case FrameType::Message:
            // The sender is whoever the peer owns, never what the frame claims.
            if (!owned(f.a)) {
                if (!ps->second.toldUnowned) {
                    ps->second.toldUnowned = true;
                    auto it = players_.find(f.a);
                    Log(LogLevel::Warning, "session", "a message for player %u from a machine that does not own it: dropped (%s)",
                        f.a, it == players_.end() ? "no such player" : "another machine's");
                }
                return;
            }
            // Counts messages accepted from other machines; refused ones have already returned.
            ++stats_.taken;
            RouteLocked(f, peer, reliable);
            break;
        default: break;
        }
    }

    void ClientEventLocked(const ENetEvent& e) {
        // After a loss hostPeer_ is null, so nothing that still arrives is handled.
        if (e.peer != hostPeer_) return;
        if (e.type == ENET_EVENT_TYPE_CONNECT) {
            KeepEveryDatagram(hostPeer_);
            SessionFrame j;
            j.type = FrameType::Join;
            j.guid = joinInstance_;
            j.text = joinPassword_;
            QueuePacketLocked(hostPeer_, j, true);
            return;
        }
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
            // Ends a waiting Join at once instead of letting it run into its time limit.
            if (joinResult_ == 1) joinResult_ = SESSION_NO_ANSWER;
            // Only a session that was open can be lost; a failed Join reports through its result
            // alone.
            if (open_) PushEventLocked({SessionEventKind::SessionLost, 0, {}, {}});
            open_ = false;
            hostPeer_ = nullptr;
            changed_.notify_all();
            return;
        }
        if (e.type != ENET_EVENT_TYPE_RECEIVE) return;
        SessionFrame f;
        if (!DecodeFrame(e.packet->data, e.packet->dataLength, &f)) return;
        switch (f.type) {
        case FrameType::Accept:
            // An answer counts only while Join is waiting; a second one is ignored.
            if (joinResult_ != 1) return;
            for (auto& p : f.players)
                if (p.id != 0) players_[p.id] = Player{p.name, p.data, nullptr, false};
            joinResult_ = SESSION_OK;
            // Opened here and not only in Join, so that a disconnect arriving before the caller
            // wakes is still reported as a loss.
            open_ = true;
            changed_.notify_all();
            break;
        case FrameType::Refuse:
            if (joinResult_ != 1) return;
            // Only a wrong password and a full session have codes of their own; a wrong instance,
            // sent as 4, becomes SESSION_NO_ANSWER.
            joinResult_ = f.reason == 2 ? SESSION_REFUSED_PASSWORD
                          : f.reason == 3 ? SESSION_REFUSED_FULL
                                          : SESSION_NO_ANSWER;
            changed_.notify_all();
            break;
        case FrameType::CreatedReply:
            // An id already in use is refused, so a reply cannot replace a known player.
            if (f.b == 0 || players_.count(f.b)) return;
            createReplies_[f.a] = f.b;
            changed_.notify_all();
            break;
        case FrameType::Created:
            if (f.b == 0 || players_.count(f.b)) return;
            players_[f.b] = Player{f.text, f.data, nullptr, false};
            PushEventLocked({SessionEventKind::PlayerCreated, f.b, f.text, f.data});
            break;
        case FrameType::Data: {
            auto it = players_.find(f.b);
            if (it == players_.end()) return;
            it->second.data = f.data;
            PushEventLocked({SessionEventKind::PlayerDataChanged, f.b, {}, f.data});
            break;
        }
        case FrameType::Destroy:
            // Erasing an unknown id gives 0, and no event is raised for a player that was not
            // here.
            if (!players_.erase(f.b)) return;
            PushEventLocked({SessionEventKind::PlayerDestroyed, f.b, {}, {}});
            break;
        case FrameType::Message:
            // The event names only the sender: the host clears the receiver before it passes a
            // message on.
            PushEventLocked({SessionEventKind::Message, f.a, {}, f.data});
            break;
        default: break;
        }
    }

    struct Outgoing {
        ENetPeer* peer;
        // Several entries may share one packet, when it goes to more than one peer.
        ENetPacket* packet;
        uint8_t channel;
    };

    SessionNetSettings settings_;
    int wakeFd_ = -1;
    int eventFd_ = -1;
    std::thread thread_;
    std::atomic<std::thread::id> serviceThread_{};
    // Taken before mutex_ wherever both are held.
    std::mutex dispatchLock_;  // held while the sink runs
    std::function<void(const SessionEvent&)> sink_;
    std::vector<SessionEvent> direct_;  // for the sink, in order
    std::vector<SessionEvent> batch_;   // being handed to the sink, under dispatchLock_

    // Guards the session state below as well as sink_ and direct_; methods ending in Locked expect
    // it to be held.
    std::mutex mutex_;
    // Signalled when a join result, a create reply or the end of the session may let a waiting
    // caller go on.
    std::condition_variable changed_;
    bool stop_ = false;
    bool open_ = false;
    bool toldSendRefused_ = false;
    bool isHost_ = false;
    ENetHost* host_ = nullptr;
    ENetPeer* hostPeer_ = nullptr;
    int discoveryFd_ = -1;
    std::string name_;
    std::string password_;
    SessionGuid application_{};
    SessionGuid instance_{};
    uint32_t maxPlayers_ = 8;
    SessionPlayerId nextId_ = 1;
    // Not reset between sessions, so a new session does not start again with tokens already used.
    uint32_t nextToken_ = 0;
    SessionGuid joinInstance_{};
    std::string joinPassword_;
    // 1 while Join waits, afterwards one of the SESSION_ codes.
    int32_t joinResult_ = 0;
    std::map<SessionPlayerId, Player> players_;
    std::map<ENetPeer*, PeerState> peers_;
    // Replies by token, each kept until the CreatePlayer call that asked for it takes it out.
    std::map<uint32_t, SessionPlayerId> createReplies_;
    std::deque<SessionEvent> events_;
    std::vector<Outgoing> outgoing_;
    SessionStats stats_;
};

}  // namespace

std::unique_ptr<SessionService> MakeEnetSession(const SessionNetSettings& settings) {
    return std::make_unique<EnetSession>(settings);
}

// Puts `last` into the low byte of the loopback network, so 1 gives 0x7F000001, and returns it in
// network byte order as ENet's host field expects.
uint32_t LoopbackAddress(uint8_t last) { return htonl(0x7F000000u | last); }

}  // namespace os
