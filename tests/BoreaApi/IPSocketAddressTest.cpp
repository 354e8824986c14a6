/*
 * Checks how text becomes a 16-byte IPv4 socket address, and how such addresses are compared,
 * packed and refused by a socket. Host names come from the fixture's socket table, filled by
 * AddHost.
 */
#include "KitTestSupport.h"

#include <cstring>

using namespace QELAPI;

using Address = KitTest;

TEST_F(Address, Texts) {
    faulty.AddHost("1host", 0x0A00000Au);  // 10.0.0.10
    faulty.AddHost("h", 0x0100007Fu);      // 127.0.0.1
    struct Case {
        const char* text;
        uint8_t ip[4];
        uint16_t port;
    };
    const Case cases[] = {
        {"1.2.3.4:80", {1, 2, 3, 4}, 80},
        {"1host:15101", {10, 0, 0, 10}, 15101},  // digits first, still a name
        {"h", {127, 0, 0, 1}, 0},                // no ':' -> port 0
        {"h:70000", {127, 0, 0, 1}, 0},          // beyond 65535: invalid, not wrapped
        {"h:123456789012", {127, 0, 0, 1}, 0},
        {"123456789012:80", {255, 255, 255, 255}, 80},  // no number, no name
        {"unknown:80", {255, 255, 255, 255}, 80},
        {"h:x", {127, 0, 0, 1}, 0},
        {"16909060:21", {1, 2, 3, 4}, 21},  // a single number is an address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IPSocket::Address a{std::string(c.text)};
        EXPECT_EQ(a.bytes[0], 2);
        EXPECT_EQ(a.bytes[1], 0);
        EXPECT_EQ(std::memcmp(&a.bytes[4], c.ip, 4), 0);
        EXPECT_EQ(a.GetPort(), c.port);
        // The tail must be zero because comparison covers all 16 bytes.
        for (int i = 8; i < 16; ++i) EXPECT_EQ(a.bytes[i], 0);
    }
    IPSocket::Address p("1.2.3.4:80");
    EXPECT_EQ(p.bytes[2], 0x00);
    EXPECT_EQ(p.bytes[3], 0x50);
}

TEST_F(Address, NamesAreNeverDialledWhenUnresolved) {
    faulty.AddHost("known", 0x0100007Fu);
    TCPSocket s;
    IPSocket::Address a("nowhere", 80);
    EXPECT_EQ(s.Open(&a, 1000, false, {}), SOCK_BAD_ADDRESS);
    EXPECT_EQ(faulty.Calls(os::SockCall::Connect), 0);
    // The name resolves here, so port 0 alone causes the refusal.
    IPSocket::Address noPort("known:70000");
    EXPECT_EQ(s.Open(&noPort, 1000, false, {}), SOCK_BAD_ADDRESS);
}

TEST_F(Address, PortOrderAndSixByteForm) {
    IPSocket::Address a(0x04030201u, 15101);
    EXPECT_EQ(a.GetPort(), 15101);
    uint8_t six[6];
    a.GetNetAddress6(six);
    // The port leads, high byte first: 15101 is 0x3AFD.
    const uint8_t expected[6] = {0x3A, 0xFD, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(six, expected, 6), 0);
    EXPECT_TRUE(IPSocket::Address::FromNetAddress6(six) == a);
    // Ordered as 16 unsigned bytes: port before address.
    IPSocket::Address lowPort(0xFFFFFFFFu, 1), highPort(0x01010101u, 2);
    EXPECT_TRUE(lowPort < highPort);
    EXPECT_FALSE(highPort < lowPort);
}

TEST_F(Address, WithoutASocketTableEverythingIsUnresolved) {
    os::GetServices().sockets = nullptr;
    // Even dotted text needs the table to become an address; the port does not.
    IPSocket::Address a("1.2.3.4:80");
    EXPECT_EQ(a.GetIPNetOrder(), 0xFFFFFFFFu);
    EXPECT_EQ(a.GetPort(), 80);
}
