// The numbered exchange on a datagram message socket. Client side: each
// request gets an id, is sent again every retry period until its reply or its
// time-out, and one receive at a time serves all requests (the one with the
// least time left sets its time-out). Server side: a reply cache answers a
// repeated request without handing it to the application again.
#include "BoreaApi/QELException.h"
#include "BoreaApi/SocketEngine.h"
#include "BoreaApi/TMsgSocket.h"
#include "BoreaApi/WSSocketOps.h"
#include "os/Clock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace QELAPI {

namespace {
// A numbered exchange runs on completions: DatagramRequest stores a record and opens the socket,
// RequestOpened sends the frame, and StartRequestReceive and OnRequestReceive then take turns
// until requests_ is empty. requestLock_ guards the records and the flags of the receive in
// flight, and results are delivered after it is released. On the answering side,
// ReliableRecvRawMsg asks AnswerFromCache before it hands a request over, and ReliableSendRawMsg
// stores the reply under the same id, both under cacheLock_. The message-object methods wrap these
// byte methods, packing before the send and building an object from what arrives.
constexpr int32_t MAX_REQUEST_TIMEOUT_MS = 255000;
}

// One waiting request. requests_ points to it until someone takes it out for delivery; after that,
// Deliver deletes an asynchronous record, while DatagramRequest deletes a synchronous one once it
// has read the result.
struct TMsgSocket::RequestData {
    TMsgSocket* socket = nullptr;
    uint16_t id = 0;
    uint32_t retryPeriod = 0;
    uint32_t timeout = 0;
    // start stays fixed and measures the overall time-out; lastSend moves with each send and
    // measures the retry period.
    uint64_t start = 0, lastSend = 0;
    // The complete datagram with its header, kept so that each repeat sends the same bytes under
    // the same id.
    std::vector<uint8_t> frame;
    uint8_t** replyOut = nullptr;
    uint32_t* replyLengthOut = nullptr;
    bool async = false;
    // Set once the socket is open. Until then the request neither shortens the shared receive nor
    // is resent or timed out by it.
    bool opened = false;
    CompletionContainer<RecvRawMsgResult> caller;
    EventHolder done{false};
    RecvRawMsgResult result;

    // Milliseconds until the next resend is due. With a period of 500, a call 200 ms after the
    // last send gives 300; from 500 ms on it gives 0, because the unsigned subtraction would
    // otherwise wrap to a huge wait.
    uint64_t TimeLeft(uint64_t now) const {
        const uint64_t since = now - lastSend;
        return since >= retryPeriod ? 0 : retryPeriod - since;
    }
    virtual ~RequestData() = default;
    // Runs with no lock of the socket held; the record is gone afterwards when asynchronous.
    virtual void Deliver(RecvRawMsgResult r) {
        // The out pointers are filled before the completion runs, so a handler that reads them
        // finds the reply there.
        if (replyOut) *replyOut = r.message;
        if (replyLengthOut) *replyLengthOut = r.length;
        result = r;
        caller.Complete(r);
        // This has to be the last step: an asynchronous record ends here, and setting done lets
        // the waiting thread delete a synchronous one, so no member may be touched afterwards.
        if (async)
            delete this;
        else
            done.Set();
    }
};

TMsgSocket::TMsgSocket(Socket* wrapped, bool ownsWrapped, uint8_t lengthFieldSize, uint32_t maxMessageLength)
    : wrapped_(wrapped), owns_(ownsWrapped), prefix_(lengthFieldSize), maxLength_(maxMessageLength) {}

// Shuts down in a fixed order: refuse new work, end the waiting requests, wait for the receive in
// flight, and then release the wrapped socket that this receive uses.
TMsgSocket::~TMsgSocket() {
    std::map<uint16_t, RequestData*> stranded;
    {
        std::lock_guard<std::recursive_mutex> g(requestLock_);
        destroying_ = true;
        // Emptying the map under the lock gives each record a single deliverer: a reply that
        // arrives now finds no entry. Delivery itself waits until the lock is released, since it
        // runs the caller's completion.
        stranded.swap(requests_);
        if (recvOutstanding_) wrapped_->AbortRecv();
    }
    // Requests still waiting end as closed, so no caller waits for ever.
    for (auto& [id, r] : stranded) r->Deliver({this, nullptr, 0, true, false});
    // The receive in flight refers to this socket: it has to end first.
    if (!recvIdle_.IsSet()) {
        SocketEngine* e = GetWinsockIfMade();
        if (e)
            WaitForOperation(*e, recvIdle_);
        else
            recvIdle_.Wait();
    }
    // A wrapped socket that was passed in without ownership stays with its creator.
    if (owns_) delete wrapped_;
}

