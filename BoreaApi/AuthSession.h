// Sessions of authenticated sockets: the Blowfish key two peers agreed on, the
// session id and the sequence counters, shared by reference between the
// sockets that use it. One table per process: the answering side finds its
// sessions there by id, the requesting side keeps the sessions of closed
// sockets there for the next socket to the same peer with the same certificate.
#pragma once

#include "BoreaApi/KitLock.h"
#include "BoreaApi/Socket.h"
#include "BoreaApi/crypt/Auth1Certificate.h"
#include "BoreaApi/crypt/BFSymmetricKey.h"

#include <cstdint>
#include <map>
#include <utility>

namespace QELAPI {

struct AuthSession {
    KitLock lock;
    uint16_t expectedIn = 1;
    uint16_t nextOut = 1;
    uint16_t sessionId = 0;
    bool createdByAnswerer = false;
    QELCrypt::BFSymmetricKey key;
    QELAuth::Auth1Certificate peerCertificate;
    QELAuth::Auth1Certificate ownCertificate;
    bool sequenceNumbers = true;
    bool encrypt = true;
    bool acceptPlain = false;
    bool bad = false;
    int32_t references = 1;  // under the lock
    int64_t lastUse = 0;     // wall seconds
    uint32_t lifetime = 0;   // idle seconds before it is stale
    // The servers' clock minus the local one, for judging certificate expiry.
    int64_t clockOffset = 0;

    // Idle past its lifetime, or a certificate past its expiry.
    bool Stale(int64_t now) const;
};

struct KeptKey {
    Socket::RawAddress peer;
    QELAuth::Auth1Certificate own;
};

// The 16 address bytes as bytes, then the certificates' own order.
struct LessAddressAndKey {
    bool operator()(const KeptKey& a, const KeptKey& b) const;
};

class AuthSessionTable {
public:
    // The most sessions kept for reuse; the least recently used goes first.
    static constexpr size_t MAX_KEPT = 64;

    ~AuthSessionTable();

    // Takes a kept session (its reference becomes the caller's), or null.
    AuthSession* TakeKept(const Socket::RawAddress& peer, const QELAuth::Auth1Certificate& own);
    // Stores a session with one reference; stale ones are dropped first.
    void Keep(const Socket::RawAddress& peer, AuthSession* session);
    size_t KeptCount();

    // A new id: never 0, never one in use, allocated under the table's lock.
    // Stale sessions only the table still holds are purged first.
    uint16_t AddAccepted(AuthSession* session);
    // The accepted session of that id with a reference added, or null.
    AuthSession* FindAccepted(uint16_t id);
    size_t AcceptedCount();
    void SetNextIdForTest(uint16_t id);
    // Tests: forgets every session the table holds.
    void ClearForTest();

private:
    void PurgeAccepted(int64_t now);

    KitLock acceptedLock_;
    std::map<uint16_t, AuthSession*> accepted_;
    uint16_t lastId_ = 0;
    KitLock keptLock_;
    std::multimap<KeptKey, AuthSession*, LessAddressAndKey> kept_;
};

AuthSessionTable* AcquireSessionTable();
void ReleaseSessionTable();

// Adds a reference under the session's lock.
void AddSessionReference(AuthSession* session);
// Drops one; the last one destroys the session.
void ReleaseSessionReference(AuthSession* session);

}  // namespace QELAPI
