// A socket table for tests: passes every call to a real one, and on request
// makes the n-th call of one kind fail, caps each send at k bytes, lets
// connects hang forever, grants another version or answers names from a list.
#pragma once

#include "os/SocketTable.h"

#include <map>
#include <mutex>
#include <set>

namespace os {

enum class SockCall { Open, SetBufferSizes, Connect, Send, Recv, Shutdown, BytesAvailable, Poll, MakeWaker, Count };

class FaultySocketTable final : public SocketTable {
public:
    explicit FaultySocketTable(SocketTable& real) : real_(real) {}

    // The n-th call (1-based, counted from now) of that kind fails with err.
    void FailCall(SockCall call, int nth, SockError err);
    void CapSends(size_t bytes);
    void HangConnects(bool on);
    void SetVersion(uint32_t version);
    void AddHost(const std::string& name, uint32_t addressNetOrder);
    int Calls(SockCall call);

    uint32_t Version() override;
    SocketHandle Open(SockType type, SockError& err) override;
    void Close(SocketHandle s) override;
    bool SetBufferSizes(SocketHandle s, int sendBytes, int recvBytes, SockError& err) override;
    bool SetBroadcast(SocketHandle s, SockError& err) override { return real_.SetBroadcast(s, err); }
    bool Connect(SocketHandle s, const SockAddr16& to, SockError& err) override;
    SockError ConnectResult(SocketHandle s) override { return real_.ConnectResult(s); }
    bool LocalAddress(SocketHandle s, SockAddr16& out, SockError& err) override {
        return real_.LocalAddress(s, out, err);
    }
    long Send(SocketHandle s, const void* data, size_t len, SockError& err) override;
    long SendTo(SocketHandle s, const void* data, size_t len, const SockAddr16& to, SockError& err) override;
    long Recv(SocketHandle s, void* buf, size_t len, bool peek, SockError& err) override;
    long RecvFrom(SocketHandle s, void* buf, size_t len, SockAddr16* from, SockError& err) override {
        return real_.RecvFrom(s, buf, len, from, err);
    }
    bool Shutdown(SocketHandle s, ShutdownHow how, SockError& err) override;
    long BytesAvailable(SocketHandle s, SockError& err) override;
    int Poll(PollEntry* entries, size_t count, int timeoutMs, SockError& err) override;
    uint32_t ParseDotted(const std::string& text) override { return real_.ParseDotted(text); }
    bool Resolve(const std::string& host, uint32_t& address) override;
    SocketHandle MakeWaker(SockError& err) override;
    void Wake(SocketHandle waker) override { real_.Wake(waker); }
    void Drain(SocketHandle waker) override { real_.Drain(waker); }
    bool Bind(SocketHandle s, const SockAddr16& at, SockError& err) override { return real_.Bind(s, at, err); }
    bool Listen(SocketHandle s, int backlog, SockError& err) override { return real_.Listen(s, backlog, err); }
    SocketHandle Accept(SocketHandle s, SockAddr16* from, SockError& err) override {
        return real_.Accept(s, from, err);
    }

private:
    // True (with err set) when this call is the one picked to fail.
    bool Inject(SockCall call, SockError& err);

    SocketTable& real_;
    std::mutex mutex_;
    int calls_[static_cast<int>(SockCall::Count)] = {};
    std::map<std::pair<int, int>, SockError> failures_;  // (kind, call number) -> error
    size_t sendCap_ = 0;
    bool hangConnects_ = false;
    std::set<SocketHandle> hanging_;
    uint32_t version_ = SOCKET_TABLE_VERSION;
    std::map<std::string, uint32_t> hosts_;
};

}  // namespace os
