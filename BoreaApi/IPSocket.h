// Internet sockets: the 16-byte address and the stream socket the kit creates.
#pragma once

#include "BoreaApi/WSSocket.h"

#include <cstdint>
#include <string>

namespace QELAPI {

class IPSocket : public WSSocket {
public:
    // Family 2; port and IPv4 address in network order; 8 zero bytes.
    struct Address : Socket::RawAddress {
        Address();
        // A host name or dotted text; a name that cannot be resolved gives
        // 255.255.255.255, and a port outside 0..65535 gives port 0: both are
        // refused by Open.
        Address(const std::string& host, int64_t port);
        Address(uint32_t ipNetOrder, uint16_t port);
        // "host:port"; without ':' the port is 0.
        explicit Address(const std::string& hostAndPort);

        uint16_t GetPort() const;
        uint32_t GetIPNetOrder() const;
        // Port then address, both in network order: the form directory entries carry.
        void GetNetAddress6(uint8_t out[6]) const;
        static Address FromNetAddress6(const uint8_t in[6]);

        bool operator==(const Address& o) const;
        bool operator<(const Address& o) const;
    };

    IPSocket(const Address* address, int32_t type, int32_t protocol, uint8_t flag, bool fullCloseOnRecvClose,
             int32_t recvBufferSize, int32_t sendBufferSize)
        : WSSocket(address, 2, type, protocol, flag, fullCloseOnRecvClose, recvBufferSize, sendBufferSize) {}
};

class TCPSocket : public IPSocket, public Stream {
public:
    // As every user of the kit makes it: stream, TCP, full close on receive close, 8 KiB buffers.
    explicit TCPSocket(const Address* address = nullptr)
        : IPSocket(address, 1, 6, 0, true, 8192, 8192) {}
    TCPSocket(const Address* address, bool fullCloseOnRecvClose, int32_t recvBufferSize, int32_t sendBufferSize)
        : IPSocket(address, 1, 6, 0, fullCloseOnRecvClose, recvBufferSize, sendBufferSize) {}
    ~TCPSocket() override { CloseAndDrain(); }

    int32_t GetType() override { return 1; }
    int32_t Write(int32_t length, const void* data) override;
    int32_t Read(int32_t length, void* buffer) override;
};

}  // namespace QELAPI
