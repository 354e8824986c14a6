/*
 * Checks the wire form of the directory messages against bytes written out by hand. Header, W,
 * ADDR and Cat build the expected bytes, Of packs a message and returns what it produced, and
 * Received turns raw bytes into a message that the typed classes can read. Requests are read in
 * two steps, construction and then Unpack, while the replies tested here are read by their
 * constructors alone. After the table of valid messages come the odd but accepted inputs, then
 * wrong numbers, fields too long to encode and messages cut short, which must end in
 * BadMsgException.
 */
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"
#include "os/PathsTempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace QELMsg;
using Bytes = std::vector<uint8_t>;

namespace {

class DirMessages : public ::testing::Test {
protected:
    // Points the event log at this test's own temporary folder. dir is a member, so the folder
    // exists before SetUp runs and lasts until the fixture is destroyed.
    void SetUp() override { QELEventLog::SetFolder(dir.Path()); }
    os::TempFolder dir;
};

// The bytes exist only after Pack, and the length counts from the header pointer, so the result
// includes the five header bytes. Pack may also change fields of m, which is why m is not const.
Bytes Of(BaseMessage& m) {
    m.Pack();
    return Bytes(m.GetHeaderPtr(), m.GetHeaderPtr() + m.GetDataLen());
}

// Many callers pass a temporary that is destroyed before they call Unpack, so the tests depend on
// the message not pointing into b by then.
SmallMessage Received(const Bytes& b) { return SmallMessage(static_cast<uint32_t>(b.size()), b.data()); }

// The message number fills the last two bytes, low byte first: 301 is 0x012D and becomes 0x2D,
// 0x01.
Bytes Header(uint16_t number) { return {5, 2, 0, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Builds a wide string as the messages carry it: a two-byte length, then two bytes for each
// character, low byte first. The length counts characters, not bytes, so "/a" gives 2, 0, '/', 0,
// 'a', 0. Only the low length byte is filled in, which limits ascii to 255 characters.
Bytes W(const char* ascii) {
    Bytes b;
    const size_t n = std::strlen(ascii);
    b.push_back(static_cast<uint8_t>(n));
    b.push_back(0);
    for (size_t i = 0; i < n; ++i) {
        b.push_back(static_cast<uint8_t>(ascii[i]));
        b.push_back(0);
    }
    return b;
}

// A net address has a single length byte in front, here 6. The six bytes after it are the ones
// svcKey puts into netAddress.
const Bytes ADDR = {6, 0x3A, 0xFD, 127, 0, 0, 1};

// Returns the text of the BadMsgException that f throws. If f throws nothing the result is empty,
// so a search for the expected text finds nothing and the test fails. An exception of another type
// passes through.
std::string Reason(const std::function<void()>& f) {
    try {
        f();
    } catch (const BadMsgException& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// One row per message number: the bytes written by hand from the wire tables,
// packed by the client side and read back by the other side.
TEST_F(DirMessages, EveryNumberBothWays) {
    // make returns a filled message, bytes is its expected packed form, and read builds a second
    // message from those bytes. The name goes into the trace, so a failure shows which row it came
    // from.
    struct Row {
        const char* name;
        std::function<std::unique_ptr<BaseMessage>()> make;
        Bytes bytes;
        std::function<std::unique_ptr<BaseMessage>(const SmallMessage&)> read;
    };
    auto dirKey = [](auto& m) { m.path = u"/a"; };
    auto svcKey = [](auto& m) {
        m.path = u"/a";
        m.name = u"S";
        // The explicit length of 6 is needed because the address contains zero bytes. Without it
        // the string would end after 0x7F, with three bytes.
        m.netAddress = std::string("\x3a\xfd\x7f\x00\x00\x01", 6);
    };
    // Numbers are stored low byte first: the status -3 is 0xFD, 0xFF, and the lifespan 300 is
    // 0x2C, 1, 0, 0. Two rows expect more than the fields set: row 105 sets 0x2000000, but 0x10 is
    // added while packing, giving 0x10, 0, 0, 2. Row 215 passes false to the constructor just as
    // the 202 case in EdgeCases does, so the number also depends on the data objects being sent.
    const Row rows[] = {
        {"1 status", [] { auto m = std::make_unique<SMsgDirG2StatusReply>(); m->status = -3; m->replyData = "ok"; return m; },
         Cat({Header(1), {0xFD, 0xFF, 2, 'o', 'k'}}), [](const SmallMessage& s) { return std::make_unique<SMsgDirG2StatusReply>(s); }},
        {"100 contents", [&] { auto m = std::make_unique<SMsgDirG2GetDirectoryContents>(); dirKey(*m); return m; },
         Cat({Header(100), W("/a")}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2GetDirectoryContents>(s); m->Unpack(); return m; }},
        {"102 get dir", [&] { auto m = std::make_unique<SMsgDirG2GetEntity>(false, false); dirKey(*m); m->getFlags = 0x20; m->queryWord = 7; return m; },
         Cat({Header(102), {0x20, 0, 0, 0, 7, 0}, W("/a")}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2GetEntity>(s); m->Unpack(); return m; }},
        {"105 get svc ex", [&] { auto m = std::make_unique<SMsgDirG2GetEntity>(true, true); svcKey(*m); m->getFlags = 0x2000000; m->dataTypes.insert(QELCommon::DataObject("T", "")); return m; },
         Cat({Header(105), {0x10, 0, 0, 2}, W("/a"), W("S"), ADDR, {1, 0, 1, 'T'}}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2GetEntity>(s); m->Unpack(); return m; }},
        {"109 find ex", [&] { auto m = std::make_unique<SMsgDirG2FindService>(true); svcKey(*m); m->findMode = 2; m->findFlags = 3; m->queryWord = 4; m->displayName = u"G"; m->searchObjects.insert(QELCommon::DataObject("k", "v")); return m; },
         Cat({Header(109), {0, 0, 0, 0, 2, 3, 4, 0}, W("/a"), W("S"), ADDR, W("G"), {1, 0, 1, 'k', 1, 0, 'v'}, {0, 0}}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2FindService>(s); m->Unpack(); return m; }},
        {"110 num", [] { auto m = std::make_unique<SMsgDirG2GetNumEntities>(); m->entries.push_back({u"/d", 1}); return m; },
         Cat({Header(110), {1, 0}, W("/d"), {1, 0}}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2GetNumEntities>(s); m->Unpack(); return m; }},
        {"111 num reply", [] { auto m = std::make_unique<SMsgDirG2GetNumEntitiesReply>(); m->entries.push_back({-1, 9}); return m; },
         Cat({Header(111), {1, 0, 0xFF, 0xFF, 9, 0}}), [](const SmallMessage& s) { return std::make_unique<SMsgDirG2GetNumEntitiesReply>(s); }},
        {"200 add dir", [&] { auto m = std::make_unique<SMsgDirG2AddDirectory>(false); dirKey(*m); m->name = u"n"; m->displayName = u"d"; m->lifespan = 60; m->entityFlags = 1; return m; },
         Cat({Header(200), {1}, W("/a"), W("n"), W("d"), {60, 0, 0, 0}}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2AddDirectory>(s); m->Unpack(); return m; }},
        {"215 add svc ex", [&] { auto m = std::make_unique<SMsgDirG2AddService>(false); svcKey(*m); m->lifespan = 300; m->dataObjects.insert(QELCommon::DataObject("ServiceInfo", "x")); m->sendDataObjects = 1; return m; },
         Cat({Header(215), {0}, W("/a"), W("S"), ADDR, W(""), {0x2C, 1, 0, 0}, {1, 0, 11}, Bytes{'S', 'e', 'r', 'v', 'i', 'c', 'e', 'I', 'n', 'f', 'o'}, {1, 0, 'x'}, {0, 0}}),
         [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2AddService>(s); m->Unpack(); return m; }},
        {"205 renew svc", [&] { auto m = std::make_unique<SMsgDirG2RenewEntity>(true); svcKey(*m); m->lifespan = 60; m->peerData = "p"; m->peerValueA = 1; m->peerValueB = 2; return m; },
         Cat({Header(205), W("/a"), W("S"), ADDR, {60, 0, 0, 0}, {1, 0, 'p', 1, 0, 0, 0, 2, 0, 0, 0}}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2RenewEntity>(s); m->Unpack(); return m; }},
        {"206 name dir", [&] { auto m = std::make_unique<SMsgDirG2NameEntity>(false); dirKey(*m); m->nameFlag = true; m->displayName = u"x"; return m; },
         Cat({Header(206), {1}, W("/a"), W("x")}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2NameEntity>(s); m->Unpack(); return m; }},
        {"209 remove svc", [&] { auto m = std::make_unique<SMsgDirG2RemoveEntity>(true); svcKey(*m); return m; },
         Cat({Header(209), W("/a"), W("S"), ADDR}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2RemoveEntity>(s); m->Unpack(); return m; }},
        {"216 modify dir ex", [&] { auto m = std::make_unique<SMsgDirG2ModifyDirectory>(true); dirKey(*m); m->newName = u"b"; return m; },
         Cat({Header(216), {0}, W("/a"), W("b"), W(""), {0, 0, 0, 0}, {0, 0}, {0, 0}}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2ModifyDirectory>(s); m->Unpack(); return m; }},
        {"212 modify svc", [&] { auto m = std::make_unique<SMsgDirG2ModifyService>(false); svcKey(*m); m->newNetAddress = "z"; return m; },
         Cat({Header(212), {0}, W("/a"), W("S"), ADDR, W(""), {1, 'z'}, W(""), {0, 0, 0, 0}}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2ModifyService>(s); m->Unpack(); return m; }},
        {"301 set svc", [&] { auto m = std::make_unique<SMsgDirG2SetDataObjects>(true); svcKey(*m); m->setMode = 2; m->dataObjects.insert(QELCommon::DataObject("t", "")); return m; },
         Cat({Header(301), {2}, W("/a"), W("S"), ADDR, {1, 0, 1, 't', 0, 0}}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2SetDataObjects>(s); m->Unpack(); return m; }},
        {"302 clear dir", [&] { auto m = std::make_unique<SMsgDirG2ClearDataObjects>(false); dirKey(*m); m->dataTypes.insert(QELCommon::DataObject("t", "")); return m; },
         Cat({Header(302), W("/a"), {1, 0, 1, 't'}}), [](const SmallMessage& s) { auto m = std::make_unique<SMsgDirG2ClearDataObjects>(s); m->Unpack(); return m; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto m = r.make();
        const Bytes packed = Of(*m);
        EXPECT_EQ(packed, r.bytes);
        // Reading starts from the handwritten bytes, not from packed, so a mistake shared by
        // packing and unpacking cannot cancel itself out.
        auto back = r.read(Received(r.bytes));
        EXPECT_EQ(Of(*back), r.bytes);  // re-packs to the same bytes
    }
}

TEST_F(DirMessages, EntityReplies) {
    DirEntity e;
    e.kind = 'S';
    e.name = u"Z";
    e.netAddress = "ab";
    e.dataObjects.insert(QELCommon::DataObject("ServiceInfo", "q"));
    SMsgDirG2MultiEntityReply multi;
    multi.getFlags = 0x10 | 0x2000000 | 0x200 | 0x400;
    multi.dataTypes.insert(QELCommon::DataObject("ServiceInfo", ""));
    multi.sequence = 5;
    multi.lastPiece = true;
    multi.entities.push_back(e);
    const Bytes b = Of(multi);
    // The sequence number and the last-piece mark share this byte: 5 with the top bit 0x80 set is
    // 0x85.
    EXPECT_EQ(b[7], 0x85);
    // ComputePackSize is held to be an upper bound, not the exact size.
    EXPECT_LE(b.size(), multi.ComputePackSize());
    SMsgDirG2MultiEntityReply back(Received(b));
    EXPECT_EQ(back.sequence, 5);
    EXPECT_TRUE(back.lastPiece);
    ASSERT_EQ(back.entities.size(), 1u);
    EXPECT_EQ(back.getFlags & 0x800u, 0x800u);  // added for the requested types
    EXPECT_EQ(back.entities.front().dataObjects.size(), 1u);
    EXPECT_EQ(multi.getFlags & 0x800u, 0u);      // the stored field is unchanged

    SMsgDirG2SingleEntityReply failed;
    failed.status = -1;
    // Seven bytes are the five of the header and two more, so a reply with a failed status carries
    // no entity.
    EXPECT_EQ(Of(failed).size(), 7u);

    SMsgDirG2GetDirectoryContentsReply listing;
    listing.entities.push_back(e);
    listing.lastPiece = true;
    const Bytes lb = Of(listing);
    SMsgDirG2GetDirectoryContentsReply lback(Received(lb));
    EXPECT_EQ(lback.entities.front().name, u"Z");
    EXPECT_EQ(lback.entities.front().netAddress, "ab");
}

TEST_F(DirMessages, EdgeCases) {
    // 202 without extension; both flags read back 0.
    SMsgDirG2AddService plain(false);
    // Index 3 holds the low byte of the number, and 202 fits in it entirely.
    EXPECT_EQ(Of(plain)[3], 202);
    // 203 read: objects, no groups.
    SMsgDirG2AddService read203(Received(Cat({Header(203), {0}, W("/a/"), W("S"), {0}, W(""), {0, 0, 0, 0}, {0, 0}})));
    read203.Unpack();
    EXPECT_EQ(read203.sendDataObjects, 1);
    EXPECT_EQ(read203.sendGroups, 0);
    EXPECT_EQ(read203.path, u"/a");  // one trailing slash removed
    // Trailing slashes: one removed, "/" stays.
    for (auto [in, out] : {std::pair{"/x//", u"/x/"}, std::pair{"/", u"/"}}) {
        SMsgDirG2GetDirectoryContents c(Received(Cat({Header(100), W(in)})));
        c.Unpack();
        EXPECT_EQ(c.path, out);
    }
    // 103 with one empty type: skipped; 303 keeps it.
    SMsgDirG2GetEntity g(Received(Cat({Header(103), {0, 0, 0, 0, 0, 0}, W("/a"), {1, 0, 0}})));
    g.Unpack();
    EXPECT_TRUE(g.dataTypes.empty());
    SMsgDirG2ClearDataObjects c(Received(Cat({Header(303), W("/a"), W("S"), {0}, {1, 0, 0}})));
    c.Unpack();
    EXPECT_EQ(c.dataTypes.size(), 1u);
    // Unextended GetEntity drops 0x800 and 0x1000.
    SMsgDirG2GetEntity u(Received(Cat({Header(102), {0x20, 0x18, 0, 0, 0, 0}, W("/a")})));
    u.Unpack();
    EXPECT_EQ(u.getFlags, 0x20u);
    // Only the service-name bit: 0x10 added, and kept in the field.
    SMsgDirG2GetEntity k(true, false);
    k.getFlags = 0x2000000;
    // Called only for its effect on k; the bytes are not needed. Unlike the entity reply above,
    // which adds 0x800 on the wire only, packing this request changes the stored flags.
    Of(k);
    EXPECT_EQ(k.getFlags, 0x2000010u);
    // Status replies of 7 bytes, with and without a zero-count tail.
    SMsgDirG2StatusReply s7(Received(Cat({Header(1), {0, 0}})));
    EXPECT_TRUE(s7.replyData.empty());
    SMsgDirG2StatusReply s8(Received(Cat({Header(1), {0, 0, 0}})));
    EXPECT_TRUE(s8.replyData.empty());
    // Peer trailer without its last number.
    SMsgDirG2RemoveEntity r(Received(Cat({Header(208), W("/a"), {1, 0, 'p', 9, 0, 0, 0}})));
    r.Unpack();
    EXPECT_EQ(r.peerData, "p");
    EXPECT_EQ(r.peerValueA, 9u);
    EXPECT_EQ(r.peerValueB, 0u);
}

TEST_F(DirMessages, WrongNumbersAndServicesAreRefused) {
    EXPECT_NE(Reason([] {
                  Bytes b = Header(1);
                  // The number stays valid and only the second header byte is changed from 2 to 1,
                  // so the refusal cannot come from the number.
                  b[1] = 1;
                  b.insert(b.end(), {0, 0});
                  SMsgDirG2StatusReply r(Received(b));
              }).find("Not a DirG2StatusReply message."),
              std::string::npos);
    // 200 is the number for adding a directory, so the service class must not accept it.
    EXPECT_NE(Reason([] { SMsgDirG2AddService a(Received(Cat({Header(200), {0}}))); a.Unpack(); })
                  .find("Not a DirG2AddService(Ex) message."),
              std::string::npos);
    EXPECT_NE(Reason([] { SMsgDirG2GetEntity a(Received(Cat({Header(106)}))); a.Unpack(); }).find("SMsgDirG2GetEntity.cpp"),
              std::string::npos);
}

TEST_F(DirMessages, OversizedFieldsAreRefused) {
    SMsgDirG2AddService a(false);
    // The length byte can say at most 255. A length of 256 cut to one byte would become 0, so
    // packing has to throw instead.
    a.netAddress.assign(256, 'x');
    a.keyType = 1;
    EXPECT_THROW(Of(a), BadMsgException);
    SMsgDirG2StatusReply s;
    s.replyData.assign(256, 'r');
    EXPECT_THROW(Of(s), BadMsgException);
    SMsgDirG2FindService f(false);
    // findMode takes one byte in row 109 of the table, and 256 does not fit in it.
    f.findMode = 256;
    EXPECT_THROW(Of(f), BadMsgException);
}

TEST_F(DirMessages, EveryTruncationThrowsCleanly) {
    // Objects, a group and the peer data are all filled in, so that cuts also fall inside the
    // optional parts and their counts.
    SMsgDirG2AddService a(true);
    a.path = u"/ZarnokVelder/Dir_1";
    a.name = u"ZVeldr";
    a.netAddress = "123456";
    a.dataObjects.insert(QELCommon::DataObject("ServiceInfo", "abc"));
    a.groups.push_back(DirGroup{1, {{1, 2, 3}}});
    a.peerData = "peer";
    const Bytes full = Of(a);
    // Starts at 5, the header with no body, and stops one byte short of the full message.
    for (size_t cut = 5; cut < full.size(); ++cut) {
        const Bytes part(full.begin(), full.begin() + static_cast<long>(cut));
        // Construction stands outside the try, so it must succeed even for a bare header. Only
        // Unpack may refuse the message.
        SMsgDirG2AddService r(Received(part));
        try {
            // The trailer for "peer" is 2 + 4 + 4 + 4 = 14 bytes. A cut just before it looks like
            // a message without one, and a cut within the last four bytes loses only the final
            // number. Those cuts may pass but need not; at other lengths Unpack must throw
            // BadMsgException.
            r.Unpack();
            // Only a cut at the optional trailer (14 bytes) or its last number (4) may pass.
            EXPECT_TRUE(cut == full.size() - 14 || cut >= full.size() - 4) << cut;
        } catch (const BadMsgException&) {
        }
    }
}
