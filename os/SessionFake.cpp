/*
 * Runs network sessions inside one process, with no sockets, by letting session objects share a
 * table of hosted games in a FakeSessionNetwork. Host adds an entry under the session's address
 * and Join finds it there; from then on both point at the same entry. A change or message goes
 * straight into the event queues of the sessions concerned, and Receive takes it out. One mutex in
 * the network guards the table and all the queues, so calls may come from different threads.
 */
#include "os/SessionFake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>

namespace os {

class FakeSession final : public SessionService {
public:
    FakeSession(FakeSessionNetwork* net, uint32_t address) : net_(net), address_(address) {
        // In semaphore mode each read takes 1 off the count instead of clearing it, so the
        // descriptor stays readable while events are left.
        fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
    }
    ~FakeSession() override {
        // Leaving comes first: it takes this object out of the member list, so no other session
        // can push to it once the descriptor is closed.
        Leave();
        close(fd_);
    }

    int32_t Host(const SessionHostParams& params, SessionGuid* instance) override {
        std::lock_guard lock(net_->mutex_);
        // One game per address, and one game at a time per session.
        if (hosted_ || net_->hosted_.count(address_)) return SESSION_BUSY;
        auto& h = net_->hosted_[address_];
        h = {};
        h.host = this;
        h.params = params;
        // A limit of 0 becomes 1, which the host itself fills.
        h.params.maxPlayers = std::clamp<uint32_t>(params.maxPlayers, 1, SESSION_MAX_PLAYERS);
        const uint32_t n = ++net_->instances_;
        // The low 16 bits of the count, low byte first: hosting number 258 stores 2, then 1.
        h.instance[0] = static_cast<uint8_t>(n);
        h.instance[1] = static_cast<uint8_t>(n >> 8);
        h.instance[15] = 0xFA;
        h.members.push_back(this);
        hosted_ = &h;
        if (instance) *instance = h.instance;
        return SESSION_OK;
    }

    int32_t Join(uint32_t address, uint16_t, const SessionGuid& instance, const std::string& password,
                 uint32_t) override {
        std::lock_guard lock(net_->mutex_);
        if (hosted_) return SESSION_BUSY;
        auto it = net_->hosted_.find(address);
        if (it == net_->hosted_.end()) return SESSION_NO_ANSWER;
        auto& h = it->second;
        // A default instance accepts whatever game is at the address; another value must match, so
        // a stale listing cannot join a newer game.
        if (instance != SessionGuid{} && instance != h.instance) return SESSION_NO_ANSWER;
        if (password != h.params.password) return SESSION_REFUSED_PASSWORD;
        // Counts joined sessions, host included, not the players they created: with a limit of 2,
        // one other session gets in.
        if (h.members.size() >= h.params.maxPlayers) return SESSION_REFUSED_FULL;
        // No events are queued for players that already exist; the joiner reads them through
        // Players and GetPlayerData.
        h.members.push_back(this);
        hosted_ = &h;
        return SESSION_OK;
    }

    // Does nothing when no game is open, so the destructor can call it after an explicit Leave.
    // Events already queued stay readable afterwards.
    void Leave() override {
        std::lock_guard lock(net_->mutex_);
        if (!hosted_) return;
        auto& h = *hosted_;
        // The game ends with its host. The other members must drop their pointers before the entry
        // is erased, or they would be left pointing at freed memory.
        if (h.host == this) {
            for (FakeSession* m : h.members)
                if (m != this) {
                    m->PushLocked({SessionEventKind::SessionLost, 0, {}, {}});
                    m->hosted_ = nullptr;
                }
            hosted_ = nullptr;
            for (auto it = net_->hosted_.begin(); it != net_->hosted_.end(); ++it)
                if (&it->second == &h) {
                    net_->hosted_.erase(it);
                    break;
                }
            return;
        }
        // A leaving guest takes its own players along, and the remaining members get one event for
        // each. The iterator moves on through the result of erase, since the erased one is no
        // longer valid.
        for (auto it = h.players.begin(); it != h.players.end();) {
            if (it->second.owner != this) {
                ++it;
                continue;
            }
            const SessionPlayerId id = it->first;
            it = h.players.erase(it);
            for (FakeSession* m : h.members)
                if (m != this) m->PushLocked({SessionEventKind::PlayerDestroyed, id, {}, {}});
        }
        h.members.erase(std::remove(h.members.begin(), h.members.end(), this), h.members.end());
        hosted_ = nullptr;
    }

    bool IsOpen() override {
        std::lock_guard lock(net_->mutex_);
        return hosted_ != nullptr;
    }

    SessionPlayerId CreatePlayer(const std::string& name, const std::vector<uint8_t>& data) override {
        std::lock_guard lock(net_->mutex_);
        if (!hosted_ || data.size() > SESSION_MAX_MESSAGE) return 0;
        // The counter only moves forward within a game, so the id of a destroyed player is not
        // handed out again.
        const SessionPlayerId id = hosted_->nextId++;
        hosted_->players[id] = {name, data, this};
        for (FakeSession* m : hosted_->members)
            if (m != this) m->PushLocked({SessionEventKind::PlayerCreated, id, name, data});
        return id;
    }

