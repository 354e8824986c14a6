// RegKey over the file store, and MemStream's bounds.
#include "BoreaApi/MemStream.h"
#include "BoreaApi/RegKey.h"
#include "os/PathsTempFolder.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>

using QELCommon::RegKey;
using QELCommon::RegRoot;

namespace {

class RegKeys : public ::testing::Test {
protected:
    // Must stay declared before the store: the store's path is built from it, and members are
    // destroyed in reverse, so the store goes before its folder.
    os::TempFolder dir;
    os::FileRegistry store{dir.Path() + "registry"};

    // The position of the listing lives in the key, and each OK result leaves the next sub-key
    // open in sub. Any other result ends the loop, so an error and the end of the list look alike
    // here.
    std::vector<std::string> SubKeys(RegKey& key) {
        std::vector<std::string> names;
        RegKey sub;
        for (int32_t r = key.GetFirstSubKey(sub); r == RegKey::OK; r = key.GetNextSubKey(sub)) names.push_back(sub.Path());
        return names;
    }
};

}  // namespace

TEST_F(RegKeys, OpenCreateAndReadBinaryValues) {
    // An empty path leaves the key closed, and reading from a closed key reports NOT_FOUND.
    RegKey none("", RegRoot(&store));
    EXPECT_FALSE(none.IsOpen());
    std::vector<uint8_t> out;
    EXPECT_EQ(none.GetBinaryValue("AuthVerifierKey", out), RegKey::NOT_FOUND);
    RegKey missing("SOFTWARE\\QEL\\Borea", RegRoot(&store));
    EXPECT_FALSE(missing.IsOpen()) << "opening does not create";

    const std::vector<uint8_t> key = {0x30, 1, 2, 3};
    // Writing a value also creates its key, which the failed open above showed to be absent.
    ASSERT_TRUE(store.WriteValue("SOFTWARE\\QEL\\Borea", "AuthVerifierKey", os::RegistryValue::Binary(key.data(), 4)));
    ASSERT_TRUE(store.WriteValue("SOFTWARE\\QEL\\Borea", "Empty", os::RegistryValue::Binary(nullptr, 0)));
    ASSERT_TRUE(store.WriteValue("SOFTWARE\\QEL\\Borea", "Text", os::RegistryValue::String("x")));
    RegKey borea("SOFTWARE\\QEL\\Borea", RegRoot(&store));
    ASSERT_TRUE(borea.IsOpen());
    EXPECT_EQ(borea.GetBinaryValue("authverifierkey", out), RegKey::OK) << "names compare without case";
    EXPECT_EQ(out, key);
    EXPECT_EQ(borea.GetBinaryValue("Text", out), RegKey::WRONG_TYPE);
    // A value that exists with zero bytes is told apart from one that does not exist.
    EXPECT_EQ(borea.GetBinaryValue("Empty", out), RegKey::EMPTY);
    EXPECT_EQ(borea.GetBinaryValue("Nothing", out), RegKey::NOT_FOUND);
    EXPECT_EQ(borea.GetBinaryValue("", out), RegKey::NOT_FOUND) << "no default value";

    // A key that exists only as the way to a deeper one opens too.
    RegKey qel("SOFTWARE\\QEL", RegRoot(&store));
    EXPECT_TRUE(qel.IsOpen());
    RegKey sub;
    // GetSubKey opens the child in a second object and leaves this key alone, while OpenSubKey
    // further down moves this key itself to the child.
    EXPECT_TRUE(qel.GetSubKey("Borea", sub, false, true));
    EXPECT_EQ(sub.GetBinaryValue("AuthVerifierKey", out), RegKey::OK);
    EXPECT_FALSE(qel.GetSubKey("", sub, false, true));
    EXPECT_FALSE(qel.OpenSubKey("Other", false, true));
    EXPECT_TRUE(qel.IsOpen()) << "a failed sub-key open keeps the key";
    EXPECT_TRUE(qel.OpenSubKey("Borea", false, true));
    // The path is the name used for the last open, not the full path from the root.
    EXPECT_EQ(qel.Path(), "Borea");
    EXPECT_EQ(qel.GetBinaryValue("AuthVerifierKey", out), RegKey::OK);

    // With the first flag set, a key that does not exist is created instead of leaving the object
    // closed.
    RegKey made("SOFTWARE\\New", RegRoot(&store), true, false);
    EXPECT_TRUE(made.IsOpen());
    EXPECT_TRUE(store.KeyExists("SOFTWARE\\New"));
    made.Close();
    EXPECT_FALSE(made.IsOpen());
    RegKey closed;
    // A closed key gives no parent to start from, so even the creating form fails.
    EXPECT_FALSE(closed.GetSubKey("x", sub, true, true));
    EXPECT_FALSE(closed.OpenSubKey("x", true, true));
}

