/*
 * Carries whole messages over a wrapped socket: on a stream as a little-endian length prefix and a
 * body, on a datagram socket as one datagram. Results climb a chain of completion handlers, from
 * the wrapped socket's byte counts to the caller's message result. A stream receive reads the
 * prefix and then the body, with one heap record passed between the two steps. When a frame is cut
 * or its length is not acceptable, the stream is closed, because the next prefix can no longer be
 * found. Asynchronous records delete themselves, while blocking calls read the result and delete
 * the record.
 */
#include "BoreaApi/TMsgSocket.h"

#include "BoreaApi/QELException.h"
#include "BoreaApi/SocketEngine.h"
#include "BoreaApi/WSSocketOps.h"
#include "os/Clock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace QELAPI {

namespace {

// Hands a wrapped socket's result on with this message socket's name.
template <typename R>
struct Renaming : Completion<R> {
    Renaming(TMsgSocket* s, const CompletionContainer<R>& c) : Completion<R>(true), socket(s) {
        caller = c;
        caller.OwnCompletion(true);
    }
    void Complete(R r) override {
        // The wrapped socket names itself in the result; the caller must see the socket it made
        // the call on.
        r.socket = socket;
        caller.Complete(r);
        this->Done();
    }
    TMsgSocket* socket;
    CompletionContainer<R> caller;
};

template <typename R>
CompletionContainer<R> Renamed(TMsgSocket* s, const CompletionContainer<R>& c) {
    // An empty container stays empty, so the wrapped socket can still tell that no completion was
    // given.
    if (c.IsEmpty()) return CompletionContainer<R>();
    return CompletionContainer<R>(new Renaming<R>(s, c));
}

// The largest value the length field can hold. The field counts itself as well as the body, so a
// 1-byte prefix allows 254 body bytes and a 2-byte prefix 65533.
uint32_t PrefixRange(uint8_t prefix) { return prefix == 1 ? 0xFFu : prefix == 2 ? 0xFFFFu : 0xFFFFFFFFu; }

}  // namespace

bool TMsgSocket::StreamFraming() const {
    // Both conditions matter: a stream with another prefix size, such as 0 or 3, cannot carry
    // messages, and the message calls refuse it.
    return wrapped_->GetType() == 1 && (prefix_ == 1 || prefix_ == 2 || prefix_ == 4);
}

bool TMsgSocket::IsDatagram() const { return wrapped_->GetType() == 2; }

int32_t TMsgSocket::Open(const RawAddress* a, int32_t timeout, bool async, const CompletionContainer<OpenResult>& d) {
    return wrapped_->Open(a, timeout, async, Renamed(this, d));
}
void TMsgSocket::CloseSend(int32_t t, bool async, const CompletionContainer<Result>& d) {
    wrapped_->CloseSend(t, async, Renamed(this, d));
}
void TMsgSocket::CloseRecv(int32_t t, bool async, const CompletionContainer<Result>& d) {
    wrapped_->CloseRecv(t, async, Renamed(this, d));
}
void TMsgSocket::Close(int32_t t, bool async, const CompletionContainer<Result>& d) {
    wrapped_->Close(t, async, Renamed(this, d));
}
void TMsgSocket::CatchClose(const CompletionContainer<Result>& d, bool p) { wrapped_->CatchClose(Renamed(this, d), p); }
void TMsgSocket::CatchRecvClose(const CompletionContainer<Result>& d, bool p) {
    wrapped_->CatchRecvClose(Renamed(this, d), p);
}
void TMsgSocket::CatchRecvable(const CompletionContainer<Result>& d, bool p) {
    wrapped_->CatchRecvable(Renamed(this, d), p);
}

int32_t TMsgSocket::Send(int32_t length, const void* data, int32_t, bool, bool,
                         const CompletionContainer<TransmitResult>& d) {
    // Raw bytes between frames would be read by the peer as a length prefix, so nothing is sent.
    // The completion runs before the call returns and reports 0 bytes transmitted.
    d.Complete({this, const_cast<void*>(data), length, 0, false});
    return 0;
}
int32_t TMsgSocket::Send(int32_t length, const void* data, const RawAddress*, int32_t t, bool a, bool c,
                         const CompletionContainer<TransmitResult>& d) {
    return Send(length, data, t, a, c, d);
}
int32_t TMsgSocket::Recv(int32_t length, void* buffer, int32_t, bool, const CompletionContainer<TransmitResult>& d) {
    // Refused in the same way: taking raw bytes would eat part of a frame.
    d.Complete({this, buffer, length, 0, false});
    return 0;
}
int32_t TMsgSocket::Recv(int32_t length, void* buffer, RawAddress*, int32_t t, bool a,
                         const CompletionContainer<TransmitResult>& d) {
    return Recv(length, buffer, t, a, d);
}

