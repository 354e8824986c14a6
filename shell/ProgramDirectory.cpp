#include "shell/ProgramDirectory.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "base/ConfigRecord.h"
#include "game/GameFlow.h"
#include "net/DPlayTransport.h"
#include "os/Services.h"
#include "shell/InternetDirectory.h"

namespace {
InternetDirectory* Program = nullptr;
// What the main thread last saw of the settings and the game flow: the host thread reads these copies.
std::atomic<int32_t> ProgramRaceRunning{0};
std::atomic<uint32_t> ProgramMaxPlayers{4};
std::mutex NameLock;
std::string ProgramSessionName;

void SampleSettings() {
    const int32_t limit = Config.internetPlayerLimit;
    ProgramMaxPlayers = static_cast<uint32_t>(limit < 2 ? 2 : limit > 4 ? 4 : limit);
    std::lock_guard lock(NameLock);
    ProgramSessionName = std::string(Config.sessionName, strnlen(Config.sessionName, sizeof Config.sessionName));
}
}  // namespace

void StartProgramDirectory() {
    if (Program) return;
    os::Clock* clock = os::GetServices().clock;
    if (!clock) return;
    Program = new InternetDirectory(clock, [] {
        HostedGameFacts f;
        {
            std::lock_guard lock(NameLock);
            f.sessionName = ProgramSessionName;
        }
        f.maxPlayers = ProgramMaxPlayers.load();
        f.players = static_cast<uint32_t>(DefaultTransport().PlayerCount());
        f.raceRunning = ProgramRaceRunning.load();
        return f;
    });
    Program->SetSettings(ReadInternetDirectorySettings(os::GetServices().registry));
    InstallInternetDirectory(Program);
    // Hosting registers on the main thread: the settings are taken there.
    GameDirectoryHooks.registerHostedGame = [](const char* password) {
        SampleSettings();
        ProgramRaceRunning = RaceRunning;
        return Program ? Program->RegisterHostedGame(password) : -1;
    };
    // The game flow asks for a publish when a race starts and ends, on the main thread.
    GameDirectoryHooks.updateHostEntry = [] {
        ProgramRaceRunning = RaceRunning;
        if (Program) Program->UpdateHostEntry();
    };
}

void StopProgramDirectory() {
    if (!Program) return;
    InstallInternetDirectory(nullptr);
    delete Program;
    Program = nullptr;
}