TEST_F(RegKeys, ListSubKeysAndValues) {
    // "Apples" begins with the same letters but is no child of "App", and "Deep" is one level too
    // far down; neither may be listed. "Two" is never created by itself, yet counts as a child.
    for (const char* k : {"App\\One", "App\\Two\\Deep", "App\\Three", "Apples"}) ASSERT_TRUE(store.CreateKey(k));
    RegKey app("App", RegRoot(&store));
    ASSERT_TRUE(app.IsOpen());
    std::vector<std::string> names = SubKeys(app);
    std::sort(names.begin(), names.end());
    // Names come back in lower case. They are sorted first, so the test does not depend on the
    // listing order.
    EXPECT_EQ(names, (std::vector<std::string>{"one", "three", "two"}));
    RegKey sub;
    EXPECT_EQ(app.GetNextSubKey(sub), RegKey::NO_MORE) << "after the last";
    RegKey one("App\\One", RegRoot(&store));
    // A key without sub-keys answers NOT_FOUND to the first call; NO_MORE is for running past the
    // end of a listing.
    EXPECT_EQ(one.GetFirstSubKey(sub), RegKey::NOT_FOUND);

    ASSERT_TRUE(store.WriteValue("App\\One", "N", os::RegistryValue::Number(5)));
    ASSERT_TRUE(store.WriteValue("App\\One", "S", os::RegistryValue::String("s")));
    ASSERT_TRUE(store.WriteValue("App\\One", "B", os::RegistryValue::Binary("b", 1)));
    std::string name;
    int32_t type = -1;
    std::vector<std::pair<std::string, int32_t>> values;
    for (int32_t r = one.GetFirstValue(name, type); r == RegKey::OK; r = one.GetNextValue(name, type))
        values.emplace_back(name, type);
    // Unlike the sub-keys, value names keep their case, and they are expected in the order they
    // were written.
    EXPECT_EQ(values, (std::vector<std::pair<std::string, int32_t>>{
                          {"N", RegKey::TYPE_NUMBER}, {"S", RegKey::TYPE_TEXT}, {"B", RegKey::TYPE_BINARY}}));
    EXPECT_EQ(one.GetNextValue(name, type), RegKey::NO_MORE);
    RegKey three("App\\Three", RegRoot(&store));
    EXPECT_EQ(three.GetFirstValue(name, type), RegKey::NOT_FOUND);
}

TEST_F(RegKeys, DeleteSubKeys) {
    for (const char* k : {"Root\\A", "Root\\B\\C"}) ASSERT_TRUE(store.CreateKey(k));
    RegKey root("Root", RegRoot(&store));
    RegKey a;
    ASSERT_TRUE(root.GetSubKey("A", a, false, true));
    // This form takes an open key, closes it and then deletes it from the store.
    EXPECT_TRUE(root.DeleteSubKey(a));
    EXPECT_FALSE(a.IsOpen()) << "closed first";
    EXPECT_FALSE(store.KeyExists("Root\\A"));
    EXPECT_FALSE(root.DeleteSubKey("A")) << "already gone";
    EXPECT_FALSE(root.DeleteSubKey("B")) << "a key with sub-keys stays";
    // A path of several levels is accepted, and only its last key is named for deletion.
    EXPECT_TRUE(root.DeleteSubKey("B\\C"));
    EXPECT_FALSE(root.DeleteSubKey(""));
    RegKey closed;
    EXPECT_FALSE(closed.DeleteSubKey("Root"));
    // "B" is gone as well: it existed only as the way to "C".
    EXPECT_EQ(SubKeys(root), std::vector<std::string>{});
}

TEST(MemStream, BoundsAndWriters) {
    uint8_t buf[5] = {};
    QELAPI::MemStream s(buf, 5);
    const uint8_t four[4] = {1, 2, 3, 4};
    EXPECT_EQ(s.Write(4, four), 4u);
    // Only one of the five bytes is free, so the write is cut short and returns 1 instead of
    // failing.
    EXPECT_EQ(s.Write(4, four), 1u);
    EXPECT_EQ(s.Position(), 5u);
    EXPECT_EQ(s.Write(1, four), 0u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), (std::vector<uint8_t>{1, 2, 3, 4, 1}));

    // A second stream over the same buffer has a position of its own, starting at 0. Skipping 2
    // leaves 3, so asking for 8 returns 3.
    QELAPI::MemStream r(buf, 5);
    EXPECT_EQ(r.Read(2, nullptr), 2u) << "a null destination skips";
    uint8_t got[8] = {};
    EXPECT_EQ(r.Read(8, got), 3u);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 3), (std::vector<uint8_t>{3, 4, 1}));
    // A null buffer counts as having no room, whatever length is given.
    QELAPI::MemStream null(nullptr, 10);
    EXPECT_EQ(null.Write(1, four), 0u);
    EXPECT_EQ(null.Read(1, got), 0u);

    uint8_t out[12] = {};
    QELAPI::MemStream w(out, sizeof out);
    QELAPI::StreamWriteLong(w, 0x01020304);
    QELAPI::StreamWriteShort(w, 0xA1B2);
    // Wide strings go out without length or terminator, so an empty one writes nothing. The total
    // is 4 + 2 + 0 + 3 * 2 = 12 bytes, exactly the buffer.
    QELAPI::StreamWriteWString(w, u"");
    QELAPI::StreamWriteWString(w, u"h\u00E9\u20AC");
    EXPECT_EQ(w.Position(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 12),
              (std::vector<uint8_t>{4, 3, 2, 1, 0xB2, 0xA1, 'h', 0, 0xE9, 0, 0xAC, 0x20}));
    QELAPI::StreamWriteLong(w, 7);  // past the bound: ignored
    EXPECT_EQ(w.Position(), 12u);

    auto* owned = new uint8_t[3];
    QELAPI::MemStream o(owned, 3, true);  // freed by the stream
    EXPECT_EQ(o.Write(3, four), 3u);
}