size_t TMsgSocket::PendingRequests() {
    std::lock_guard<std::recursive_mutex> g(requestLock_);
    return requests_.size();
}

size_t TMsgSocket::CachedReplies() {
    std::lock_guard<std::recursive_mutex> g(cacheLock_);
    return cache_.size();
}

// The caller must hold requestLock_ until it has stored the record, or two requests could take the
// same id. The result is 0 when all 65535 usable ids are taken.
uint16_t TMsgSocket::TakeRequestId() {
    // An id still in use is passed over; 0 is never used.
    for (int tries = 0; tries < 65536; ++tries) {
        const uint16_t id = nextRequestId_;
        nextRequestId_ = static_cast<uint16_t>(nextRequestId_ + 1);
        // The 16-bit counter goes from 65535 to 0, which is skipped, so the id after 65535 is 1.
        if (nextRequestId_ == 0) nextRequestId_ = 1;
        if (!requests_.count(id)) return id;
    }
    return 0;
}

// Builds the request frame, registers it and starts the open; the sending happens in
// RequestOpened. The frame is byte 14, the id in two bytes with the low one first, the time-out in
// seconds, and then the body. A synchronous caller waits here and returns the reply or null; an
// asynchronous one gets null at once and the result through its completion.
uint8_t* TMsgSocket::DatagramRequest(uint32_t length, const uint8_t* request, uint8_t** replyOut,
                                     uint32_t* replyLengthOut, uint32_t retryPeriod, int32_t timeout, bool async,
                                     const CompletionContainer<RecvRawMsgResult>& done) {
    // The header takes 4 bytes and the whole frame may be at most 65535, so the longest body is
    // 65531.
    if (length > 65535 - 4) {
        done.Complete({this, nullptr, 0, false, false});
        return nullptr;
    }
    auto* d = new (std::nothrow) RequestData;
    if (!d) {
        done.Complete({this, nullptr, 0, false, false});
        return nullptr;
    }
    // A negative time-out means the longest one here. The limit is 255 seconds because the frame
    // carries the time-out in a single byte.
    const int32_t clamped = timeout < 0 || timeout > MAX_REQUEST_TIMEOUT_MS ? MAX_REQUEST_TIMEOUT_MS : timeout;
    d->socket = this;
    d->timeout = static_cast<uint32_t>(clamped);
    d->retryPeriod = std::max(retryPeriod, MIN_RETRY_MS);
    d->replyOut = replyOut;
    d->replyLengthOut = replyLengthOut;
    d->async = async;
    d->caller = done;
    d->frame.resize(4 + length);
    d->frame[0] = REQUEST_FRAME;
    // Rounded up past the next whole second so that the peer keeps its cache entry at least as
    // long as the request may run: 2500 ms is sent as 3. The longest time-out would give 256 and
    // is held at 255.
    d->frame[3] = static_cast<uint8_t>(std::min(clamped / 1000 + 1, 255));
    std::memcpy(d->frame.data() + 4, request, length);
    uint16_t id = 0;
    {
        std::lock_guard<std::recursive_mutex> g(requestLock_);
        id = destroying_ ? 0 : TakeRequestId();
        if (id != 0) {
            d->id = id;
            d->frame[1] = static_cast<uint8_t>(id);
            d->frame[2] = static_cast<uint8_t>(id >> 8);
            d->start = d->lastSend = os::MonotonicMs64();
            // The record has to be in the map before Open is called, because the open's completion
            // looks it up by id.
            requests_[id] = d;
            // The receive in flight may wait longer than this request's retry period.
            if (recvOutstanding_) {
                // Tells OnRequestReceive that this receive ended because of the abort, so it just
                // starts a new one with a wait that takes the new request into account.
                interrupt_ = true;
                wrapped_->AbortRecv();
            }
        }
    }
    // No id was available, or the socket is being destroyed. The record never entered the map, so
    // nobody else will free it, and the caller is answered directly.
    if (id == 0) {
        d->async = true;
        d->caller = CompletionContainer<RecvRawMsgResult>();
        delete d;
        done.Complete({this, nullptr, 0, false, false});
        return nullptr;
    }
    struct Opened : Completion<OpenResult> {
        Opened(TMsgSocket* s, uint16_t id) : Completion(true), socket(s), id(id) {}
        void Complete(OpenResult r) override {
            // Done may delete this completion, so the members it still needs are copied out first.
            TMsgSocket* s = socket;
            const uint16_t i = id;
            Done();
            s->RequestOpened(i, r.status);
        }
        TMsgSocket* socket;
        uint16_t id;
    };
    Open(nullptr, timeout, true, CompletionContainer<OpenResult>(new Opened(this, id)));
    // An asynchronous record may already have been delivered and deleted by now, so d must not be
    // touched past this point.
    if (async) return nullptr;
    SocketEngine* e = GetWinsock();
    if (e)
        WaitForOperation(*e, d->done);
    else
        d->done.Wait();
    uint8_t* reply = d->result.message;
    delete d;
    return reply;
}

