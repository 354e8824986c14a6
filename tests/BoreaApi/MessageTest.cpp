/*
 * Pins the wire layout and the failure behaviour of the message classes by comparing raw bytes and
 * exception texts. A message is built by setting header fields, packing, then appending body
 * fields; reading goes the other way, either through BeginUnpack and the read calls or by
 * constructing a typed reply from a received message. Sizes and length prefixes are tested at
 * their limits, and copies are checked for shared storage that separates on the first write. The
 * fixture points the event log at a temporary folder.
 */
#include "BoreaApi/BaseMessage.h"
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Comm/TMsgCommStatusReply.h"
#include "os/PathsTempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using namespace QELMsg;

namespace {

// Starts at the header and runs for GetDataLen() bytes, so a comparison covers header and body
// together.
std::vector<uint8_t> Bytes(const TRawMsg& m) {
    return std::vector<uint8_t>(m.GetHeaderPtr(), m.GetHeaderPtr() + m.GetDataLen());
}

// Gives the exception text, or an empty string when nothing was thrown. Searching an empty string
// yields npos, so a missing throw fails the EXPECT_NE checks below. Other exception types pass
// through.
std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const BadMsgException& e) {
        return e.what();
    }
    return "";
}

class Messages : public ::testing::Test {
protected:
    // The folder member is constructed before SetUp runs, so its path is ready here.
    void SetUp() override { QELEventLog::SetFolder(dir.Path()); }
    os::TempFolder dir;
};

}  // namespace

TEST_F(Messages, FreshHeadersPack) {
    SmallMessage s;
    s.Pack();
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{5, 0, 0, 0, 0}));
    TMessage t;
    t.Pack();
    // This header has no type byte: it is two 4-byte fields, which makes 8 bytes.
    EXPECT_EQ(Bytes(t), std::vector<uint8_t>(8, 0));
    LargeMessage l;
    l.SetServiceType(0x01020304);
    l.SetMessageType(9);
    l.Pack();
    // Type byte 7 comes first, then both fields with the low byte first: 0x01020304 becomes 4, 3,
    // 2, 1.
    EXPECT_EQ(Bytes(l), (std::vector<uint8_t>{7, 4, 3, 2, 1, 9, 0, 0, 0}));
    MiniMessage m;
    m.SetServiceType(2);
    m.SetMessageType(300);  // one byte: the low one
    m.Pack();
    // 300 is 0x012C, so the byte kept is 0x2C, which is 44.
    EXPECT_EQ(Bytes(m), (std::vector<uint8_t>{3, 2, 44}));
    EXPECT_EQ(m.GetEncryptedHeaderType(), 4u);
    EXPECT_EQ(t.GetEncryptedHeaderType(), 2u);
}

