/*
 * Stores typed values under backslash-separated keys, one file for each key below a root folder,
 * and reads them back. Writes go through FileRegistry to a binary file made of a 12-byte header
 * and a run of entries, which ParseRegistryFile has to accept in full or reject as damaged. Some
 * tests work through the store, while others change the bytes directly to see how parsing and
 * later writes respond.
 */
#include "os/PathsTempFolder.h"
#include "os/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

const char* KEY = "Software\\Morvex\\Trelk2000";

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(Registry, RoundTripOfEveryTypeIgnoringCaseWithPrivateMode) {
    os::TempFolder tmp;
    os::FileRegistry reg(tmp.Path() + "registry");
    EXPECT_FALSE(reg.KeyExists(KEY));
    // Zeros in the middle and at the end show that the length is stored and not found by a
    // terminator.
    const uint8_t blob[5] = {1, 0, 255, 7, 0};
    ASSERT_TRUE(reg.WriteValue(KEY, "Config", os::RegistryValue::Binary(blob, sizeof blob)));
    ASSERT_TRUE(reg.WriteValue(KEY, "path", os::RegistryValue::String("C:\\Games\\Trelk")));
    ASSERT_TRUE(reg.WriteValue(KEY, "Count", os::RegistryValue::Number(0xDEADBEEF)));
    // Same names in other cases replace, never add.
    ASSERT_TRUE(reg.WriteValue("SOFTWARE\\morvex\\TRELK2000", "COUNT", os::RegistryValue::Number(7)));
    EXPECT_TRUE(reg.KeyExists("software\\MORVEX\\trelk2000"));

    // A second object on the same root has to get the values from disk, not from anything the
    // first one keeps in memory.
    os::FileRegistry again(tmp.Path() + "registry");
    os::RegistryValue v;
    ASSERT_EQ(again.ReadValue(KEY, "CONFIG", v), os::RegistryStatus::Ok);
    EXPECT_EQ(v.type, os::RegistryValueType::Binary);
    EXPECT_EQ(v.data, std::vector<uint8_t>(blob, blob + 5));
    ASSERT_EQ(again.ReadValue(KEY, "Path", v), os::RegistryStatus::Ok);
    EXPECT_EQ(v.AsString(), "C:\\Games\\Trelk");
    ASSERT_EQ(again.ReadValue(KEY, "count", v), os::RegistryStatus::Ok);
    // The write under COUNT replaced 0xDEADBEEF, so only the 7 is left.
    EXPECT_EQ(v.AsNumber(), 7u);
    EXPECT_EQ(again.ReadValue(KEY, "Missing", v), os::RegistryStatus::NotFound);
    EXPECT_EQ(again.ReadValue("Software\\Other", "Config", v), os::RegistryStatus::NotFound);

    struct stat st{};
    ASSERT_EQ(stat(reg.KeyFile(KEY).c_str(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_TRUE(again.DeleteValue(KEY, "PATH"));
    EXPECT_EQ(again.ReadValue(KEY, "path", v), os::RegistryStatus::NotFound);
    EXPECT_EQ(again.ReadValue(KEY, "Config", v), os::RegistryStatus::Ok);
}

TEST(Registry, KeyNamesStayInsideTheStore) {
    os::TempFolder tmp;
    os::FileRegistry reg(tmp.Path() + "registry/");
    const std::string file = reg.KeyFile("..\\..\\/etc/passwd");
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix. The next check finds no further slash, so the key's file lies directly in the store
    // and no part of the name can lead out of it.
    EXPECT_EQ(file.rfind(tmp.Path() + "registry/", 0), 0u);
    EXPECT_EQ(file.find('/', (tmp.Path() + "registry/").size()), std::string::npos);
    // Dots are ordinary characters in a key name: such a key can be made and found again in
    // another case.
    EXPECT_TRUE(reg.CreateKey("..\\x"));
    EXPECT_TRUE(reg.KeyExists("..\\X"));
}

TEST(Registry, DamagedFilesAreRejectedAndRepairedByAWrite) {
    os::TempFolder tmp;
    os::FileRegistry reg(tmp.Path() + "registry");
    ASSERT_TRUE(reg.WriteValue(KEY, "Config", os::RegistryValue::Binary("abcd", 4)));
    ASSERT_TRUE(reg.WriteValue(KEY, "N", os::RegistryValue::Number(3)));
    const std::string file = reg.KeyFile(KEY);
    const std::vector<uint8_t> good = FileBytes(file);
    std::vector<std::vector<uint8_t>> damaged;
    damaged.push_back({});                                            // empty
    damaged.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 10));  // cut in the header
    // Losing a single byte is enough, as the last value then ends before its stated length.
    damaged.push_back(std::vector<uint8_t>(good.begin(), good.end() - 1));     // cut in the last value
    {
        auto extra = good;
        // The entries have to end exactly where the file does, so leftover bytes count as damage
        // too.
        extra.push_back(0);  // trailing byte
        damaged.push_back(extra);
    }
    {
        auto badMagic = good;
        badMagic[0] = 'X';
        damaged.push_back(badMagic);
    }
    {
        auto hugeCount = good;
        // Bytes 8 to 11 are the entry count, the last field of the header. A count this large
        // cannot fit in the file and must not be used to reserve memory unchecked.
        hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = 0xFF;
        damaged.push_back(hugeCount);
    }
    {
        auto hugeLength = good;
        // First entry: name length (2) + "Config" (6) + type (4), then the data length.
        const size_t at = 12 + 2 + 6 + 4;
        // The sum is 24, where the four length bytes of "abcd" begin. Setting the last of them,
        // byte 27, claims more data than the whole file holds.
        hugeLength[at + 3] = 0x7F;
        damaged.push_back(hugeLength);
    }
    {
        auto badType = good;
        // The type field starts at offset 20, after the header, the name length and the name. 9 is
        // not a known type.
        badType[12 + 2 + 6] = 9;
        damaged.push_back(badType);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        // Each case overwrites the whole file, so the cases do not build on one another. The last
        // one is still in place for the write that follows.
        PutFile(file, damaged[i]);
        os::RegistryValue v;
        EXPECT_EQ(reg.ReadValue(KEY, "Config", v), os::RegistryStatus::Damaged) << "case " << i;
        std::vector<os::RegistryEntry> entries;
        EXPECT_EQ(os::ParseRegistryFile(damaged[i], entries), os::RegistryStatus::Damaged) << "case " << i;
    }
    // A write over a damaged key starts it afresh and keeps the old file aside.
    ASSERT_TRUE(reg.WriteValue(KEY, "Config", os::RegistryValue::Binary("wxyz", 4)));
    os::RegistryValue v;
    ASSERT_EQ(reg.ReadValue(KEY, "config", v), os::RegistryStatus::Ok);
    EXPECT_EQ(v.AsString(), "wxyz");
    // N was in the damaged file and is not carried over; the new file holds only what was written
    // since.
    EXPECT_EQ(reg.ReadValue(KEY, "N", v), os::RegistryStatus::NotFound);
    struct stat st{};
    EXPECT_EQ(stat((file + ".damaged").c_str(), &st), 0);
}

TEST(Registry, RefusesValuesItCouldNotReadBack) {
    os::TempFolder tmp;
    os::FileRegistry reg(tmp.Path() + "registry");
    EXPECT_FALSE(reg.WriteValue(KEY, "", os::RegistryValue::Number(1)));
    // A name has an upper length as well as a lower one: empty and 300 characters are both
    // refused.
    EXPECT_FALSE(reg.WriteValue(KEY, std::string(300, 'a'), os::RegistryValue::Number(1)));
    os::RegistryValue shortNumber;
    shortNumber.type = os::RegistryValueType::Number;
    // The type says number but there are only two bytes of data, so type and length disagree.
    shortNumber.data = {1, 2};
    EXPECT_FALSE(reg.WriteValue(KEY, "n", shortNumber));
}

TEST(Registry, DefaultRootFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The copy is made before setenv, which may invalidate the pointer. Later saved is only
    // compared with null, to choose between restoring and unsetting.
    const std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/some/where", 1);
    EXPECT_EQ(os::DefaultRegistryRoot(), "/some/where/trelk2000/registry/");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    // The fallback lies below the user's home folder, which differs between machines, so only the
    // tail of the path is looked for.
    EXPECT_NE(os::DefaultRegistryRoot().find("/.config/trelk2000/registry/"), std::string::npos);
    if (saved) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

TEST(Registry, EveryCutAndByteFlipIsReadSafely) {
    std::vector<os::RegistryEntry> entries = {{"Config", os::RegistryValue::Binary("0123456789", 10)},
                                              {"path", os::RegistryValue::String("C:\\x")},
                                              {"n", os::RegistryValue::Number(5)}};
    const std::vector<uint8_t> good = os::SerialiseRegistryFile(entries);
    std::vector<os::RegistryEntry> out;
    ASSERT_EQ(os::ParseRegistryFile(good, out), os::RegistryStatus::Ok);
    ASSERT_EQ(out.size(), 3u);
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        // No proper prefix may pass as a complete file, from zero bytes up to one byte short.
        EXPECT_EQ(os::ParseRegistryFile(cut, out), os::RegistryStatus::Damaged) << n;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            auto flipped = good;
            flipped[at] ^= static_cast<uint8_t>(1u << bit);
            const os::RegistryStatus s = os::ParseRegistryFile(flipped, out);
            // A flipped bit inside a value's data or a name can leave a well-formed file with
            // other contents, so Ok is allowed. Other results are not.
            EXPECT_TRUE(s == os::RegistryStatus::Ok || s == os::RegistryStatus::Damaged);
            if (s == os::RegistryStatus::Ok) {
                // Damage must never yield more entries than were written.
                EXPECT_LE(out.size(), 3u);
            }
        }
    }
}

