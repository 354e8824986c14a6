/*
 * Keeps a player's profile: defaults, range-checked access, a binary file format with a checksum,
 * and loading, saving, renaming and deleting of the files. InitProfileFolder must succeed before a
 * name can be turned into a path; until then the path is empty and loads and saves fail. Saving
 * encodes the record and writes it atomically, keeping the last readable file as the backup.
 * Loading tries the main file and then the backup, and the caller's record changes only when a
 * file has passed its checksum.
 */
#include "game/Profile.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "game/FrontEndCalls.h"
#include "os/FileReplace.h"
#include "os/Paths.h"
#include "os/Rand.h"
#include "os/Services.h"

ProfileRecord* CurrentProfile = nullptr;
char ProfileFolderPath[PROFILE_FOLDER_PATH_SIZE] = ".\\PROFILES";
int32_t ProfileFolderFailed = 0;

namespace {

struct DefaultBinding {
    int32_t slot;
    uint32_t code;
};

// No slot and no code appears twice. SetDefaultBindings writes this table straight into the
// record, so a duplicate here would break the rule of one slot per code that SetProfileControl
// keeps. Slots not listed end up as 0, unbound.
constexpr DefaultBinding kDefaultBindings[] = {
    {0, 54},   {32, 263}, {1, 157},  {33, 266}, {2, 203},  {3, 205},  {4, 200},  {5, 208},
    {6, 184},  {38, 264}, {7, 39},   {39, 261}, {8, 40},   {40, 262}, {9, 52},   {41, 267},
    {10, 53},  {42, 268}, {11, 14},  {12, 28},  {44, 265}, {13, 201}, {14, 46},  {46, 25},
    {15, 49},  {16, 88},  {17, 57},  {18, 31},  {19, 38},  {20, 2},   {21, 3},   {22, 4},
    {23, 5},   {24, 6},   {25, 7},   {26, 44},  {27, 45},  {28, 47},  {29, 48},  {30, 50},
};

// Control slots 256-261: the largest value each may hold.
constexpr uint32_t kControlLimits[] = {3, 1, 100, 1, 0, 15};
// Each lies within its limit above. SetDefaultBindings uses the first five; the sixth serves
// RepairLoaded alone.
constexpr uint32_t kControlDefaults[] = {1, 0, 70, 0, 0, 0};

constexpr float kCustomSetupDefault = 10.0f;
constexpr float kSetupChoiceDefault = 1.0f;
constexpr float kBikePointsDefault = 100.0f;

// One range check serves the options, bindings, controls and values alike.
bool InTable(int32_t index) { return index >= 0 && index < PROFILE_SLOT_COUNT; }

// Total k adds every third entry from k: total 1 is entries 1, 4, 7, 10 and 13. Summing afresh
// each time keeps the totals from drifting away from their parts.
void RecomputeTotals(ProfileRecord& p) {
    for (int k = 0; k < 3; ++k) {
        float sum = 0.0f;
        for (int r = 0; r < 5; ++r) sum += p.values[3 * r + k];
        p.values[PROFILE_VALUE_TOTALS + k] = sum;
    }
}

void CopyName(char (&to)[PROFILE_NAME_SIZE], const char* from) {
    // Clearing the whole array supplies the terminator and leaves no rest of a longer old name.
    // The source must not lie inside the target, since it is read after the clearing.
    std::memset(to, 0, sizeof to);
    if (!from) return;
    for (size_t i = 0; i + 1 < PROFILE_NAME_SIZE && from[i]; ++i) to[i] = from[i];
}

// A value read from a file, kept when it is a finite number in its range.
float Checked(float v, float lo, float hi, float fallback) {
    return std::isfinite(v) && v >= lo && v <= hi ? v : fallback;
}

// What a loaded record may hold: a file from elsewhere can carry anything.
void RepairLoaded(ProfileRecord& p) {
    // An unusable code becomes 0, which means unbound.
    for (uint32_t& b : p.bindings)
        if (b > PROFILE_MAX_INPUT_CODE) b = 0;
    // The values are unsigned, so an upper limit is enough.
    for (int i = 0; i < 6; ++i)
        if (p.controls[i] > kControlLimits[i]) p.controls[i] = kControlDefaults[i];
    for (int i = 0; i < 2; ++i)
        if (p.options[i] < 0 || p.options[i] > 2) p.options[i] = 1;
    for (int i = 0; i < PROFILE_SLOT_COUNT; ++i) {
        float& v = p.values[i];
        if (i >= PROFILE_VALUE_CUSTOM_SETUP && i < PROFILE_VALUE_CUSTOM_SETUP + 4) {
            // A value outside the range gets the default and is not clamped: 150 becomes 10, not
            // 100.
            v = Checked(v, 0.0f, 100.0f, kCustomSetupDefault);
        } else if (i == PROFILE_VALUE_SETUP_CHOICE) {
            v = Checked(v, 0.0f, 4.0f, kSetupChoiceDefault);
            // The choice must be a whole number, so 2.5 passes the range check but still becomes
            // 1.
            if (v != std::floor(v)) v = kSetupChoiceDefault;
        } else if (i == PROFILE_VALUE_BIKE_POINTS) {
            v = Checked(v, 0.0f, PROFILE_MAX_BIKE_POINTS, kBikePointsDefault);
        } else {
            // Counts and points: never negative, and small enough to add to.
            v = Checked(v, 0.0f, 1.0e7f, 0.0f);
        }
    }
    // Last, because it needs the repaired entries. The totals stored in the file are thereby
    // replaced.
    RecomputeTotals(p);
}

uint32_t ReadU32BE(const uint8_t* q) {
    // The casts come before the shifts because a byte would otherwise be promoted to int, and 128
    // or more shifted by 24 does not fit in one.
    return static_cast<uint32_t>(q[0]) << 24 | static_cast<uint32_t>(q[1]) << 16 | static_cast<uint32_t>(q[2]) << 8 |
           static_cast<uint32_t>(q[3]);
}

void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The 259 chained words in file order.
constexpr int kChainWords = 64 + 3 + 64 + 64 + 64;

// This order is the file format, and UnchainWords must mirror it exactly. The checksum is a plain
// sum and does not depend on order, so a swap made in only one of the two would load wrong fields
// without being noticed. Floats travel as their bit patterns, so they come back exactly.
void ChainWords(const ProfileRecord& p, uint32_t (&w)[kChainWords]) {
    int n = 0;
    for (int32_t o : p.options) w[n++] = static_cast<uint32_t>(o);
    w[n++] = p.reserved;
    w[n++] = p.riderSkinId;
    w[n++] = p.bikeSkinId;
    for (uint32_t b : p.bindings) w[n++] = b;
    for (uint32_t c : p.controls) w[n++] = c;
    for (float v : p.values) w[n++] = std::bit_cast<uint32_t>(v);
}

void UnchainWords(const uint32_t (&w)[kChainWords], ProfileRecord& p) {
    int n = 0;
    for (int32_t& o : p.options) o = static_cast<int32_t>(w[n++]);
    p.reserved = w[n++];
    p.riderSkinId = w[n++];
    p.bikeSkinId = w[n++];
    for (uint32_t& b : p.bindings) b = w[n++];
    for (uint32_t& c : p.controls) c = w[n++];
    for (float& v : p.values) v = std::bit_cast<float>(w[n++]);
}

os::FileSystem* g_fileSystem = nullptr;

// The file system set by SetProfileFileSystem wins while it is not null; otherwise one built on
// first use serves.
os::FileSystem& Files() {
    static os::PosixFileSystem real;
    return g_fileSystem ? *g_fileSystem : real;
}

os::PathResolver& Resolver() {
    static os::HostPathResolver host;
    // Looked up at each call, so a resolver registered later is picked up.
    os::PathResolver* r = os::GetServices().paths;
    return r ? *r : host;
}

// Both the initial relative path and the empty one left by a failed InitProfileFolder fail this
// test, so no file is touched before a folder has been found.
bool FolderReady() { return ProfileFolderPath[0] == '/'; }

bool RegularFileExists(const std::string& path) { return Resolver().FileExists(path); }

struct BuiltInName {
    const char* name;
    uint32_t riderSkinId;
    uint32_t bikeSkinId;
    float bikePoints;  // 0: unchanged
    // Bits added to the unlock bits: 7 is bits 0 to 2, 8 is bit 3 and 15 is all four, the same
    // bits that pickup kinds 2 to 5 set.
    uint32_t unlock;
};

constexpr BuiltInName kBuiltInNames[] = {
    {"Lamp 7", 0x3e5b17d4, 0x2c40e6b3, 0.0f, 7},
    {"Dor-Vaxy", 0x6a1f3b58, 0x7c2a94f1, PROFILE_MAX_BIKE_POINTS, 8},
    {"Pumlotri", 0x1b36d082, 0x25e07b19, PROFILE_MAX_BIKE_POINTS, 15},
};

}  // namespace

