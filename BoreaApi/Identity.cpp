/*
 * Logs an identity in to a list of servers and keeps the certificate, private key and clock offset
 * it receives. Authenticate makes one record per login. If the process has no public key block
 * yet, the first record fetches one while later records queue; SendLogin then sends the sealed
 * login body, and ApplyReply checks and installs the answer. Failed connections and missing
 * replies move the record to its next server. FinishAuthentication hands the status to the caller
 * and to those who joined. An identity's lock_ guards its login progress, while one process-wide
 * lock guards the key block, verifier and credentials.
 */
#include "BoreaApi/Identity.h"

#include "BoreaApi/LoginMessages.h"
#include "BoreaApi/QELException.h"
#include "BoreaApi/RegKey.h"
#include "BoreaApi/SocketEngine.h"
#include "BoreaApi/TMsgSocket.h"
#include "BoreaApi/WSSocketOps.h"
#include "BoreaApi/crypt/Auth1Certificate.h"
#include "BoreaApi/crypt/Auth1PublicKeyBlock.h"
#include "BoreaApi/crypt/BFSymmetricKey.h"
#include "BoreaApi/crypt/EGKeys.h"
#include "os/WallClock.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace QELAPI {

const char* const VERIFIER_KEY_PATH = "SOFTWARE\\QEL\\Borea";
const char* const VERIFIER_KEY_VALUE = "AuthVerifierKey";

namespace {

// The certificate counts as stale this long before it expires.
constexpr int64_t REFRESH_MARGIN_SECONDS = 120;

// Made once and never destroyed: completions may still run while static
// destructors do.
struct Statics {
    // Also guards the certificate, private key and refresh time of each identity. Where both locks
    // are held, the identity's lock_ is taken first; taking them the other way round could
    // deadlock with Authenticate.
    KitLock lock;
    QELCrypt::EGPublicKey verifier;
    bool verifierSet = false;
    std::unique_ptr<QELAuth::Auth1PublicKeyBlock> block;
    // Logins held back until the key block arrives. The first entry is the one fetching it, and
    // the pointers do not own their records.
    std::vector<Identity::AuthenticationData*> waiters;
};

Statics& S() {
    static Statics* s = new Statics;
    return *s;
}

void WaitOn(EventHolder& event) {
    // Never makes the engine: a destructor after the kit's end waits plainly.
    SocketEngine* e = event.IsSet() ? nullptr : GetWinsockIfMade();
    if (e)
        WaitForOperation(*e, event);
    else
        event.Wait();
}

}  // namespace

// One login across all the servers it may need. Handlers reach it by raw pointer, so its lifetime
// hangs on state: an asynchronous record is deleted by the last handler to leave, a synchronous
// one by Authenticate after doneEvent.
struct Identity::AuthenticationData {
    Identity* identity = nullptr;
    int32_t timeout = -1;
    uint8_t request = 0;
    bool sendNickname = false;
    std::u16string newPassword;
    bool async = false;
    TCPSocket* tcp = nullptr;  // owned by msg
    std::unique_ptr<TMsgSocket> msg;
    int32_t status = 0;
    CompletionContainer<AuthResult> done;
    // Only moves forward, and is shared by the fetch and the login. If server 0 fails the fetch
    // and server 1 answers it, the login goes to server 1, and a failure there leads to server 2.
    size_t server = 0;
    // Made once per record and used with each server it tries; the reply is read with this same
    // key.
    QELCrypt::BFSymmetricKey sessionKey;
    EventHolder doneEvent{false};
    // Handlers running now, plus FINISHED once the status is delivered.
    static constexpr int FINISHED = 1 << 30;
    std::atomic<int> state{0};
};

