/*
 * Exercises the player profile from the record in memory down to the files on disk. Records are
 * built with defaults, encoded or saved, read back and compared field by field, with separately
 * written bytes as a second opinion on the format. The folder tests work in a temporary program
 * folder and follow how a save turns the previous file into a backup and how a load falls back to
 * it. Failing and process-killing file systems can be put in place of the real calls through
 * SetProfileFileSystem, to show that an interrupted save leaves a loadable copy. That pointer and
 * the folder path are global, so InitProfileFolder comes first and the real calls are restored at
 * the end.
 */
#include "game/Profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "os/ChildProcess.h"
#include "os/FileReplace.h"
#include "os/PathsTempFolder.h"
#include "tools/ProfileWriter.h"
#include "tools/gendemo/DemoProfiles.h"

namespace {

namespace fs = std::filesystem;

ProfileRecord Fresh(const char* name) {
    ProfileRecord p;
    InitProfile(p);
    // The default name is wiped to the last byte, so the copy below, which stops one byte early,
    // is sure to end in a zero.
    std::memset(p.name, 0, sizeof p.name);
    std::strncpy(p.name, name, sizeof p.name - 1);
    return p;
}

// Compares field by field, so padding and whatever follows the end of a name play no part. The
// float values are compared as bits, which makes a NaN equal to an identical NaN and tells 0 from
// -0.
void ExpectSame(const ProfileRecord& a, const ProfileRecord& b) {
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(0, std::memcmp(a.options, b.options, sizeof a.options));
    EXPECT_EQ(a.riderSkinId, b.riderSkinId);
    EXPECT_EQ(a.bikeSkinId, b.bikeSkinId);
    EXPECT_EQ(a.reserved, b.reserved);
    EXPECT_EQ(0, std::memcmp(a.bindings, b.bindings, sizeof a.bindings));
    EXPECT_EQ(0, std::memcmp(a.controls, b.controls, sizeof a.controls));
    EXPECT_EQ(0, std::memcmp(a.values, b.values, sizeof a.values));
}

// A missing file gives an empty vector, the same as an empty one.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A program folder with its profiles folder made, and the profile code's
// file calls put back afterwards.
struct ProfileFolder : ::testing::Test {
    os::TempFolder tmp;
    std::string folder;
    void SetUp() override {
        ASSERT_EQ(0, InitProfileFolder(tmp.Path().c_str()));
        // A copy, because a test may point the global path at another folder.
        folder = ProfileFolderPath;
    }
    // Tests install file systems that live on their own stack, so the pointer must not stay behind
    // when one stops early.
    void TearDown() override { SetProfileFileSystem(nullptr); }
    std::string Prf(const char* file) const { return folder + file; }
};

TEST(ProfileRecordTest, DefaultsAndTheBindingSwap) {
    ProfileRecord p;
    InitProfile(p);
    EXPECT_EQ(1, p.options[0]);
    EXPECT_EQ(1, p.options[1]);
    EXPECT_EQ(1u, p.reserved);
    // Only the range is checked, as the default skin is not promised to be one fixed id.
    EXPECT_LE(p.riderSkinId, 32767u);
    EXPECT_EQ(54u, GetProfileControl(p, 0));
    EXPECT_EQ(263u, GetProfileControl(p, 32));
    EXPECT_EQ(50u, GetProfileControl(p, 30));
    EXPECT_EQ(0u, GetProfileControl(p, 31));
    EXPECT_EQ(1u, GetProfileControl(p, PROFILE_CONTROL_SCHEME));
    EXPECT_EQ(70u, GetProfileControl(p, PROFILE_FORCE_SENSITIVITY));
    EXPECT_EQ(10.0f, GetProfileValue(p, 24));
    EXPECT_EQ(1.0f, GetProfileValue(p, PROFILE_VALUE_SETUP_CHOICE));
    EXPECT_EQ(100.0f, GetProfileValue(p, PROFILE_VALUE_BIKE_POINTS));

    // Slot 1 takes slot 0's code: slot 0 gets slot 1's previous code.
    EXPECT_EQ(0, SetProfileControl(p, 1, 54));
    EXPECT_EQ(54u, GetProfileControl(p, 1));
    EXPECT_EQ(157u, GetProfileControl(p, 0));
    // Code 0 means unbound and takes no part in the swap: slot 1 is cleared while slot 0 keeps
    // 157, although slot 31 already holds 0.
    EXPECT_EQ(0, SetProfileControl(p, 1, 0));
    EXPECT_EQ(0u, GetProfileControl(p, 1));
    EXPECT_EQ(157u, GetProfileControl(p, 0));
    // 275 lies outside the accepted key codes. The call fails and slot 2 keeps its 203.
    EXPECT_EQ(-1, SetProfileControl(p, 2, 275));
    EXPECT_EQ(203u, GetProfileControl(p, 2));

    // Statistics cells keep the totals; other values leave them alone.
    AddProfileValue(p, 4, 2.5f);
    // The statistics cells come in threes with totals at 15, 16 and 17. Cells 4 and 13 both leave
    // 1 when divided by 3, so 2.5 and 1.0 add up to 3.5 at 16, and 15 stays 0.
    AddProfileValue(p, 13, 1.0f);
    AddProfileValue(p, PROFILE_VALUE_PICKUP_POINTS, 7.0f);
    EXPECT_EQ(3.5f, GetProfileValue(p, 16));
    EXPECT_EQ(0.0f, GetProfileValue(p, 15));
    EXPECT_EQ(7.0f, GetProfileValue(p, 20));
}

TEST(ProfileRecordTest, IndicesOutsideTheTablesChangeNothing) {
    ProfileRecord p;
    InitProfile(p);
    const ProfileRecord before = p;
    // -1 and 64 are the first indices past either end. The larger ones would reach other fields or
    // memory outside the record if they were used unchecked.
    for (int32_t slot : {-1, 64, 100, 255, 320, 1000}) {
        EXPECT_EQ(-1, SetProfileControl(p, slot, 5)) << slot;
        EXPECT_EQ(0u, GetProfileControl(p, slot)) << slot;
    }
    for (int32_t i : {-1, 64, 1 << 20}) {
        EXPECT_EQ(-1, SetProfileOption(p, i, 3));
        EXPECT_EQ(-1, SetProfileValue(p, i, 3.0f));
        EXPECT_EQ(-1, AddProfileValue(p, i, 3.0f));
        EXPECT_EQ(0, GetProfileOption(p, i));
        EXPECT_EQ(0.0f, GetProfileValue(p, i));
    }
    ExpectSame(before, p);
}

TEST(ProfileFileTest, RoundTripSizeAndTheWriterAgree) {
    ProfileRecord p = Fresh("Bob");
    p.values[3] = 12.5f;
    p.controls[5] = 9;
    // Uses the top bits of the 32-bit id, far beyond the default range, to show that the file
    // keeps the id whole.
    p.riderSkinId = 0xDEADBEEF;
    const std::vector<uint8_t> bytes = EncodeProfileFile(p);
    // The name is the only part that varies in length, and its closing zero is counted in the
    // fixed size.
    EXPECT_EQ(3 + PROFILE_FILE_FIXED_SIZE, bytes.size());
    ProfileRecord back;
    InitProfile(back);
    ASSERT_TRUE(DecodeProfileFile(bytes, back));
    p.values[PROFILE_VALUE_TOTALS] = 12.5f;  // the reader recomputes totals
    ExpectSame(p, back);

    // The tools' writer, written apart from the game's, gives the same bytes.
    EXPECT_EQ(tools::kProfileChecksumAddend, PROFILE_CHECKSUM_ADDEND);
    ProfileRecord d = Fresh("Ann");
    // Both ids are set by hand because the defaults need not match what the writer is given.
    d.riderSkinId = 11;
    d.bikeSkinId = 22;
    EXPECT_EQ(EncodeProfileFile(d), tools::WriteProfileBytes(tools::DefaultProfileFields("Ann", 11, 22)));

    // A longer name in memory is written cut to 19 characters.
    ProfileRecord full = Fresh("");
    // Fills the array to its last byte, so there is no closing zero in memory and the encoder has
    // to stop by itself.
    std::memset(full.name, 'x', sizeof full.name);
    EXPECT_EQ(19 + PROFILE_FILE_FIXED_SIZE, EncodeProfileFile(full).size());
}

TEST(ProfileFileTest, DamagedFilesAreRefusedAndLeaveTheRecord) {
    const tools::ProfileFields good = tools::DefaultProfileFields("Rider", 1, 2);
    // The length of an intact file, so that the last case can drop exactly one byte of the
    // checksum.
    const size_t size = tools::WriteProfileBytes(good).size();
    tools::ProfileFields v2 = good;
    v2.version = 2;
    tools::ProfileFields longName = good;
    // One character more than the 19 a record can hold with its zero. The file is otherwise
    // intact, so the length alone must get it refused.
    longName.name = std::string(20, 'n');
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"checksum", tools::WriteProfileBytes(good, tools::ProfileDamage::Checksum)},
        {"chain", tools::WriteProfileBytes(good, tools::ProfileDamage::ChainBroken)},
        {"name without zero", tools::WriteProfileBytes(good, tools::ProfileDamage::NameUnended)},
        {"20-byte name", tools::WriteProfileBytes(longName)},
        {"version 2", tools::WriteProfileBytes(v2)},
        {"in the version", tools::WriteProfileBytes(good, tools::ProfileDamage::Truncated, 3)},
        {"in the name", tools::WriteProfileBytes(good, tools::ProfileDamage::Truncated, 7)},
        {"in the words", tools::WriteProfileBytes(good, tools::ProfileDamage::Truncated, 500)},
        {"in the sum", tools::WriteProfileBytes(good, tools::ProfileDamage::Truncated, size - 1)},
    };
    for (const Case& c : cases) {
        // The record starts with recognizable contents, which must all survive: a failed decode
        // may not leave it half overwritten.
        ProfileRecord p = Fresh("Keep");
        const ProfileRecord before = p;
        EXPECT_FALSE(DecodeProfileFile(c.bytes, p)) << c.what;
        ExpectSame(before, p);
    }
}

