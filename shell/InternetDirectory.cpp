/*
 * Lists a hosted game on internet directory servers and browses the games listed there. Hosting
 * and browsing each have their own thread: RegisterHostedGame adds the entry on the caller's
 * thread, then HostThread publishes, renews and finally removes it, driven by messages_ under
 * hostLock_, while BrowseThread walks the numbered folders and hands the games it can read to the
 * callback. Settings and the accepting server are shared across threads, each under its own lock
 * and copied out before a network call. InstallInternetDirectory connects one such object to the
 * game's hooks.
 */
#include "shell/InternetDirectory.h"

#include <chrono>
#include <cstring>
#include <list>

#include "BoreaApi/DataObject.h"
#include "BoreaApi/DirectoryClient.h"
#include "os/Clock.h"
#include "os/HostAddresses.h"
#include "os/Log.h"
#include "os/Registry.h"

using QELAPI::IPSocket;

namespace {

// Each byte becomes one character of the same value. Reading it as unsigned matters: where char is
// signed, byte 0xE9 would otherwise turn into 0xFFE9.
std::u16string Wide(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s) out.push_back(static_cast<char16_t>(c));
    return out;
}

const QELDir::DataObjectSet& ServiceInfoType() {
    static const QELDir::DataObjectSet types{QELCommon::DataObject(SERVICE_INFO_TYPE, "")};
    return types;
}

uint32_t HeldPlayers(uint32_t n) { return n > DIRECTORY_MAX_PLAYERS ? DIRECTORY_MAX_PLAYERS : n; }

}  // namespace

InternetDirectorySettings ReadInternetDirectorySettings(os::Registry* registry) {
    InternetDirectorySettings s;
    if (!registry) return s;
    auto text = [&](const char* name, std::string& into) {
        os::RegistryValue v;
        // A value that is missing, not a string or empty leaves the default of
        // InternetDirectorySettings in place.
        if (registry->ReadValue(DIRECTORY_SETTINGS_KEY, name, v) == os::RegistryStatus::Ok &&
            v.type == os::RegistryValueType::String && !v.AsString().empty())
            into = v.AsString();
    };
    text("DirectoryServer1", s.servers[0]);
    text("DirectoryServer2", s.servers[1]);
    text("DirectoryServer3", s.servers[2]);
    text("PublishAddress", s.publishAddress);
    return s;
}