namespace {

using Data = Identity::AuthenticationData;

// A record is freed (or its waiter woken) only when no handler of it still runs.
struct InHandler {
    explicit InHandler(Data* d) : d(d) { d->state.fetch_add(1); }
    ~InHandler() {
        // fetch_sub returns the value from before the subtraction. If two handlers are inside when
        // the login finishes, the first to leave sees FINISHED + 2 and returns, and the second
        // sees FINISHED + 1 and releases the record.
        if (d->state.fetch_sub(1) != Data::FINISHED + 1) return;
        if (d->async)
            delete d;
        else
            d->doneEvent.Set();
    }
    Data* d;
};

template <typename R>
CompletionContainer<R> Handler(void (*f)(R, Data*), Data* d) {
    return CompletionContainer<R>(new CompletionWithContents<R, Data*>(f, d, true));
}

void Finish(Data* d, int32_t status) { d->identity->FinishAuthentication(d, status); }

// Sets the address on the socket before each open, so one socket and its message layer serve all
// the servers in turn.
void OpenCurrent(Data* d, void (*opened)(Socket::OpenResult, Data*)) {
    d->tcp->address = d->identity->Servers()[d->server];
    d->msg->Open(nullptr, d->timeout, true, Handler(opened, d));
}

// Closes and opens the next server's connection, or false when none is left.
bool NextServer(Data* d, void (*opened)(Socket::OpenResult, Data*)) {
    // With two servers, the first failure moves to index 1 and opens it; the second makes the
    // index 2 and returns false.
    if (++d->server >= d->identity->Servers().size()) return false;
    d->msg->Close(0, false, {});
    OpenCurrent(d, opened);
    return true;
}

void LoginOpened(Socket::OpenResult r, Data* d);
void FetchOpened(Socket::OpenResult r, Data* d);
void SendLogin(Data* d);

// Ends the wait of every login queued for the key block. The queue is swapped out under the lock
// and walked outside it, because Finish runs completions and Start takes the same lock; a login
// started meanwhile lands in a fresh queue.
void FinishWaiters(int32_t status, Data* fetcher) {
    std::vector<Data*> list;
    {
        CritSectLock g(S().lock);
        list.swap(S().waiters);
    }
    for (Data* w : list) {
        // A queued record has no handler of its own running, so this guard both keeps it alive
        // through the step and releases it if Finish ends it here.
        InHandler in(w);
        if (status != 0)
            Finish(w, status);
        else if (w == fetcher)
            SendLogin(w);
        else
            OpenCurrent(w, LoginOpened);
    }
}

// The servers tried are those of the fetching identity. When they run out, the last failure
// becomes the status of the whole queue, including logins of other identities.
void FetchNext(Data* d, int32_t status) {
    if (!NextServer(d, FetchOpened)) FinishWaiters(status, d);
}

void FetchReplied(TMsgSocket::RecvRawMsgResult r, Data* d) {
    InHandler in(d);
    std::unique_ptr<uint8_t[]> m(r.message);
    // No message means that the connection closed or the time ran out; both count as this server's
    // failure.
    if (!m) return FetchNext(d, r.closed ? int32_t{SOCK_CLOSED} : int32_t{SOCK_TIMED_OUT});
    const uint8_t* block = nullptr;
    uint16_t n = 0;
    int32_t status = ReadKeyBlockReply(m.get(), r.length, &block, &n);
    if (status == 0) status = Identity::InstallPublicKeyBlock(block, n);
    // Only a bad block or a bad reply is worth asking another server about. A missing verifier or
    // a lack of memory would stay the same, so it ends the wait for everyone.
    if (status == LOGIN_BAD_KEY_BLOCK || status == LOGIN_BAD_KEY_BLOCK_REPLY) return FetchNext(d, status);
    FinishWaiters(status, d);
}

void FetchOpened(Socket::OpenResult r, Data* d) {
    InHandler in(d);
    if (r.status != SOCK_OK) return FetchNext(d, r.status);
    const std::vector<uint8_t> request = WriteKeyBlockRequest();
    d->msg->SendRawMsg(static_cast<uint32_t>(request.size()), request.data(), d->timeout, true, true, {});
    // The send has an empty completion, so the outcome of the exchange is judged by this receive
    // alone.
    d->msg->RecvRawMsg(nullptr, nullptr, d->timeout, true, Handler(FetchReplied, d));
}

// The status is reported only if no server is left. If server 0 says to try the next and server 1,
// the last, times out, the caller sees SOCK_TIMED_OUT.
void LoginNext(Data* d, int32_t status) {
    if (!NextServer(d, LoginOpened)) Finish(d, status);
}

void LoginReplied(TMsgSocket::RecvRawMsgResult r, Data* d) {
    InHandler in(d);
    std::unique_ptr<uint8_t[]> m(r.message);
    if (!m) return LoginNext(d, r.closed ? int32_t{SOCK_CLOSED} : int32_t{SOCK_TIMED_OUT});
    LoginReply reply;
    int32_t status = ReadLoginReply(m.get(), r.length, d->sessionKey, reply);
    // Only this answer moves on to another server. Any other error read from a reply is final and
    // goes straight to the caller.
    if (status == LOGIN_REPLY_TRY_NEXT) return LoginNext(d, LOGIN_ALL_REFUSED);
    // ApplyReply writes its verdict into status, which Finish then delivers, so its return value
    // is not needed.
    if (status == 0) d->identity->ApplyReply(d, reply, status);
    Finish(d, status);
}

void SendLogin(Data* d) {
    // Works on a private copy, so the block id and the key used below belong together even if
    // another login replaces the shared block meanwhile.
    std::unique_ptr<QELAuth::Auth1PublicKeyBlock> block(Identity::GetPublicKeyBlock());
    if (!block) return Finish(d, LOGIN_NO_VERIFIER);
    LoginBody body;
    body.blockId = block->BlockId;
    d->identity->FillBody(d, body);
    std::vector<uint8_t> plain = WriteLoginBody(body);
    QELCrypt::CryptResult key, sealed;
    try {
        // The block's first key encrypts only the session key; the session key encrypts the login
        // body.
        key = block->EncryptWithFirstKey(d->sessionKey.GetKey(), d->sessionKey.GetKeyLen());
        sealed = d->sessionKey.Encrypt(plain.data(), static_cast<uint32_t>(plain.size()));
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
        // The throw may have come after the key was encrypted. Clearing it makes the check below
        // catch both cases.
        key = {};
    }
    // The body holds the password: it does not outlive its encryption.
    std::fill(plain.begin(), plain.end(), uint8_t{0});
    std::fill(body.password.begin(), body.password.end(), u'\0');
    std::fill(body.newPassword.begin(), body.newPassword.end(), u'\0');
    if (!key || !sealed) return Finish(d, SOCK_OUT_OF_MEMORY);
    const std::vector<uint8_t> message =
        WriteLoginRequest(block->BlockId, std::vector<uint8_t>(key.data.get(), key.data.get() + key.length),
                          std::vector<uint8_t>(sealed.data.get(), sealed.data.get() + sealed.length));
    if (message.empty()) return Finish(d, SOCK_OUT_OF_MEMORY);
    d->msg->SendRawMsg(static_cast<uint32_t>(message.size()), message.data(), d->timeout, true, true, {});
    d->msg->RecvRawMsg(nullptr, nullptr, d->timeout, true, Handler(LoginReplied, d));
}

void LoginOpened(Socket::OpenResult r, Data* d) {
    InHandler in(d);
    if (r.status != SOCK_OK) return LoginNext(d, r.status);
    SendLogin(d);
}

void Start(Data* d) {
    // Counts this function as a handler: once queued or opening, the record may be finished on
    // another thread before this call returns.
    InHandler in(d);
    bool fetch = false;
    {
        CritSectLock g(S().lock);
        if (!S().block) {
            S().waiters.push_back(d);
            // The queue was empty before this push, so this record does the fetching. Later ones
            // return without connecting and are resumed by FinishWaiters.
            fetch = S().waiters.size() == 1;
            if (!fetch) return;
        }
    }
    OpenCurrent(d, fetch ? FetchOpened : LoginOpened);
}

}  // namespace

