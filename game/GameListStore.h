// The games a search has found, filled from the search's thread and read by
// the game list screen. The screen and every search it starts share the
// store, so a report that comes after the screen was left finds it revoked
// and is dropped; the search's flags live with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/GameDirectory.h"

constexpr int32_t SESSION_LIST_MAX_GAMES = 256;
constexpr int32_t SESSION_LIST_LINE_BYTES = 66;

// Status texts.
constexpr int32_t TEXT_SEARCHING_LOCAL = 184;
constexpr int32_t TEXT_SEARCHING_INTERNET = 185;
constexpr int32_t TEXT_NO_NETWORK = 186;
constexpr int32_t TEXT_DIRECTORY_FAILED = 187;
constexpr int32_t TEXT_SEARCH_FAILED = 188;

struct GameListStore {
    std::mutex lock;
    std::vector<GameListEntry> entries;  // under the lock
    bool revoked = false;                // under the lock
    // 1 from arming a search until its round ends.
    std::atomic<int32_t> searching{0};
    std::atomic<int32_t> statusText{0};
    // The directory could not be read: the screen ends network play.
    std::atomic<int32_t> failed{0};
};

// A search's report (entry, null for the end of a round, or GAME_LIST_FAILED);
// 1 when an entry was taken or skipped, else 0. A local network's session
// reported twice is listed once.
int32_t SessionListAdd(const std::shared_ptr<GameListStore>& store, const GameListEntry* entry, int32_t local);
// The line of one game ("P" password, "R" race running, name, players/maximum).
void FormatGameLine(const GameListEntry& entry, char out[SESSION_LIST_LINE_BYTES]);
