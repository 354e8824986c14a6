#include "shell/ProgramDirectory.h"

#include <atomic>
#include <cstring>

#include "base/ConfigRecord.h"
#include "game/GameFlow.h"
#include "net/DPlayTransport.h"
#include "os/Services.h"
#include "shell/InternetDirectory.h"

namespace {
InternetDirectory* Program = nullptr;
// The game's race flag as the main thread last saw it: the host thread reads this copy.
std::atomic<int32_t> ProgramRaceRunning{0};
}

void StartProgramDirectory() {
    if (Program) return;
    os::Clock* clock = os::GetServices().clock;
    if (!clock) return;
    Program = new InternetDirectory(clock, [] {
        HostedGameFacts f;
        f.sessionName = std::string(Config.sessionName, strnlen(Config.sessionName, sizeof Config.sessionName));
        const int32_t limit = Config.internetPlayerLimit;
        f.maxPlayers = static_cast<uint32_t>(limit < 2 ? 2 : limit > 4 ? 4 : limit);
        f.players = static_cast<uint32_t>(DefaultTransport().PlayerCount());
        f.raceRunning = ProgramRaceRunning.load();
        return f;
    });
    Program->SetSettings(ReadInternetDirectorySettings(os::GetServices().registry));
    InstallInternetDirectory(Program);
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
