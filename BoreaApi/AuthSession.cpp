/*
 * Counts references to sessions, judges when they are stale and stores them for the process in two
 * maps: accepted ones by id, kept ones by peer address and own certificate. Each map has its own
 * lock, taken before a session's lock and never the other way round. A stored session carries one
 * reference for the table; TakeKept passes that reference on, while FindAccepted adds another. The
 * table itself is counted and shared by the sockets.
 */
#include "BoreaApi/AuthSession.h"

#include "os/WallClock.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace QELAPI {

// With lastUse 1000 and lifetime 600 a session is good at 1600 and stale at 1601. The offset
// applies to the certificates only, as idle time is measured on the local clock.
bool AuthSession::Stale(int64_t now) const {
    if (now - lastUse > static_cast<int64_t>(lifetime)) return true;
    const int64_t serverNow = now + clockOffset;
    const auto expired = [&](const QELAuth::Auth1Certificate& c) {
        // An empty certificate has no expiry to judge.
        return c.GetRawLen() != 0 && serverNow > static_cast<int64_t>(c.GetExpireTime());
    };
    return expired(peerCertificate) || expired(ownCertificate);
}

// A strict order over both parts: two keys are equal only for the same address bytes and the same
// certificate, which is what equal_range in TakeKept relies on.
bool LessAddressAndKey::operator()(const KeptKey& a, const KeptKey& b) const {
    if (int c = std::memcmp(a.peer.bytes, b.peer.bytes, sizeof a.peer.bytes)) return c < 0;
    return a.own.Compare(b.own) < 0;
}

void AddSessionReference(AuthSession* s) {
    CritSectLock g(s->lock);
    ++s->references;
}

void ReleaseSessionReference(AuthSession* s) {
    bool last = false;
    {
        CritSectLock g(s->lock);
        // The delete waits until the guard is gone, because the lock is a member of the session.
        last = --s->references <= 0;
    }
    if (last) delete s;
}

AuthSessionTable::~AuthSessionTable() {
    for (auto& [id, s] : accepted_) ReleaseSessionReference(s);
    for (auto& [key, s] : kept_) ReleaseSessionReference(s);
}

// Removes a match from the map before handing it out, so no second socket gets the same one. Stale
// matches met on the way are released.
AuthSession* AuthSessionTable::TakeKept(const Socket::RawAddress& peer, const QELAuth::Auth1Certificate& own) {
    CritSectLock g(keptLock_);
    const int64_t now = os::WallSeconds();
    auto range = kept_.equal_range(KeptKey{peer, own});
    for (auto it = range.first; it != range.second;) {
        AuthSession* s = it->second;
        it = kept_.erase(it);
        bool stale = false;
        {
            CritSectLock l(s->lock);
            stale = s->Stale(now);
        }
        if (!stale) return s;
        ReleaseSessionReference(s);
    }
    return nullptr;
}

void AuthSessionTable::Keep(const Socket::RawAddress& peer, AuthSession* session) {
    // Collected here and released only after the table's lock is free.
    std::vector<AuthSession*> dropped;
    {
        CritSectLock g(keptLock_);
        const int64_t now = os::WallSeconds();
        for (auto it = kept_.begin(); it != kept_.end();) {
            bool stale = false;
            {
                CritSectLock l(it->second->lock);
                stale = it->second->Stale(now);
            }
            if (stale) {
                dropped.push_back(it->second);
                it = kept_.erase(it);
            } else {
                ++it;
            }
        }
        // Makes room for the newcomer: at 64 entries one goes, leaving 63 before the insert.
        while (kept_.size() >= MAX_KEPT) {
            auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
                return a.second->lastUse < b.second->lastUse;
            });
            dropped.push_back(oldest->second);
            kept_.erase(oldest);
        }
        QELAuth::Auth1Certificate own;
        {
            CritSectLock l(session->lock);
            own = session->ownCertificate;
        }
        // The map takes duplicates, so several sessions with one peer can be kept side by side.
        kept_.emplace(KeptKey{peer, own}, session);
    }
    for (AuthSession* s : dropped) ReleaseSessionReference(s);
}

