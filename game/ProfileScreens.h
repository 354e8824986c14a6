// Screens 5 and 6: the list of stored profiles with the selected one's
// statistics and skins on a preview rider (take, new, edit, delete), and the
// edit screen (name, rider and bike skins, preview; accepted edits are saved
// and renamed).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Maths.h"
#include "game/Profile.h"

struct MenuItem;
struct RenderContext;
struct RiderEntity;

constexpr int32_t PROFILE_LIST_SCREEN = 5;
constexpr int32_t PROFILE_EDIT_SCREEN = 6;
constexpr int32_t PROFILE_EDIT_NAME_MAX = 12;
constexpr int32_t PROFILE_LIST_ROWS = 13;
constexpr size_t PROFILE_STATS_TEXT_SIZE = 512;

struct ListedProfile {
    ProfileRecord record;
    std::string path;  // the file it came from (empty: none)
};

struct ProfileListState {
    std::vector<std::unique_ptr<ListedProfile>> entries;
    int32_t selected = -1;  // -1: none
};
extern ProfileListState ProfileList;

// A showcase rider shown in a fixed place: scale, then translation.
struct ProfilePreview {
    RiderEntity* rider = nullptr;
    Matrix4 placement = {};
    // The frames as the rider's own step left them, and as placed, so a step
    // that does not renew them never places them twice.
    Matrix4 base[2] = {}, placed[2] = {};
    bool hasPlaced = false;
};
extern ProfilePreview ProfileScreenPreview;

struct ProfileEditState {
    char name[PROFILE_EDIT_NAME_MAX + 1] = {};
    int32_t bikeSkin = 0, riderSkin = 0;
    int32_t cancelled = 0;
    // The file the edited profile came from; empty for a new one.
    std::string sourcePath;
    // The name refused because another player's file holds it.
    int32_t nameTaken = 0;
    char shownName[PROFILE_EDIT_NAME_MAX + 2] = {};
};
extern ProfileEditState ProfileEdit;

// Builds the list from the profiles folder: files that read (or whose backup
// reads), by file name without letter case; the selection is the current
// profile's name. Without a folder, one copy of the current profile.
void ListProfileFiles();
void FreeProfileList();
// The statistics text of a record (bounded, whole numbers clamped).
void FormatProfileStats(const ProfileRecord& profile, char* out, size_t size);

void CreateProfilePreview(float scale, float x, float y, float z);
void DestroyProfilePreview();
void ApplyProfilePreviewPlacement();
void ShowProfilePreviewSkins(int32_t bikeSkin, int32_t riderSkin);

void DrawProfileStats(RenderContext* context, MenuItem* item);
void DrawProfileListRows(RenderContext* context, MenuItem* item);
void ProfileListEnter();
void ProfileListUpdate(int32_t stepMs);
void ProfileListLeave();
void ProfileEditEnter();
void ProfileEditUpdate(int32_t stepMs);
void ProfileEditLeave();
void InstallProfileScreens();
