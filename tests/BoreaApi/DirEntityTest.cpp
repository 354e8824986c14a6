/*
 * Checks the packed form of DirEntity: which fields a flag word selects, their order, their size
 * limits and how they are read back. Packed writes an entity into a new message and returns what
 * follows the 8-byte header; Unpacked puts eight bytes in front of such a body and reads an entity
 * from it. The bytes do not say which fields are present, so both sides must use the same flags.
 * Data too large to pack, or cut short before reading, has to end in a BadMsgException.
 */
#include "BoreaApi/BaseMessage.h"
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirEntity.h"
#include "os/PathsTempFolder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace QELDir;

namespace {

class Entities : public ::testing::Test {
protected:
    void SetUp() override { QELEventLog::SetFolder(dir.Path()); }
    os::TempFolder dir;
};

std::vector<uint8_t> Packed(const DirEntity& e, uint32_t flags, const DataObjectSet& types = NoDataObjects()) {
    QELMsg::TMessage m;
    // Packing the message itself comes first, so the entity's fields land behind the header that
    // the return line skips.
    m.Pack();
    e.Pack(m, flags, types);
    return std::vector<uint8_t>(m.GetHeaderPtr() + 8, m.GetHeaderPtr() + m.GetDataLen());
}

DirEntity Unpacked(const std::vector<uint8_t>& body, uint32_t flags) {
    std::vector<uint8_t> all(8, 0);
    all.insert(all.end(), body.begin(), body.end());
    QELMsg::TMessage m(static_cast<uint32_t>(all.size()), all.data());
    m.BeginUnpack();
    DirEntity e;
    e.Unpack(m, flags);
    // A reader that took fewer bytes than were written would leave some over, so this catches a
    // field that is packed but not unpacked.
    EXPECT_EQ(m.BytesLeftToRead(), 0u);
    return e;
}

DirEntity Service() {
    DirEntity e;
    e.kind = KIND_SERVICE;
    e.path = u"/p";
    e.name = u"ZVeldr";
    e.displayName = u"G";
    e.netAddress = std::string("\x3a\xfd\x01\x02\x03\x04", 6);
    return e;
}

}  // namespace

TEST_F(Entities, ListingFlagsWriteInOrder) {
    // Names are a two-byte count of UTF-16 units, low byte first, followed by the units: 6, 0 and
    // then twelve bytes for "ZVeldr". The address has a one-byte length. The path is set in the
    // entity but is not part of a listing.
    const std::vector<uint8_t> service = {'S', 6, 0, 'Z', 0, 'V', 0, 'e', 0, 'l', 0, 'd', 0, 'r', 0,
                                          6, 0x3a, 0xfd, 1, 2, 3, 4, 1, 0, 'G', 0};
    EXPECT_EQ(Packed(Service(), GF_LISTING), service);
    DirEntity d;
    d.kind = KIND_DIRECTORY;
    d.name = u"D";
    d.path = u"/x";
    d.displayName = u"";
    // A directory has no address in its listing, and its empty display name still takes the two
    // zero bytes of its count.
    EXPECT_EQ(Packed(d, GF_LISTING), (std::vector<uint8_t>{'D', 1, 0, 'D', 0, 0, 0}));
    EXPECT_TRUE(Unpacked(service, GF_LISTING).netAddress == Service().netAddress);
}

TEST_F(Entities, KindlessRecordWritesNoPathNameOrAddress) {
    DirEntity e = Service();
    // The other fields keep their values, so the missing kind alone must hold them back.
    e.kind = 0;
    EXPECT_TRUE(Packed(e, 0x07070000).empty());
}

