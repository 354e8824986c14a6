// The profile list and edit screens over a fixture folder: which files are
// listed and in what order, selection by name, taking, creating, editing,
// renaming and deleting, a name already another player's, statistics that
// are not numbers, empty skin sets and the preview's placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "frame/FrameLoop.h"
#include "game/MainMenu.h"
#include "game/ProfileScreens.h"
#include "sim/SkinSet.h"
#include "os/FolderList.h"
#include "sim/RiderEntity.h"
#include "tests/game/SettingsFixture.h"
#include "tests/support/ModuleScope.h"
#include "tools/ProfileWriter.h"

namespace {

using settingstest::SettingsFixture;

struct ProfileScreens : SettingsFixture {
    std::string dir;

    void SetUp() override {
        SettingsFixture::SetUp();
        dir = ProfileFolderPath;
        // The screen that taking a profile leads to. A number other than 1 is used because the
        // value falls back to 1 once it has been followed.
        ScreenAfterProfile = 7;
    }
    void TearDown() override {
        FreeProfileList();
        SettingsFixture::TearDown();
    }
    void Write(const std::string& file, const std::string& name, tools::ProfileDamage damage = tools::ProfileDamage::None,
               float races = 0.0f) {
        // The skin ids 11 and 22 are fixed so that files differ only in what a test asks for.
        tools::ProfileFields f = tools::DefaultProfileFields(name, 11, 22);
        f.values[0] = races;
        // The 40 is where a Truncated file is cut: past a short name, but far short of a whole
        // file, which is over 500 bytes. Such a file has no usable record left.
        const std::vector<uint8_t> bytes = tools::WriteProfileBytes(f, damage, 40);
        std::ofstream(dir + file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    }
    // Good, a bad sum with a good backup, damaged, one named unlike its file.
    void Fixture() {
        Write("alpha.prf", "Alpha");
        Write("Bravo.prf", "Bravo", tools::ProfileDamage::Checksum);
        Write("Bravo.bak", "Bravo");
        Write("Delta.prf", "Delta", tools::ProfileDamage::Truncated);
        Write("odd.prf", "Charlie", tools::ProfileDamage::None, 3.0f);
    }
    // Gives the names stored inside the records, which can differ from the file names: odd.prf is
    // listed as Charlie.
    std::vector<std::string> Listed() const {
        std::vector<std::string> out;
        for (const auto& e : ProfileList.entries) out.emplace_back(e->record.name);
        return out;
    }
    std::vector<std::string> Files() const { return os::ListFolderFiles(dir, "*.prf"); }
    std::vector<std::string> AllFiles() const { return os::ListFolderFiles(dir, "*"); }
    // A file that cannot be opened reads as an empty string, so comparing two results says
    // something only if the file was there for the first one.
    std::string Bytes(const std::string& file) const {
        std::ifstream in(dir + file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Types into the name field of the edit screen the way a player would: hold the field so that
    // the next step opens text input, clear it, type, and confirm. A failed ASSERT in here returns
    // from this helper alone, and the calling test goes on.
    void TypeName(const std::string& text) {
        MenuItem& field = It(6, 9);
        field.state |= ITEM_HELD;
        Step();
        ASSERT_EQ(MenuInputMode, 2);
        // Code 8 is backspace. Twenty of them empty the field whatever name it held, as a record's
        // name has at most 19 characters.
        for (int k = 0; k < 20; ++k) {
            LastTypedChar = 8;
            MenuInput(10);
        }
        for (char c : text) {
            LastTypedChar = static_cast<uint8_t>(c);
            MenuInput(10);
            Step();
        }
        // Code 13 is the return key, which ends text input and leaves the typed name in
        // ProfileEdit.
        LastTypedChar = 13;
        MenuInput(10);
        Step();
    }
};

TEST_F(ProfileScreens, TheListHoldsWhatReadsSortedWithoutCaseAndSelectsByName) {
    Fixture();
    std::snprintf(profile.name, sizeof profile.name, "Charlie");
    GotoScreen(PROFILE_LIST_SCREEN);
    // Delta is cut short and has no backup, so it is left out. Bravo fails its checksum but is
    // listed from Bravo.bak.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(ProfileList.selected, 2);
    EXPECT_EQ(It(5, 8).value, 2.0f);
    // The list item's range is the number of entries less 0.1, so three entries give 2.9.
    EXPECT_FLOAT_EQ(It(5, 8).range, 2.9f);
    // Moving: up, a click on a row of the list, clamps at the ends.
    Flag(MENU_KEY_UP);
    EXPECT_EQ(ProfileList.selected, 1);
    // Clicked rows count from one here: row 1 selects entry 0.
    It(5, 8).clickedRow = 1;
    Step();
    EXPECT_EQ(ProfileList.selected, 0);
    // Item 9 moves the selection up and item 10 moves it down. Five presses down from entry 0 stop
    // at entry 2, the last one.
    Press(5, 9);
    EXPECT_EQ(ProfileList.selected, 0);
    for (int k = 0; k < 5; ++k) Press(5, 10);
    EXPECT_EQ(ProfileList.selected, 2);
    // Esc takes the selected one, like the accept button.
    Flag(MENU_KEY_ESC);
    EXPECT_EQ(Current(), 7);
    EXPECT_STREQ(profile.name, "Charlie");
    // Before this only the name had been set in the profile, so the 3 races show that the whole
    // record came from odd.prf.
    EXPECT_EQ(GetProfileValue(profile, 0), 3.0f);
    // The target screen is used once and then returns to its default of 1.
    EXPECT_EQ(ScreenAfterProfile, 1);
    EXPECT_TRUE(ProfileList.entries.empty()) << "the list goes with the screen";
    EXPECT_STREQ(Config.lastProfile, "Charlie");
    ASSERT_FALSE(stored.empty());
    // The choice reaches the stored configuration as well as the one in memory, so the next start
    // can find the same player.
    EXPECT_STREQ(Decoded(stored.back()).lastProfile, "Charlie");
}

TEST_F(ProfileScreens, DeletingTheOddOneRemovesItsOwnFileAndBackup) {
    Fixture();
    // With this backup the odd profile has two files, both named unlike the player.
    Write("odd.bak", "Charlie");
    std::snprintf(profile.name, sizeof profile.name, "Charlie");
    GotoScreen(PROFILE_LIST_SCREEN);
    ASSERT_EQ(ProfileList.selected, 2);
    const std::string alpha = Bytes("alpha.prf");
    // The delete button has to work from the file the entry was read from. A path built from the
    // name Charlie would miss both odd files.
    Press(5, 4);
    EXPECT_EQ(AllFiles(), (std::vector<std::string>{"alpha.prf", "Bravo.bak", "Bravo.prf", "Delta.prf"}));
    EXPECT_EQ(Bytes("alpha.prf"), alpha);
    // The last row went: the selection is the row above, and current.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Alpha", "Bravo"}));
    EXPECT_EQ(ProfileList.selected, 1);
    EXPECT_STREQ(profile.name, "Bravo");
    EXPECT_FLOAT_EQ(It(5, 8).range, 1.9f);
    // The range is already right after the press; the value is read after one more step, when it
    // has followed the selection.
    Step();
    EXPECT_EQ(It(5, 8).value, 1.0f);
}

TEST_F(ProfileScreens, DeletingTheLastProfileGoesToTheEditScreenWithANewOne) {
    Write("alpha.prf", "Alpha");
    std::snprintf(profile.name, sizeof profile.name, "Alpha");
    GotoScreen(PROFILE_LIST_SCREEN);
    Press(5, 4);
    EXPECT_EQ(Current(), PROFILE_EDIT_SCREEN);
    EXPECT_TRUE(AllFiles().empty());
    // The deleted player must not live on in memory, where a later save would bring the file back.
    EXPECT_STRNE(profile.name, "Alpha");
    // An empty folder: nothing selected, taking gives a new default profile.
    Flag(MENU_KEY_ESC);
    EXPECT_EQ(Current(), PROFILE_LIST_SCREEN);
    EXPECT_TRUE(ProfileList.entries.empty());
    // -1 stands for no selection, and the accept button has to cope with it instead of indexing
    // the empty list.
    EXPECT_EQ(ProfileList.selected, -1);
    Step();
    Press(5, 1);
    EXPECT_EQ(Current(), 7);
}

TEST_F(ProfileScreens, NewEditRenameAndASecondRiderRefused) {
    GotoScreen(PROFILE_LIST_SCREEN);
    Press(5, 2);
    ASSERT_EQ(Current(), PROFILE_EDIT_SCREEN);
    TypeName("Rider");
    EXPECT_STREQ(ProfileEdit.name, "Rider");
    // Item 1 of the edit screen accepts: it writes the file and returns to the list, which then
    // shows the new entry.
    Press(6, 1);
    ASSERT_EQ(Current(), PROFILE_LIST_SCREEN);
    EXPECT_EQ(Files(), (std::vector<std::string>{"Rider.prf"}));
    const std::string first = Bytes("Rider.prf");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Rider"}));

    // A second new profile under the same name is refused, shown marked.
    Press(5, 2);
    TypeName("Rider");
    Press(6, 1);
    EXPECT_EQ(Current(), PROFILE_EDIT_SCREEN);
    // The refusal is kept as a flag, and the player stays on the edit screen to choose another
    // name.
    EXPECT_EQ(ProfileEdit.nameTaken, 1);
    const char* shown = static_cast<const char*>(It(6, 9).text);
    ASSERT_NE(shown, nullptr);
    // The shown text is the name with one marker byte in front, so the name itself starts at the
    // second character.
    EXPECT_EQ(static_cast<uint8_t>(shown[0]), 0xE7);
    EXPECT_STREQ(shown + 1, "Rider");
    // The refused save must not have touched the first rider's file; comparing all its bytes shows
    // that.
    EXPECT_EQ(Bytes("Rider.prf"), first);
    // Nothing typed keeps the profile's own name, refused the same way.
    std::snprintf(profile.name, sizeof profile.name, "Rider");
    TypeName("");
    Press(6, 1);
    EXPECT_EQ(Current(), PROFILE_EDIT_SCREEN);
    EXPECT_EQ(Bytes("Rider.prf"), first);
    // Another name goes through.
    TypeName("Second");
    Press(6, 1);
    EXPECT_EQ(Current(), PROFILE_LIST_SCREEN);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Rider", "Second"}));
    EXPECT_EQ(Bytes("Rider.prf"), first);

    // Editing the selected one and renaming it moves its file.
    It(5, 8).value = 0.0f;
    // The list item's value drives the selection on the next step. Value 0 picks the first entry,
    // Rider, instead of the newly made Second.
    Step();
    Press(5, 5);
    ASSERT_EQ(Current(), PROFILE_EDIT_SCREEN);
    EXPECT_STREQ(ProfileEdit.name, "Rider");
    TypeName("Renamed");
    Press(6, 1);
    // Rider.prf is gone: a rename leaves one file per player, not a copy under each name.
    EXPECT_EQ(Files(), (std::vector<std::string>{"Renamed.prf", "Second.prf"}));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Renamed", "Second"}));
    // Keeping its own name is no clash.
    It(5, 8).value = 0.0f;
    Step();
    Press(5, 5);
    // The name is already on disk, but in this profile's own file, so the check for a taken name
    // has to leave out the entry being edited.
    Press(6, 1);
    EXPECT_EQ(Current(), PROFILE_LIST_SCREEN);
    // Cancel: nothing written.
    Press(5, 2);
    TypeName("Ghost");
    Flag(MENU_KEY_ESC);
    EXPECT_EQ(Current(), PROFILE_LIST_SCREEN);
    // Still Renamed and Second; a Ghost.prf would make three.
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(ProfileScreens, TheNameTakesTwelveCharacters) {
    GotoScreen(PROFILE_LIST_SCREEN);
    Press(5, 2);
    TypeName("ABCDEFGHIJKLMN");
    // Fourteen characters are typed and the last two, M and N, are dropped. The limit belongs to
    // the edit field, since the record itself has room for 19.
    EXPECT_STREQ(ProfileEdit.name, "ABCDEFGHIJKL");
}

TEST_F(ProfileScreens, OddProfileEditedMovesToItsOwnName) {
    Write("odd.prf", "Charlie");
    std::snprintf(profile.name, sizeof profile.name, "Charlie");
    GotoScreen(PROFILE_LIST_SCREEN);
    Press(5, 5);
    Press(6, 1);
    // Accepting without changing the name is enough to move the profile: odd.prf goes, and the
    // file and its backup now carry the name stored inside.
    EXPECT_EQ(AllFiles(), (std::vector<std::string>{"Charlie.bak", "Charlie.prf"}));
}

TEST_F(ProfileScreens, WithoutAFolderTheListIsTheCurrentProfile) {
    Fixture();
    ProfileFolderFailed = 1;
    std::snprintf(profile.name, sizeof profile.name, "Solo");
    GotoScreen(PROFILE_LIST_SCREEN);
    // The five fixture files are still in the folder, so the single entry shows that it was not
    // read at all.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Solo"}));
    EXPECT_EQ(ProfileList.selected, 0);
    // Edits stay in memory.
    Press(5, 5);
    TypeName("Mem");
    Press(6, 1);
    EXPECT_STREQ(profile.name, "Mem");
    // The same five files the fixture wrote; a saved Mem.prf would be a sixth.
    EXPECT_EQ(AllFiles().size(), 5u);
}

TEST_F(ProfileScreens, StatisticsAreBoundedWholeNumbers) {
    ProfileRecord r{};
    InitProfile(r);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Even cells hold a number far too large for an integer and odd cells hold NaN, so both kinds
    // pass through the formatter's bounds before any conversion.
    for (int32_t i = 0; i < 18; ++i) r.values[i] = i % 2 ? nan : 1e30f;
    char text[PROFILE_STATS_TEXT_SIZE];
    FormatProfileStats(r, text, sizeof text);
    const std::string s = text;
    EXPECT_EQ(s.find("nan"), std::string::npos) << s;
    EXPECT_EQ(s.find('-'), std::string::npos) << s;
    // A value too large for its column is shown as 9999999 instead of overflowing it.
    EXPECT_NE(s.find("9999999"), std::string::npos) << s;
    char tiny[16];
    FormatProfileStats(r, tiny, sizeof tiny);
    // A buffer too small for the text gets a shortened string that still ends in a zero within its
    // 16 bytes.
    EXPECT_LT(std::strlen(tiny), sizeof tiny);
    r.values[0] = 12.0f;
    r.values[1] = 3.0f;
    r.values[2] = 45.5f;
    FormatProfileStats(r, text, sizeof text);
    // The first two columns print as whole numbers and the third keeps one decimal, as 45.5 shows.
    EXPECT_NE(std::string(text).find("   12       3     45.5@@"), std::string::npos) << text;
}

TEST_F(ProfileScreens, EmptySkinSetsLeaveTheArrowsIdle) {
    ASSERT_EQ(GetSkinCount(RiderSkinSet), 0);
    GotoScreen(PROFILE_LIST_SCREEN);
    Press(5, 2);
    // The four skin arrows and the four menu keys must leave both indices at 0. With a count of
    // zero there is no skin to step to and nothing to wrap around.
    for (int32_t item : {5, 6, 7, 8}) Press(6, item);
    for (int32_t key : {MENU_KEY_UP, MENU_KEY_DOWN, MENU_KEY_LEFT, MENU_KEY_RIGHT}) Flag(key);
    EXPECT_EQ(ProfileEdit.riderSkin, 0);
    EXPECT_EQ(ProfileEdit.bikeSkin, 0);
    EXPECT_EQ(ProfileScreenPreview.rider, nullptr) << "no objects: no preview, and nothing touched";
}

TEST_F(ProfileScreens, ThePreviewKeepsThePlacementsScale) {
    // The preview's rider needs a running object manager, so this scope has to outlive it; the
    // preview is destroyed before the scope ends.
    testsupport::ObjectManagerScope objects;
    ASSERT_TRUE(objects.Started());
    CreateProfilePreview(0.36f, 0.4f, 10.0f, 1.2f);
    RiderEntity* e = ProfileScreenPreview.rider;
    if (!e) GTEST_SKIP() << "no showcase rider without its resources";
    // Taken after creation but before any placement, so it is the unscaled frame that the results
    // are measured against.
    const Matrix4 before = e->bikeFrame;
    // Each call has to start from the unscaled frame. If it scaled the previous result, 0.36 would
    // be multiplied in 1000 times and the rider would shrink to nothing.
    for (int32_t k = 0; k < 1000; ++k) ApplyProfilePreviewPlacement();
    const float* m = e->bikeFrame.m;
    const float rowScale = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float baseScale =
        std::sqrt(before.m[0] * before.m[0] + before.m[1] * before.m[1] + before.m[2] * before.m[2]);
    EXPECT_NEAR(rowScale, 0.36f * baseScale, 1e-4f);
    // Element 12 is the sideways position: it is scaled first and then moved by 0.4. A base
    // position of 1 would give 0.76.
    EXPECT_NEAR(m[12], before.m[12] * 0.36f + 0.4f, 1e-3f);
    DestroyProfilePreview();
    EXPECT_EQ(ProfileScreenPreview.rider, nullptr);
}

}  // namespace
