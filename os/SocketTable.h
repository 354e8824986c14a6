// The socket functions of the online kit, as one table the kit calls through.
// Addresses travel in the kit's own 16-byte internet form (16-bit family 2
// little-endian, port and IPv4 address in network order, 8 zero bytes); errors
// come back as the few kinds the kit tells apart. Interrupted calls are retried
// inside, so EINTR never reaches a caller. Only what the kit calls is here: the
// blocking hooks, the service and protocol look-ups, accept/bind/listen and the
// byte-order helpers of the old table have no caller. Bind, listen and accept
// serve only the test servers built on the table; the kit never calls them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

using SocketHandle = int;
constexpr SocketHandle NO_SOCKET = -1;

// The version a working table grants; 0 means "not loaded".
constexpr uint32_t SOCKET_TABLE_VERSION = 0x0101;

using SockAddr16 = std::array<uint8_t, 16>;

enum class SockError {
    None,
    WouldBlock,
    InProgress,
    MsgSize,
    NotConn,
    Shutdown,
    ConnRefused,
    ConnReset,
    NetUnreach,
    HostUnreach,
    AddrNotAvail,
    Fault,
    Invalid,
    AfNoSupport,
    NoBufs,
    DestAddrReq,
    NotSock,
    TimedOut,
    Other,
};

const char* SockErrorName(SockError e);

enum class SockType { Stream = 1, Datagram = 2 };
enum class ShutdownHow { Send, Recv };

struct PollEntry {
    SocketHandle handle = NO_SOCKET;
    bool wantRead = false;
    bool wantWrite = false;
    // Results. Hang-up and error count as readable (the next read tells which),
    // and as writable for a handle that asked to write.
    bool readable = false;
    bool writable = false;
    bool failed = false;
};

class SocketTable {
public:
    virtual ~SocketTable() = default;
    virtual uint32_t Version() = 0;

    // Stream or datagram IPv4 socket, non-blocking, close-on-exec.
    virtual SocketHandle Open(SockType type, SockError& err) = 0;
    virtual void Close(SocketHandle s) = 0;
    virtual bool SetBufferSizes(SocketHandle s, int sendBytes, int recvBytes, SockError& err) = 0;
    virtual bool SetBroadcast(SocketHandle s, SockError& err) = 0;
    // Non-blocking: InProgress while the connection is being made.
    virtual bool Connect(SocketHandle s, const SockAddr16& to, SockError& err) = 0;
    // The outcome of a connect that was in progress (SO_ERROR).
    virtual SockError ConnectResult(SocketHandle s) = 0;
    virtual bool LocalAddress(SocketHandle s, SockAddr16& out, SockError& err) = 0;
    // -1 on error; never raises SIGPIPE.
    virtual long Send(SocketHandle s, const void* data, size_t len, SockError& err) = 0;
    virtual long SendTo(SocketHandle s, const void* data, size_t len, const SockAddr16& to, SockError& err) = 0;
    virtual long Recv(SocketHandle s, void* buf, size_t len, bool peek, SockError& err) = 0;
    virtual long RecvFrom(SocketHandle s, void* buf, size_t len, SockAddr16* from, SockError& err) = 0;
    virtual bool Shutdown(SocketHandle s, ShutdownHow how, SockError& err) = 0;
    // Bytes waiting to be read; -1 on error.
    virtual long BytesAvailable(SocketHandle s, SockError& err) = 0;
    // Waits up to timeoutMs (negative: no limit); the count of entries with a result, -1 on error.
    virtual int Poll(PollEntry* entries, size_t count, int timeoutMs, SockError& err) = 0;

    // Dotted IPv4 text by the classic rules (a, a.b, a.b.c, a.b.c.d; decimal,
    // octal, hex parts) to a network-order number; all ones when it is not one.
    virtual uint32_t ParseDotted(const std::string& text) = 0;
    // First IPv4 address of a host name, in network order; false when unknown.
    virtual bool Resolve(const std::string& host, uint32_t& address) = 0;

    // A wake-up handle the pump polls for readability: Wake makes it readable,
    // Drain makes it quiet again.
    virtual SocketHandle MakeWaker(SockError& err) = 0;
    virtual void Wake(SocketHandle waker) = 0;
    virtual void Drain(SocketHandle waker) = 0;
    // Address reuse is set, so a test server can take its port again at once.
    virtual bool Bind(SocketHandle, const SockAddr16&, SockError& err) {
        err = SockError::Invalid;
        return false;
    }
    virtual bool Listen(SocketHandle, int, SockError& err) {
        err = SockError::Invalid;
        return false;
    }
    // The new connection is non-blocking, like every handle of the table.
    virtual SocketHandle Accept(SocketHandle, SockAddr16*, SockError& err) {
        err = SockError::Invalid;
        return NO_SOCKET;
    }
};

// The real table over POSIX sockets.
class PosixSocketTable final : public SocketTable {
public:
    uint32_t Version() override { return SOCKET_TABLE_VERSION; }
    SocketHandle Open(SockType type, SockError& err) override;
    void Close(SocketHandle s) override;
    bool SetBufferSizes(SocketHandle s, int sendBytes, int recvBytes, SockError& err) override;
    bool SetBroadcast(SocketHandle s, SockError& err) override;
    bool Connect(SocketHandle s, const SockAddr16& to, SockError& err) override;
    SockError ConnectResult(SocketHandle s) override;
    bool LocalAddress(SocketHandle s, SockAddr16& out, SockError& err) override;
    long Send(SocketHandle s, const void* data, size_t len, SockError& err) override;
    long SendTo(SocketHandle s, const void* data, size_t len, const SockAddr16& to, SockError& err) override;
    long Recv(SocketHandle s, void* buf, size_t len, bool peek, SockError& err) override;
    long RecvFrom(SocketHandle s, void* buf, size_t len, SockAddr16* from, SockError& err) override;
    bool Shutdown(SocketHandle s, ShutdownHow how, SockError& err) override;
    long BytesAvailable(SocketHandle s, SockError& err) override;
    int Poll(PollEntry* entries, size_t count, int timeoutMs, SockError& err) override;
    uint32_t ParseDotted(const std::string& text) override;
    bool Resolve(const std::string& host, uint32_t& address) override;
    SocketHandle MakeWaker(SockError& err) override;
    void Wake(SocketHandle waker) override;
    void Drain(SocketHandle waker) override;
    bool Bind(SocketHandle s, const SockAddr16& at, SockError& err) override;
    bool Listen(SocketHandle s, int backlog, SockError& err) override;
    SocketHandle Accept(SocketHandle s, SockAddr16* from, SockError& err) override;
};

// The kit's 16-byte form from a network-order address and a host-order port.
SockAddr16 MakeSockAddr16(uint32_t addressNetOrder, uint16_t port);

}  // namespace os
