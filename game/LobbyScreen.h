// Screen 13, the lobby: the players with their round trips, the coming race
// and the bike setup, the chat, the clients' two bike options, and the
// host's Start. A client takes the host's bike setup as its own.
#pragma once

#include <cstdint>

constexpr int32_t LOBBY_INFO_LINES = 20;
constexpr int32_t LOBBY_LINE_BYTES = 64;
constexpr int32_t LOBBY_PING_MS = 5000;
constexpr int32_t LOBBY_CHAT_MAX = 37;

struct LobbyRecord {
    int32_t pingCountdown = 0;
    char info[LOBBY_INFO_LINES][LOBBY_LINE_BYTES] = {};
    const char* infoLines[LOBBY_INFO_LINES + 1] = {};
    int32_t pings = 0;  // pings sent, for tests
};
extern LobbyRecord Lobby;

void LobbyEnter();
void LobbyUpdate(int32_t stepMs);
void LobbyLeave();
void InstallLobbyScreen();
