// Player profiles: one record per player (name, skins, setup choices, key
// bindings, controls, statistics, unlock bits) and its file in the profiles
// folder.
//
// The file, all words big-endian: version 1; the name's bytes with its zero,
// each stored byte XOR the plain byte before it; then 259 words (64 options,
// the reserved word, rider skin id, bike skin id, 64 bindings, 64 controls,
// 64 float values as their bit patterns), each stored word XOR the plain word
// before it; last an unchained checksum: the wrapping sum of every plain name
// byte, PROFILE_CHECKSUM_ADDEND and every plain word. Length: name + 1045.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace os {
class FileSystem;
}

constexpr size_t PROFILE_NAME_SIZE = 20;          // 19 characters and the zero
constexpr int32_t PROFILE_SLOT_COUNT = 64;
constexpr int32_t PROFILE_CONTROL_SLOT_BASE = 256;  // control slots 256-319
constexpr uint32_t PROFILE_MAX_INPUT_CODE = 274;
constexpr uint32_t PROFILE_FILE_VERSION = 1;
constexpr size_t PROFILE_FILE_FIXED_SIZE = 1045;  // everything but the name's bytes
constexpr size_t PROFILE_FILE_MAX_SIZE = PROFILE_FILE_FIXED_SIZE + PROFILE_NAME_SIZE - 1;
// Shared by the writer and the reader; changing it makes every stored profile unreadable.
constexpr uint32_t PROFILE_CHECKSUM_ADDEND = 0x54324B30;
constexpr size_t PROFILE_FOLDER_PATH_SIZE = 260;

// Control slots by number.
constexpr int32_t PROFILE_CONTROL_SCHEME = 256;
constexpr int32_t PROFILE_FORCE_FEEDBACK = 257;
constexpr int32_t PROFILE_FORCE_SENSITIVITY = 258;
constexpr int32_t PROFILE_STEERING_OPTION = 259;
constexpr int32_t PROFILE_STEERING_OPTION_2 = 260;
constexpr int32_t PROFILE_UNLOCK_BITS = 261;

// Value indices.
constexpr int32_t PROFILE_VALUE_TOTALS = 15;      // 15-17: column sums of 0-14
constexpr int32_t PROFILE_VALUE_PICKUP_POINTS = 20;
constexpr int32_t PROFILE_VALUE_CUSTOM_SETUP = 24;  // 24-27
constexpr int32_t PROFILE_VALUE_SETUP_CHOICE = 32;
constexpr int32_t PROFILE_VALUE_BIKE_POINTS = 33;
constexpr float PROFILE_MAX_BIKE_POINTS = 350.0f;

struct ProfileRecord {
    char name[PROFILE_NAME_SIZE];
    int32_t options[PROFILE_SLOT_COUNT];
    uint32_t riderSkinId;
    uint32_t bikeSkinId;
    uint32_t reserved;  // always 1, kept for the file
    uint32_t bindings[PROFILE_SLOT_COUNT];  // slot i and i + 32: the two codes of action i
    uint32_t controls[PROFILE_SLOT_COUNT];  // control slots 256-319
    float values[PROFILE_SLOT_COUNT];
};

// The current profile, owned by the front end; none before it starts.
extern ProfileRecord* CurrentProfile;
// Absolute, ending in '/', once InitProfileFolder succeeded; ".\PROFILES" before.
extern char ProfileFolderPath[PROFILE_FOLDER_PATH_SIZE];
extern int32_t ProfileFolderFailed;

void InitProfile(ProfileRecord& profile);
void SetDefaultBindings(ProfileRecord& profile);
void CopyProfile(ProfileRecord& profile, const ProfileRecord& source);
const char* GetProfileName(const ProfileRecord& profile);

// Indices outside a table: setters -1 and nothing changed, getters 0.
int32_t SetProfileOption(ProfileRecord& profile, int32_t index, int32_t value);
int32_t GetProfileOption(const ProfileRecord& profile, int32_t index);
int32_t SetProfileRiderSkin(ProfileRecord& profile, uint32_t id);
uint32_t GetProfileRiderSkin(const ProfileRecord& profile);
int32_t SetProfileBikeSkin(ProfileRecord& profile, uint32_t id);
uint32_t GetProfileBikeSkin(const ProfileRecord& profile);
// Slots 0-63 are bindings (a code is never bound twice: its other holder gets
// this slot's previous code), 256-319 control settings; values above 274: -1.
int32_t SetProfileControl(ProfileRecord& profile, int32_t slot, uint32_t value);
uint32_t GetProfileControl(const ProfileRecord& profile, int32_t slot);
int32_t SetProfileValue(ProfileRecord& profile, int32_t index, float value);
float GetProfileValue(const ProfileRecord& profile, int32_t index);
// Adding to a statistics cell (0-14) recomputes the totals 15-17.
int32_t AddProfileValue(ProfileRecord& profile, int32_t index, float amount);
uint32_t GetUnlockBits(const ProfileRecord& profile);

// The file's bytes for a record (the name cut to 19 characters).
std::vector<uint8_t> EncodeProfileFile(const ProfileRecord& profile);
// Decodes a whole file; on success the record is replaced (bindings above 274
// unbound, controls and values out of range set to their defaults, totals
// recomputed); on failure it is untouched.
bool DecodeProfileFile(std::span<const uint8_t> bytes, ProfileRecord& profile);
bool ReadProfileFile(const std::string& path, ProfileRecord& profile);

// The profile file's name for a player name: unsafe bytes become '_' and the
// text after a later dot gives way to the extension ("Mr.X" -> "Mr.prf").
std::string ProfileFileName(const char* name, const char* extension);
// The absolute path of that file in the profiles folder, spelled as on disk
// when it exists in any case; empty when the folder is not set.
std::string ProfileFilePath(const char* name, const char* extension);

// Finds "Profiles" (any case) in the program folder, or makes it; -1 when
// neither works. Never changes the process's current directory.
int32_t InitProfileFolder(const char* programFolder);
// The file calls the saves go through (the real ones when null).
void SetProfileFileSystem(os::FileSystem* fs);

// 0, or -1 when neither the file nor its backup reads whole.
int32_t LoadProfile(ProfileRecord& profile, const char* name);
// Writes the record atomically; a readable previous file becomes the backup.
// -1 when nothing was written, or when the file holds another player's profile.
int32_t SaveProfile(const ProfileRecord& profile, const char* name);
// 0 when neither file remains, else -1.
int32_t DeleteProfileFile(const char* name);
// Removes the file at an absolute path and its backup beside it (the
// extension replaced by "bak"); 0 when neither remains, else -1.
int32_t DeleteProfileFileAt(const std::string& path);
// Saves under the new name, then deletes the old files (unless they are the
// same); -1 and the record as it was when the save fails.
int32_t RenameProfile(ProfileRecord& profile, const char* newName);
// The same for a record read from a known file (empty: none stored yet):
// that file and its backup go once the new one is written, unless they are
// the new one. Nothing is deleted by name.
int32_t RenameProfileFrom(ProfileRecord& profile, const char* newName, const std::string& storedPath);

// A pickup's effect (kinds 1-6) on the profile; true when something changed
// that the pickup's sound should mark.
bool ApplyPickupToProfile(ProfileRecord& profile, int32_t kind, float amount);