TEST_F(Entities, DataObjectSections) {
    DirEntity e = Service();
    e.dataObjects.insert(QELCommon::DataObject("ServiceInfo", "abc"));
    e.dataObjects.insert(QELCommon::DataObject("Other", "z"));
    // Objects are picked by type, so the empty data here still matches the object holding "abc".
    // The section is a two-byte count, then for each object a type with a one-byte length and data
    // with a two-byte length.
    DataObjectSet wanted{QELCommon::DataObject("ServiceInfo", "")};
    // Requested types without 0x800: only that object.
    EXPECT_EQ(Packed(e, GF_OBJECT_TYPES | GF_OBJECT_DATA, wanted),
              (std::vector<uint8_t>{1, 0, 11, 'S', 'e', 'r', 'v', 'i', 'c', 'e', 'I', 'n', 'f', 'o', 3, 0, 'a', 'b', 'c'}));
    DirEntity none = Service();
    // When types are asked for and none match, a count of zero is still written. This differs from
    // the next case, where no types are asked for and the section is left out.
    EXPECT_EQ(Packed(none, GF_OBJECT_TYPES, wanted), (std::vector<uint8_t>{0, 0}));
    EXPECT_TRUE(Packed(e, GF_OBJECT_TYPES).empty());  // no section at all

    // Read without 0x200: typed by index; duplicates dropped.
    DirEntity idx = Unpacked({2, 0, 1, 0, 'a', 1, 0, 'b'}, GF_OBJECTS | GF_OBJECT_DATA);
    ASSERT_EQ(idx.dataObjects.size(), 2u);
    // An object read without a type gets its index as four bytes, low byte first. The length 4 is
    // given because the string would otherwise end at the first zero byte.
    EXPECT_EQ(idx.dataObjects.begin()->GetType(), std::string("\0\0\0\0", 4));
    EXPECT_EQ(std::next(idx.dataObjects.begin())->GetType(), std::string("\1\0\0\0", 4));
    DirEntity dup = Unpacked({2, 0, 1, 'T', 1, 'T'}, GF_OBJECTS | GF_OBJECT_TYPES);
    EXPECT_EQ(dup.dataObjects.size(), 1u);
}

TEST_F(Entities, ObjectsWithoutBytesAreCappedPerMessage) {
    // 65535 empty objects cost two bytes; a second entity in the same message may bring none.
    std::vector<uint8_t> body = {0xFF, 0xFF, 0x01, 0x00};
    std::vector<uint8_t> all(8, 0);
    all.insert(all.end(), body.begin(), body.end());
    QELMsg::TMessage m(static_cast<uint32_t>(all.size()), all.data());
    m.BeginUnpack();
    // Both Unpack calls draw on this one budget. The first count, 0xFFFF, takes 65535 objects that
    // need no bytes of their own, so the second entity's count of 1 goes over the limit.
    uint32_t budget = MAX_OBJECTS_PER_MESSAGE;
    DirEntity a, b;
    a.Unpack(m, GF_OBJECTS, &budget);
    EXPECT_EQ(a.dataObjects.size(), 65535u);
    EXPECT_THROW(b.Unpack(m, GF_OBJECTS, &budget), QELMsg::BadMsgException);
}

TEST_F(Entities, GroupsKeepTheFirstOfEqualEntriesAndOrderUnsigned) {
    DirEntity e;
    DirGroup g;
    g.kind = 4;
    g.entries.insert({1, 2, 5});
    // Entries are equal when their first two numbers are, so this one is dropped and the third
    // number stays 5.
    g.entries.insert({1, 2, 7});
    // Compared as signed, 0x80000000 would be negative and come first; unsigned order puts it
    // last, after 0 and 1.
    g.entries.insert({0x80000000u, 0, 1});
    g.entries.insert({0, 0, 2});
    e.groups.push_back(g);
    ASSERT_EQ(e.groups.front().entries.size(), 3u);
    auto it = e.groups.front().entries.begin();
    EXPECT_EQ(it->first, 0u);
    EXPECT_EQ((++it)->third, 5);
    EXPECT_EQ((++it)->first, 0x80000000u);
    const auto bytes = Packed(e, GF_GROUPS);
    EXPECT_EQ(bytes.size(), e.PackedSize(GF_GROUPS, NoDataObjects()));
    EXPECT_TRUE(Unpacked(bytes, GF_GROUPS) == e);
}