// --- Sending ---------------------------------------------------------------

namespace {

// Turns a byte count into a message result. The out pointer is null for asynchronous sends, since
// the local variable it would point to is gone by the time they complete.
struct SendHandler : Completion<Socket::TransmitResult> {
    SendHandler(TMsgSocket* s, const uint8_t* msg, uint32_t len, const CompletionContainer<TMsgSocket::SendRawMsgResult>& c,
                TMsgSocket::SendRawMsgResult* out)
        : Completion(true), socket(s), message(msg), length(len), caller(c), out(out) {}
    void Complete(Socket::TransmitResult r) override {
        // The byte counts include the prefix while length is the message alone, so success
        // compares the two counts with each other. A stream on which nothing was sent is still in
        // step.
        TMsgSocket::SendRawMsgResult result{socket, message, length, r.closed, r.transmitted == r.requested};
        // A frame sent in part leaves the stream out of step: it is closed.
        if (!result.success && r.transmitted > 0 && socket->Wrapped()->GetType() == 1)
            socket->Wrapped()->Close(0, false, {});
        if (out) *out = result;
        caller.Complete(result);
        Done();
    }
    TMsgSocket* socket;
    const uint8_t* message;
    uint32_t length;
    CompletionContainer<TMsgSocket::SendRawMsgResult> caller;
    TMsgSocket::SendRawMsgResult* out;
};

}  // namespace

bool TMsgSocket::SendRawMsg(uint32_t length, const uint8_t* message, int32_t timeout, bool async, bool,
                            const CompletionContainer<SendRawMsgResult>& done) {
    const SendRawMsgResult failed{this, message, length, false, false};
    // The limit of 65535 applies to datagrams too, and an empty message is refused before anything
    // is sent.
    if ((!StreamFraming() && !IsDatagram()) || !message || length == 0 || length > 65535) {
        done.Complete(failed);
        return false;
    }
    if (IsDatagram()) {
        SendRawMsgResult result = failed;
        auto* handler = new SendHandler(this, message, length, done, async ? nullptr : &result);
        // The copy flag follows async, so the caller's message need not outlive an asynchronous
        // call.
        wrapped_->Send(static_cast<int32_t>(length), message, timeout, async, async,
                       CompletionContainer<TransmitResult>(handler));
        // An asynchronous call returns false even when the send was started; its outcome comes
        // through the completion alone.
        return async ? false : result.success;
    }
    // Computed in 64 bits so the sum cannot wrap. With a 1-byte prefix, length 254 gives 255 and
    // passes, while 255 gives 256 and is refused.
    const uint64_t frameLength = static_cast<uint64_t>(prefix_) + length;
    if (frameLength > PrefixRange(prefix_) || length > 65535) {
        done.Complete(failed);
        return false;
    }
    std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[frameLength]);
    if (!frame) {
        done.Complete(failed);
        return false;
    }
    // Lowest byte first: a 300-byte message with a 2-byte prefix has frame length 302, 0x012E, and
    // is written as 2E 01.
    for (uint8_t i = 0; i < prefix_; ++i) frame[i] = static_cast<uint8_t>(frameLength >> (8 * i));
    std::memcpy(frame.get() + prefix_, message, length);
    SendRawMsgResult result = failed;
    auto* handler = new SendHandler(this, message, length, done, async ? nullptr : &result);
    // Copied by the wrapped socket when asynchronous, so the frame goes when the call returns.
    wrapped_->Send(static_cast<int32_t>(frameLength), frame.get(), timeout, async, async,
                   CompletionContainer<TransmitResult>(handler));
    return async ? false : result.success;
}