// The caller's entry is written only on success, after the type, decoding and version checks, so
// it is untouched when this returns false. Only the first data object is looked at.
bool GameEntryFromService(const QELDir::DirEntity& entity, GameListEntry* out) {
    if (entity.dataObjects.empty()) return false;
    const QELCommon::DataObject& object = *entity.dataObjects.begin();
    if (object.GetType() != SERVICE_INFO_TYPE) return false;
    const std::string& data = object.GetData();
    ServiceInfoRecord r;
    if (!DecodeServiceInfo({reinterpret_cast<const uint8_t*>(data.data()), data.size()}, r)) return false;
    if (r.version < 1) return false;
    GameListEntry e;
    size_t n = 0;
    // Another program's name may hold anything: only drawable characters reach the list.
    for (char16_t c : entity.displayName) {
        if (n == 30) break;
        // Codes 32 to 126 pass and the rest, such as 233, become '?'; a longer name is cut at 30
        // characters.
        e.name[n++] = c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    e.players = HeldPlayers(r.players);
    e.maxPlayers = HeldPlayers(r.maxPlayers);
    std::memcpy(e.instance, r.instance, sizeof e.instance);
    std::memcpy(e.hostAddresses, r.hostAddresses, sizeof e.hostAddresses);
    e.passwordRequired = r.passwordFlag[0] != 0 ? 1 : 0;
    e.raceRunning = r.raceRunning != 0 ? 1 : 0;
    *out = e;
    return true;
}

InternetDirectory::InternetDirectory(os::Clock* clock, HostedGameFactsSource facts)
    : clock_(clock), facts_(std::move(facts)) {
    accepting_ = QELAPI::EmptyDirAddress();
    hostedAddress_ = QELAPI::EmptyDirAddress();
    for (auto& s : servers_) s = QELAPI::EmptyDirAddress();
}

InternetDirectory::~InternetDirectory() {
    // Both threads use this object's members, so they must end first. StopHost may give up
    // waiting, hence the last JoinHost, which waits without limit; destroying a std::thread that
    // is still joinable would end the process.
    StopBrowse();
    StopHost();
    JoinHost();
}

void InternetDirectory::SetSettings(const InternetDirectorySettings& settings) {
    std::lock_guard lock(settingsLock_);
    settings_ = settings;
}

void InternetDirectory::SetInterfaceSource(std::function<std::vector<uint32_t>()> source) {
    std::lock_guard lock(settingsLock_);
    interfaces_ = std::move(source);
}

void InternetDirectory::ParseServers(QELAPI::IPSocket::Address out[DIRECTORY_SERVER_COUNT]) {
    std::string texts[DIRECTORY_SERVER_COUNT];
    {
        std::lock_guard lock(settingsLock_);
        for (int i = 0; i < DIRECTORY_SERVER_COUNT; ++i) texts[i] = settings_.servers[i];
    }
    for (int i = 0; i < DIRECTORY_SERVER_COUNT; ++i) out[i] = IPSocket::Address(texts[i]);
}

void InternetDirectory::HostAddresses(uint32_t out[4]) const {
    std::memset(out, 0, 4 * sizeof(uint32_t));
    std::string publish;
    std::function<std::vector<uint32_t>()> source;
    {
        std::lock_guard lock(settingsLock_);
        publish = settings_.publishAddress;
        source = interfaces_;
    }
    uint32_t one = 0;
    // A publish address that parses replaces the machine's own list and stands alone in out[0];
    // one that does not parse is passed over. Unused places stay 0.
    if (!publish.empty() && os::ParseIPv4(publish, &one)) {
        out[0] = one;
        return;
    }
    // Called with the lock released, so a source that itself changes the settings does not
    // deadlock.
    const std::vector<uint32_t> found = source ? source() : os::ListHostAddresses();
    for (size_t i = 0; i < found.size() && i < 4; ++i) out[i] = found[i];
}

QELAPI::IPSocket::Address InternetDirectory::AcceptingServer() {
    std::lock_guard lock(acceptingLock_);
    return accepting_;
}

int32_t InternetDirectory::AddEntry() {
    int32_t timeout;
    {
        std::lock_guard lock(settingsLock_);
        timeout = settings_.callTimeoutMs;
    }
    IPSocket::Address accepted = QELAPI::EmptyDirAddress();
    const int32_t status = QELAPI::AddService(nullptr, servers_, DIRECTORY_SERVER_COUNT, &accepted, path_,
                                              Wide(DIRECTORY_ENTRY_NAME), displayName_, netAddress_, 6,
                                              DIRECTORY_LIFESPAN_S, true, false, QELDir::NoDataObjects(), timeout,
                                              false, {});
    // Later publish, renew and remove calls go to the server kept here; after a failed add the
    // earlier one stays.
    if (status == 0) {
        std::lock_guard lock(acceptingLock_);
        accepting_ = accepted;
    }
    return status;
}

// Runs on the caller's thread up to and including the first AddEntry, so a failure to list the
// game is returned directly, as -1. JoinHost waits until the old thread has ended, and only STOP
// ends it, so a game already hosted has to be stopped with StopHost first. With that thread gone,
// the entry's members can be set here without a lock.
int32_t InternetDirectory::RegisterHostedGame(const char* password) {
    // A thread that ended alone after its stop ran out of time is joined here.
    JoinHost();
    if (!facts_) return -1;
    // The source is called here and later on the host thread, so it has to work from both.
    const HostedGameFacts facts = facts_();
    ParseServers(servers_);
    const int32_t folder = DirectoryFolderNumber(facts.sessionName);
    path_ = Wide(DirectoryFolderPath(folder));
    displayName_ = Wide(facts.sessionName);
    passwordFlag_ = password && password[0] ? 1 : 0;
    HostAddresses(addresses_);
    hostedAddress_ = IPSocket::Address(addresses_[0], 0);
    hostedAddress_.GetNetAddress6(netAddress_);
    {
        std::lock_guard lock(acceptingLock_);
        accepting_ = QELAPI::EmptyDirAddress();
    }
    const int32_t status = AddEntry();
    if (status != 0) {
        os::Log(os::LogLevel::Warning, "directory", "no directory server took the game (status %d)",
                static_cast<int>(status));
        return -1;
    }
    {
        std::lock_guard lock(hostLock_);
        messages_.clear();
        nudged_ = false;
        hostDone_ = false;
        // The first publish is queued before the thread runs, so it is its first work.
        messages_.push_back(PUBLISH);
    }
    // Set before the thread starts, as UpdateHostEntry and StopHost do nothing while it is false.
    hostRunning_ = true;
    hostThread_ = std::thread([this] { HostThread(); });
    return 0;
}

// Runs only on the host thread, so published_ needs no lock. It takes the current facts, packs
// them into the fixed-size record along with the password flag and addresses from registration,
// and sends them to the accepting server.
void InternetDirectory::Publish() {
    HostedGameFacts facts = facts_ ? facts_() : HostedGameFacts{};
    ServiceInfoRecord r;
    r.version = SERVICE_INFO_VERSION;
    r.maxPlayers = facts.maxPlayers;
    r.players = facts.players;
    r.passwordFlag[0] = passwordFlag_;
    std::memcpy(r.instance, facts.instance, sizeof r.instance);
    std::memcpy(r.hostAddresses, addresses_, sizeof r.hostAddresses);
    r.raceRunning = facts.raceRunning;
    uint8_t bytes[SERVICE_INFO_SIZE];
    EncodeServiceInfo(r, bytes);
    const QELDir::DataObjectSet objects{
        QELCommon::DataObject(SERVICE_INFO_TYPE, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes))};
    int32_t timeout;
    {
        std::lock_guard lock(settingsLock_);
        timeout = settings_.callTimeoutMs;
    }
    const IPSocket::Address server = AcceptingServer();
    QELAPI::SetServiceDataObjectsAtAddress(nullptr, &server, path_, Wide(DIRECTORY_ENTRY_NAME), hostedAddress_,
                                           objects, 0, timeout, false, {});
    published_ = facts;
}

