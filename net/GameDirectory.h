// The records of finding games (what a game list receives, what a hosted
// internet game publishes) and the calls of the game directory: one pair of
// enumeration calls for both kinds of network, and the hosted game's entry.
// The internet half needs the online kit, which lies beside this layer: the
// program's wiring installs it into GameDirectoryHooks; without it hosting
// registers nothing and an internet search fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

constexpr size_t GAME_NAME_BYTES = 32;
constexpr size_t SERVICE_INFO_SIZE = 88;
constexpr int32_t SERVICE_INFO_VERSION = 1;
constexpr int32_t DIRECTORY_FOLDER_COUNT = 8;
constexpr const char* DIRECTORY_ENTRY_NAME = "ZVeldr";
constexpr const char* SERVICE_INFO_TYPE = "ServiceInfo";

// One game found, handed to the list callback.
struct GameListEntry {
    char name[GAME_NAME_BYTES] = {};
    uint32_t players = 0;
    uint32_t maxPlayers = 0;
    uint8_t instance[16] = {};
    uint32_t hostAddresses[4] = {};  // network byte order; all 0 on a local network
    int32_t passwordRequired = 0;
    int32_t raceRunning = 0;
};

// What a hosted internet game publishes as its "ServiceInfo" data object.
struct ServiceInfoRecord {
    int32_t version = SERVICE_INFO_VERSION;
    uint32_t maxPlayers = 0;
    uint32_t players = 0;
    uint8_t passwordFlag[40] = {};
    uint8_t instance[16] = {};
    uint32_t hostAddresses[4] = {};  // network byte order
    int32_t raceRunning = 0;
};

void EncodeServiceInfo(const ServiceInfoRecord& record, uint8_t out[SERVICE_INFO_SIZE]);
// False (out untouched) when fewer than 88 bytes are given; longer data is
// read from its first 88 bytes.
bool DecodeServiceInfo(std::span<const uint8_t> bytes, ServiceInfoRecord& out);

// 1-8: the folder a session name's entry goes into.
int32_t DirectoryFolderNumber(const std::string& sessionName);
std::string DirectoryFolderPath(int32_t folder);

// The list callback gets an entry per game, then null at the end of a round,
// or GAME_LIST_FAILED when the directory could not be read. 1: taken or skipped.
using GameListCallback = std::function<int32_t(const GameListEntry* entry)>;
extern const GameListEntry* const GAME_LIST_FAILED;

// What the internet half provides.
struct GameDirectoryHookTable {
    int32_t (*registerHostedGame)(const char* password) = nullptr;
    void (*updateHostEntry)() = nullptr;
    void (*stopHost)() = nullptr;
    int32_t (*browse)(GameListCallback callback) = nullptr;
    void (*stopBrowse)() = nullptr;
};
extern GameDirectoryHookTable GameDirectoryHooks;

// 0 or -1. Called by hosting right after the session was created.
int32_t RegisterHostedGame(const char* password);
// Asks for the hosted entry to be published again; nothing without one.
void UpdateHostDirectoryEntry();
// Removes the hosted entry and ends its upkeep; nothing without one.
void StopHostDirectoryThread();
// internet 0: one round of the local network's sessions; 1: the directory's folders.
int32_t EnumerateGames(GameListCallback callback, int32_t internet);
void StopGameEnumeration();