Identity::Identity() = default;

Identity::Identity(std::u16string loginName, std::u16string loginText2, std::u16string password,
                   std::u16string nickname, std::u16string loginText5, std::vector<IPSocket::Address> servers)
    : loginName_(std::move(loginName)),
      loginText2_(std::move(loginText2)),
      password_(std::move(password)),
      nickname_(std::move(nickname)),
      loginText5_(std::move(loginText5)),
      servers_(std::move(servers)) {}

// The certificate and private key are deep copies, so the two identities share neither. Login
// progress, joined callers and server texts are not carried over.
Identity::Identity(const Identity& o)
    : loginName_(o.loginName_),
      loginText2_(o.loginText2_),
      password_(o.password_),
      nickname_(o.nickname_),
      loginText5_(o.loginText5_),
      nicknameFlag_(o.nicknameFlag_),
      certificate_(o.GetCertificate()),
      privateKey_(o.GetPrivateKey()),
      servers_(o.servers_) {
    CritSectLock g(S().lock);
    refreshTime_ = o.refreshTime_;
    // The answering side judges expiry on the servers' clock: the copy keeps it.
    clockOffset_ = o.clockOffset_;
}

namespace {
// The identity whose completions this thread is running now.
thread_local const Identity* tDelivering = nullptr;
}  // namespace