bool TMsgSocket::SendBaseMsg(QELMsg::BaseMessage* message, int32_t timeout, bool async, bool copy,
                             const CompletionContainer<SendBaseMsgResult>& done) {
    if (message) {
        try {
            // Runs before the length and header pointer are read below. The two exception types
            // caught here become a failed send with a null message in the result.
            message->Pack();
        } catch (const QELCommon::QELException&) {
            message = nullptr;
        } catch (const QELCommon::MemoryException&) {
            message = nullptr;
        }
    }
    if (!message) {
        done.Complete({this, nullptr, false, false});
        return false;
    }
    // Puts the message object back in place of the raw bytes, so the caller gets the pointer it
    // passed in.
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
    return SendRawMsg(message->GetDataLen(), message->GetHeaderPtr(), timeout, async, copy,
                      CompletionContainer<SendRawMsgResult>(new Forward(message, done)));
}

// --- Receiving -------------------------------------------------------------

struct TMsgSocket::RecvMsgData {
    TMsgSocket* socket;
    int32_t timeout;
    bool async;
    // Written in Finish, which for an asynchronous call may run after RecvRawMsg has returned, so
    // these two targets must live until the completion.
    uint8_t** messageOut;
    uint32_t* lengthOut;
    CompletionContainer<RecvRawMsgResult> caller;
    uint8_t* body = nullptr;
    uint32_t bodyLength = 0;
    bool closed = false;
    // Tells bytes that made no valid frame apart from a receive that simply ended.
    bool malformed = false;
    uint8_t* result = nullptr;  // for a blocking caller
    uint32_t maxLength = 0;

    // Every receive that got its record ends here, once. On failure a partly filled body is freed,
    // so the outputs show either a whole message or null with length 0.
    void Finish(bool ok) {
        if (!ok) {
            delete[] body;
            body = nullptr;
            bodyLength = 0;
        }
        if (messageOut) *messageOut = body;
        if (lengthOut) *lengthOut = bodyLength;
        result = body;
        // Hands over ownership of body: it is not freed here after a success, and the receiver
        // must release it with delete[].
        caller.Complete({socket, body, bodyLength, closed, malformed});
        // A blocking call keeps the record, because RecvRawMsg still has to read result from it.
        if (async) delete this;
    }
};