TEST(ProfileFileTest, BadStoredValuesBecomeDefaults) {
    tools::ProfileFields f = tools::DefaultProfileFields("Odd", 1, 2);
    // A binding with an impossible code becomes 0, unbound, and not the slot's default key.
    f.bindings[3] = 300;
    f.controls[0] = 9;      // scheme 0-3
    f.controls[2] = 101;    // sensitivity 0-100
    f.controls[5] = 16;     // unlock bits 0-15
    f.options[0] = 7;
    f.options[1] = -1;
    f.options[9] = 12345;   // unused options are kept
    // NaN in a cell becomes 0 before the totals are added up; otherwise it would spread into the
    // total at 15.
    f.values[0] = std::numeric_limits<float>::quiet_NaN();
    f.values[1] = 4.0f;
    f.values[15] = 1000.0f;  // totals are recomputed
    // Values out of range go back to their defaults and are not clamped to the nearest limit: 250
    // becomes 10, and the 9999 below becomes 100.
    f.values[24] = 250.0f;
    f.values[25] = -std::numeric_limits<float>::infinity();
    f.values[32] = 2.5f;
    f.values[33] = 9999.0f;
    ProfileRecord p;
    InitProfile(p);
    ASSERT_TRUE(DecodeProfileFile(tools::WriteProfileBytes(f), p));
    EXPECT_EQ(0u, p.bindings[3]);
    EXPECT_EQ(1u, p.controls[0]);
    EXPECT_EQ(70u, p.controls[2]);
    EXPECT_EQ(0u, p.controls[5]);
    EXPECT_EQ(1, p.options[0]);
    EXPECT_EQ(1, p.options[1]);
    EXPECT_EQ(12345, p.options[9]);
    EXPECT_EQ(0.0f, p.values[0]);
    EXPECT_EQ(0.0f, p.values[15]);
    // The recomputed total of the second column: the 4 from cell 1 plus zeros.
    EXPECT_EQ(4.0f, p.values[16]);
    EXPECT_EQ(10.0f, p.values[24]);
    EXPECT_EQ(10.0f, p.values[25]);
    EXPECT_EQ(1.0f, p.values[32]);
    EXPECT_EQ(100.0f, p.values[33]);
}

