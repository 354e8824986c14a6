/*
 * Runs two menu screens: one lists stored player records beside a preview rider, the other edits
 * the current record's name and skins. The list works on copies read from disk; taking, editing or
 * deleting a row copies the then selected record into CurrentProfile. The edit screen keeps its
 * choices in ProfileEdit and writes them to CurrentProfile only in its leave handler, and only
 * when not cancelled. ProfileEdit.sourcePath tells that handler which file to replace, so the list
 * sets or clears it before going to the edit screen. Both enter handlers create the shared preview
 * and both leave handlers destroy it.
 */
#include "game/ProfileScreens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "game/FrontEnd.h"
#include "game/FrontEndCalls.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/SettingsCalls.h"
#include "sim/SkinSet.h"
#include "os/FolderList.h"
#include "sim/RiderEntity.h"
#include "sim/RiderModel.h"

ProfileListState ProfileList;
ProfilePreview ProfileScreenPreview;
ProfileEditState ProfileEdit;

namespace {

// Stands in front of a refused name in shownName, which is why that buffer is one byte longer than
// the name buffer.
constexpr uint8_t kWarningByte = 0xE7;

MenuItem Item(int32_t type, int32_t x, int32_t y, int32_t text, int32_t flags = 0) {
    MenuItem m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.labelTextId = text;
    m.flags = flags;
    return m;
}

// The handlers address these items by position: 1 takes the row, 2 starts a new profile, 4
// deletes, 5 edits, 7 draws the statistics, 8 is the list itself, 9 and 10 step up and down.
// Moving an entry means changing the ListItems indices too.
MenuItem ListItems[12] = {
    Item(2, 89, 20, 50),   Item(5, 507, 413, 11), Item(6, 460, 115, 21), Item(6, 460, 212, 0, ITEM_HIDDEN),
    Item(6, 460, 163, 23), Item(6, 460, 299, 24), Item(19, 233, 75, 0),  Item(17, 219, 240, 0),
    Item(18, 10, 112, 26), Item(10, 180, 188, 0), Item(11, 179, 425, 0), MenuItem{},
};

// Also addressed by position: 1 accepts, 5 and 6 step the rider skin back and on, 7 and 8 the bike
// skin, 9 is the name field, 10 cancels.
MenuItem EditItems[12] = {
    Item(22, 28, 18, 16), Item(5, 507, 413, 11), Item(20, 53, 134, 0),  Item(4, 398, 250, 17),
    Item(4, 398, 321, 18), Item(8, 364, 250, 0), Item(9, 572, 253, 0),  Item(8, 364, 321, 0),
    Item(9, 572, 324, 0), Item(12, 378, 125, 19), Item(5, 374, 413, 27), MenuItem{},
};

// Refilled on each DrawProfileStats call, so its content lasts only until the next one.
char StatsText[PROFILE_STATS_TEXT_SIZE];

// A missing text becomes an empty string, because the result goes straight into a %s conversion,
// where null is not allowed.
const char* Text(int32_t id) {
    const char* t = GetText(id);
    return t ? t : "";
}

// Folds only A to Z, so "b.prf" sorts before "C.prf" although 'C' has the smaller code. Names that
// differ only in case count as equal, and std::sort may leave those in either order.
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) < lower(y);
    });
}

// "/p/Ann.prf" gives "/p/Ann.bak"; a path without a dot gives an empty string.
std::string BackupOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return {};
    return path.substr(0, dot + 1) + "bak";
}

ProfileListState& L() { return ProfileList; }

// Null when nothing is selected. The pointer leads into the list entry, so it dies with the next
// FreeProfileList or ListProfileFiles; copy the record out first.
const ProfileRecord* Selected() {
    const ProfileListState& l = L();
    if (l.selected < 0 || l.selected >= static_cast<int32_t>(l.entries.size())) return nullptr;
    return &l.entries[static_cast<size_t>(l.selected)]->record;
}

// The current profile becomes a copy of the record, or a new one.
void TakeRecord(const ProfileRecord* record) {
    if (!CurrentProfile) return;
    if (record)
        CopyProfile(*CurrentProfile, *record);
    else
        InitProfile(*CurrentProfile);
}

