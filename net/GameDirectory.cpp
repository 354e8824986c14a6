/*
 * Turns a hosted game's published record into 88 fixed bytes and back, chooses the directory
 * folder for a session name, and gives game lists one enumeration call for both kinds of network.
 * A local search goes to the default transport, whose entries are converted to the common list
 * form; everything about the internet goes through the hook table, and each hook is tested before
 * it is called. The folder number depends on the name alone, so a publisher and a searcher reach
 * the same folder without exchanging it.
 */
#include "net/GameDirectory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/ByteOrder.h"
#include "net/DPlayTransport.h"

GameDirectoryHookTable GameDirectoryHooks;

namespace {
// A distinct address that no entry can have.
const GameListEntry FailedMark{};
}  // namespace

const GameListEntry* const GAME_LIST_FAILED = &FailedMark;

// Three words at 0, 4 and 8, the 40 flag bytes at 12, the instance at 52, four addresses at 68 and
// the last word at 84 make 88 bytes without a gap. DecodeServiceInfo reads the same offsets, so
// change both together.
void EncodeServiceInfo(const ServiceInfoRecord& r, uint8_t out[SERVICE_INFO_SIZE]) {
    std::memset(out, 0, SERVICE_INFO_SIZE);
    WriteU32LE(out + 0, static_cast<uint32_t>(r.version));
    WriteU32LE(out + 4, r.maxPlayers);
    WriteU32LE(out + 8, r.players);
    std::memcpy(out + 12, r.passwordFlag, sizeof r.passwordFlag);
    std::memcpy(out + 52, r.instance, sizeof r.instance);
    // The addresses are kept in network order: their bytes go out as they are.
    for (int i = 0; i < 4; ++i) std::memcpy(out + 68 + 4 * i, &r.hostAddresses[i], 4);
    WriteU32LE(out + 84, static_cast<uint32_t>(r.raceRunning));
}

bool DecodeServiceInfo(std::span<const uint8_t> bytes, ServiceInfoRecord& out) {
    if (bytes.size() < SERVICE_INFO_SIZE) return false;
    const uint8_t* p = bytes.data();
    ServiceInfoRecord r;
    // The version is handed back as read; comparing it is left to the caller.
    r.version = ReadI32LE(p + 0);
    r.maxPlayers = ReadU32LE(p + 4);
    r.players = ReadU32LE(p + 8);
    std::memcpy(r.passwordFlag, p + 12, sizeof r.passwordFlag);
    std::memcpy(r.instance, p + 52, sizeof r.instance);
    for (int i = 0; i < 4; ++i) std::memcpy(&r.hostAddresses[i], p + 68 + 4 * i, 4);
    r.raceRunning = ReadI32LE(p + 84);
    out = r;
    return true;
}

int32_t DirectoryFolderNumber(const std::string& sessionName) {
    int32_t sum = 0;
    // The cast makes bytes above 127 negative whether or not plain char is signed. "Race" sums to
    // 379; 379 >> 2 is 94, its low three bits are 6, so the folder is 7.
    for (char c : sessionName) sum += static_cast<int8_t>(c);
    // Arithmetic on a negative sum (C++20 defines the shift of a negative value).
    return ((sum >> 2) & 7) + 1;
}

std::string DirectoryFolderPath(int32_t folder) {
    char path[32];
    std::snprintf(path, sizeof path, "/ZarnokVelder/Dir_%d", static_cast<int>(folder));
    return path;
}

// Without the hook the result is 0, which HostGame takes as success and keeps its session.
int32_t RegisterHostedGame(const char* password) {
    return GameDirectoryHooks.registerHostedGame ? GameDirectoryHooks.registerHostedGame(password) : 0;
}

void UpdateHostDirectoryEntry() {
    if (GameDirectoryHooks.updateHostEntry) GameDirectoryHooks.updateHostEntry();
}

void StopHostDirectoryThread() {
    if (GameDirectoryHooks.stopHost) GameDirectoryHooks.stopHost();
}

int32_t EnumerateGames(GameListCallback callback, int32_t internet) {
    if (internet) {
        if (!GameDirectoryHooks.browse) return -1;
        return GameDirectoryHooks.browse(std::move(callback));
    }
    return DefaultTransport().EnumerateGames(
        [callback](const LanGameEntry* lan) {
            if (!callback) return;
            if (!lan) {
                callback(nullptr);
                return;
            }
            GameListEntry e;
            std::memcpy(e.name, lan->name, std::min(sizeof e.name, sizeof lan->name));
            // The last byte is forced to zero because a full 32-byte name would leave no
            // terminator.
            e.name[sizeof e.name - 1] = 0;
            e.players = lan->players;
            e.maxPlayers = lan->maxPlayers;
            std::memcpy(e.instance, lan->instance.data(), sizeof e.instance);
            // The address the session answered from: a join goes straight to it.
            std::memcpy(e.hostAddresses, lan->hostAddresses, sizeof e.hostAddresses);
            e.passwordRequired = lan->passwordRequired;
            // The entry lives only for this call, so a receiver that keeps it must copy it. The
            // callback's result is not used here.
            callback(&e);
        },
        0);
}

// Which kind of search was started is not remembered, so both are told to stop.
void StopGameEnumeration() {
    DefaultTransport().StopGameEnumeration();
    if (GameDirectoryHooks.stopBrowse) GameDirectoryHooks.stopBrowse();
}