TEST(ProfileFileTest, FileNames) {
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Bob", "Bob.prf"},         {"Mr.X", "Mr.prf"},   {"Bob.prf", "Bob.prf"}, {"A/B", "A_B.prf"},
        {"a b\\c", "a_b_c.prf"},    {"\xe9t\xe9", "_t_.prf"}, {".hidden", ".hidden.prf"}, {"x@Y_z-1", "x@Y_z-1.prf"},
        {"../up", "..prf"},
    };
    // The name is cut at its last dot unless that dot comes first, other characters than letters,
    // digits and a few signs become an underscore, and the extension is added. In "../up" the last
    // dot is the second character, so one dot remains and the result is "..prf". No slash gets
    // through, which keeps the file inside the folder.
    for (const auto& c : cases) EXPECT_EQ(c.file, ProfileFileName(c.name, "prf")) << c.name;
    EXPECT_EQ("Mr.bak", ProfileFileName("Mr.X", "bak"));
}

TEST_F(ProfileFolder, TheFolderIsFoundInAnyCaseOrMade) {
    EXPECT_EQ(tmp.Path() + "Profiles/", folder);
    os::TempFolder other;
    // Made before the call, so the existing folder has to be found and used in its own spelling
    // instead of a second one being made beside it.
    ASSERT_TRUE(other.MakeFolder("PROFILES"));
    ASSERT_EQ(0, InitProfileFolder(other.Path().c_str()));
    EXPECT_EQ(other.Path() + "PROFILES/", std::string(ProfileFolderPath));
    EXPECT_EQ(-1, InitProfileFolder((other.Path() + "missing/").c_str()));
    EXPECT_EQ(-1, InitProfileFolder("relative/"));
    ProfileRecord p = Fresh("Bob");
    // After a failed start there is no folder to work in, and saving, loading and deleting all
    // report that instead of using the earlier folder.
    EXPECT_EQ(-1, SaveProfile(p, "Bob"));
    EXPECT_EQ(-1, LoadProfile(p, "Bob"));
    EXPECT_EQ(-1, DeleteProfileFile("Bob"));
}