void InitProfile(ProfileRecord& p) {
    CopyName(p.name, GetText(20));
    // The skins start as random ids, not as indices; an index is found later by searching a skin
    // set.
    p.bikeSkinId = static_cast<uint32_t>(os::Rand());
    p.riderSkinId = static_cast<uint32_t>(os::Rand());
    p.reserved = 1;
    std::memset(p.options, 0, sizeof p.options);
    std::memset(p.bindings, 0, sizeof p.bindings);
    std::memset(p.controls, 0, sizeof p.controls);
    for (float& v : p.values) v = 0.0f;
    p.options[0] = 1;
    p.options[1] = 1;
    for (int i = 0; i < 4; ++i) p.values[PROFILE_VALUE_CUSTOM_SETUP + i] = kCustomSetupDefault;
    p.values[PROFILE_VALUE_SETUP_CHOICE] = kSetupChoiceDefault;
    p.values[PROFILE_VALUE_BIKE_POINTS] = kBikePointsDefault;
    // Must follow the clearing of the controls, because it also writes the first five of them.
    SetDefaultBindings(p);
    p.controls[PROFILE_UNLOCK_BITS - PROFILE_CONTROL_SLOT_BASE] = 0;
}

void SetDefaultBindings(ProfileRecord& p) {
    // Cleared first so that slots missing from the table lose their old code. Controls after the
    // fifth are left as they are.
    std::memset(p.bindings, 0, sizeof p.bindings);
    for (const DefaultBinding& d : kDefaultBindings) p.bindings[d.slot] = d.code;
    for (int i = 0; i < 5; ++i) p.controls[i] = kControlDefaults[i];
}