Identity::~Identity() {
    // Set whenever no login runs or delivers; a completion of this very
    // identity may free it without waiting for itself.
    if (tDelivering != this) WaitOn(*done_);
    std::fill(password_.begin(), password_.end(), u'\0');
}

bool Identity::InProgress() {
    CritSectLock g(lock_);
    return inProgress_;
}

std::vector<std::u16string> Identity::ServerTexts() const {
    CritSectLock g(S().lock);
    return serverTexts_;
}

int64_t Identity::RefreshTime() const {
    CritSectLock g(S().lock);
    return refreshTime_;
}

int64_t Identity::ClockOffset() const {
    CritSectLock g(S().lock);
    return clockOffset_;
}

bool Identity::NeedsRefresh() const {
    CritSectLock g(S().lock);
    // refreshTime_ is already expressed on the local clock, so the offset is not applied here.
    return !certificate_ || os::WallSeconds() > refreshTime_;
}

// The caller owns the returned copy, which stays valid when a later login replaces the
// certificate. The two getters below work the same way, and all three return null when there is
// nothing to copy.
QELAuth::Auth1Certificate* Identity::GetCertificate() const {
    CritSectLock g(S().lock);
    return certificate_ ? new QELAuth::Auth1Certificate(*certificate_) : nullptr;
}

QELCrypt::EGPrivateKey* Identity::GetPrivateKey() const {
    CritSectLock g(S().lock);
    return privateKey_ ? new QELCrypt::EGPrivateKey(*privateKey_) : nullptr;
}

QELAuth::Auth1PublicKeyBlock* Identity::GetPublicKeyBlock() {
    CritSectLock g(S().lock);
    return S().block ? new QELAuth::Auth1PublicKeyBlock(*S().block) : nullptr;
}

// True means that a non-empty value was read and passed to SetVerifierKey, which does not report
// whether it accepted the key.
bool Identity::LoadVerifierKey(const std::string& path, const std::string& valueName) {
    QELCommon::RegKey key(path, QELCommon::RegRoot());
    if (!key.IsOpen()) return false;
    std::vector<uint8_t> bytes;
    if (key.GetBinaryValue(valueName, bytes) != QELCommon::RegKey::OK || bytes.empty()) return false;
    SetVerifierKey(bytes.data(), bytes.size());
    return true;
}

void Identity::SetVerifierKey(const uint8_t* bytes, size_t length) {
    if (!bytes || !length) return;
    try {
        // Built and decoded in a local before the lock is taken, so a throw leaves the previous
        // verifier in place.
        QELCrypt::EGPublicKey key(length, bytes);
        // Decoded now: a record that is no key is refused here, not at each use.
        key.PlaintextBlockLength();
        CritSectLock g(S().lock);
        S().verifier = key;
        S().verifierSet = true;
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
    } catch (const QELCommon::MemoryException&) {
    }
}