TEST_F(ProfileFolder, SavesKeepTheBackupAndTheBackupLoads) {
    ProfileRecord a = Fresh("Bob");
    a.values[20] = 1.0f;
    ASSERT_EQ(0, SaveProfile(a, "Bob"));
    // The first save has no earlier file to keep, so no backup appears.
    EXPECT_FALSE(fs::exists(Prf("Bob.bak")));
    ProfileRecord b = a;
    b.values[20] = 2.0f;
    ASSERT_EQ(0, SaveProfile(b, "Bob"));
    ProfileRecord got;
    // The second save moved the first file to the backup: 1 is in Bob.bak and 2 in Bob.prf.
    ASSERT_TRUE(ReadProfileFile(Prf("Bob.bak"), got));
    EXPECT_EQ(1.0f, got.values[20]);
    ASSERT_EQ(0, LoadProfile(got, "bob"));  // any case
    EXPECT_EQ(2.0f, got.values[20]);

    // A damaged "prf" loads from the backup and is never rotated over it.
    std::vector<uint8_t> bad = ReadAll(Prf("Bob.prf"));
    // The last byte belongs to the checksum, so flipping one bit makes the sum wrong while the
    // data stays intact.
    bad.back() ^= 1;
    WriteAll(Prf("Bob.prf"), bad);
    ASSERT_EQ(0, LoadProfile(got, "Bob"));
    EXPECT_EQ(1.0f, got.values[20]);
    ProfileRecord c = a;
    c.values[20] = 3.0f;
    ASSERT_EQ(0, SaveProfile(c, "Bob"));
    // Had the damaged file become the backup, the last readable copy would have been lost; the 1
    // shows that it was kept.
    ASSERT_TRUE(ReadProfileFile(Prf("Bob.bak"), got));
    EXPECT_EQ(1.0f, got.values[20]);

    // Only the backup there: it stays and the "prf" is written.
    fs::remove(Prf("Bob.prf"));
    ASSERT_EQ(0, SaveProfile(c, "Bob"));
    ASSERT_TRUE(ReadProfileFile(Prf("Bob.bak"), got));
    EXPECT_EQ(1.0f, got.values[20]);
    EXPECT_EQ(4 + PROFILE_FILE_FIXED_SIZE - 1, fs::file_size(Prf("Bob.prf")));
    EXPECT_EQ(-1, LoadProfile(got, "Nobody"));
}