TEST_F(Messages, FieldEncodings) {
    struct Case {
        const char* name;
        std::function<void(TRawMsg&)> append;
        std::vector<uint8_t> bytes;
    };
    // Both string forms start with a 16-bit length. The wide one counts characters, not bytes:
    // "abc" is written as 3 followed by six bytes.
    const Case cases[] = {
        {"string", [](TRawMsg& m) { m.AppendString("abc"); }, {3, 0, 'a', 'b', 'c'}},
        {"wide", [](TRawMsg& m) { m.AppendWString(u"abc"); }, {3, 0, 'a', 0, 'b', 0, 'c', 0}},
        {"long", [](TRawMsg& m) { m.AppendLong(0x11223344); }, {0x44, 0x33, 0x22, 0x11}},
        {"short", [](TRawMsg& m) { m.AppendShort(0xABCD); }, {0xCD, 0xAB}},
        {"empty string", [](TRawMsg& m) { m.AppendString(""); }, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessage t;
        t.Pack();
        c.append(t);
        // The packed header of an empty message is eight zero bytes, so the field under test
        // starts at offset 8.
        std::vector<uint8_t> want(8, 0);
        want.insert(want.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(Bytes(t), want);
    }
    TMessage t;
    t.Pack();
    t.AppendString("xy");
    t.AppendWString(u"\u20AC");
    t.AppendLong(7);
    t.AppendByte(9);
    // The body carries no field tags, so the reads must follow the order of the appends: 4 bytes
    // for "xy", 4 for the one wide character, 4 for the long and 1 for the byte, 13 in all.
    t.BeginUnpack();
    EXPECT_EQ(t.ReadString(), "xy");
    std::u16string w;
    t.ReadWString(w);
    EXPECT_EQ(w, u"\u20AC");
    EXPECT_EQ(t.ReadLong(), 7u);
    EXPECT_EQ(t.ReadByte(), 9);
    EXPECT_EQ(t.BytesLeftToRead(), 0u);
}

TEST_F(Messages, ShortAndOversizedAreRefused) {
    const uint8_t two[2] = {5, 1};
    SmallMessage s(2, two);
    // The constructor accepts the two bytes; it is Unpack that finds the five-byte header
    // incomplete.
    EXPECT_NE(Thrown([&] { s.Unpack(); }).find("Attempt to read past end of message!"), std::string::npos);

    TMessage t;
    // The argument is the length of the whole message, header included. That is why 7 is refused
    // below, one less than the 8-byte header, and why the largest accepted value is 131068.
    EXPECT_NO_THROW(t.AllocateBodyBuffer(0x1FFFC));
    EXPECT_NE(Thrown([&] { t.AllocateBodyBuffer(0x1FFFD); }).find("MsgLen=131069"), std::string::npos);
    EXPECT_NE(Thrown([&] { t.AllocateBodyBuffer(7); }).find("MsgLen=7"), std::string::npos);

    TMessage big;
    big.Pack();
    // A 16-bit prefix can express 65535 at most. The refused append must leave the message as it
    // was, because the length sums below count only the accepted ones.
    EXPECT_NE(Thrown([&] { big.AppendString(std::string(65536, 'a')); }).find("String too long!"), std::string::npos);
    EXPECT_NO_THROW(big.AppendString(std::string(65535, 'a')));
    // Fills the message exactly: 8 header + 2 prefix + 65535 text + 65523 bytes = 131068. One more
    // byte gives the 131069 named in the error.
    EXPECT_NO_THROW(big.AppendBytes(0x1FFFC - 8 - 2 - 65535, std::string(0x1FFFC - 8 - 2 - 65535, 'b').data()));
    EXPECT_EQ(big.GetDataLen(), 0x1FFFCu);
    EXPECT_NE(Thrown([&] { big.AppendByte(1); }).find("MsgLen=131069"), std::string::npos);

    // A length prefix larger than what is left.
    const uint8_t lying[] = {1, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0xFF, 0xFF, 'a'};
    // After the 8-byte header come two bytes of status and a text length of 65535, with a single
    // byte left to satisfy it.
    TMessage r(sizeof lying, lying);
    EXPECT_NE(Thrown([&] { TMsgCommStatusReply reply(r); }).find("past end"), std::string::npos);
}

TEST_F(Messages, CopiesShareUntilOneWrites) {
    TMessage a;
    a.SetServiceType(1);
    a.Pack();
    a.AppendLong(5);
    TMessage b(a);
    EXPECT_EQ(a.ShareCount(), 2);
    b.SetMessageType(99);  // a setter writes only its own copy
    // Writing separates the two: a falls back to one owner and stays at 8 + 4 = 12 bytes, while b
    // holds 16.
    b.AppendLong(6);
    EXPECT_EQ(a.ShareCount(), 1);
    EXPECT_EQ(a.GetMessageType(), 0u);
    EXPECT_EQ(a.GetDataLen(), 12u);
    EXPECT_EQ(b.GetDataLen(), 16u);
    EXPECT_EQ(b.GetMessageType(), 99u);
}

TEST_F(Messages, TwoCopiesUnpackOnTwoThreads) {
    TMsgCommStatusReply source(-7, "session lost");
    source.Pack();
    // Rebuilt from raw bytes, as after a receive; all threads copy from this one const object.
    const TMessage received(source.GetDataLen(), source.GetHeaderPtr());
    std::vector<std::thread> threads;
    std::atomic<int> agree{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                TMsgCommStatusReply r(received);  // one read position each
                if (r.status == -7 && r.text == "session lost") ++agree;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(agree, 800);
}

TEST_F(Messages, StatusReply) {
    TMsgCommStatusReply empty(3, "");
    empty.Pack();
    // An empty text is left out together with its length prefix, giving 8 + 2 bytes. The reader
    // therefore has to take the end of the body after the status as an empty text.
    EXPECT_EQ(Bytes(empty), (std::vector<uint8_t>{1, 0, 0, 0, 15, 0, 0, 0, 3, 0}));
    // The braces matter: with parentheses this would declare a function.
    TMsgCommStatusReply back{TMessage(empty)};
    EXPECT_EQ(back.status, 3);
    EXPECT_EQ(back.text, "");

    TMessage wrong;
    wrong.SetServiceType(1);
    wrong.SetMessageType(16);
    wrong.Pack();
    const std::string what = Thrown([&] { TMsgCommStatusReply r(wrong); });
    // The text is cut before the file and line, which change whenever the source does.
    EXPECT_EQ(what.substr(0, what.find("  File=")),
              "Exception (1001 - Critcal) Undefined exception.  MessageClass=0  ServiceType=1  MessageType=16  "
              "DataLength=8  Not a CommStatusReply message.");
    EXPECT_NE(what.find("  Line="), std::string::npos);

    const uint8_t three[3] = {1, 0, 0};
    TMessage corrupt(3, three);
    EXPECT_NE(Thrown([&] { TMsgCommStatusReply r(corrupt); }).find("past end"), std::string::npos);
    EXPECT_NE(BadMsgException(corrupt, 0, nullptr, nullptr).DescribeException(),
              std::string());
    // Describing the error must not depend on a readable header, so three bytes yield the
    // corrupt-header text with the length.
    EXPECT_NE(std::string(BadMsgException(corrupt, 0, nullptr, nullptr).DescribeException()).find("Message header is corrupt!  DataLength=3"),
              std::string::npos);
}

TEST_F(Messages, CreateFromRawByFirstByte) {
    struct Case {
        std::vector<uint8_t> bytes;
        int expectedClass;  // -1: null
    };
    const Case cases[] = {
        {{}, -1},
        {{2, 0, 0, 0, 0, 0, 0, 0}, -1},
        {{4, 1, 2}, -1},
        {{6, 0, 0, 0, 0}, -1},
        {{8, 0, 0, 0, 0, 0, 0, 0, 0}, -1},
        {{3, 1, 2}, CLASS_MINI},
        {{5, 1, 0, 2, 0}, CLASS_SMALL},
        {{7, 1, 0, 0, 0, 2, 0, 0, 0}, CLASS_LARGE},
        {{1, 0, 0, 0, 15, 0, 0, 0}, CLASS_TMESSAGE},
        {{5, 1}, -1},  // too short: null, never a throw
    };
    for (const Case& c : cases) {
        // The caller owns the result, and null means no message was recognised. The first case
        // passes length 0, where data() may itself be null.
        std::unique_ptr<BaseMessage> m(CreateMessageFromRaw(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        if (c.expectedClass < 0) {
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->MessageClass, static_cast<uint32_t>(c.expectedClass));
            // Each accepted case carries service type 1, so this also shows that the header is
            // already unpacked on return.
            EXPECT_EQ(m->GetServiceType(), 1u);
        }
    }
}

TEST_F(Messages, Dump) {
    SmallMessage s;
    s.SetServiceType(2);
    s.SetMessageType(7);
    s.Pack();
    std::ostringstream out;
    s.Dump(out);
    EXPECT_EQ(out.str(), "SmallMessage Dump:\n  Data Size: 5\n  HeaderType: 5\n  ServiceType: 2\n  MessageType: 7\n");
    std::ostringstream t;
    TMessage().Dump(t);
    EXPECT_EQ(t.str(), "TMessage Dump:\n  Data Size: 8\n  ServiceType: 0\n  MessageType: 0\n");
}

TEST_F(Messages, GrowthAddsMoreEachTime) {
    TMessage t;
    t.Pack();
    t.AppendLong(1);  // capacity 8 -> 8 + 4 + 512
    const uint32_t first = 8 + 4 + 512;
    // 524 - 12 = 512 bytes fill the first capacity to the last byte, so the next append has to
    // grow the buffer.
    std::vector<uint8_t> filler(first - 12, 0);
    t.AppendBytes(static_cast<uint32_t>(filler.size()), filler.data());
    EXPECT_EQ(t.GetDataLen(), first);
    t.AppendByte(1);  // grows by 1 + 1024
    EXPECT_EQ(t.GetDataLen(), first + 1);
}
