/*
 * Wraps IPv4 sockets behind handles, SockAddr16 addresses and SockError codes. A handle is the
 * file descriptor itself, so whoever gets one from Open, Accept or MakeWaker must Close it once.
 * Sockets are non-blocking: a caller tries a call, gets WouldBlock or InProgress, and waits in
 * Poll. Errno is translated right after a failed call, before another can change it. A waker is an
 * eventfd that can sit in the same Poll as the sockets, so that another thread can end the wait.
 */
#include "os/SocketTable.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace os {

namespace {

// EINTR has no case and would come out as Other, so the calls that wait or move data deal with it
// first.
SockError FromErrno(int e) {
    switch (e) {
        case 0: return SockError::None;
        case EAGAIN: return SockError::WouldBlock;
        case EINPROGRESS:
        case EALREADY: return SockError::InProgress;
        case EMSGSIZE: return SockError::MsgSize;
        case ENOTCONN: return SockError::NotConn;
        case EPIPE:
        case ESHUTDOWN: return SockError::Shutdown;
        case ECONNREFUSED: return SockError::ConnRefused;
        case ECONNRESET:
        case ECONNABORTED: return SockError::ConnReset;
        case ENETUNREACH:
        case ENETDOWN: return SockError::NetUnreach;
        case EHOSTUNREACH: return SockError::HostUnreach;
        case EADDRNOTAVAIL: return SockError::AddrNotAvail;
        case EFAULT: return SockError::Fault;
        case EINVAL: return SockError::Invalid;
        case EAFNOSUPPORT: return SockError::AfNoSupport;
        case ENOBUFS:
        case ENOMEM: return SockError::NoBufs;
        case EDESTADDRREQ: return SockError::DestAddrReq;
        case ENOTSOCK:
        case EBADF: return SockError::NotSock;
        case ETIMEDOUT: return SockError::TimedOut;
        default: return SockError::Other;
    }
}

// Bytes 2 and 3 hold the port and 4 to 7 the address, both in network order and so copied
// unswapped. Byte 0 is not looked at; the family is AF_INET whatever it says.
sockaddr_in ToSockaddr(const SockAddr16& a) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    std::memcpy(&in.sin_port, &a[2], 2);
    std::memcpy(&in.sin_addr.s_addr, &a[4], 4);
    return in;
}

SockAddr16 FromSockaddr(const sockaddr_in& in) {
    SockAddr16 a{};
    a[0] = 2;
    std::memcpy(&a[2], &in.sin_port, 2);
    std::memcpy(&a[4], &in.sin_addr.s_addr, 4);
    return a;
}

// Runs a system call again while a signal interrupts it.
template <typename Call>
auto Retry(Call call) {
    for (;;) {
        auto r = call();
        if (r >= 0 || errno != EINTR) return r;
    }
}

}  // namespace

const char* SockErrorName(SockError e) {
    // Indexed by the enum's value, so the names must keep the order of SockError.
    static const char* const names[] = {
        "None", "WouldBlock", "InProgress", "MsgSize", "NotConn", "Shutdown", "ConnRefused",
        "ConnReset", "NetUnreach", "HostUnreach", "AddrNotAvail", "Fault", "Invalid", "AfNoSupport",
        "NoBufs", "DestAddrReq", "NotSock", "TimedOut", "Other"};
    return names[static_cast<int>(e)];
}

// The address comes in network order but the port in host order, so just the port is split here:
// 27910 (0x6D06) becomes 6D 06.
SockAddr16 MakeSockAddr16(uint32_t addressNetOrder, uint16_t port) {
    SockAddr16 a{};
    a[0] = 2;
    a[2] = static_cast<uint8_t>(port >> 8);
    a[3] = static_cast<uint8_t>(port);
    std::memcpy(&a[4], &addressNetOrder, 4);
    return a;
}

