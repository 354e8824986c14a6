// Screen 10: a hosted game's name, its most players and an optional
// password; Create opens the session and goes on to the event list.
#pragma once

#include <cstdint>

constexpr int32_t HOST_FIELD_MAX = 16;
constexpr int32_t LAN_PLAYERS_MIN = 2, LAN_PLAYERS_MAX = 8;
constexpr int32_t INTERNET_PLAYERS_MIN = 2, INTERNET_PLAYERS_MAX = 4;

void HostGameEnter();
void HostGameUpdate(int32_t stepMs);
void InstallHostGameScreen();
