/*
 * Builds and reads 16-byte IPv4 socket addresses, and forwards the stream socket's plain reads and
 * writes to Recv and Send. The constructors get their bytes from Put, and the text forms first
 * turn the host into an address through Lookup. A host that cannot be resolved or a port out of
 * range yields a marked address value, not an exception.
 */
#include "BoreaApi/IPSocket.h"

#include <cstring>

namespace QELAPI {

namespace {

constexpr uint32_t ALL_ONES = 0xFFFFFFFFu;

// Clears all the bytes first, because comparison covers all 16. Port 8080 (0x1F90) is stored as 1F
// 90; the address is copied unswapped, being in network order already.
void Put(Socket::RawAddress& a, uint32_t ipNetOrder, uint16_t port) {
    std::memset(a.bytes, 0, sizeof a.bytes);
    a.bytes[0] = 2;
    a.bytes[2] = static_cast<uint8_t>(port >> 8);
    a.bytes[3] = static_cast<uint8_t>(port);
    std::memcpy(&a.bytes[4], &ipNetOrder, 4);
}

uint32_t Lookup(const std::string& host) {
    SocketEngine* e = GetWinsock();
    if (!e || !e->lib.table) return ALL_ONES;
    os::SocketTable& t = *e->lib.table;
    const bool dotted = host.find_first_not_of("0123456789.") == std::string::npos;
    uint32_t ip = dotted ? t.ParseDotted(host) : ALL_ONES;
    // Digits and dots that do not parse as an address get a second chance as a host name.
    if (!dotted || ip == ALL_ONES) {
        uint32_t found = 0;
        ip = t.Resolve(host, found) ? found : ALL_ONES;
    }
    return ip;
}

}  // namespace

IPSocket::Address::Address() { Put(*this, 0, 0); }

IPSocket::Address::Address(const std::string& host, int64_t port) {
    Put(*this, Lookup(host), port >= 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0);
}

IPSocket::Address::Address(uint32_t ipNetOrder, uint16_t port) { Put(*this, ipNetOrder, port); }

IPSocket::Address::Address(const std::string& hostAndPort) {
    const size_t colon = hostAndPort.find(':');
    if (colon == std::string::npos) {
        *this = Address(hostAndPort, 0);
        return;
    }
    int64_t port = 0;
    // Stops at the first character that is not a digit, so "host:80x" gives port 80 and "host:"
    // gives port 0.
    for (size_t i = colon + 1; i < hostAndPort.size() && hostAndPort[i] >= '0' && hostAndPort[i] <= '9'; ++i) {
        port = port * 10 + (hostAndPort[i] - '0');
        if (port > 65535) {
            port = -1;  // too long to be a port: refused, never wrapped
            break;
        }
    }
    *this = Address(hostAndPort.substr(0, colon), port);
}

uint16_t IPSocket::Address::GetPort() const { return static_cast<uint16_t>(bytes[2] << 8 | bytes[3]); }

uint32_t IPSocket::Address::GetIPNetOrder() const {
    uint32_t ip;
    std::memcpy(&ip, &bytes[4], 4);
    return ip;
}

void IPSocket::Address::GetNetAddress6(uint8_t out[6]) const { std::memcpy(out, &bytes[2], 6); }

IPSocket::Address IPSocket::Address::FromNetAddress6(const uint8_t in[6]) {
    Address a;
    std::memcpy(&a.bytes[2], in, 6);
    return a;
}

bool IPSocket::Address::operator==(const Address& o) const { return std::memcmp(bytes, o.bytes, 16) == 0; }
// Byte order puts the port ahead of the address, so sorted addresses are grouped by port first.
bool IPSocket::Address::operator<(const Address& o) const { return std::memcmp(bytes, o.bytes, 16) < 0; }

int32_t TCPSocket::Write(int32_t length, const void* data) {
    return Send(length, data, -1, false, false, CompletionContainer<TransmitResult>());
}

int32_t TCPSocket::Read(int32_t length, void* buffer) {
    return Recv(length, buffer, -1, false, CompletionContainer<TransmitResult>());
}

}  // namespace QELAPI
