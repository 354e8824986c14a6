// A kit socket in memory, for message-socket tests and fuzzing: datagrams or a
// byte stream fed by hand or by a peer, with loss and duplicates on request.
// Completions of waiting receives run on the socket's own timer thread.
#pragma once

#include "BoreaApi/Socket.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace tools {

class MemorySocket : public QELAPI::Socket {
public:
    explicit MemorySocket(int32_t type);
    ~MemorySocket() override;
    MemorySocket(const MemorySocket&) = delete;
    MemorySocket& operator=(const MemorySocket&) = delete;

    // What one sends the other receives (neither owns the other).
    static void Link(MemorySocket& a, MemorySocket& b);
    // Bytes (stream) or one datagram to be received.
    void Feed(const std::vector<uint8_t>& bytes);
    // The peer hangs up: receives end with the closed flag once the data is read.
    void FeedClose();
    // Each datagram sent is lost with this chance, or sent twice.
    void SetLoss(double chance, uint32_t seed);
    void SetDuplicate(bool twice);
    std::vector<std::vector<uint8_t>> Sent();
    size_t SentCount();

    int32_t GetType() override { return type_; }
    int32_t Open(const RawAddress*, int32_t, bool, const QELAPI::CompletionContainer<OpenResult>& done) override;
    bool IsOpen() override;
    bool IsSendOpen() override { return IsOpen(); }
    bool IsRecvOpen() override { return IsOpen(); }
    void CloseSend(int32_t, bool, const QELAPI::CompletionContainer<Result>& done) override { done.Complete({this}); }
    void CloseRecv(int32_t, bool, const QELAPI::CompletionContainer<Result>& done) override { done.Complete({this}); }
    void Close(int32_t, bool, const QELAPI::CompletionContainer<Result>& done) override;
    void CatchClose(const QELAPI::CompletionContainer<Result>&, bool) override {}
    void CatchRecvClose(const QELAPI::CompletionContainer<Result>&, bool) override {}
    void CatchRecvable(const QELAPI::CompletionContainer<Result>&, bool) override {}
    int32_t Send(int32_t length, const void* data, int32_t timeout, bool async, bool copy,
                 const QELAPI::CompletionContainer<TransmitResult>& done) override;
    int32_t Send(int32_t length, const void* data, const RawAddress*, int32_t timeout, bool async, bool copy,
                 const QELAPI::CompletionContainer<TransmitResult>& done) override {
        return Send(length, data, timeout, async, copy, done);
    }
    int32_t Recv(int32_t length, void* buffer, int32_t timeout, bool async,
                 const QELAPI::CompletionContainer<TransmitResult>& done) override;
    int32_t Recv(int32_t length, void* buffer, RawAddress*, int32_t timeout, bool async,
                 const QELAPI::CompletionContainer<TransmitResult>& done) override {
        return Recv(length, buffer, timeout, async, done);
    }
    bool AbortRecv() override;
    bool AbortSend() override { return false; }
    int32_t GetNumBytesAvailable() override;
    bool IsRecvPending() override;
    bool IsSendPending() override { return false; }

private:
    struct Pending {
        int32_t length;
        uint8_t* buffer;
        bool ownBuffer;
        uint64_t deadline;  // 0: none
        bool aborted;
        QELAPI::CompletionContainer<TransmitResult> done;
        bool* finished;  // synchronous caller's flag
    };
    void Receive(const std::vector<uint8_t>& bytes);
    // Completes what can be completed, outside the lock.
    void Pump();
    bool TakeReady(Pending& p, TransmitResult& r, uint64_t now);

    int32_t type_;
    MemorySocket* peer_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> datagrams_;
    std::deque<uint8_t> stream_;
    std::deque<Pending> pending_;
    std::vector<std::vector<uint8_t>> sent_;
    bool closed_ = false, peerClosed_ = false;
    double loss_ = 0;
    bool twice_ = false;
    std::mt19937 random_{1};
    bool stop_ = false;
    std::thread timer_;
};

}  // namespace tools