size_t AuthSessionTable::KeptCount() {
    CritSectLock g(keptLock_);
    return kept_.size();
}

// The caller holds acceptedLock_. One reference means only the table has the session, and no one
// can gain another while that lock is held.
void AuthSessionTable::PurgeAccepted(int64_t now) {
    for (auto it = accepted_.begin(); it != accepted_.end();) {
        AuthSession* s = it->second;
        bool drop = false;
        {
            CritSectLock l(s->lock);
            drop = s->references == 1 && s->Stale(now);
        }
        if (drop) {
            it = accepted_.erase(it);
            ReleaseSessionReference(s);
        } else {
            ++it;
        }
    }
}

uint16_t AuthSessionTable::AddAccepted(AuthSession* session) {
    CritSectLock g(acceptedLock_);
    PurgeAccepted(os::WallSeconds());
    // Ids run from 1 to 65535. With all in use the search below would never end.
    if (accepted_.size() >= 0xFFFF) return 0;
    uint16_t id = lastId_;
    // The 16-bit counter wraps: after 65535 it becomes 0, which is skipped, and 1 is tried next.
    do {
        ++id;
    } while (id == 0 || accepted_.count(id));
    lastId_ = id;
    AddSessionReference(session);
    {
        CritSectLock l(session->lock);
        session->sessionId = id;
    }
    accepted_[id] = session;
    return id;
}

AuthSession* AuthSessionTable::FindAccepted(uint16_t id) {
    CritSectLock g(acceptedLock_);
    auto it = accepted_.find(id);
    if (it == accepted_.end()) return nullptr;
    AuthSession* s = it->second;
    CritSectLock l(s->lock);
    // Added while the table's lock is held, so a purge cannot delete the session between the
    // lookup and its use.
    ++s->references;
    s->lastUse = os::WallSeconds();
    return s;
}

size_t AuthSessionTable::AcceptedCount() {
    CritSectLock g(acceptedLock_);
    return accepted_.size();
}

void AuthSessionTable::ClearForTest() {
    std::vector<AuthSession*> dropped;
    {
        CritSectLock g(acceptedLock_);
        for (auto& [id, s] : accepted_) dropped.push_back(s);
        accepted_.clear();
    }
    {
        CritSectLock g(keptLock_);
        for (auto& [key, s] : kept_) dropped.push_back(s);
        kept_.clear();
    }
    for (AuthSession* s : dropped) ReleaseSessionReference(s);
}

void AuthSessionTable::SetNextIdForTest(uint16_t id) {
    CritSectLock g(acceptedLock_);
    // AddAccepted increments first, hence one less; 0 wraps to 65535.
    lastId_ = static_cast<uint16_t>(id - 1);
}

namespace {

std::mutex& TableMutex() {
    // Never destroyed, so sockets that end during program exit can still lock it.
    static std::mutex* m = new std::mutex;
    return *m;
}
AuthSessionTable* gTable = nullptr;
int gTableReferences = 0;

}  // namespace

AuthSessionTable* AcquireSessionTable() {
    std::lock_guard<std::mutex> g(TableMutex());
    if (!gTable) {
        // The first call leaves the count at 2: the program's reference and the caller's.
        gTable = new AuthSessionTable;
        // The program's own reference: kept sessions outlive the sockets that
        // made them, so the next socket to the same peer finds them.
        ++gTableReferences;
    }
    ++gTableReferences;
    return gTable;
}

void ReleaseSessionTable() {
    AuthSessionTable* last = nullptr;
    {
        std::lock_guard<std::mutex> g(TableMutex());
        // With balanced calls the count stops at the program's own reference; one further release
        // deletes the table.
        if (gTableReferences > 0 && --gTableReferences == 0) {
            last = gTable;
            gTable = nullptr;
        }
    }
    delete last;
}

}  // namespace QELAPI