namespace {

struct BodyHandler : Completion<Socket::TransmitResult> {
    BodyHandler(TMsgSocket::RecvMsgData* d, bool datagram = false) : Completion(true), data(d), datagram(datagram) {}
    void Complete(Socket::TransmitResult r) override {
        data->closed = r.closed;
        if (datagram) {
            // The pointer is copied out first, so that nothing of the handler is used after Done.
            TMsgSocket::RecvMsgData* d = data;
            Done();
            // A datagram's length is simply the number of bytes received; an empty one is treated
            // as a failed receive and its buffer freed.
            d->bodyLength = r.transmitted > 0 ? static_cast<uint32_t>(r.transmitted) : 0;
            if (d->bodyLength == 0) {
                delete[] d->body;
                d->body = nullptr;
            }
            return d->Finish(d->body != nullptr);
        }
        // A stream body must arrive complete. With 40 of 100 bytes the stream is closed and the
        // message marked malformed; with 0 of 100 it is closed but not marked.
        bool ok = r.transmitted == r.requested;
        if (!ok) {
            data->socket->Wrapped()->Close(0, true, {});
            data->malformed = r.transmitted > 0;
        }
        TMsgSocket::RecvMsgData* d = data;
        Done();
        d->Finish(ok);
    }
    TMsgSocket::RecvMsgData* data;
    bool datagram;
};

// First step of a stream receive: checks the length field, then starts the body receive or ends
// the operation.
struct PrefixHandler : Completion<Socket::TransmitResult> {
    explicit PrefixHandler(TMsgSocket::RecvMsgData* d) : Completion(true), data(d) {}
    void Complete(Socket::TransmitResult r) override {
        TMsgSocket::RecvMsgData* d = data;
        Done();
        d->closed = r.closed;
        const uint8_t size = d->socket->LengthFieldSize();
        // Zero bytes, as when a wait ends between messages, leave the stream in step, so it stays
        // open and the receive just fails.
        if (r.transmitted != size) {
            if (r.transmitted > 0) {
                // A cut prefix: the stream is out of step.
                d->socket->Wrapped()->Close(0, false, {});
                d->malformed = true;
            }
            return d->Finish(false);
        }
        // Read from the result because the receive was started with a null buffer.
        const auto* p = static_cast<const uint8_t*>(r.buffer);
        uint32_t value = 0;
        // Mirrors the sender: the bytes 2E 01 give 302, from which the 2 prefix bytes are taken
        // off to leave 300.
        for (uint8_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
        if (value == size && size != 4) return d->Finish(false);  // an empty frame: nothing, still in step
        // The first test keeps the subtraction from wrapping. With a 2-byte prefix and maxLength
        // 1000, a value of 1002 passes and 1003 closes the stream. A value of 4 with a 4-byte
        // prefix also ends here.
        if (value <= size || value - size > d->maxLength) {
            d->socket->Wrapped()->Close(0, true, {});
            d->malformed = true;
            return d->Finish(false);
        }
        d->bodyLength = value - size;
        d->body = new (std::nothrow) uint8_t[d->bodyLength];
        if (!d->body) return d->Finish(false);
        // The receive may complete before this returns, and an asynchronous record then deletes
        // itself, so d is not used afterwards.
        d->socket->Wrapped()->Recv(static_cast<int32_t>(d->bodyLength), d->body, d->timeout, d->async,
                                   CompletionContainer<Socket::TransmitResult>(new BodyHandler(d)));
    }
    TMsgSocket::RecvMsgData* data;
};

}  // namespace

// On a blocking call the return value, messageOut and the completion all carry the same pointer,
// so exactly one of these receivers may free it.
uint8_t* TMsgSocket::RecvRawMsg(uint8_t** messageOut, uint32_t* lengthOut, int32_t timeout, bool async,
                                const CompletionContainer<RecvRawMsgResult>& done) {
    if (messageOut) *messageOut = nullptr;
    if (lengthOut) *lengthOut = 0;
    const bool datagram = IsDatagram();
    if (!StreamFraming() && !datagram) {
        done.Complete({this, nullptr, 0, false, false});
        return nullptr;
    }
    auto* d = new (std::nothrow) RecvMsgData{this, timeout, async, messageOut, lengthOut, done, nullptr, 0, false, false, nullptr, 0};
    if (!d) {
        done.Complete({this, nullptr, 0, false, false});
        return nullptr;
    }
    d->maxLength = maxLength_;
    if (datagram) {
        // A limit of 0 still gets a 2-byte buffer.
        const uint32_t size = maxLength_ ? maxLength_ : 2;
        d->body = new (std::nothrow) uint8_t[size];
        if (!d->body) {
            delete d;
            done.Complete({this, nullptr, 0, false, false});
            return nullptr;
        }
        wrapped_->Recv(static_cast<int32_t>(std::min<uint32_t>(size, 0x7FFFFFFF)), d->body, timeout, async,
                       CompletionContainer<TransmitResult>(new BodyHandler(d, true)));
    } else {
        wrapped_->Recv(prefix_, nullptr, timeout, async, CompletionContainer<TransmitResult>(new PrefixHandler(d)));
    }
    // The record may already have deleted itself, so an asynchronous call leaves without looking
    // at it.
    if (async) return nullptr;
    uint8_t* body = d->result;
    delete d;
    return body;
}

QELMsg::BaseMessage* TMsgSocket::RecvBaseMsg(QELMsg::BaseMessage** messageOut, int32_t timeout, bool async,
                                             const CompletionContainer<RecvBaseMsgResult>& done) {
    if (messageOut) *messageOut = nullptr;
    // Builds a message object from the raw body and hands it to the output pointer, the blocking
    // caller and the completion.
    struct Build : Completion<RecvRawMsgResult> {
        Build(QELMsg::BaseMessage** out, const CompletionContainer<RecvBaseMsgResult>& c, QELMsg::BaseMessage** sync)
            : Completion(true), out(out), caller(c), sync(sync) {}
        void Complete(RecvRawMsgResult r) override {
            QELMsg::BaseMessage* m = QELMsg::CreateMessageFromRaw(r.message, r.length);
            // A body that arrived whole but could not be turned into a message counts as malformed
            // too.
            const bool bad = r.malformed || (r.message && !m);
            // Build is the sole owner of the raw body, as RecvRawMsg gets no output pointer below
            // and its return value is dropped.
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
    RecvRawMsg(nullptr, nullptr, timeout, async,
               CompletionContainer<RecvRawMsgResult>(new Build(messageOut, done, async ? nullptr : &result)));
    return result;
}

// --- Request and reply -----------------------------------------------------

struct TMsgSocket::SendRequestData {
    // Keeps its own copy of the request, which is sent only once the open completes; by then an
    // asynchronous caller may have freed the original.
    SendRequestData(TMsgSocket* s, uint32_t len, uint8_t** out, uint32_t* lenOut, int32_t t, bool a,
                    const CompletionContainer<RecvRawMsgResult>& c)
        : socket(s), request(new uint8_t[len]), length(len), replyOut(out), replyLengthOut(lenOut), timeout(t),
          async(a), caller(c) {}
    TMsgSocket* socket;
    std::unique_ptr<uint8_t[]> request;
    uint32_t length;
    uint8_t** replyOut;
    uint32_t* replyLengthOut;
    int32_t timeout;
    bool async;
    CompletionContainer<RecvRawMsgResult> caller;
    EventHolder done{false};
    RecvRawMsgResult result;

    // The one end of a stream request, reached after a failed open or after the receive. Outputs
    // and result are filled before the caller's completion runs.
    void Deliver(RecvRawMsgResult r) {
        if (!r.message) socket->Wrapped()->Close(0, true, {});  // no late reply for the next request
        if (replyOut) *replyOut = r.message;
        if (replyLengthOut) *replyLengthOut = r.length;
        result = r;
        caller.Complete(r);
        // Setting the event must come last: the waiting thread then deletes the record, so nothing
        // here may touch it afterwards.
        if (async)
            delete this;
        else
            done.Set();
    }
};

uint8_t* TMsgSocket::SendRawMsgRequest(uint32_t length, const uint8_t* request, uint8_t** replyOut,
                                       uint32_t* replyLengthOut, uint32_t retryPeriod, int32_t timeout, bool async,
                                       bool, const CompletionContainer<RecvRawMsgResult>& done) {
    if (replyOut) *replyOut = nullptr;
    if (replyLengthOut) *replyLengthOut = 0;
    if (!request || length == 0 || (!StreamFraming() && !IsDatagram())) {
        done.Complete({this, nullptr, 0, false, false});
        return nullptr;
    }
    // Only this path uses retryPeriod; a stream request is sent once.
    if (IsDatagram()) return DatagramRequest(length, request, replyOut, replyLengthOut, retryPeriod, timeout, async, done);
    auto* d = new SendRequestData(this, length, replyOut, replyLengthOut, timeout, async, done);
    std::memcpy(d->request.get(), request, length);
    struct Opened : Completion<OpenResult> {
        explicit Opened(SendRequestData* d) : Completion(true), data(d) {}
        void Complete(OpenResult r) override {
            SendRequestData* d = data;
            Done();
            // A failed open is reported as closed, with no message.
            if (r.status != SOCK_OK) return d->Deliver({d->socket, nullptr, 0, true, false});
            // Sent asynchronously so that this completion does not block, and with an empty
            // completion: the outcome of the request is judged by the receive started below.
            d->socket->SendRawMsg(d->length, d->request.get(), -1, true, true, {});
            struct Replied : Completion<RecvRawMsgResult> {
                explicit Replied(SendRequestData* d) : Completion(true), data(d) {}
                void Complete(RecvRawMsgResult r) override {
                    SendRequestData* d = data;
                    Done();
                    d->Deliver(r);
                }
                SendRequestData* data;
            };
            // The open and the reply each get the full timeout, so a value of 5000 can let the
            // whole request last about 10000.
            d->socket->RecvRawMsg(nullptr, nullptr, d->timeout, true,
                                  CompletionContainer<RecvRawMsgResult>(new Replied(d)));
        }
        SendRequestData* data;
    };
    // The steps run asynchronously even for a blocking caller, who then waits for the record's
    // event.
    Open(nullptr, timeout, true, CompletionContainer<OpenResult>(new Opened(d)));
    if (async) return nullptr;
    SocketEngine* e = GetWinsock();
    if (e) {
        WaitForOperation(*e, d->done);
    } else {
        d->done.Wait();
    }
    // Taken out before the record is deleted; the buffer itself now belongs to the caller.
    uint8_t* reply = d->result.message;
    delete d;
    return reply;
}

}  // namespace QELAPI