int32_t Identity::InstallPublicKeyBlock(const uint8_t* bytes, size_t length) {
    CritSectLock g(S().lock);
    // Without a verifier nothing can be checked, so no block is accepted.
    if (!S().verifierSet || !S().verifier.IsValid()) return LOGIN_NO_VERIFIER;
    std::unique_ptr<QELAuth::Auth1PublicKeyBlock> block;
    try {
        block.reset(new (std::nothrow) QELAuth::Auth1PublicKeyBlock(bytes, length));
        if (!block) return SOCK_OUT_OF_MEMORY;
        if (block->GetRawLen() == 0 || block->Keys.empty() || !block->Verify(S().verifier))
            return LOGIN_BAD_KEY_BLOCK;
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
        return LOGIN_BAD_KEY_BLOCK;
    } catch (const QELCommon::MemoryException&) {
        return SOCK_OUT_OF_MEMORY;
    }
    // An older block (a replay) never replaces a newer one.
    if (S().block && block->GetIssueTime() < S().block->GetIssueTime()) return LOGIN_BAD_KEY_BLOCK;
    // An equal issue time passes the test above, so receiving the same block again succeeds
    // instead of sending the fetch to another server.
    S().block = std::move(block);
    return 0;
}

// The queue of waiting logins is left alone. The next login tries to load the verifier again and
// has to fetch a new block.
void Identity::ResetProcessStateForTest() {
    CritSectLock g(S().lock);
    S().verifier = QELCrypt::EGPublicKey();
    S().verifierSet = false;
    S().block.reset();
}

// Completes a single caller on the current thread, leaving login progress, joined callers and the
// shared event untouched.
int32_t Identity::DeliverAlone(const CompletionContainer<AuthResult>& done, int32_t status) {
    done.Complete({status, this});
    return status;
}

int32_t Identity::Refresh(bool force, int32_t timeout, bool async, const CompletionContainer<AuthResult>& done) {
    // While the certificate is fresh, the completion runs before this returns, even for an
    // asynchronous call.
    if (!force && !NeedsRefresh()) return DeliverAlone(done, 0);
    return Authenticate(0, false, std::u16string(), timeout, async, done);
}

// Starts a login or joins the one running. Asynchronous callers get SOCK_STARTED and the result
// through done; synchronous ones get the final status and have done completed as well. An early
// failure completes done before returning, in both modes.
int32_t Identity::Authenticate(uint8_t request, bool sendNickname, const std::u16string& newPassword,
                               int32_t timeout, bool async, const CompletionContainer<AuthResult>& done) {
    // Checked first because the socket below is built from servers_[0].
    if (servers_.empty()) return DeliverAlone(done, LOGIN_NO_SERVER);
    CritSectLock g(lock_);
    bool verifierSet = false;
    {
        CritSectLock s(S().lock);
        verifierSet = S().verifierSet;
    }
    // The result is not checked: a verifier that is still missing shows up as LOGIN_NO_VERIFIER
    // when a key block has to be installed.
    if (!verifierSet) LoadVerifierKey(VERIFIER_KEY_PATH, VERIFIER_KEY_VALUE);
    if (inProgress_) {
        // Only a plain login can join, because the running one was built without this caller's
        // request, nickname wish or new password.
        if (request != 0 || sendNickname || !newPassword.empty()) {
            // Only this caller is refused: the running login and those who
            // joined it go on undisturbed.
            g.Release();
            return DeliverAlone(done, LOGIN_BUSY);
        }
        // Added under the same lock FinishAuthentication uses to take the list, so a joiner cannot
        // slip in after the list was taken and be forgotten.
        waiting_.push_back(done);
        g.Release();
        if (async) return SOCK_STARTED;
        WaitOn(*done_);
        CritSectLock again(lock_);
        return lastStatus_;
    }
    inProgress_ = true;
    // Reset together with setting inProgress_, so that joiners and the destructor wait for this
    // login and not on the event left set by an earlier one.
    done_->Reset();
    g.Release();

    auto* d = new (std::nothrow) Data;
    if (d) {
        d->tcp = new (std::nothrow) TCPSocket(&servers_[0]);
        if (d->tcp) d->msg.reset(new (std::nothrow) TMsgSocket(d->tcp, true, 4, 65535));
        // The message socket owns tcp once it exists. If making it failed, tcp still has to be
        // deleted here; if tcp itself is null, the delete does nothing.
        if (!d->msg) delete d->tcp;
    }
    bool keyMade = false;
    if (d && d->msg) {
        try {
            d->sessionKey.Create(8);
            keyMade = true;
        } catch (QELCommon::QELException& e) {
            e.SetLogOnDestruction(false);
        }
    }
    if (!d || !d->msg || !keyMade) {
        delete d;
        // The lock was released before the record was built, so others may have joined by now;
        // they get the same failure as the caller.
        std::deque<CompletionContainer<AuthResult>> moved;
        {
            CritSectLock again(lock_);
            moved.swap(waiting_);
            inProgress_ = false;
            lastStatus_ = SOCK_OUT_OF_MEMORY;
        }
        // Holds the event by its own reference, because a completion below may free this identity.
        const std::shared_ptr<EventHolder> idle = done_;
        const Identity* outer = tDelivering;
        tDelivering = this;
        done.Complete({SOCK_OUT_OF_MEMORY, this});
        for (auto& c : moved) c.Complete({SOCK_OUT_OF_MEMORY, this});
        tDelivering = outer;
        idle->Set();
        return SOCK_OUT_OF_MEMORY;
    }
    d->identity = this;
    d->timeout = timeout;
    d->request = request;
    d->sendNickname = sendNickname;
    d->newPassword = newPassword;
    d->async = async;
    d->done = done;
    Start(d);
    // Tests the parameter and not the record: after Start, an asynchronous record may already have
    // been deleted.
    if (async) return SOCK_STARTED;
    // Set by the last handler to leave, after the status was stored, so from here the record
    // belongs to this thread alone.
    WaitOn(d->doneEvent);
    {
        CritSectLock again(lock_);
    }
    const int32_t status = d->status;
    delete d;
    return status;
}