// Runs when the open has ended. It gets an id instead of a pointer because the record may have
// been delivered and freed meanwhile, for instance by the destructor. A failed open ends the
// request as closed.
void TMsgSocket::RequestOpened(uint16_t id, int32_t status) {
    RequestData* failed = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(requestLock_);
        auto it = requests_.find(id);
        if (it == requests_.end()) return;  // finished meanwhile
        RequestData* d = it->second;
        if (status != SOCK_OK) {
            requests_.erase(it);
            failed = d;
        } else {
            d->opened = true;
            // Opening may have taken a while, so the retry period counts from the real first send.
            // start is left alone, which means the time spent opening counts against the overall
            // time-out.
            d->lastSend = os::MonotonicMs64();
            // The send asks for a copy because a quick reply can free the record, and its frame,
            // while the send is still under way.
            SendRawMsg(static_cast<uint32_t>(d->frame.size()), d->frame.data(), -1, true, true, {});
            StartRequestReceive();
        }
    }
    if (failed) failed->Deliver({this, nullptr, 0, true, false});
}

// Starts the shared receive unless one is already running. Its time-out is the smallest TimeLeft
// among the opened requests: with 300 ms and 80 ms left, it waits 80. With no opened request it
// starts nothing.
void TMsgSocket::StartRequestReceive() {
    std::lock_guard<std::recursive_mutex> g(requestLock_);
    if (recvOutstanding_ || destroying_) return;
    const uint64_t now = os::MonotonicMs64();
    uint64_t least = UINT64_MAX;
    for (auto& [id, d] : requests_)
        if (d->opened) least = std::min(least, d->TimeLeft(now));
    if (least == UINT64_MAX) return;
    struct Replied : Completion<RecvRawMsgResult> {
        explicit Replied(TMsgSocket* s) : Completion(true), socket(s) {}
        void Complete(RecvRawMsgResult r) override {
            TMsgSocket* s = socket;
            Done();
            s->OnRequestReceive(r);
        }
        TMsgSocket* socket;
    };
    recvOutstanding_ = true;
    // Reset before the receive starts, because its completion may set the event again.
    recvIdle_.Reset();
    RecvRawMsg(nullptr, nullptr, static_cast<int32_t>(least), true,
               CompletionContainer<RecvRawMsgResult>(new Replied(this)));
}

