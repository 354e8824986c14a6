/*
 * Files a search's reports into the shared store and formats a game as a list line.
 */
#include "game/GameListStore.h"

#include <cstdio>
#include <cstring>

void FormatGameLine(const GameListEntry& e, char out[SESSION_LIST_LINE_BYTES]) {
    char name[GAME_NAME_BYTES];
    std::memcpy(name, e.name, sizeof name);
    // The name may fill its array without a terminator, so the local copy is closed off before
    // printing.
    name[sizeof name - 1] = 0;
    // 64 characters at most, whatever the counts hold.
    std::snprintf(out, 65, "%c %c %-16s      %u/%u", e.passwordRequired ? 'P' : ' ', e.raceRunning ? 'R' : ' ', name,
                  static_cast<unsigned>(e.players), static_cast<unsigned>(e.maxPlayers));
}

int32_t SessionListAdd(const std::shared_ptr<GameListStore>& store, const GameListEntry* entry, int32_t local) {
    if (!store) return 0;
    {
        std::lock_guard lock(store->lock);
        if (store->revoked) return 0;
    }
    // The failure marker is compared as a pointer before anything reads through entry.
    if (entry == GAME_LIST_FAILED) {
        store->statusText = TEXT_DIRECTORY_FAILED;
        store->searching = 0;
        store->failed = 1;
        return 0;
    }
    store->statusText = 0;
    if (!entry) {
        store->searching = 0;
        return 0;
    }
    // revoked is tested again because the lock was released in between.
    std::lock_guard lock(store->lock);
    if (store->revoked) return 0;
    if (local)
        for (const GameListEntry& e : store->entries)
            if (std::memcmp(e.instance, entry->instance, sizeof e.instance) == 0) return 1;
    // A full list still answers 1: the game is skipped, like a duplicate.
    if (store->entries.size() >= static_cast<size_t>(SESSION_LIST_MAX_GAMES)) return 1;
    store->entries.push_back(*entry);
    store->entries.back().name[GAME_NAME_BYTES - 1] = 0;
    return 1;
}