void CopyProfile(ProfileRecord& p, const ProfileRecord& source) {
    if (&p != &source) p = source;
}

const char* GetProfileName(const ProfileRecord& p) { return p.name; }

int32_t SetProfileOption(ProfileRecord& p, int32_t index, int32_t value) {
    if (!InTable(index)) return -1;
    // The value itself is not checked here; options 0 and 1 are held to 0-2 when a file is loaded.
    p.options[index] = value;
    return 0;
}

int32_t GetProfileOption(const ProfileRecord& p, int32_t index) { return InTable(index) ? p.options[index] : 0; }

int32_t SetProfileRiderSkin(ProfileRecord& p, uint32_t id) {
    p.riderSkinId = id;
    return 0;
}
uint32_t GetProfileRiderSkin(const ProfileRecord& p) { return p.riderSkinId; }
int32_t SetProfileBikeSkin(ProfileRecord& p, uint32_t id) {
    p.bikeSkinId = id;
    return 0;
}
uint32_t GetProfileBikeSkin(const ProfileRecord& p) { return p.bikeSkinId; }

int32_t SetProfileControl(ProfileRecord& p, int32_t slot, uint32_t value) {
    if (value > PROFILE_MAX_INPUT_CODE) return -1;
    // Slots from the base up address the controls instead of the bindings: slot 258 is
    // controls[2].
    if (slot >= PROFILE_CONTROL_SLOT_BASE) {
        if (!InTable(slot - PROFILE_CONTROL_SLOT_BASE)) return -1;
        p.controls[slot - PROFILE_CONTROL_SLOT_BASE] = value;
        return 0;
    }
    if (!InTable(slot)) return -1;
    // Slot 4 holds 200 and slot 5 holds 208: setting slot 4 to 208 first gives slot 5 the 200,
    // then slot 4 takes 208 below. Setting a code the slot already has changes nothing. 0 is left
    // out because many slots may be unbound at once.
    if (value != 0) {
        // One code is never bound twice: its other holder takes this slot's old code.
        for (uint32_t& b : p.bindings)
            if (b == value) b = p.bindings[slot];
    }
    p.bindings[slot] = value;
    return 0;
}

uint32_t GetProfileControl(const ProfileRecord& p, int32_t slot) {
    // A slot out of range reads as 0, the same as an unbound one.
    if (slot >= PROFILE_CONTROL_SLOT_BASE)
        return InTable(slot - PROFILE_CONTROL_SLOT_BASE) ? p.controls[slot - PROFILE_CONTROL_SLOT_BASE] : 0;
    return InTable(slot) ? p.bindings[slot] : 0;
}