// Empty when nothing is selected, and also for the single entry made without a folder, which never
// gets a path.
std::string SelectedPath() {
    const ProfileListState& l = L();
    if (l.selected < 0 || l.selected >= static_cast<int32_t>(l.entries.size())) return {};
    return l.entries[static_cast<size_t>(l.selected)]->path;
}

// Keeps the statistics columns bounded and the cast in range: 12.9 gives 12, while negative, NaN
// and infinite values all give 0 and anything larger stops at 9999999.
int32_t WholeOf(float v) {
    if (!std::isfinite(v) || v <= 0.0f) return 0;
    return v >= 9999999.0f ? 9999999 : static_cast<int32_t>(v);
}

// The same limits as WholeOf, but the fraction stays for the one-decimal column.
double TenthsOf(float v) {
    if (!std::isfinite(v) || v <= 0.0f) return 0.0;
    return v >= 9999999.0f ? 9999999.0 : static_cast<double>(v);
}

// The remainder keeps the sign of the dividend, so stepping back from 0 in a set of 5 gives -1 and
// then 4; stepping on from 4 gives 0. An empty set gives 0 instead of dividing by zero.
int32_t WrapSkin(int32_t index, int32_t count) {
    if (count <= 0) return 0;
    index %= count;
    return index < 0 ? index + count : index;
}

// The limit stays just below the count, so 3 entries give 2.9. An empty list gives -0.1, which
// ProfileListUpdate raises to 0. Call this whenever the number of entries changes.
void ListItemRange() {
    const int32_t count = static_cast<int32_t>(L().entries.size());
    ListItems[8].range = static_cast<float>(count) - 0.1f;
}

// Records store skin ids while the preview takes positions in the skin sets, hence the two
// lookups.
void ShowSelectedSkins() {
    const ProfileRecord* r = Selected();
    if (!r) return;
    ShowProfilePreviewSkins(FindSkinIndex(BikeSkinSet, r->bikeSkinId), FindSkinIndex(RiderSkinSet, r->riderSkinId));
}

// Another player's profile already lives in the file the name would write.
bool NameTaken(const char* name) {
    // Without a folder nothing is written, so no name can collide.
    if (ProfileFolderFailed || !name[0]) return false;
    const std::string path = ProfileFilePath(name, "prf");
    // The edited profile's own file is no collision; without this test, accepting an unchanged
    // name would be refused.
    if (path.empty() || path == ProfileEdit.sourcePath) return false;
    ProfileRecord stored;
    // Only a file that decodes counts as another player's; one that does not read leaves the name
    // free.
    return ReadProfileFile(path, stored);
}

}  // namespace

void FreeProfileList() {
    L().entries.clear();
    L().selected = -1;
}

void ListProfileFiles() {
    ProfileListState& l = L();
    FreeProfileList();
    // One entry without a path stands in for the list, so the screen still has a record to show
    // and take.
    if (ProfileFolderFailed) {
        auto e = std::make_unique<ListedProfile>();
        if (CurrentProfile)
            CopyProfile(e->record, *CurrentProfile);
        else
            InitProfile(e->record);
        l.entries.push_back(std::move(e));
        l.selected = 0;
        return;
    }
    const std::string folder(ProfileFolderPath);
    // The path is relative until InitProfileFolder has succeeded; nothing is listed then.
    if (folder.empty() || folder[0] != '/') return;
    std::vector<std::string> files = os::ListFolderFiles(folder, "*.prf");
    std::sort(files.begin(), files.end(), LessNoCase);
    for (const std::string& file : files) {
        const std::string path = folder + file;
        auto e = std::make_unique<ListedProfile>();
        InitProfile(e->record);
        // A damaged file gives way to its backup; neither: not listed.
        if (!ReadProfileFile(path, e->record) && !ReadProfileFile(BackupOf(path), e->record)) continue;
        // The main file's path is kept even when the record came from the backup, so deleting or
        // renaming acts on the pair.
        e->path = path;
        // Matches the name stored in the record, not the file name. The size before the push is
        // the index this entry is about to get; with several matches the last one wins.
        if (CurrentProfile && std::strcmp(e->record.name, CurrentProfile->name) == 0)
            l.selected = static_cast<int32_t>(l.entries.size());
        l.entries.push_back(std::move(e));
    }
    if (l.selected < 0 && !l.entries.empty()) l.selected = 0;
}

