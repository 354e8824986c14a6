// A shell with fakes everywhere: every call into another module is recorded
// by name, and any one of them can be made to fail.
#pragma once

#include "os/ClockManual.h"
#include "os/MessageBox.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/Registry.h"
#include "os/Services.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "base/AppState.h"
#include "frame/FrameCalls.h"
#include "shell/ShellCalls.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

class SoundSystem;

struct ShellFakes {
    os::TempFolder folder;
    os::ManualClock clock{1000};
    os::ScriptedWindow window;
    os::RecordingMessageBoxes boxes;
    os::HostPathResolver paths;
    os::FileRegistry registry{folder.Path() + "registry"};
    os::Services services;
    std::vector<std::string> log;
    std::set<std::string> failing;       // call names that fail
    std::set<std::string> existingFiles;  // suffixes canOpenFile accepts
    std::vector<uint32_t> steps;
    std::vector<std::pair<int32_t, int32_t>> renderStates;
    int32_t netSessionState = 0;
    int32_t playerPending = 0;
    std::function<int32_t(const char*)> gameMain;  // what the game does, if anything
    int soundDummy = 0;
    int32_t setupShowedDialog = -1;
    std::string setupKey;
    ShellCalls saved;
    FrameCalls savedFrame;
    std::string savedProgramFolder;
    bool hadProgramFolder = false;

    ShellFakes();
    ~ShellFakes();

    bool Fails(const std::string& name) const { return failing.count(name) != 0; }
    SoundSystem* FakeSound() { return reinterpret_cast<SoundSystem*>(&soundDummy); }
    void Record(const std::string& name) { log.push_back(name); }
    // How many times a call was made.
    size_t Count(const std::string& name) const;
};
