// The catalogue of loadable worlds: the worlds inside the track archive and
// the loose "*.wld" files of the tracks folder, one entry per "TINF" chunk,
// sorted by category, then built-in ids, then names. Entries never move once
// added, so pointers to them (CurrentEvent) stay valid until the list is freed.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class DataStream;
class RenderDeviceAdapter;
struct ImageBuffer;
struct SurfaceImage;

constexpr uint32_t MENU_WORLD_CATEGORY = 0xFFFFFFFFu;
constexpr const char* MENU_WORLD_FILE = "_select.wld";
// Longest archive member name the list reads, its NUL included.
constexpr uint32_t WORLD_LIST_NAME_LIMIT = 256;

constexpr int32_t WORLD_LIST_E_BAD_HEADER = static_cast<int32_t>(0x8123F6FDu);
constexpr int32_t WORLD_LIST_E_CANNOT_OPEN = static_cast<int32_t>(0x8123F6FFu);
constexpr int32_t WORLD_LIST_E_PAST_END = -1;

struct WorldListEntry {
    uint32_t trackId = 0;
    uint32_t category = 0;
    // In font glyphs: one NUL-ended name per language ('@' separates them in
    // the file), then zero padding. Empty for the menu world.
    std::string name;
    // In font glyphs: each line NUL-ended, then an empty line.
    std::string description;
    ImageBuffer* previewImage = nullptr;
    SurfaceImage* previewSurface = nullptr;
    std::string fileName;       // archive entry name, or the loose file's path
    uint32_t archiveOffset = 0; // 0: a loose file
    uint32_t size = 0;
};

struct WorldListRecord {
    std::deque<WorldListEntry> entries;
    std::string archivePath;    // the track archive that archive entries sit in
    std::unique_ptr<DataStream> stream;  // reads the archive directory
};
extern WorldListRecord WorldList;

// The event being raced (null in the front end's menu world).
extern WorldListEntry* CurrentEvent;

// tracksFolder: absolute; adapter may be null (no preview surfaces). 0.
int32_t BuildWorldList(const char* archivePath, const char* tracksFolder, RenderDeviceAdapter* adapter);
// One world file's entries, one per "TINF" chunk; 0, WORLD_LIST_E_BAD_HEADER,
// the stream's status, or WORLD_LIST_E_PAST_END when a chunk runs past the end.
int32_t ReadWorldListEntry(DataStream* stream, uint32_t size, const char* fileName, RenderDeviceAdapter* adapter,
                           uint32_t archiveOffset);
// Appends a copy with the name and description turned into font glyphs; the
// image and surface are taken over.
void AddWorldListEntry(const WorldListEntry& entry);
// Negative, 0 or positive: the list's order (a strict weak order).
int32_t CompareWorldListEntries(const WorldListEntry* a, const WorldListEntry* b);
// Reads one more world file (absolute path) into the list, unsorted; the
// first entry of that file name, or null.
WorldListEntry* AddWorldFileToList(const char* path, RenderDeviceAdapter* adapter);
// Frees every entry with its preview (through the adapter when given) and clears CurrentEvent. 0.
int32_t FreeWorldList(RenderDeviceAdapter* adapter = nullptr);
int32_t GetWorldCount();
WorldListEntry* GetWorldEntry(int32_t i);
// The n-th (from 0) entry of the category in list order, or null.
WorldListEntry* GetWorldEntryInCategory(int32_t n, uint32_t category);
WorldListEntry* FindWorldById(uint32_t id);
// The first entry whose file name equals name ignoring case, or null.
WorldListEntry* FindWorldByFileName(const char* name);
// The entry's name in a language (0 English, 1 Spanish, 2 French, 3 German):
// the language's '@' part, or the first one when the name has fewer parts.
const char* GetWorldEntryName(const WorldListEntry* entry, int32_t language);
// Whether an id is one of the built-in tracks'.
bool IsBuiltInTrackId(uint32_t id);
void InitWorldListStream();
void FreeWorldListStream();