void Identity::FillBody(AuthenticationData* d, LoginBody& body) {
    // ApplyReply may change the password and nickname under this lock, so the body is filled from
    // one consistent state.
    CritSectLock g(S().lock);
    body.noCertificate = !certificate_;
    body.request = d->request;
    body.loginName = loginName_;
    body.text2 = loginText2_;
    body.text5 = loginText5_;
    body.password = password_;
    body.newPassword = d->newPassword;
    body.sendNickname = d->sendNickname;
    body.nickname = nickname_;
}

bool Identity::ApplyReply(AuthenticationData* d, const LoginReply& reply, int32_t& status) {
    // The default for each plain "return false" below; paths with a more exact reason overwrite it
    // first.
    status = LOGIN_MALFORMED;
    CritSectLock g(S().lock);
    // Everything is checked first; nothing is installed unless all of it holds
    // and the reply proved it knows the session key.
    std::unique_ptr<QELAuth::Auth1PublicKeyBlock> newBlock;
    std::unique_ptr<QELAuth::Auth1Certificate> newCertificate;
    std::unique_ptr<QELCrypt::EGPrivateKey> newKey;
    try {
        // Each block sent must verify, and the last one is kept. One bad block rejects the whole
        // reply.
        for (const auto& bytes : reply.keyBlocks) {
            if (!S().verifierSet) {
                status = LOGIN_NO_VERIFIER;
                return false;
            }
            auto block = std::make_unique<QELAuth::Auth1PublicKeyBlock>(bytes.data(), bytes.size());
            if (block->GetRawLen() == 0 || block->Keys.empty() || !block->Verify(S().verifier)) {
                status = LOGIN_BAD_KEY_BLOCK;
                return false;
            }
            newBlock = std::move(block);
        }
        for (const auto& bytes : reply.certificates) {
            auto certificate = std::make_unique<QELAuth::Auth1Certificate>(bytes.data(), bytes.size());
            // A block arriving in the same reply takes precedence, as the new certificate may be
            // signed under it and not under the block already held.
            QELAuth::Auth1PublicKeyBlock* against = newBlock ? newBlock.get() : S().block.get();
            if (certificate->GetRawLen() == 0 || !against || !against->VerifyFamilyBuffer(*certificate)) return false;
            // A certificate dead on arrival would only be refused by every peer.
            if (certificate->GetExpireTime() <= certificate->GetIssueTime()) return false;
            newCertificate = std::move(certificate);
        }
        for (const auto& bytes : reply.privateKeys) newKey = std::make_unique<QELCrypt::EGPrivateKey>(bytes.size(), bytes.data());
        if (!reply.proven) return false;
        if (newKey) {
            // The private key must match the certificate it will stand beside: the new one if
            // sent, otherwise the one held. A key with no certificate at all is rejected.
            const QELAuth::Auth1Certificate* pairs = newCertificate ? newCertificate.get() : certificate_.get();
            const std::string half = newKey->PublicKeyBytes();
            if (!pairs || pairs->PublicKey.GetKeyLen() != half.size() ||
                std::memcmp(half.data(), pairs->PublicKey.GetKey(), half.size()) != 0)
                return false;
        }
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
        return false;
    } catch (const QELCommon::MemoryException&) {
        status = SOCK_OUT_OF_MEMORY;
        return false;
    } catch (const std::bad_alloc&) {
        status = SOCK_OUT_OF_MEMORY;
        return false;
    }

    // An older block is passed over here without failing the login, whereas InstallPublicKeyBlock
    // returns an error for it.
    if (newBlock && (!S().block || newBlock->GetIssueTime() >= S().block->GetIssueTime()))
        S().block = std::move(newBlock);
    if (newCertificate) {
        const int64_t now = os::WallSeconds();
        // Example: issued at 10000 and expiring at 13600 on the server's clock, received at 9900
        // local time. The offset is 100 and refreshTime_ is 13600 - 100 - 120 = 13380, which is
        // 120 seconds before the local expiry at 13500.
        clockOffset_ = static_cast<int64_t>(newCertificate->GetIssueTime()) - now;
        refreshTime_ = static_cast<int64_t>(newCertificate->GetExpireTime()) - clockOffset_ - REFRESH_MARGIN_SECONDS;
        certificate_ = std::move(newCertificate);
    }
    if (newKey) privateKey_ = std::move(newKey);
    // Remembered only once the reply has passed every check, so a failed change leaves the old
    // password for the next login.
    if (!d->newPassword.empty()) password_ = d->newPassword;
    serverTexts_ = reply.serverTexts;
    // A reply without a nickname leaves the stored one and its flag as they were.
    if (reply.hasNickname) {
        nicknameFlag_ = reply.nicknameFlag;
        nickname_ = reply.nicknameIsLoginName ? loginName_ : reply.nickname;
    }
    status = 0;
    return true;
}

// Must run inside an InHandler of the record. That guard keeps the record alive during the
// completions and releases it afterwards.
void Identity::FinishAuthentication(AuthenticationData* d, int32_t status) {
    const CompletionContainer<AuthResult> caller = d->done;
    d->status = status;
    std::deque<CompletionContainer<AuthResult>> moved;
    {
        // The list is taken and inProgress_ cleared in one step, so a plain login arriving now is
        // either in moved or starts a login of its own.
        CritSectLock g(lock_);
        moved.swap(waiting_);
        inProgress_ = false;
        lastStatus_ = status;
    }
    const std::shared_ptr<EventHolder> idle = done_;
    // Set while the calling handler is still counted, so the record is released when the last
    // handler leaves and not at this point.
    d->state.fetch_or(AuthenticationData::FINISHED);
    // Saved and restored because deliveries can nest: a completion may cause another identity's
    // completions to run on this same thread.
    const Identity* outer = tDelivering;
    tDelivering = this;
    // The caller that started the login is told first, then the joiners in the order they came.
    caller.Complete({status, this});
    for (auto& c : moved) c.Complete({status, this});
    tDelivering = outer;
    // Last, and through the shared event: the identity may be gone by now.
    idle->Set();
}

}  // namespace QELAPI