void FormatProfileStats(const ProfileRecord& p, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = 0;
    size_t at = 0;
    // snprintf returns the length it wanted, not what fitted. Holding the offset at size - 1
    // leaves later calls room for the terminator alone, so a full buffer is cut and never overrun.
    auto add = [&](int n) {
        if (n < 0) return;
        at += static_cast<size_t>(n);
        if (at >= size) at = size - 1;
    };
    add(std::snprintf(out + at, size - at, "@%s@@", Text(177)));
    // Values 0 to 14 are five rows of three columns, with cell 3 * r + column: row 4 reads values
    // 12, 13 and 14. Row 3 has no line here.
    constexpr int32_t kRows[4] = {0, 1, 2, 4};
    constexpr int32_t kLabels[4] = {178, 179, 180, 182};
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t r = kRows[k];
        add(std::snprintf(out + at, size - at, "%7.7s%5d   %5d   %6.1f@@", Text(kLabels[k]),
                          WholeOf(GetProfileValue(p, 3 * r)), WholeOf(GetProfileValue(p, 3 * r + 1)),
                          TenthsOf(GetProfileValue(p, 3 * r + 2))));
    }
    // The gaps shrink as the fields widen, 5+2+6+2+7 against 5+3+5+3+6 above. Both make 22
    // characters, so the columns of the totals end where those of the rows end.
    add(std::snprintf(out + at, size - at, "%7.7s%5d  %6d  %7.1f@@", Text(183),
                      WholeOf(GetProfileValue(p, PROFILE_VALUE_TOTALS)),
                      WholeOf(GetProfileValue(p, PROFILE_VALUE_TOTALS + 1)),
                      TenthsOf(GetProfileValue(p, PROFILE_VALUE_TOTALS + 2))));
}

// ---- preview ----

void CreateProfilePreview(float scale, float x, float y, float z) {
    // Any earlier rider is destroyed first, so at most one preview rider exists.
    ProfilePreview& v = ProfileScreenPreview;
    DestroyProfilePreview();
    SetIdentityMatrix4(&v.placement);
    // The scale goes on the diagonal and the translation into elements 12 to 14.
    v.placement.m[0] = v.placement.m[5] = v.placement.m[10] = scale;
    v.placement.m[12] = x;
    v.placement.m[13] = y;
    v.placement.m[14] = z;
    RiderEntityDesc desc{};
    desc.name = "Showcase";
    desc.kind = RIDER_KIND_SHOWCASE;
    desc.facing = {0.0f, 1.0f, 0.0f};
    v.rider = CreateRiderEntity(&desc);
    // Makes the first ApplyProfilePreviewPlacement take the new rider's frames as the base without
    // comparing them.
    v.hasPlaced = false;
}

// May be called with no rider; clearing the pointer makes a second call harmless.
void DestroyProfilePreview() {
    ProfilePreview& v = ProfileScreenPreview;
    if (v.rider) DestroyRiderEntity(v.rider);
    v.rider = nullptr;
    v.hasPlaced = false;
}

void ApplyProfilePreviewPlacement() {
    ProfilePreview& v = ProfileScreenPreview;
    if (!v.rider) return;
    Matrix4* frames[2] = {&v.rider->bikeFrame, &v.rider->riderFrame};
    for (int32_t i = 0; i < 2; ++i) {
        // A frame the rider's step renewed is the new base; one it left as
        // placed keeps the old base.
        if (!v.hasPlaced || std::memcmp(frames[i], &v.placed[i], sizeof(Matrix4)) != 0) v.base[i] = *frames[i];
        // The frame first, then the placement (the product is b x a).
        MultiplyMatrix4(&v.placement, &v.base[i], frames[i]);
        // The next call compares against this copy. Without it a frame left untouched would be
        // scaled again, 0.36 becoming 0.1296 on the second pass.
        v.placed[i] = *frames[i];
    }
    // Set after the loop, because both frames must still see the first-call state.
    v.hasPlaced = true;
}

void ShowProfilePreviewSkins(int32_t bikeSkin, int32_t riderSkin) {
    ProfilePreview& v = ProfileScreenPreview;
    if (!v.rider) return;
    v.rider->bikeSkin = bikeSkin;
    if (v.rider->model) v.rider->model->skin = riderSkin;
}

// ---- screen 5 ----