    int32_t DestroyPlayer(SessionPlayerId id) override {
        std::lock_guard lock(net_->mutex_);
        if (!hosted_) return SESSION_FAILED;
        auto it = hosted_->players.find(id);
        if (it == hosted_->players.end()) return SESSION_FAILED;
        // The host may remove any player, a guest only its own.
        if (hosted_->host != this && it->second.owner != this) return SESSION_FAILED;
        // Read before the erase, which destroys the record.
        FakeSession* owner = it->second.owner;
        hosted_->players.erase(it);
        for (FakeSession* m : hosted_->members)
            if (m != this || owner != this) m->PushLocked({SessionEventKind::PlayerDestroyed, id, {}, {}});
        return SESSION_OK;
    }

    int32_t SetPlayerData(SessionPlayerId id, const std::vector<uint8_t>& data) override {
        std::lock_guard lock(net_->mutex_);
        if (!hosted_ || data.size() > SESSION_MAX_MESSAGE) return SESSION_FAILED;
        auto it = hosted_->players.find(id);
        // Only the owner may change the data; unlike in DestroyPlayer, the host has no special
        // right.
        if (it == hosted_->players.end() || it->second.owner != this) return SESSION_FAILED;
        it->second.data = data;
        for (FakeSession* m : hosted_->members)
            if (m != this) m->PushLocked({SessionEventKind::PlayerDataChanged, id, {}, data});
        return SESSION_OK;
    }

    bool GetPlayerData(SessionPlayerId id, std::vector<uint8_t>* data, std::string* name) override {
        std::lock_guard lock(net_->mutex_);
        if (!hosted_) return false;
        auto it = hosted_->players.find(id);
        if (it == hosted_->players.end()) return false;
        if (data) *data = it->second.data;
        if (name) *name = it->second.name;
        return true;
    }

    std::vector<SessionPlayerId> Players() override {
        std::lock_guard lock(net_->mutex_);
        std::vector<SessionPlayerId> ids;
        if (hosted_)
            for (auto& [id, p] : hosted_->players) ids.push_back(id);
        return ids;
    }

    int32_t Send(SessionPlayerId from, SessionPlayerId to, const uint8_t* bytes, size_t size, bool) override {
        if (!bytes || size == 0 || size > SESSION_MAX_MESSAGE) return SESSION_FAILED;
        std::lock_guard lock(net_->mutex_);
        if (!hosted_) return SESSION_FAILED;
        auto it = hosted_->players.find(from);
        if (it == hosted_->players.end() || it->second.owner != this) return SESSION_FAILED;
        std::vector<uint8_t> b(bytes, bytes + size);
        std::vector<FakeSession*> targets;
        if (to != 0) {
            auto t = hosted_->players.find(to);
            // A player that is gone counts as a successful send, so a sender need not treat a
            // departure it has not yet heard of as an error.
            if (t == hosted_->players.end()) return SESSION_OK;
            // This may be the sending session itself, when it owns both players. A broadcast, with
            // 0 as target, skips the sender and reaches each other session once, however many
            // players it owns.
            targets.push_back(t->second.owner);
        } else {
            for (FakeSession* m : hosted_->members)
                if (m != this) targets.push_back(m);
        }
        // Asked once per send, not per recipient, so a dropped broadcast reaches nobody. The
        // sender still sees success, as with a packet lost on the way. The filter runs with the
        // network's mutex held.
        if (net_->drop_ && net_->drop_(from, to, b)) return SESSION_OK;
        for (FakeSession* m : targets) m->PushLocked({SessionEventKind::Message, from, {}, b});
        return SESSION_OK;
    }

    bool Receive(SessionEvent* event) override {
        std::lock_guard lock(net_->mutex_);
        if (events_.empty()) return false;
        uint64_t one;
        // Takes one count for the one event removed below, keeping the two in step.
        if (read(fd_, &one, sizeof one) != sizeof one) {
        }
        *event = std::move(events_.front());
        events_.pop_front();
        return true;
    }

    int EventFd() override { return fd_; }

    std::vector<SessionListing> Enumerate(const SessionGuid& application, uint32_t) override {
        std::lock_guard lock(net_->mutex_);
        std::vector<SessionListing> out;
        for (auto& [addr, h] : net_->hosted_) {
            if (h.params.application != application) continue;
            SessionListing l;
            // Listings carry at most 31 bytes of the name.
            l.name = h.params.name.substr(0, 31);
            l.instance = h.instance;
            l.players = static_cast<uint32_t>(h.players.size());
            l.maxPlayers = h.params.maxPlayers;
            l.passwordRequired = !h.params.password.empty();
            l.address = addr;
            out.push_back(l);
        }
        return out;
    }

    // The caller must already hold the network's mutex, since the queue has no lock of its own.
    void PushLocked(SessionEvent e) {
        events_.push_back(std::move(e));
        const uint64_t one = 1;
        if (write(fd_, &one, sizeof one) != sizeof one) {
        }
    }

private:
    // Not owned. The network must outlive its sessions, because even the destructor locks its
    // mutex.
    FakeSessionNetwork* net_;
    uint32_t address_;
    int fd_ = -1;
    // Points into the network's table; null while no game is open.
    FakeSessionNetwork::Hosted* hosted_ = nullptr;
    std::deque<SessionEvent> events_;
};

void FakeSessionNetwork::SetDropFilter(DropFilter filter) {
    std::lock_guard lock(mutex_);
    drop_ = std::move(filter);
}

std::unique_ptr<SessionService> FakeSessionNetwork::MakeSession(uint32_t address) {
    return std::make_unique<FakeSession>(this, address);
}

}  // namespace os