TEST_F(ProfileFolder, NamesSharingAFileAndRenames) {
    ProfileRecord mrx = Fresh("Mr.X");
    ASSERT_EQ(0, SaveProfile(mrx, "Mr.X"));
    ProfileRecord mr = Fresh("Mr");
    EXPECT_EQ(-1, SaveProfile(mr, "Mr"));  // Mr.prf holds Mr.X
    ProfileRecord got;
    // The two names share Mr.prf, and the refused save decides by the name stored inside it. The
    // first player's data is still there.
    ASSERT_EQ(0, LoadProfile(got, "Mr.X"));
    EXPECT_STREQ("Mr.X", got.name);

    // A case-only rename writes the same file and deletes nothing.
    ProfileRecord bob = Fresh("Bob");
    ASSERT_EQ(0, SaveProfile(bob, "Bob"));
    ASSERT_EQ(0, RenameProfile(bob, "BOB"));
    ASSERT_EQ(0, LoadProfile(got, "Bob"));
    // The load finds the file in any case, while the stored name shows the new spelling.
    EXPECT_STREQ("BOB", got.name);
    ASSERT_EQ(0, RenameProfile(bob, "BOB"));
    // Old and new name lead to the same file here, so removing the old file after the write would
    // delete the profile just saved.
    EXPECT_TRUE(fs::exists(Prf("Bob.prf")));

    // Renaming onto another player's file fails and keeps everything.
    EXPECT_EQ(-1, RenameProfile(bob, "Mr"));
    // The record takes the new name only if the save succeeds, so memory and disk still agree
    // after a refusal.
    EXPECT_STREQ("BOB", bob.name);
    EXPECT_TRUE(fs::exists(Prf("Bob.prf")));

    ASSERT_EQ(0, RenameProfile(bob, "Carl"));
    EXPECT_FALSE(fs::exists(Prf("Bob.prf")));
    // The backup has to go along with the file; otherwise the old name could still be loaded from
    // it.
    EXPECT_FALSE(fs::exists(Prf("Bob.bak")));
    ASSERT_EQ(0, LoadProfile(got, "Carl"));
    EXPECT_EQ(0, RenameProfile(bob, ""));
    EXPECT_STREQ("Carl", bob.name);
}

TEST_F(ProfileFolder, BuiltInNamesNeedTheirSkins) {
    ProfileRecord p = Fresh("Bob");
    ASSERT_EQ(0, RenameProfile(p, "Lamp 7"));
    // The skin ids are still the defaults, and the rename by itself unlocks nothing.
    EXPECT_EQ(0u, GetUnlockBits(p));
    // With these two ids set, the next rename grants the unlock bit 8 and raises the bike points
    // to 350.
    p.riderSkinId = 0x6a1f3b58;
    p.bikeSkinId = 0x7c2a94f1;
    ASSERT_EQ(0, RenameProfile(p, "Dor-Vaxy"));
    EXPECT_EQ(8u, GetUnlockBits(p));
    EXPECT_EQ(350.0f, GetProfileValue(p, PROFILE_VALUE_BIKE_POINTS));
    ProfileRecord stored;
    ASSERT_EQ(0, LoadProfile(stored, "Dor-Vaxy"));
    EXPECT_EQ(0u, GetUnlockBits(stored));  // reaches the file with the next save
}

TEST_F(ProfileFolder, DeleteSaysWhenAFileStays) {
    ProfileRecord p = Fresh("Bob");
    ASSERT_EQ(0, SaveProfile(p, "Bob"));
    // Saved twice so that both the file and its backup exist and both have to be removed.
    ASSERT_EQ(0, SaveProfile(p, "Bob"));
    os::FaultyFileSystem faulty;
    faulty.failRemove = true;
    SetProfileFileSystem(&faulty);
    EXPECT_EQ(-1, DeleteProfileFile("Bob"));
    SetProfileFileSystem(nullptr);
    EXPECT_EQ(0, DeleteProfileFile("Bob"));
    EXPECT_FALSE(fs::exists(Prf("Bob.prf")));
    EXPECT_FALSE(fs::exists(Prf("Bob.bak")));
    // Deleting a profile that has no files counts as success, since nothing is left behind.
    EXPECT_EQ(0, DeleteProfileFile("Bob"));
}