TEST_F(Entities, TooLargeFieldsAreRefusedNotCut) {
    struct Case {
        const char* name;
        std::function<void(DirEntity&)> spoil;
        uint32_t flags;
    };
    // Each value is one past what its length or number field can hold: 255 for one byte, 65535 for
    // two. Cut to one byte, 256 would be written as 0 and the reader would take the bytes that
    // follow for other fields.
    const Case cases[] = {
        {"address", [](DirEntity& e) { e.netAddress.assign(256, 'a'); }, GF_SERVICE_ADDRESS},
        {"type", [](DirEntity& e) { e.dataObjects.insert(QELCommon::DataObject(std::string(256, 't'), "")); },
         GF_OBJECTS | GF_OBJECT_TYPES},
        {"data", [](DirEntity& e) { e.dataObjects.insert(QELCommon::DataObject("t", std::string(65536, 'd'))); },
         GF_OBJECTS | GF_OBJECT_DATA},
        {"group kind", [](DirEntity& e) { e.groups.push_back(DirGroup{256, {}}); }, GF_GROUPS},
        {"name", [](DirEntity& e) { e.name.assign(65536, u'n'); }, GF_SERVICE_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirEntity e = Service();
        c.spoil(e);
        QELMsg::TMessage m;
        m.Pack();
        EXPECT_THROW(e.Pack(m, c.flags | GF_KIND, NoDataObjects()), QELMsg::BadMsgException);
    }
}

TEST_F(Entities, PackedSizeIsExactAndRoundTrips) {
    // The fixed seed gives the same 200 entities on each run, so a failure can be repeated.
    std::mt19937 gen(7);
    auto rng = [&gen] { return static_cast<uint32_t>(gen()); };
    auto text = [&](size_t max) {
        std::u16string s(rng() % max, u'x');
        // The values run from 0x20 to 0x301F, which stays below the surrogate range, so each unit
        // is a character of its own.
        for (auto& c : s) c = static_cast<char16_t>(0x20 + rng() % 0x3000);
        return s;
    };
    for (int i = 0; i < 200; ++i) {
        DirEntity e;
        e.kind = (i % 3 == 0) ? KIND_DIRECTORY : (i % 3 == 1) ? KIND_SERVICE : 0;
        e.path = text(20);
        e.name = text(20);
        e.displayName = text(40);
        e.valueA = rng(), e.valueB = rng(), e.valueC = rng(), e.valueD = rng();
        e.pairFirst = rng(), e.pairSecond = rng();
        e.directoryFlag = static_cast<uint8_t>(rng());
        e.netAddress.assign(rng() % 20, 'n');
        for (uint32_t k = rng() % 4; k > 0; --k) {
            // Appended, not "t" + to_string: GCC 12 at -O3 warns falsely about the latter.
            std::string type = "t";
            type += std::to_string(rng() % 9);
            e.dataObjects.insert(QELCommon::DataObject(type, std::string(rng() % 30, 'd')));
        }
        for (uint32_t k = rng() % 3; k > 0; --k) {
            DirGroup g;
            g.kind = rng() % 256;
            for (uint32_t j = rng() % 5; j > 0; --j) g.entries.insert({rng(), rng(), static_cast<uint16_t>(rng())});
            e.groups.push_back(g);
        }
        const uint32_t flags = (rng() & 0x07077FF0u) | GF_KIND;
        const auto bytes = Packed(e, flags);
        ASSERT_EQ(bytes.size(), e.PackedSize(flags, NoDataObjects())) << std::hex << flags;
        DirEntity back = Unpacked(bytes, flags);
        // The packed bytes are compared, not the entities: fields that the random flags leave out
        // are lost on the way, so back may rightly differ from e.
        EXPECT_EQ(Packed(back, flags), bytes);
    }
}

TEST_F(Entities, TruncationsThrowCleanly) {
    DirEntity e = Service();
    e.dataObjects.insert(QELCommon::DataObject("ServiceInfo", "abc"));
    e.groups.push_back(DirGroup{1, {{1, 2, 3}}});
    const uint32_t flags = 0x07077FF0u;
    const auto bytes = Packed(e, flags);
    // Tries each shorter length from 0 up to one byte less than the whole. The full length is left
    // out because it unpacks without an error.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        std::vector<uint8_t> all(8, 0);
        all.insert(all.end(), part.begin(), part.end());
        QELMsg::TMessage m(static_cast<uint32_t>(all.size()), all.data());
        m.BeginUnpack();
        DirEntity back;
        EXPECT_THROW(back.Unpack(m, flags), QELMsg::BadMsgException) << cut;
    }
}

TEST_F(Entities, SelfAssignmentChangesNothing) {
    DirEntity e = Service();
    const DirEntity before = e;
    DirEntity& alias = e;
    // Both sides are the same object here. An assignment that emptied its target before copying
    // would lose the values.
    e = alias;
    EXPECT_TRUE(e == before);
}