void InternetDirectory::HostThread() {
    uint32_t lastRenew = clock_->NowMs();
    bool stop = false;
    while (!stop) {
        std::deque<Message> work;
        {
            std::unique_lock lock(hostLock_);
            // The clock may be a test's that moves without waking anyone: look at it now and then.
            hostWake_.wait_for(lock, std::chrono::milliseconds(250), [&] { return !messages_.empty() || nudged_; });
            // Swapping the queue out lets the network calls run without hostLock_, so
            // UpdateHostEntry and Nudge are not held up by them.
            work.swap(messages_);
            nudged_ = false;
        }
        for (Message m : work) {
            if (m == STOP) {
                // Publishes queued before STOP are still done; those after it are dropped.
                stop = true;
                break;
            }
            Publish();
        }
        if (stop) break;
        const uint32_t now = clock_->NowMs();
        if (os::ElapsedMs(lastRenew, now) >= DIRECTORY_RENEW_MS) {
            lastRenew = now;
            int32_t timeout;
            {
                std::lock_guard lock(settingsLock_);
                timeout = settings_.callTimeoutMs;
            }
            const IPSocket::Address server = AcceptingServer();
            const int32_t status = QELAPI::RenewService(nullptr, &server, 1, nullptr, path_, Wide(DIRECTORY_ENTRY_NAME),
                                                        netAddress_, 6, DIRECTORY_LIFESPAN_S, timeout, false, {});
            if (status != 0) {
                // The entry ran out (or its server went): add it anew, wherever it is taken.
                AddEntry();
                // AddEntry sends no data objects, so the new entry has to be filled again.
                Publish();
            }
        }
        // Players coming and going, a race starting or ending: the listing follows.
        if (facts_) {
            const HostedGameFacts now = facts_();
            if (now.players != published_.players || now.maxPlayers != published_.maxPlayers ||
                now.raceRunning != published_.raceRunning)
                Publish();
        }
    }
    int32_t timeout;
    {
        std::lock_guard lock(settingsLock_);
        timeout = settings_.callTimeoutMs;
    }
    const IPSocket::Address server = AcceptingServer();
    // Removal happens on this thread after the loop, so no publish can follow it.
    QELAPI::RemoveServiceAtAddress(nullptr, &server, path_, Wide(DIRECTORY_ENTRY_NAME), hostedAddress_, timeout,
                                   false, {});
    {
        std::lock_guard lock(hostLock_);
        // Set last: StopHost waits for it, and UpdateHostEntry queues nothing once it is set.
        hostDone_ = true;
    }
    // Both the host thread and StopHost wait on hostWake_, so all waiters are notified and each
    // checks its own condition.
    hostWake_.notify_all();
}

void InternetDirectory::UpdateHostEntry() {
    if (!hostRunning_.load()) return;
    {
        std::lock_guard lock(hostLock_);
        if (hostDone_) return;
        messages_.push_back(PUBLISH);
    }
    hostWake_.notify_all();
}

// Wakes the thread without asking for a publish: the pass that follows checks the renewal time and
// the facts.
void InternetDirectory::Nudge() {
    {
        std::lock_guard lock(hostLock_);
        nudged_ = true;
    }
    hostWake_.notify_all();
}

void InternetDirectory::StopHost() {
    if (!hostRunning_.exchange(false)) return;
    std::unique_lock lock(hostLock_);
    messages_.push_back(STOP);
    hostWake_.notify_all();
    // A removal that hangs on a dead server must not hold the player: the
    // thread then finishes alone and is joined later.
    const bool done = hostWake_.wait_for(lock, std::chrono::milliseconds(DIRECTORY_STOP_WAIT_MS), [&] { return hostDone_; });
    lock.unlock();
    if (done) JoinHost();
}

void InternetDirectory::JoinHost() {
    if (hostThread_.joinable()) hostThread_.join();
}