SocketHandle PosixSocketTable::Open(SockType type, SockError& err) {
    const int kind = type == SockType::Stream ? SOCK_STREAM : SOCK_DGRAM;
    const int s = socket(AF_INET, kind | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    err = s < 0 ? FromErrno(errno) : SockError::None;
    return s < 0 ? NO_SOCKET : s;
}

void PosixSocketTable::Close(SocketHandle s) {
    if (s >= 0) close(s);  // never retried: the descriptor is gone either way
}

bool PosixSocketTable::SetBufferSizes(SocketHandle s, int sendBytes, int recvBytes, SockError& err) {
    if (setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &recvBytes, sizeof recvBytes) != 0) {
        err = FromErrno(errno);
        return false;
    }
    err = SockError::None;
    return true;
}

// Without this option a send to a broadcast address fails with EACCES, which FromErrno turns into
// Other.
bool PosixSocketTable::SetBroadcast(SocketHandle s, SockError& err) {
    const int one = 1;
    const bool ok = setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0;
    err = ok ? SockError::None : FromErrno(errno);
    return ok;
}

// False with InProgress is the usual start of a non-blocking stream connect, not a failure: wait
// in Poll until the socket is writable, then ask ConnectResult.
bool PosixSocketTable::Connect(SocketHandle s, const SockAddr16& to, SockError& err) {
    const sockaddr_in in = ToSockaddr(to);
    // A connect interrupted by a signal goes on in the background; it is then in progress.
    if (connect(s, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0) {
        err = SockError::None;
        return true;
    }
    err = errno == EINTR ? SockError::InProgress : FromErrno(errno);
    return false;
}

bool PosixSocketTable::Bind(SocketHandle s, const SockAddr16& at, SockError& err) {
    const int on = 1;
    // Lets a listener take its port again while old connections linger in TIME_WAIT. A failure
    // here is not reported; bind still decides.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in in = ToSockaddr(at);
    if (bind(s, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
        err = FromErrno(errno);
        return false;
    }
    err = SockError::None;
    return true;
}

bool PosixSocketTable::Listen(SocketHandle s, int backlog, SockError& err) {
    if (listen(s, backlog) != 0) {
        err = FromErrno(errno);
        return false;
    }
    err = SockError::None;
    return true;
}

SocketHandle PosixSocketTable::Accept(SocketHandle s, SockAddr16* from, SockError& err) {
    sockaddr_in in{};
    socklen_t len = sizeof in;
    int h;
    do {
        // Linux does not pass the listener's non-blocking flag on to the accepted socket, so it is
        // set here.
        h = accept4(s, reinterpret_cast<sockaddr*>(&in), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (h < 0 && errno == EINTR);
    if (h < 0) {
        err = FromErrno(errno);
        return NO_SOCKET;
    }
    if (from) *from = FromSockaddr(in);
    err = SockError::None;
    return h;
}

// Reading SO_ERROR also clears it, so the reason for a failure can be had once. It is 0, hence
// None, while the connect is still running, so ask only after Poll reports the socket writable.
SockError PosixSocketTable::ConnectResult(SocketHandle s) {
    int e = 0;
    socklen_t len = sizeof e;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &e, &len) != 0) return FromErrno(errno);
    return FromErrno(e);
}

bool PosixSocketTable::LocalAddress(SocketHandle s, SockAddr16& out, SockError& err) {
    sockaddr_in in{};
    socklen_t len = sizeof in;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&in), &len) != 0) {
        err = FromErrno(errno);
        return false;
    }
    out = FromSockaddr(in);
    err = SockError::None;
    return true;
}

// MSG_NOSIGNAL turns a closed connection into EPIPE, thus Shutdown, instead of a SIGPIPE that
// would by default end the process. On a stream n may be less than len, and the caller must send
// the rest.
long PosixSocketTable::Send(SocketHandle s, const void* data, size_t len, SockError& err) {
    const long n = Retry([&] { return send(s, data, len, MSG_NOSIGNAL); });
    err = n < 0 ? FromErrno(errno) : SockError::None;
    return n;
}

long PosixSocketTable::SendTo(SocketHandle s, const void* data, size_t len, const SockAddr16& to, SockError& err) {
    const sockaddr_in in = ToSockaddr(to);
    const long n = Retry(
        [&] { return sendto(s, data, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&in), sizeof in); });
    err = n < 0 ? FromErrno(errno) : SockError::None;
    return n;
}

