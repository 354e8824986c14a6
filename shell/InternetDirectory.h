// Internet games in the online directory: the hosted game's entry (added,
// renewed every minute, republished when its players change, removed at the
// end) on a thread of its own, and the browse of the eight game folders for
// the game list on another. Every directory call is synchronous and bounded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BoreaApi/IPSocket.h"
#include "BoreaApi/msg/Dir/DirEntity.h"
#include "net/GameDirectory.h"

namespace os {
class Clock;
class Registry;
}  // namespace os

constexpr int32_t DIRECTORY_SERVER_COUNT = 3;
constexpr uint32_t DIRECTORY_LIFESPAN_S = 180;
constexpr uint32_t DIRECTORY_RENEW_MS = 60000;
constexpr int32_t DIRECTORY_CALL_TIMEOUT_MS = 20000;
constexpr uint32_t DIRECTORY_STOP_WAIT_MS = 5000;
constexpr uint32_t DIRECTORY_GET_FLAGS_LIST = 0x4000032;
constexpr uint32_t DIRECTORY_GET_FLAGS_SERVICE = 0x7002E32;
constexpr size_t DIRECTORY_GAMES_PER_FOLDER = 64;
constexpr uint32_t DIRECTORY_MAX_PLAYERS = 8;

struct InternetDirectorySettings {
    // "host:port" each, tried in this order.
    std::string servers[DIRECTORY_SERVER_COUNT] = {"127.0.0.1:27000", "127.0.0.1:27001", "127.0.0.1:27002"};
    // A dotted address to publish instead of the interfaces' (empty: the interfaces).
    std::string publishAddress;
    int32_t callTimeoutMs = DIRECTORY_CALL_TIMEOUT_MS;
};

// Values "DirectoryServer1" to "DirectoryServer3" and "PublishAddress" under
// the game's "Network" key; absent ones keep their defaults.
InternetDirectorySettings ReadInternetDirectorySettings(os::Registry* registry);
constexpr const char* DIRECTORY_SETTINGS_KEY = "Software\\Morvex\\Trelk2000\\Network";

// What the hosted game is now; read by the host thread whenever it publishes.
struct HostedGameFacts {
    std::string sessionName;
    uint32_t maxPlayers = 0;
    uint32_t players = 0;
    int32_t raceRunning = 0;
    uint8_t instance[16] = {};
};
using HostedGameFactsSource = std::function<HostedGameFacts()>;

// The game list entry of a listed entity, or false when its first data object
// is not a usable "ServiceInfo" record. Foreign values are held in range.
bool GameEntryFromService(const QELDir::DirEntity& entity, GameListEntry* out);

class InternetDirectory {
public:
    InternetDirectory(os::Clock* clock, HostedGameFactsSource facts);
    ~InternetDirectory();
    InternetDirectory(const InternetDirectory&) = delete;
    InternetDirectory& operator=(const InternetDirectory&) = delete;

    void SetSettings(const InternetDirectorySettings& settings);
    // Where the interfaces' addresses come from (os::ListHostAddresses unless set).
    void SetInterfaceSource(std::function<std::vector<uint32_t>()> source);
    // The host's addresses as they would be published now (zeros when none).
    void HostAddresses(uint32_t out[4]) const;

    int32_t RegisterHostedGame(const char* password);
    void UpdateHostEntry();
    void StopHost();
    bool HostRunning() const { return hostRunning_.load(); }
    QELAPI::IPSocket::Address AcceptingServer();
    // Makes the host thread look at the clock now.
    void Nudge();

    int32_t Browse(GameListCallback callback);
    void StopBrowse();
    // Asks the browse to end after its current call, without waiting for it.
    void RequestBrowseStop() { browseStop_ = true; }
    bool Browsing() const { return browsing_.load(); }

private:
    enum Message { PUBLISH, STOP };
    void ParseServers(QELAPI::IPSocket::Address out[DIRECTORY_SERVER_COUNT]);
    int32_t AddEntry();
    void Publish();
    void HostThread();
    void BrowseThread(GameListCallback callback);
    void JoinHost();

    os::Clock* clock_;
    HostedGameFactsSource facts_;
    mutable std::mutex settingsLock_;
    std::function<std::vector<uint32_t>()> interfaces_;
    InternetDirectorySettings settings_;

    // The host's: written by registration before its thread starts, read by the thread after.
    QELAPI::IPSocket::Address servers_[DIRECTORY_SERVER_COUNT];
    QELAPI::IPSocket::Address accepting_;
    QELAPI::IPSocket::Address hostedAddress_;
    std::mutex acceptingLock_;
    std::u16string path_, displayName_;
    uint8_t netAddress_[6] = {};
    uint8_t passwordFlag_ = 0;
    uint32_t addresses_[4] = {};
    HostedGameFacts published_;

    std::thread hostThread_;
    std::mutex hostLock_;
    std::condition_variable hostWake_;
    std::deque<Message> messages_;
    bool nudged_ = false;
    bool hostDone_ = true;
    std::atomic<bool> hostRunning_{false};

    std::thread browseThread_;
    std::atomic<bool> browseStop_{false};
    std::atomic<bool> browsing_{false};
};

// The process's directory, installed into GameDirectoryHooks by the wiring.
void InstallInternetDirectory(InternetDirectory* directory);