TEST_F(ProfileFolder, EachInjectedFaultLeavesThePreviousCopy) {
    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // needs no other storage.
        void (*set)(os::FaultyFileSystem&);
    } faults[] = {
        {"create", [](os::FaultyFileSystem& f) { f.failCreate = true; }},
        {"first write", [](os::FaultyFileSystem& f) { f.failWriteAt = 1; }},
        {"later write", [](os::FaultyFileSystem& f) { f.shortWritesOf = 100, f.failWriteAt = 4; }},
        {"sync", [](os::FaultyFileSystem& f) { f.failSync = true; }},
        {"close", [](os::FaultyFileSystem& f) { f.failClose = true; }},
        {"backup rename", [](os::FaultyFileSystem& f) { f.failRenameAt = 1; }},
        {"final rename", [](os::FaultyFileSystem& f) { f.failRenameAt = 2; }},
    };
    for (const auto& fault : faults) {
        // Each round starts from a single saved file without a backup; removing a file that is not
        // there is no error.
        fs::remove(Prf("Bob.prf"));
        fs::remove(Prf("Bob.bak"));
        ProfileRecord old = Fresh("Bob");
        old.values[20] = 1.0f;
        ASSERT_EQ(0, SaveProfile(old, "Bob"));
        os::FaultyFileSystem faulty;
        fault.set(faulty);
        SetProfileFileSystem(&faulty);
        ProfileRecord next = old;
        next.values[20] = 2.0f;
        // Every one of these faults has to be reported to the caller, including those that come
        // late, such as closing and the final rename.
        EXPECT_EQ(-1, SaveProfile(next, "Bob")) << fault.what;
        SetProfileFileSystem(nullptr);
        ProfileRecord got;
        // The old copy may be in either place: a failure after the backup rename can leave it as
        // Bob.bak, where the load still finds it.
        ASSERT_EQ(0, LoadProfile(got, "Bob")) << fault.what;
        EXPECT_EQ(1.0f, got.values[20]) << fault.what;
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
        // Two files at most, the profile and its backup.
        EXPECT_LE(files, 2u) << fault.what << ": a temporary was left";
    }
}

// Calls through to the real file calls, killing the process at the n-th one.
class KillAt final : public os::FileSystem {
public:
    // The count starts at 1, so an n of 0 kills nothing and turns the class into a plain call
    // counter.
    explicit KillAt(int n) : n_(n) {}
    int CreateTemporary(const std::string& folder, std::string& path) override {
        Step();
        return real_.CreateTemporary(folder, path);
    }
    ssize_t Write(int fd, const void* bytes, size_t size) override {
        Step();
        // At most 300 bytes go out per call, so a save needs several writes and can be killed
        // between them with a partly written file. The caller has to continue after a short write.
        return real_.Write(fd, bytes, size > 300 ? 300 : size);
    }
    // The comma runs Step first, so the process dies before the n-th call takes effect. The calls
    // below work the same way.
    bool Sync(int fd) override { return Step(), real_.Sync(fd); }
    bool SetMode(int fd, mode_t mode) override { return Step(), real_.SetMode(fd, mode); }
    bool Close(int fd) override { return Step(), real_.Close(fd); }
    bool Rename(const std::string& from, const std::string& to) override { return Step(), real_.Rename(from, to); }
    bool Remove(const std::string& path) override { return Step(), real_.Remove(path); }
    bool SyncFolder(const std::string& folder) override { return Step(), real_.SyncFolder(folder); }
    int calls = 0;

private:
    void Step() {
        if (++calls == n_) os::KillThisProcess();
    }
    int n_;
    os::PosixFileSystem real_;
};

TEST_F(ProfileFolder, ASaveKilledAtAnyStepLeavesTheNewOrThePreviousCopy) {
    ProfileRecord old = Fresh("Bob");
    old.values[20] = 1.0f;
    ProfileRecord next = old;
    next.values[20] = 2.0f;
    // Count the steps of one save first.
    ASSERT_EQ(0, SaveProfile(old, "Bob"));
    KillAt counter(0);
    SetProfileFileSystem(&counter);
    // This is the second save, so the count includes moving the old file to the backup, just as in
    // the rounds below.
    ASSERT_EQ(0, SaveProfile(old, "Bob"));
    SetProfileFileSystem(nullptr);
    ASSERT_GT(counter.calls, 6);
    // One round more than there are steps: the last one is not killed and shows that the save then
    // completes.
    for (int step = 1; step <= counter.calls + 1; ++step) {
        // A killed save can leave a temporary file behind, so each round begins with an empty
        // folder and a fresh old copy.
        fs::remove_all(folder);
        fs::create_directory(folder);
        ASSERT_EQ(0, SaveProfile(old, "Bob"));
        // The kill takes down the child alone, and the file system installed there does not reach
        // this process, which goes on to read the folder with the real calls.
        const os::ChildResult child = os::RunInChild([&] {
            KillAt killer(step);
            SetProfileFileSystem(&killer);
            return SaveProfile(next, "Bob") == 0 ? 0 : 1;
        });
        const bool killed = child.killed;
        EXPECT_EQ(step <= counter.calls, killed) << step;
        ProfileRecord got;
        ASSERT_EQ(0, LoadProfile(got, "Bob")) << "killed at step " << step;
        // Which copy is found depends on how far the save came; what matters is that one of them
        // is whole.
        EXPECT_TRUE(got.values[20] == 1.0f || got.values[20] == 2.0f) << step;
        if (!killed) {
            // A save that ran to its end must have left the new copy, not merely a readable one.
            EXPECT_EQ(2.0f, got.values[20]);
        }
    }
}