void DrawProfileStats(RenderContext* context, MenuItem* item) {
    const ProfileRecord* r = Selected();
    if (!r || !item) return;
    DrawFontText(context, item->x + 104, item->y + 16, GetProfileName(*r), 3, 1, 44);
    FormatProfileStats(*r, StatsText, sizeof StatsText);
    DrawFontText(context, item->x + 12, item->y + 58, StatsText, 4, 0, 44);
}

void DrawProfileListRows(RenderContext* context, MenuItem* item) {
    if (!item) return;
    const ProfileListState& l = L();
    // Screen row r shows entry top + r, 20 pixels lower per row, so row 3 is drawn at y + 130.
    // Rows past either end of the list are skipped.
    const int32_t top = FloatToInt32(item->scrollTop);
    constexpr int32_t kPitch = 18 + 2;  // font 3's line height and a gap
    for (int32_t r = 0; r < PROFILE_LIST_ROWS; ++r) {
        const int32_t i = top + r;
        if (i < 0 || i >= static_cast<int32_t>(l.entries.size())) continue;
        DrawFontText(context, item->x + 20, item->y + 70 + kPitch * r, GetProfileName(l.entries[static_cast<size_t>(i)]->record),
                     3, 0, 44);
    }
}

// The list comes first, since the row value, the range and the skins are read from it. The preview
// must exist before ShowSelectedSkins, which has no effect without a rider.
void ProfileListEnter() {
    ListProfileFiles();
    ListItems[8].value = static_cast<float>(L().selected < 0 ? 0 : L().selected);
    ListItems[8].scrollTop = 0.0f;
    ListItemRange();
    ListItems[7].draw = DrawProfileStats;
    ListItems[8].draw = DrawProfileListRows;
    CreateProfilePreview(0.36f, 0.4f, 10.0f, 1.2f);
    ShowSelectedSkins();
}

void ProfileListUpdate(int32_t) {
    ProfileListState& l = L();
    ApplyProfilePreviewPlacement();
    // 2. Take (Esc takes too).
    if (Activated(ListItems[1]) || MenuKeyFlags[MENU_KEY_RETURN] || MenuKeyFlags[MENU_KEY_ESC]) {
        RestartMenuSound(MenuSounds.back);
        MenuKeyFlags[MENU_KEY_RETURN] = 0;
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        // With an empty list Selected is null and the current profile becomes a fresh one.
        TakeRecord(Selected());
        RebindScreenshotKeys();
        MenuInputMode = 1;
        // The target is good for one use: it is read, followed and then put back to 1, so a later
        // visit leads to screen 1 unless it is set again.
        const int32_t next = ScreenAfterProfile;
        GotoScreen(next);
        ScreenAfterProfile = 1;
        return;
    }
    // 3. New.
    if (Activated(ListItems[2])) {
        TakeRecord(nullptr);
        // An empty path marks the profile as not stored yet, so the rename on leaving the edit
        // screen has no old file to remove.
        ProfileEdit.sourcePath.clear();
        RebindScreenshotKeys();
        MenuInputMode = 1;
        GotoScreen(PROFILE_EDIT_SCREEN);
        return;
    }
    // 4. Delete: the selected record's own file, wherever its name would point.
    if (Activated(ListItems[4])) {
        // Kept now, because ListProfileFiles resets the selection.
        const int32_t row = l.selected;
        if (Selected()) DeleteProfileFileAt(SelectedPath());
        ListProfileFiles();
        // The deleted one was current: the row where it stood, or the one above.
        bool found = false;
        for (const auto& e : l.entries)
            if (CurrentProfile && std::strcmp(e->record.name, CurrentProfile->name) == 0) found = true;
        // Deleting row 4 of 5 leaves four entries; the selection goes back to 4 and is then held
        // to 3 below. If the current profile is still listed, its row stays selected.
        if (!found && row >= 0) l.selected = row;
        // With nothing left to select, the player goes on to create a new profile.
        if (l.entries.empty()) {
            TakeRecord(nullptr);
            ProfileEdit.sourcePath.clear();
            RebindScreenshotKeys();
            GotoScreen(PROFILE_EDIT_SCREEN);
            return;
        }
        const int32_t count = static_cast<int32_t>(l.entries.size());
        if (l.selected >= count) l.selected = count - 1;
        ListItemRange();
        ListItems[8].value = static_cast<float>(l.selected);
        TakeRecord(Selected());
        RebindScreenshotKeys();
        return;
    }
    // 5. Edit.
    if (Activated(ListItems[5])) {
        TakeRecord(Selected());
        ProfileEdit.sourcePath = Selected() ? SelectedPath() : std::string();
        RebindScreenshotKeys();
        MenuInputMode = 1;
        GotoScreen(PROFILE_EDIT_SCREEN);
        return;
    }
    // 6. Moving in the list.
    MenuItem& list = ListItems[8];
    // Keys and arrows move one row from the item's value; a clicked row overrides them.
    float row = list.value;
    if (Activated(ListItems[9]) || MenuKeyFlags[MENU_KEY_UP]) row -= 1.0f;
    if (Activated(ListItems[10]) || MenuKeyFlags[MENU_KEY_DOWN]) row += 1.0f;
    MenuKeyFlags[MENU_KEY_UP] = MenuKeyFlags[MENU_KEY_DOWN] = 0;
    const int32_t clicked = TakeClickedRow(list);
    if (clicked >= 0) row = static_cast<float>(clicked);
    const float top = list.range > 0.0f ? list.range : 0.0f;
    // Written as a negated test so that a NaN becomes row 0 as well.
    if (!(row >= 0.0f)) row = 0.0f;
    if (row > top) row = top;
    list.value = row;
    l.selected = l.entries.empty() ? -1 : FloatToInt32(row);
    ShowSelectedSkins();
}