TEST(Registry, ListsSubKeysAndValuesAndDeletesLeafKeys) {
    os::TempFolder dir;
    os::FileRegistry reg(dir.Path() + "store");
    std::vector<std::string> names;
    EXPECT_TRUE(reg.ListSubKeys("Nothing", names)) << "a store not yet made has no keys";
    EXPECT_TRUE(names.empty());
    // The slash in Software/Other separates keys just as a backslash does. Softwares is there
    // because it begins like Software but is no child of it, and the percent sign and spaces have
    // to survive the trip through a file name.
    for (const char* k : {"Software\\Morvex Studios\\Trelk 100%", "Software\\Morvex Studios\\B", "Software/Other",
                          "Softwares"})
        ASSERT_TRUE(reg.CreateKey(k));
    ASSERT_TRUE(reg.ListSubKeys("Software", names));
    // Names come back in lower case and sorted, and only direct children are listed. Morvex
    // Studios was never created itself but appears because keys exist below it.
    EXPECT_EQ(names, (std::vector<std::string>{"morvex studios", "other"}));
    ASSERT_TRUE(reg.ListSubKeys("software\\morvex studios", names));
    EXPECT_EQ(names, (std::vector<std::string>{"b", "trelk 100%"}));
    // The empty key stands for the top of the store.
    ASSERT_TRUE(reg.ListSubKeys("", names));
    EXPECT_EQ(names, (std::vector<std::string>{"software", "softwares"}));

    ASSERT_TRUE(reg.WriteValue("Software\\Other", "Two", os::RegistryValue::Number(2)));
    ASSERT_TRUE(reg.WriteValue("Software\\Other", "One", os::RegistryValue::Number(1)));
    ASSERT_TRUE(reg.ListValues("Software\\Other", names));
    // Values, unlike sub-keys, keep the order in which they were written and their own letter
    // case.
    EXPECT_EQ(names, (std::vector<std::string>{"Two", "One"}));
    // Listing the values of a missing key fails, whereas listing sub-keys in a store not yet made
    // succeeds with none.
    EXPECT_FALSE(reg.ListValues("Software\\Missing", names));

    EXPECT_FALSE(reg.DeleteKey("Software\\Morvex Studios")) << "has sub-keys";
    EXPECT_TRUE(reg.DeleteKey("Software\\Morvex Studios\\Trelk 100%"));
    EXPECT_FALSE(reg.KeyExists("Software\\Morvex Studios\\Trelk 100%"));
    // The key is already gone, so deleting it a second time reports failure.
    EXPECT_FALSE(reg.DeleteKey("Software\\Morvex Studios\\Trelk 100%"));
    // Its sibling is untouched.
    EXPECT_TRUE(reg.KeyExists("Software\\Morvex Studios\\B"));
}