namespace {

struct ServiceQuery {
    GameListCallback* callback;
};

void OnServiceInfo(QELAPI::DirEntityResult result, void* user) {
    auto* q = static_cast<ServiceQuery*>(user);
    if (result.status != 0 || !result.entity) return;
    GameListEntry e;
    if (GameEntryFromService(*result.entity, &e) && *q->callback) (*q->callback)(&e);
}

}  // namespace

int32_t InternetDirectory::Browse(GameListCallback callback) {
    // One browse at a time: the previous one is stopped and joined first.
    StopBrowse();
    // StopBrowse leaves this flag set, so it is cleared before the new thread starts, which would
    // otherwise stop at the first folder.
    browseStop_ = false;
    browsing_ = true;
    browseThread_ = std::thread([this, callback] { BrowseThread(callback); });
    return 0;
}

// Waits until the thread has seen the flag, which it checks between network calls, so this can
// last as long as the call in progress. The callback runs on that thread and must not call this or
// Browse: a thread cannot join itself.
void InternetDirectory::StopBrowse() {
    browseStop_ = true;
    if (browseThread_.joinable()) browseThread_.join();
    browsing_ = false;
}

// A given callback gets one closing call: GAME_LIST_FAILED as soon as a folder cannot be read, or
// null after the last folder or a stop. Settings are read once, so a change takes effect with the
// next browse.
void InternetDirectory::BrowseThread(GameListCallback callback) {
    if (!callback) {
        browsing_ = false;
        return;
    }
    int32_t timeout;
    {
        std::lock_guard lock(settingsLock_);
        timeout = settings_.callTimeoutMs;
    }
    // Its own servers: a game hosted meanwhile parses the host's.
    IPSocket::Address servers[DIRECTORY_SERVER_COUNT];
    ParseServers(servers);
    for (int32_t folder = 1; folder <= DIRECTORY_FOLDER_COUNT; ++folder) {
        if (browseStop_.load()) break;
        const std::u16string path = Wide(DirectoryFolderPath(folder));
        std::list<QELDir::DirEntity> listing;
        const int32_t status = QELAPI::GetDirectory(nullptr, servers, DIRECTORY_SERVER_COUNT, nullptr, path, &listing,
                                                    DIRECTORY_GET_FLAGS_LIST, QELDir::NoDataObjects(), nullptr,
                                                    nullptr, timeout, false, {});
        if (status != 0) {
            callback(GAME_LIST_FAILED);
            browsing_ = false;
            return;
        }
        if (browseStop_.load()) break;
        size_t games = 0;
        for (QELDir::DirEntity& entity : listing) {
            if (entity.kind == QELDir::KIND_DIRECTORY) continue;
            // Subfolders do not count; the game that would exceed DIRECTORY_GAMES_PER_FOLDER ends
            // this folder, and the next one is still read.
            if (++games > DIRECTORY_GAMES_PER_FOLDER) break;
            // This query lives for one pass only, so OnServiceInfo has to be done with it by the
            // time the call returns.
            ServiceQuery q{&callback};
            uint8_t net[6] = {};
            const size_t n = entity.netAddress.size() < 6 ? entity.netAddress.size() : 6;
            std::memcpy(net, entity.netAddress.data(), n);
            QELAPI::GetServiceWithCallback(nullptr, servers, DIRECTORY_SERVER_COUNT, nullptr, path,
                                           Wide(DIRECTORY_ENTRY_NAME), net, static_cast<uint16_t>(n), &entity,
                                           DIRECTORY_GET_FLAGS_SERVICE, ServiceInfoType(), timeout, false,
                                           OnServiceInfo, &q);
            if (browseStop_.load()) break;
        }
    }
    callback(nullptr);
    browsing_ = false;
}

namespace {
InternetDirectory* Installed = nullptr;
}

void InstallInternetDirectory(InternetDirectory* directory) {
    // The object is not owned: it has to be uninstalled with null before it is destroyed. The
    // hooks look up Installed at each call.
    Installed = directory;
    if (!directory) {
        GameDirectoryHooks = GameDirectoryHookTable{};
        return;
    }
    GameDirectoryHooks.registerHostedGame = [](const char* password) {
        return Installed ? Installed->RegisterHostedGame(password) : 0;
    };
    GameDirectoryHooks.updateHostEntry = [] {
        if (Installed) Installed->UpdateHostEntry();
    };
    GameDirectoryHooks.stopHost = [] {
        if (Installed) Installed->StopHost();
    };
    GameDirectoryHooks.browse = [](GameListCallback callback) {
        return Installed ? Installed->Browse(std::move(callback)) : -1;
    };
    GameDirectoryHooks.stopBrowse = [] {
        if (Installed) Installed->StopBrowse();
    };
}
