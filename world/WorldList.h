// The catalogue of loadable worlds: entries for the worlds inside the track
// archive and the loose world files, searched by file name when a world loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImageBuffer;
struct SurfaceImage;

struct WorldListEntry {
    uint32_t trackId = 0;
    uint32_t category = 0;
    std::string name;           // as the track info names it
    std::string description;
    ImageBuffer* previewImage = nullptr;
    SurfaceImage* previewSurface = nullptr;
    std::string fileName;       // archive entry name, or the loose file's path
    uint32_t archiveOffset = 0; // 0: a loose file
    uint32_t size = 0;
};

struct WorldListRecord {
    std::vector<WorldListEntry> entries;
    std::string archivePath;    // the track archive that archive entries sit in
};
extern WorldListRecord WorldList;

// The event being raced (null in the front end's menu world).
extern WorldListEntry* CurrentEvent;

void AddWorldListEntry(const WorldListEntry& entry);
int32_t GetWorldCount();
WorldListEntry* GetWorldEntry(int32_t i);
WorldListEntry* FindWorldById(uint32_t id);
// The first entry whose file name equals name ignoring case, or null.
WorldListEntry* FindWorldByFileName(const char* name);
int32_t FreeWorldList();
