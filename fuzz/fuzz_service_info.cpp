// A listed directory entity from bytes (name length, UTF-16LE display name,
// data object type length, type, data) through the game-record reader, the
// game list's store and the list line: nothing may read past the record or
// write past a line, and a taken entry's counts stay within a session's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "BoreaApi/DataObject.h"
#include "BoreaApi/msg/Dir/DirEntity.h"
#include "game/SessionListScreen.h"
#include "shell/InternetDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    if (size < 1) return 0;
    const size_t n = data[at++];
    if (size - at < 2 * n) return 0;
    QELDir::DirEntity entity;
    for (size_t i = 0; i < n; ++i, at += 2)
        entity.displayName.push_back(static_cast<char16_t>(data[at] | data[at + 1] << 8));
    if (at >= size) return 0;
    const size_t t = data[at++];
    if (size - at < t) return 0;
    const std::string type(reinterpret_cast<const char*>(data + at), t);
    at += t;
    entity.dataObjects.insert(
        QELCommon::DataObject(type, std::string(reinterpret_cast<const char*>(data + at), size - at)));

    GameListEntry entry;
    if (!GameEntryFromService(entity, &entry)) return 0;
    if (entry.players > 8 || entry.maxPlayers > 8 || entry.name[GAME_NAME_BYTES - 1] != 0) __builtin_trap();
    auto store = std::make_shared<GameListStore>();
    for (int i = 0; i < 3; ++i) SessionListAdd(store, &entry, i & 1);
    SessionListAdd(store, nullptr, 0);
    char line[SESSION_LIST_LINE_BYTES + 8];
    std::memset(line, 0x5A, sizeof line);
    for (const GameListEntry& e : store->entries) {
        FormatGameLine(e, line);
        if (std::strlen(line) > 64 || line[SESSION_LIST_LINE_BYTES] != 0x5A) __builtin_trap();
    }
    return 0;
}