// Handles the end of the shared receive, whether by reply, time-out, abort or close. It matches a
// reply to its request, resends or ends those that are due, starts the next receive, and delivers
// the finished ones last.
void TMsgSocket::OnRequestReceive(RecvRawMsgResult r) {
    std::vector<std::pair<RequestData*, RecvRawMsgResult>> finished;
    {
        std::lock_guard<std::recursive_mutex> g(requestLock_);
        recvOutstanding_ = false;
        // Read and cleared in one go under the lock, so an abort excuses just this one pass from
        // the resend check.
        const bool interrupted = interrupt_;
        interrupt_ = false;
        if (r.message && r.length >= 3 && r.message[0] == REPLY_FRAME) {
            // Whichever request the id names, even one that a later receive was started for.
            const uint16_t id = static_cast<uint16_t>(r.message[1] | (r.message[2] << 8));
            auto it = requests_.find(id);
            // A reply without a waiting request is dropped. That is normal after a resend, when
            // both copies were answered and the first reply already finished the request.
            if (it != requests_.end()) {
                // At least one byte is allocated so that an empty reply, a frame of just 3 bytes,
                // still gives a non-null pointer and differs from a failure. If the allocation
                // fails, the request stays in the map and a later resend can fetch the reply
                // again.
                auto* body = new (std::nothrow) uint8_t[r.length - 3 ? r.length - 3 : 1];
                if (body) {
                    std::memcpy(body, r.message + 3, r.length - 3);
                    finished.push_back({it->second, {this, body, r.length - 3, false, false}});
                    requests_.erase(it);
                }
            }
        }
        delete[] r.message;
        const uint64_t now = os::MonotonicMs64();
        if (r.closed && !r.message) {
            // A close ends all waiting requests at once, opened or not, since no reply can follow.
            for (auto& [id, d] : requests_) finished.push_back({d, {this, nullptr, 0, true, false}});
            requests_.clear();
        } else if (!interrupted && !destroying_) {
            for (auto it = requests_.begin(); it != requests_.end();) {
                RequestData* d = it->second;
                if (!d->opened || d->TimeLeft(now) > 0) {
                    // The overall time-out is looked at just when a retry period has run out. With
                    // a period of 1000 and a time-out of 2500, sends go out at about 0, 1000 and
                    // 2000 ms, and the request ends at about 3000.
                    ++it;
                } else if (now - d->start < d->timeout) {
                    d->lastSend = now;
                    SendRawMsg(static_cast<uint32_t>(d->frame.size()), d->frame.data(), -1, true, true, {});
                    ++it;
                } else {
                    finished.push_back({d, {this, nullptr, 0, false, false}});
                    it = requests_.erase(it);
                }
            }
        }
        if (!destroying_) StartRequestReceive();
        // The destructor waits for this event, so it is set just when no new receive was started
        // above.
        if (!recvOutstanding_) recvIdle_.Set();
    }
    // Outside the lock, since a completion may start another request or wait on another thread.
    // The records have already left the map, so nothing else can deliver them.
    for (auto& [d, result] : finished) d->Deliver(result);
}

// --- Server side -----------------------------------------------------------

