// Screens 9 (local network) and 15 (internet): one screen that starts the
// network session, searches for games in rounds, lists them, takes a
// password for a game that needs one and joins the chosen game, or goes on
// to host one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/GameListStore.h"

constexpr int32_t SESSION_LIST_FIRST_SEARCH_MS = 1000;
constexpr int32_t JOIN_PASSWORD_MAX = 16;


struct SessionListRecord {
    std::shared_ptr<GameListStore> list;
    int32_t shownCount = -1;
    std::vector<char> lineBytes;       // count lines of 66 bytes
    std::vector<const char*> lines;    // count pointers and a null
    int32_t countdown = 0;
    int32_t internet = 0;
    int32_t entryOpen = 0;  // the password entry runs
    char joinPassword[JOIN_PASSWORD_MAX + 1] = {};
    char passwordShown[JOIN_PASSWORD_MAX + 2] = {};
};
extern SessionListRecord SessionList;


void SessionListEnter();
void SessionListLeave();
void SessionListUpdate(int32_t stepMs);
struct RenderContext;
void SessionListDraw(RenderContext* context);
void InstallSessionListScreens();