void ProfileListLeave() {
    FreeProfileList();
    DestroyProfilePreview();
    if (CurrentProfile) {
        // The name is put into the settings before SaveSettings writes them.
        std::snprintf(Config.lastProfile, sizeof Config.lastProfile, "%.63s", CurrentProfile->name);
    }
    SaveSettings();
}

// ---- screen 6 ----

void ProfileEditEnter() {
    ProfileEditState& e = ProfileEdit;
    std::memset(e.name, 0, sizeof e.name);
    e.cancelled = 0;
    e.nameTaken = 0;
    const ProfileRecord* p = CurrentProfile;
    // A record's name may have 19 characters; the edit field holds 12, so a longer one is cut.
    if (p) std::snprintf(e.name, sizeof e.name, "%.12s", p->name);
    const uint32_t bike = p ? p->bikeSkinId : 0, rider = p ? p->riderSkinId : 0;
    // Id 0 means the first skin and skips the lookup.
    e.bikeSkin = bike == 0 ? 0 : FindSkinIndex(BikeSkinSet, bike);
    e.riderSkin = rider == 0 ? 0 : FindSkinIndex(RiderSkinSet, rider);
    CreateProfilePreview(0.5f, -2.5f, 10.0f, -0.5f);
    ShowProfilePreviewSkins(e.bikeSkin, e.riderSkin);
    EditItems[9].text = e.name;
}