int32_t SetProfileValue(ProfileRecord& p, int32_t index, float value) {
    if (!InTable(index)) return -1;
    // Stores the value alone; the totals are recomputed by AddProfileValue and on loading.
    p.values[index] = value;
    return 0;
}

float GetProfileValue(const ProfileRecord& p, int32_t index) { return InTable(index) ? p.values[index] : 0.0f; }

int32_t AddProfileValue(ProfileRecord& p, int32_t index, float amount) {
    if (!InTable(index)) return -1;
    p.values[index] += amount;
    // Entries from the totals onward are not part of any sum, so adding to them needs no new
    // totals.
    if (index < PROFILE_VALUE_TOTALS) RecomputeTotals(p);
    return 0;
}

uint32_t GetUnlockBits(const ProfileRecord& p) { return p.controls[PROFILE_UNLOCK_BITS - PROFILE_CONTROL_SLOT_BASE]; }

std::vector<uint8_t> EncodeProfileFile(const ProfileRecord& p) {
    std::vector<uint8_t> out;
    out.reserve(PROFILE_FILE_MAX_SIZE);
    PutU32BE(out, PROFILE_FILE_VERSION);
    // The sum runs over the plain values, while the file holds each one XORed with its
    // predecessor. The name "AB" (0x41, 0x42, 0) is stored as 0x41, 0x03, 0x42. The name ends at
    // its zero, so the file's length varies with it.
    uint32_t sum = 0;
    uint8_t before = 0;
    for (size_t i = 0; i < PROFILE_NAME_SIZE; ++i) {
        // At most 19 characters, so the reader always meets the zero in 20 bytes.
        const uint8_t plain = i + 1 < PROFILE_NAME_SIZE ? static_cast<uint8_t>(p.name[i]) : 0;
        out.push_back(static_cast<uint8_t>(plain ^ before));
        sum += plain;
        before = plain;
        if (plain == 0) break;
    }
    sum += PROFILE_CHECKSUM_ADDEND;
    uint32_t words[kChainWords];
    ChainWords(p, words);
    // The words start a chain of their own from 0, so two equal words in a row store the second as
    // 0. The sum may wrap past 32 bits; the decoder's wraps in the same way.
    uint32_t previous = 0;
    for (uint32_t w : words) {
        PutU32BE(out, w ^ previous);
        sum += w;
        previous = w;
    }
    PutU32BE(out, sum);
    return out;
}

bool DecodeProfileFile(std::span<const uint8_t> bytes, ProfileRecord& profile) {
    size_t at = 0;
    auto take = [&](size_t n) {
        // Comparing what is left avoids an overflow in at + n; at never passes the size, so the
        // subtraction cannot wrap.
        if (bytes.size() - at < n) return false;
        at += n;
        return true;
    };
    if (!take(4) || ReadU32BE(&bytes[0]) != PROFILE_FILE_VERSION) return false;
    // Decoding fills a local record, so every early return leaves the caller's profile as it was.
    ProfileRecord p = {};
    uint32_t sum = 0;
    uint8_t before = 0;
    bool ended = false;
    for (size_t i = 0; i < PROFILE_NAME_SIZE && !ended; ++i) {
        if (!take(1)) return false;
        // Undoes the XOR with the plain byte just decoded, not with the stored one.
        const uint8_t plain = static_cast<uint8_t>(bytes[at - 1] ^ before);
        p.name[i] = static_cast<char>(plain);
        sum += plain;
        before = plain;
        ended = plain == 0;
    }
    // A name without a zero within its field is refused, which guarantees a terminated string in
    // the record.
    if (!ended) return false;
    sum += PROFILE_CHECKSUM_ADDEND;
    uint32_t words[kChainWords];
    uint32_t previous = 0;
    for (uint32_t& w : words) {
        if (!take(4)) return false;
        w = ReadU32BE(&bytes[at - 4]) ^ previous;
        sum += w;
        previous = w;
    }
    if (!take(4) || ReadU32BE(&bytes[at - 4]) != sum) return false;
    UnchainWords(words, p);
    // A matching checksum shows that the words are the ones written, not that they are in range,
    // so the repair comes after it.
    RepairLoaded(p);
    profile = p;
    return true;
}