void TMsgSocket::ExpireCache(uint64_t now) {
    for (auto it = cacheOrder_.begin(); it != cacheOrder_.end();) {
        auto e = cache_.find(*it);
        if (e == cache_.end() || now - e->second.created > e->second.lifetimeMs) {
            if (e != cache_.end()) cache_.erase(e);
            it = cacheOrder_.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// State of one ReliableRecvRawMsg call, which may span several raw receives. Finish deletes it
// when asynchronous; otherwise the waiting call does so after reading the result.
struct ReliableRecvData {
    ReliableRecvData(TMsgSocket* s, uint16_t* id, uint8_t** m, uint32_t* n, int32_t t, bool a,
                     const CompletionContainer<TMsgSocket::ReliableRecvRawMsgResult>& c)
        : socket(s), idOut(id), messageOut(m), lengthOut(n), timeout(t), async(a), caller(c) {}
    TMsgSocket* socket;
    uint16_t* idOut;
    uint8_t** messageOut;
    uint32_t* lengthOut;
    int32_t timeout;
    bool async;
    CompletionContainer<TMsgSocket::ReliableRecvRawMsgResult> caller;
    EventHolder done{false};
    TMsgSocket::ReliableRecvRawMsgResult result;

    // Called once per call, after which the object may be gone. The out pointers and result are
    // written before the completion runs and before the waiter wakes.
    void Finish(const TMsgSocket::ReliableRecvRawMsgResult& r) {
        if (idOut) *idOut = r.requestId;
        if (messageOut) *messageOut = r.message;
        if (lengthOut) *lengthOut = r.length;
        result = r;
        caller.Complete(r);
        if (async)
            delete this;
        else
            done.Set();
    }
    void Receive();
};

struct RequestArrived : Completion<TMsgSocket::RecvRawMsgResult> {
    explicit RequestArrived(ReliableRecvData* d) : Completion(true), data(d) {}
    void Complete(TMsgSocket::RecvRawMsgResult r) override;
    ReliableRecvData* data;
};

// Starts one raw receive that comes back through RequestArrived. It is called again after a
// repeated request, each time with the full time-out, so the call as a whole can last longer than
// that.
void ReliableRecvData::Receive() {
    socket->RecvRawMsg(nullptr, nullptr, timeout, true,
                       CompletionContainer<TMsgSocket::RecvRawMsgResult>(new RequestArrived(this)));
}

}  // namespace

namespace {

void RequestArrived::Complete(TMsgSocket::RecvRawMsgResult r) {
    ReliableRecvData* d = data;
    Done();
    // Anything that is not a request frame, including a time-out or a close, goes to the caller
    // unchanged with id 0. The bytes are passed on as they are, so the caller then owns r.message.
    if (!r.message || r.length < 4 || r.message[0] != TMsgSocket::REQUEST_FRAME)
        return d->Finish({d->socket, r.message, r.length, r.closed, 0});
    const uint16_t id = static_cast<uint16_t>(r.message[1] | (r.message[2] << 8));
    // A repeat has been answered from the cache, so its bytes are freed and the same call goes on
    // waiting without the application noticing.
    if (d->socket->AnswerFromCache(id, r.message[3])) {
        delete[] r.message;
        return d->Receive();
    }
    const uint32_t n = r.length - 4;
    // As with replies, an empty body still gets one byte, so null keeps meaning that no message
    // came.
    auto* body = new (std::nothrow) uint8_t[n ? n : 1];
    if (body) std::memcpy(body, r.message + 4, n);
    delete[] r.message;
    if (!body) return d->Finish({d->socket, nullptr, 0, r.closed, 0});
    d->Finish({d->socket, body, n, r.closed, id});
}

}  // namespace

// Looks the id up after dropping expired entries, and records a new id as unanswered before its
// request is handed over. ReliableSendRawMsg later fills in that entry.
bool TMsgSocket::AnswerFromCache(uint16_t id, uint8_t timeoutByte) {
    std::lock_guard<std::recursive_mutex> g(cacheLock_);
    const uint64_t now = os::MonotonicMs64();
    ExpireCache(now);
    auto it = cache_.find(id);
    if (it != cache_.end()) {
        if (!it->second.replied) return false;  // not answered yet: the application sees it again
        SendRawMsg(static_cast<uint32_t>(it->second.reply.size()), it->second.reply.data(), -1, true, true, {});
        return true;
    }
    // A flood of new ids cannot grow the cache without bound.
    while (cache_.size() >= REPLY_CACHE_CAP && !cacheOrder_.empty()) {
        cache_.erase(cacheOrder_.front());
        cacheOrder_.pop_front();
    }
    ReplyCacheEntry& e = cache_[id];
    e.created = now;
    // The lifetime is the client's own time-out byte in milliseconds, so 3 keeps the entry for
    // 3000 ms, counted from the first arrival and not from the reply.
    e.lifetimeMs = static_cast<uint32_t>(timeoutByte) * 1000u;
    e.requestId = id;
    cacheOrder_.push_back(id);
    return false;
}

// Clears the out values, starts the first receive, and waits if synchronous. The returned message
// belongs to the caller, and an id of 0 means there is no numbered request to answer.
uint8_t* TMsgSocket::ReliableRecvRawMsg(uint16_t* idOut, uint8_t** messageOut, uint32_t* lengthOut, int32_t timeout,
                                        bool async, const CompletionContainer<ReliableRecvRawMsgResult>& done) {
    if (idOut) *idOut = 0;
    if (messageOut) *messageOut = nullptr;
    if (lengthOut) *lengthOut = 0;
    auto* d = new (std::nothrow) ReliableRecvData(this, idOut, messageOut, lengthOut, timeout, async, done);
    if (!d) {
        done.Complete({this, nullptr, 0, false, 0});
        return nullptr;
    }
    d->Receive();
    if (async) return nullptr;
    SocketEngine* e = GetWinsock();
    if (e)
        WaitForOperation(*e, d->done);
    else
        d->done.Wait();
    uint8_t* message = d->result.message;
    delete d;
    return message;
}

// Puts the 3-byte reply header in front of the reply, stores the frame for repeats and sends it.
// An asynchronous call returns false even when the send was started; its outcome comes through the
// completion.
bool TMsgSocket::ReliableSendRawMsg(uint16_t id, uint32_t length, const uint8_t* reply, int32_t timeout, bool async,
                                    bool, const CompletionContainer<SendRawMsgResult>& done) {
    // Id 0 marks a message that was not a numbered request, so it cannot be answered. The longest
    // reply is 65532 bytes, which with the header makes 65535.
    if (id == 0 || !reply || length == 0 || length > 65535 - 3) {
        done.Complete({this, reply, length, false, false});
        return false;
    }
    std::vector<uint8_t> frame(3 + length);
    frame[0] = REPLY_FRAME;
    frame[1] = static_cast<uint8_t>(id);
    frame[2] = static_cast<uint8_t>(id >> 8);
    std::memcpy(frame.data() + 3, reply, length);
    struct Sent : Completion<SendRawMsgResult> {
        Sent(const uint8_t* m, uint32_t n, const CompletionContainer<SendRawMsgResult>& c, SendRawMsgResult* out)
            : Completion(true), message(m), length(n), caller(c), out(out) {}
        void Complete(SendRawMsgResult r) override {
            // Reports the caller's own pointer and length instead of the frame's: a 10-byte reply
            // goes out as 13 bytes but is reported as 10.
            SendRawMsgResult result{r.socket, message, length, r.closed, r.success};
            if (out) *out = result;
            caller.Complete(result);
            Done();
        }
        const uint8_t* message;
        uint32_t length;
        CompletionContainer<SendRawMsgResult> caller;
        SendRawMsgResult* out;
    };
    SendRawMsgResult result{this, reply, length, false, false};
    std::lock_guard<std::recursive_mutex> g(cacheLock_);
    auto it = cache_.find(id);
    // Stored before the send, so a repeat can be answered even if this datagram is lost. If the
    // entry has expired or was pushed out, the reply is still sent but not kept.
    if (it != cache_.end()) {
        it->second.reply = frame;
        it->second.replied = true;
    }
    // The frame is copied by the wrapped socket when asynchronous.
    SendRawMsg(static_cast<uint32_t>(frame.size()), frame.data(), timeout, async, true,
               CompletionContainer<SendRawMsgResult>(new Sent(reply, length, done, async ? nullptr : &result)));
    return async ? false : result.success;
}

// --- Message-object forms ---------------------------------------------------

namespace {

// Turns a null message and the two packing exceptions into false, so callers read the length and
// header pointer just after a successful Pack.
bool PackCaught(QELMsg::BaseMessage* m) {
    if (!m) return false;
    try {
        m->Pack();
        return true;
    } catch (const QELCommon::QELException&) {
    } catch (const QELCommon::MemoryException&) {
    }
    return false;
}

}  // namespace

// Sends the packed request through SendRawMsgRequest and turns the reply bytes into a message
// object in Build, which also frees those bytes.
QELMsg::BaseMessage* TMsgSocket::SendBaseMsgRequest(QELMsg::BaseMessage* request, QELMsg::BaseMessage** replyOut,
                                                    uint32_t retryPeriod, int32_t timeout, bool async, bool copy,
                                                    const CompletionContainer<RecvBaseMsgResult>& done) {
    if (replyOut) *replyOut = nullptr;
    if (!PackCaught(request)) {
        done.Complete({this, nullptr, false, false});
        return nullptr;
    }
    struct Build : Completion<RecvRawMsgResult> {
        Build(QELMsg::BaseMessage** out, const CompletionContainer<RecvBaseMsgResult>& c, QELMsg::BaseMessage** sync)
            : Completion(true), out(out), caller(c), sync(sync) {}
        void Complete(RecvRawMsgResult r) override {
            QELMsg::BaseMessage* m = QELMsg::CreateMessageFromRaw(r.message, r.length);
            // Bytes that arrived but could not be made into a message count as malformed, which
            // sets them apart from a time-out, where no bytes came.
            const bool bad = r.malformed || (r.message && !m);
            delete[] r.message;
            if (out) *out = m;
            if (sync) *sync = m;
            caller.Complete({r.socket, m, r.closed, bad});
            Done();
        }
        QELMsg::BaseMessage** out;
        CompletionContainer<RecvBaseMsgResult> caller;
        QELMsg::BaseMessage** sync;
    };
    QELMsg::BaseMessage* result = nullptr;
    // The address of the local result is passed just in the synchronous case; an asynchronous
    // completion may run after this frame is gone.
    SendRawMsgRequest(request->GetDataLen(), request->GetHeaderPtr(), nullptr, nullptr, retryPeriod, timeout, async,
                      copy, CompletionContainer<RecvRawMsgResult>(new Build(replyOut, done, async ? nullptr : &result)));
    return result;
}

// Wraps ReliableRecvRawMsg and gives it no out pointers, because Build fills the caller's own. If
// the bytes make no message, the message is null but the request id is still reported, so null
// alone does not mean a time-out.
QELMsg::BaseMessage* TMsgSocket::ReliableRecvBaseMsg(uint16_t* idOut, QELMsg::BaseMessage** messageOut,
                                                     int32_t timeout, bool async,
                                                     const CompletionContainer<ReliableRecvBaseMsgResult>& done) {
    if (messageOut) *messageOut = nullptr;
    if (idOut) *idOut = 0;
    struct Build : Completion<ReliableRecvRawMsgResult> {
        Build(uint16_t* id, QELMsg::BaseMessage** out, const CompletionContainer<ReliableRecvBaseMsgResult>& c,
              QELMsg::BaseMessage** sync)
            : Completion(true), id(id), out(out), caller(c), sync(sync) {}
        void Complete(ReliableRecvRawMsgResult r) override {
            QELMsg::BaseMessage* m = QELMsg::CreateMessageFromRaw(r.message, r.length);
            delete[] r.message;
            if (out) *out = m;
            if (id) *id = r.requestId;
            if (sync) *sync = m;
            caller.Complete({r.socket, m, r.closed, r.requestId});
            Done();
        }
        uint16_t* id;
        QELMsg::BaseMessage** out;
        CompletionContainer<ReliableRecvBaseMsgResult> caller;
        QELMsg::BaseMessage** sync;
    };
    QELMsg::BaseMessage* result = nullptr;
    ReliableRecvRawMsg(nullptr, nullptr, nullptr, timeout, async,
                       CompletionContainer<ReliableRecvRawMsgResult>(
                           new Build(idOut, messageOut, done, async ? nullptr : &result)));
    return result;
}

// Packs the reply and passes it to ReliableSendRawMsg, so the id and length limits and the
// asynchronous false apply here too. Forward swaps the raw bytes in the result for the caller's
// message object.
bool TMsgSocket::ReliableSendBaseMsg(uint16_t id, QELMsg::BaseMessage* reply, int32_t timeout, bool async, bool copy,
                                     const CompletionContainer<SendBaseMsgResult>& done) {
    if (!PackCaught(reply)) {
        done.Complete({this, reply, false, false});
        return false;
    }
    struct Forward : Completion<SendRawMsgResult> {
        Forward(QELMsg::BaseMessage* m, const CompletionContainer<SendBaseMsgResult>& c)
            : Completion(true), message(m), caller(c) {}
        void Complete(SendRawMsgResult r) override {
            caller.Complete({r.socket, message, r.closed, r.success});
            Done();
        }
        QELMsg::BaseMessage* message;
        CompletionContainer<SendBaseMsgResult> caller;
    };
    return ReliableSendRawMsg(id, reply->GetDataLen(), reply->GetHeaderPtr(), timeout, async, copy,
                              CompletionContainer<SendRawMsgResult>(new Forward(reply, done)));
}

}  // namespace QELAPI