// On a stream, 0 with None means the peer has closed its side; nothing waiting gives -1 with
// WouldBlock.
long PosixSocketTable::Recv(SocketHandle s, void* buf, size_t len, bool peek, SockError& err) {
    const long n = Retry([&] { return recv(s, buf, len, peek ? MSG_PEEK : 0); });
    err = n < 0 ? FromErrno(errno) : SockError::None;
    return n;
}

// A datagram longer than len is cut and its rest is lost. The sender's address is written on
// success alone.
long PosixSocketTable::RecvFrom(SocketHandle s, void* buf, size_t len, SockAddr16* from, SockError& err) {
    sockaddr_in in{};
    socklen_t alen = sizeof in;
    const long n = Retry([&] { return recvfrom(s, buf, len, 0, reinterpret_cast<sockaddr*>(&in), &alen); });
    err = n < 0 ? FromErrno(errno) : SockError::None;
    if (n >= 0 && from) *from = FromSockaddr(in);
    return n;
}

bool PosixSocketTable::Shutdown(SocketHandle s, ShutdownHow how, SockError& err) {
    const bool ok = shutdown(s, how == ShutdownHow::Send ? SHUT_WR : SHUT_RD) == 0;
    err = ok ? SockError::None : FromErrno(errno);
    return ok;
}

// On a stream FIONREAD counts all bytes waiting, on a datagram socket the size of the next
// datagram.
long PosixSocketTable::BytesAvailable(SocketHandle s, SockError& err) {
    int n = 0;
    if (ioctl(s, FIONREAD, &n) != 0) {
        err = FromErrno(errno);
        return -1;
    }
    err = SockError::None;
    return n;
}

int PosixSocketTable::Poll(PollEntry* entries, size_t count, int timeoutMs, SockError& err) {
    std::vector<pollfd> fds(count);
    for (size_t i = 0; i < count; ++i) {
        fds[i].fd = entries[i].handle;
        fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) | (entries[i].wantWrite ? POLLOUT : 0));
    }
    // A signal ends the wait early; the caller's loop polls again with what is left.
    const int n = poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
    // The entries keep their old result flags on this path, so callers must go by the return
    // value.
    if (n < 0) {
        err = errno == EINTR ? SockError::None : FromErrno(errno);
        return errno == EINTR ? 0 : -1;
    }
    int ready = 0;
    for (size_t i = 0; i < count; ++i) {
        PollEntry& e = entries[i];
        const short r = fds[i].revents;
        // poll reports these three unasked. They also count as readable or writable where that was
        // wanted, so the caller makes its usual call and meets the error there: a lone POLLHUP
        // with wantRead sets failed and readable, and adds one to ready.
        e.failed = (r & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        e.readable = (r & POLLIN) != 0 || (e.failed && e.wantRead);
        e.writable = (r & POLLOUT) != 0 || (e.failed && e.wantWrite);
        if (e.readable || e.writable || e.failed) ++ready;
    }
    err = SockError::None;
    return ready;
}

uint32_t PosixSocketTable::ParseDotted(const std::string& text) {
    in_addr a{};
    if (inet_aton(text.c_str(), &a) == 0) return 0xFFFFFFFFu;
    return a.s_addr;
}

bool PosixSocketTable::Resolve(const std::string& host, uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    bool found = false;
    for (addrinfo* p = list; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
            address = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
            found = true;
            // Leaving by break, not return, so that the list is still freed below.
            break;
        }
    }
    freeaddrinfo(list);
    return found;
}

SocketHandle PosixSocketTable::MakeWaker(SockError& err) {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    err = fd < 0 ? FromErrno(errno) : SockError::None;
    return fd < 0 ? NO_SOCKET : fd;
}

void PosixSocketTable::Wake(SocketHandle waker) {
    const uint64_t one = 1;
    // A full counter is already readable, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = Retry([&] { return write(waker, &one, sizeof one); });
}

// One read returns the whole counter and sets it to zero, so three wakes need one Drain. With no
// wake pending the non-blocking read fails at once and changes nothing.
void PosixSocketTable::Drain(SocketHandle waker) {
    uint64_t v = 0;
    [[maybe_unused]] const ssize_t n = Retry([&] { return read(waker, &v, sizeof v); });
}

}  // namespace os