void ProfileEditUpdate(int32_t) {
    ProfileEditState& e = ProfileEdit;
    ApplyProfilePreviewPlacement();
    // 2. Accept, unless the name is another player's.
    if (Activated(EditItems[1]) || MenuKeyFlags[MENU_KEY_RETURN]) {
        MenuKeyFlags[MENU_KEY_RETURN] = 0;
        // An empty name keeps the profile's own, which may be taken as well.
        const char* name = e.name[0] || !CurrentProfile ? e.name : CurrentProfile->name;
        // A refused name does not return: the rest of the update runs, so the warning text appears
        // in the same frame.
        if (NameTaken(name)) {
            e.nameTaken = 1;
        } else {
            RestartMenuSound(MenuSounds.back);
            e.cancelled = 0;
            MenuInputMode = 1;
            GotoScreen(PROFILE_LIST_SCREEN);
            return;
        }
    }
    // 3. Cancel.
    if (Activated(EditItems[10]) || MenuKeyFlags[MENU_KEY_ESC]) {
        RestartMenuSound(MenuSounds.back);
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        // Makes ProfileEditLeave return before it touches the record.
        e.cancelled = 1;
        MenuInputMode = 1;
        GotoScreen(PROFILE_LIST_SCREEN);
        return;
    }
    // 4. Skins; an empty set has nothing to step through.
    const int32_t riders = GetSkinCount(RiderSkinSet), bikes = GetSkinCount(BikeSkinSet);
    if (Activated(EditItems[5]) || MenuKeyFlags[MENU_KEY_UP]) e.riderSkin = WrapSkin(e.riderSkin - 1, riders);
    if (Activated(EditItems[6]) || MenuKeyFlags[MENU_KEY_DOWN]) e.riderSkin = WrapSkin(e.riderSkin + 1, riders);
    if (Activated(EditItems[7]) || MenuKeyFlags[MENU_KEY_LEFT]) e.bikeSkin = WrapSkin(e.bikeSkin - 1, bikes);
    if (Activated(EditItems[8]) || MenuKeyFlags[MENU_KEY_RIGHT]) e.bikeSkin = WrapSkin(e.bikeSkin + 1, bikes);
    // Cleared after use, so a key press that set the flag once moves one step.
    for (int32_t k : {MENU_KEY_UP, MENU_KEY_DOWN, MENU_KEY_LEFT, MENU_KEY_RIGHT}) MenuKeyFlags[k] = 0;
    ShowProfilePreviewSkins(e.bikeSkin, e.riderSkin);
    // 5. The name.
    MenuItem& field = EditItems[9];
    // Takes over the typed text once text entry has ended, cut to 12 characters. A changed name
    // also drops the warning.
    if (Activated(field) && MenuInputMode == 1) {
        std::snprintf(e.name, sizeof e.name, "%.12s", TextEntry.buffer);
        e.nameTaken = 0;
    }
    // The held bit is cleared before text entry starts, so one press starts it once.
    if (field.state & ITEM_HELD) {
        field.state &= ~ITEM_HELD;
        StartTextEntry(&field, e.name, PROFILE_EDIT_NAME_MAX, 2, 1);
        e.nameTaken = 0;
    }
    // The field shows the live buffer while typing, the marked name after a refusal, and the
    // edited name otherwise.
    if (MenuInputMode == 2 && ActiveItem == &field) {
        field.text = TextEntry.buffer;
    } else if (e.nameTaken) {
        e.shownName[0] = static_cast<char>(kWarningByte);
        // Twelve characters, the leading byte and the zero fill shownName exactly.
        std::snprintf(e.shownName + 1, sizeof e.shownName - 1, "%.12s",
                      e.name[0] || !CurrentProfile ? e.name : CurrentProfile->name);
        field.text = e.shownName;
    } else {
        field.text = e.name;
    }
}

void ProfileEditLeave() {
    ProfileEditState& e = ProfileEdit;
    DestroyProfilePreview();
    if (e.cancelled || !CurrentProfile) return;
    ProfileRecord& p = *CurrentProfile;
    // The skins go into the record first, so the save inside the rename already carries them.
    SetProfileBikeSkin(p, GetSkinId(BikeSkinSet, e.bikeSkin));
    SetProfileRiderSkin(p, GetSkinId(RiderSkinSet, e.riderSkin));
    if (ProfileFolderFailed) {
        // Nowhere to store it: the name changes in memory only.
        if (e.name[0]) std::snprintf(p.name, sizeof p.name, "%.*s", static_cast<int>(sizeof p.name - 1), e.name);
        return;
    }
    // The file the profile came from goes, not whatever its old name points
    // at: a new profile's default name may be another player's file. An
    // empty name keeps the profile's own; a profile read from a file named
    // otherwise now lives under its name.
    char name[PROFILE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof name - 1), e.name[0] ? e.name : p.name);
    // On failure the record keeps its old name and sourcePath still points at the old file; the
    // skins set above remain in memory.
    if (RenameProfileFrom(p, name, e.sourcePath) != 0) return;
    // The rename has already written this file. By the rule in Profile.h, this second save turns
    // that copy into the backup.
    SaveProfile(p, GetProfileName(p));
    e.sourcePath = ProfileFilePath(GetProfileName(p), "prf");
}

void InstallProfileScreens() {
    // The item tables are registered themselves, so the values, texts and draw callbacks the
    // handlers set are what the menu works with.
    Screens[PROFILE_LIST_SCREEN] = {3, ListItems, ProfileListUpdate, nullptr, ProfileListEnter, ProfileListLeave};
    Screens[PROFILE_EDIT_SCREEN] = {3, EditItems, ProfileEditUpdate, nullptr, ProfileEditEnter, ProfileEditLeave};
}