bool ReadProfileFile(const std::string& path, ProfileRecord& profile) {
    std::vector<uint8_t> bytes;
    // The reader is given a size limit a little above the largest encoded profile, so a big stray
    // file is not collected whole.
    const os::FileReadStatus status = os::ReadFileChunks(path, PROFILE_FILE_MAX_SIZE + 64, [&](const uint8_t* b, size_t n) {
        bytes.insert(bytes.end(), b, b + n);
        return true;
    });
    return status == os::FileReadStatus::Ok && DecodeProfileFile(bytes, profile);
}

std::string ProfileFileName(const char* name, const char* extension) {
    std::string file;
    for (const char* c = name; c && *c; ++c) {
        // Unsigned, so bytes of 128 and above compare as such and become underscores.
        const uint8_t b = static_cast<uint8_t>(*c);
        const bool keep = (b >= '0' && b <= '9') || (b >= '@' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' ||
                          b == '.' || b == '_';
        file.push_back(keep ? static_cast<char>(b) : '_');
    }
    // What follows the last dot is replaced by the extension: "Mr.X" and "Mr" both give "Mr.prf".
    // A dot in first place does not count as the start of an extension, so ".X" gives ".X.prf".
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        file.resize(dot + 1);
    else
        file.push_back('.');
    return file + extension;
}

std::string ProfileFilePath(const char* name, const char* extension) {
    // An empty result means there is no usable path; LoadProfile, SaveProfile and
    // DeleteProfileFile test for it.
    if (!FolderReady()) return {};
    const std::string file = ProfileFileName(name, extension);
    // An empty name would give a hidden file of the extension alone.
    const bool extensionOnly = file.size() > 1 && file[0] == '.' && file.compare(1, std::string::npos, extension) == 0;
    if (file.find('/') != std::string::npos || extensionOnly) return {};
    std::string path(ProfileFolderPath);
    // Plain appending works because InitProfileFolder stores the folder with a slash at its end.
    path.append(file);
    return Resolver().Resolve(path);
}

int32_t InitProfileFolder(const char* programFolder) {
    // Emptied first, so every failure below leaves the folder marked as not ready.
    ProfileFolderPath[0] = 0;
    os::PathResolver& r = Resolver();
    if (!programFolder || programFolder[0] != '/' || !r.FolderExists(programFolder)) return -1;
    const std::string folder = os::JoinPath(programFolder, "Profiles");
    if (!r.FolderExists(folder) && !r.CreateFolder(folder)) return -1;
    std::string path = r.Resolve(folder);
    if (path.empty() || !r.FolderExists(path)) return -1;
    if (path.back() != '/') path.push_back('/');
    // A path as long as the buffer is refused too, since the copy below includes the terminating
    // zero.
    if (path.size() >= PROFILE_FOLDER_PATH_SIZE) return -1;
    std::memcpy(ProfileFolderPath, path.c_str(), path.size() + 1);
    return 0;
}

void SetProfileFileSystem(os::FileSystem* fs) { g_fileSystem = fs; }

int32_t LoadProfile(ProfileRecord& profile, const char* name) {
    // The backup is tried when the main file is missing and also when it does not decode. If both
    // fail, the profile is unchanged.
    for (const char* extension : {"prf", "bak"}) {
        const std::string path = ProfileFilePath(name, extension);
        if (!path.empty() && ReadProfileFile(path, profile)) return 0;
    }
    return -1;
}

int32_t SaveProfile(const ProfileRecord& profile, const char* name) {
    const std::string prf = ProfileFilePath(name, "prf");
    const std::string bak = ProfileFilePath(name, "bak");
    if (prf.empty() || bak.empty()) return -1;
    // Filled only when the read succeeds, so each use of it below depends on previousReadable.
    ProfileRecord stored;
    const bool previousReadable = ReadProfileFile(prf, stored);
    // Two names can share a file ("Mr.X", "Mr"): never write over another player.
    if (previousReadable && !EqualNoCase(stored.name, profile.name)) return -1;
    const std::vector<uint8_t> bytes = EncodeProfileFile(profile);
    os::FileSystem& fs = Files();
    // Only a copy that reads whole becomes the backup, so a damaged file never
    // pushes out a good one.
    const os::ReplaceStatus status = os::WriteFileAtomically(fs, prf, bytes, [&] {
        // Without a readable previous file there is nothing worth keeping, and a backup already
        // there stays.
        return !previousReadable || fs.Rename(prf, bak);
    });
    return status == os::ReplaceStatus::Ok ? 0 : -1;
}

int32_t DeleteProfileFile(const char* name) {
    int32_t result = 0;
    for (const char* extension : {"prf", "bak"}) {
        const std::string path = ProfileFilePath(name, extension);
        if (path.empty()) return -1;
        if (RegularFileExists(path)) Files().Remove(path);
        // Success means the file is gone, whatever Remove reported, so deleting a profile that has
        // no files succeeds.
        if (RegularFileExists(path)) result = -1;
    }
    return result;
}

int32_t DeleteProfileFileAt(const std::string& path) {
    if (path.empty()) return -1;
    std::string backup = path;
    const size_t dot = backup.find_last_of('.');
    // The dot must belong to the file name: in "/a.b/file" the last dot is in a folder's name, and
    // replacing from there would give another path.
    if (dot == std::string::npos || backup.find('/', dot) != std::string::npos) return -1;
    backup.replace(dot + 1, std::string::npos, "bak");
    int32_t result = 0;
    for (const std::string& file : {path, backup}) {
        if (RegularFileExists(file)) Files().Remove(file);
        if (RegularFileExists(file)) result = -1;
    }
    return result;
}

int32_t RenameProfileFrom(ProfileRecord& profile, const char* newName, const std::string& storedPath) {
    if (!newName || !newName[0]) return 0;
    char oldName[PROFILE_NAME_SIZE];
    // The new name has to be in the record before saving, because it is written into the file and
    // compared with the one stored there. The old name is kept so that a failed save leaves the
    // record as it was.
    std::memcpy(oldName, profile.name, sizeof oldName);
    CopyName(profile.name, newName);
    if (SaveProfile(profile, profile.name) != 0) {
        std::memcpy(profile.name, oldName, sizeof oldName);
        return -1;
    }
    // The old file goes only after the new one is saved. When both names lead to the same path it
    // must stay, as it is the file just written.
    if (!storedPath.empty() && storedPath != ProfileFilePath(profile.name, "prf")) DeleteProfileFileAt(storedPath);
    // The name must match exactly, case included, and so must both skin ids. Bits are added to
    // those already unlocked and none are taken away.
    for (const BuiltInName& b : kBuiltInNames) {
        if (std::strcmp(profile.name, b.name) != 0 || profile.riderSkinId != b.riderSkinId ||
            profile.bikeSkinId != b.bikeSkinId)
            continue;
        if (b.bikePoints > 0.0f) profile.values[PROFILE_VALUE_BIKE_POINTS] = b.bikePoints;
        profile.controls[PROFILE_UNLOCK_BITS - PROFILE_CONTROL_SLOT_BASE] |= b.unlock;
    }
    return 0;
}

int32_t RenameProfile(ProfileRecord& profile, const char* newName) {
    if (!newName || !newName[0]) return 0;
    // The old name's file goes only when it is this player's: another name
    // can lead to the same file.
    std::string oldPath = ProfileFilePath(profile.name, "prf");
    ProfileRecord stored;
    // An empty path tells RenameProfileFrom to delete nothing.
    if (!ReadProfileFile(oldPath, stored) || std::strcmp(stored.name, profile.name) != 0) oldPath.clear();
    return RenameProfileFrom(profile, newName, oldPath);
}

// Returns whether the pickup had an effect: false for an unlock already held, for bike points at
// their maximum and for an unknown kind.
bool ApplyPickupToProfile(ProfileRecord& profile, int32_t kind, float amount) {
    uint32_t& unlock = profile.controls[PROFILE_UNLOCK_BITS - PROFILE_CONTROL_SLOT_BASE];
    switch (kind) {
        case 1:
            AddProfileValue(profile, PROFILE_VALUE_PICKUP_POINTS, amount);
            return true;
        case 2:
        case 3:
        case 4:
        case 5: {
            // Kinds 2 to 5 map to bits 0 to 3: kind 2 gives 1 and kind 5 gives 8.
            const uint32_t bit = 1u << (kind - 2);
            if (unlock & bit) return false;
            unlock |= bit;
            return true;
        }
        case 6: {
            float& points = profile.values[PROFILE_VALUE_BIKE_POINTS];
            if (points >= PROFILE_MAX_BIKE_POINTS) return false;
            // The last pickup before the maximum may count only in part, but it still returns
            // true.
            points = std::fmin(points + amount, PROFILE_MAX_BIKE_POINTS);
            return true;
        }
        default:
            return false;
    }
}
