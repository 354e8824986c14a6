// Screens 9 (local network) and 15 (internet): one screen that starts the
// network session, searches for games in rounds, lists them, takes a
// password for a game that needs one and joins the chosen game, or goes on
// to host one. The list is filled from the search's thread into a store the
// screen and every search share, so a report that comes after the screen
// was left finds the store revoked and is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/GameDirectory.h"

constexpr int32_t SESSION_LIST_MAX_GAMES = 256;
constexpr int32_t SESSION_LIST_LINE_BYTES = 66;
constexpr int32_t SESSION_LIST_FIRST_SEARCH_MS = 1000;
constexpr int32_t JOIN_PASSWORD_MAX = 16;

// Status texts.
constexpr int32_t TEXT_SEARCHING_LOCAL = 184;
constexpr int32_t TEXT_SEARCHING_INTERNET = 185;
constexpr int32_t TEXT_NO_NETWORK = 186;
constexpr int32_t TEXT_DIRECTORY_FAILED = 187;
constexpr int32_t TEXT_SEARCH_FAILED = 188;

struct GameListStore {
    std::mutex lock;
    std::vector<GameListEntry> entries;
    bool revoked = false;
};

struct SessionListRecord {
    std::shared_ptr<GameListStore> list;
    int32_t shownCount = -1;
    std::vector<char> lineBytes;       // count lines of 66 bytes
    std::vector<const char*> lines;    // count pointers and a null
    int32_t countdown = 0;
    std::atomic<int32_t> searching{0};
    std::atomic<int32_t> statusText{0};
    // The directory could not be read: the update ends network play on this screen.
    std::atomic<int32_t> failed{0};
    int32_t internet = 0;
    int32_t entryOpen = 0;  // the password entry runs
    char joinPassword[JOIN_PASSWORD_MAX + 1] = {};
    char passwordShown[JOIN_PASSWORD_MAX + 2] = {};
};
extern SessionListRecord SessionList;

// A search's report into a store (entry, null for the end of a round, or
// GAME_LIST_FAILED); 1 when an entry was taken or skipped, else 0.
int32_t SessionListAdd(const std::shared_ptr<GameListStore>& store, const GameListEntry* entry, int32_t local);
// The line of one game ("P" password, "R" race running, name, players/maximum).
void FormatGameLine(const GameListEntry& entry, char out[SESSION_LIST_LINE_BYTES]);

void SessionListEnter();
void SessionListLeave();
void SessionListUpdate(int32_t stepMs);
struct RenderContext;
void SessionListDraw(RenderContext* context);
void InstallSessionListScreens();