TEST_F(ProfileFolder, AFullDiskFailsTheSaveAndKeepsTheFile) {
    ProfileRecord old = Fresh("Bob");
    old.values[20] = 1.0f;
    ASSERT_EQ(0, SaveProfile(old, "Bob"));
    const os::ChildResult child = os::RunInChild([&] {
        // A profile file is longer than 500 bytes, so the write fails partway. The limit is set in
        // the child to keep it off the other tests. Status 2 says it could not be set, 1 that the
        // save wrongly reported success.
        if (!os::LimitFileSize(500)) return 2;
        ProfileRecord next = old;
        next.values[20] = 2.0f;
        return SaveProfile(next, "Bob") == -1 ? 0 : 1;
    });
    // The child has to end by itself, which shows that the write error came back as a return value
    // and did not kill the process.
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(0, child.status);
    ProfileRecord got;
    ASSERT_EQ(0, LoadProfile(got, "Bob"));
    EXPECT_EQ(1.0f, got.values[20]);
}

TEST(ProfilePickupTest, PickupKinds) {
    ProfileRecord p;
    InitProfile(p);
    EXPECT_TRUE(ApplyPickupToProfile(p, 1, 5.0f));
    EXPECT_EQ(5.0f, p.values[20]);
    EXPECT_TRUE(ApplyPickupToProfile(p, 3, 0.0f));
    // The unlock was given by the call before, so a second pickup of the same kind changes nothing
    // and returns false.
    EXPECT_FALSE(ApplyPickupToProfile(p, 3, 0.0f));
    EXPECT_TRUE(ApplyPickupToProfile(p, 5, 0.0f));
    // Kinds 3 and 5 each set a bit of their own, and together they give 8 + 2 = 10.
    EXPECT_EQ(10u, GetUnlockBits(p));
    EXPECT_TRUE(ApplyPickupToProfile(p, 6, 300.0f));
    // Starting from 100, adding 300 would give 400, but the bike points stop at 350. Once there, a
    // further pickup of this kind is turned down.
    EXPECT_EQ(350.0f, p.values[33]);
    EXPECT_FALSE(ApplyPickupToProfile(p, 6, 1.0f));
    // An unknown kind is turned down as well.
    EXPECT_FALSE(ApplyPickupToProfile(p, 7, 1.0f));
}

}  // namespace

namespace {

TEST_F(ProfileFolder, DemoProfilesLoadAndAPlayersOwnAreKept) {
    ProfileRecord mine = Fresh("Rookie");
    mine.values[20] = 77.0f;
    // Saved before the demo profiles are written, so the writer meets a file of the same name that
    // belongs to the player.
    ASSERT_EQ(0, SaveProfile(mine, "Rookie"));
    // Takes the program folder, not the profiles folder inside it.
    ASSERT_TRUE(tools::WriteDemoProfiles(tmp.Path()));
    ProfileRecord got;
    ASSERT_EQ(0, LoadProfile(got, "Rookie"));
    // The player's 77 is still there, so the writer left the existing file alone.
    EXPECT_EQ(77.0f, got.values[20]);
    ASSERT_EQ(0, LoadProfile(got, "Veteran"));
    EXPECT_STREQ("Veteran", got.name);
    // The demo file carries usable key bindings: slot 0 holds 54, the same as a new profile.
    EXPECT_EQ(54u, got.bindings[0]);
}

}  // namespace
