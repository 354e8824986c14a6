#include "world/WorldList.h"

#include "base/TextCase.h"

WorldListRecord WorldList;

void AddWorldListEntry(const WorldListEntry& entry) { WorldList.entries.push_back(entry); }

int32_t GetWorldCount() { return static_cast<int32_t>(WorldList.entries.size()); }

WorldListEntry* GetWorldEntry(int32_t i) {
    if (i < 0 || i >= GetWorldCount()) return nullptr;
    return &WorldList.entries[static_cast<size_t>(i)];
}

WorldListEntry* FindWorldById(uint32_t id) {
    for (WorldListEntry& e : WorldList.entries) {
        if (e.trackId == id) return &e;
    }
    return nullptr;
}

WorldListEntry* FindWorldByFileName(const char* name) {
    if (!name) return nullptr;
    for (WorldListEntry& e : WorldList.entries) {
        if (CompareIgnoringCase(e.fileName.c_str(), name) == 0) return &e;
    }
    return nullptr;
}

int32_t FreeWorldList() {
    WorldList.entries.clear();
    // The event pointed into the list.
    CurrentEvent = nullptr;
    return 0;
}
