// A race's sounds for tests: a sound system on the recording audio device (or
// another device) made the game's, and a program folder holding synthesised
// files for every name the event sound bank, the bike sets and the voices
// load, found through the path resolver. Everything is put back at the end.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "base/AppState.h"
#include "base/Maths.h"
#include "os/AudioFake.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/Services.h"
#include "os/ServicesScope.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "tools/RaceSounds.h"

namespace testsupport {

class SoundRig {
public:
    // files: write the race's sounds into the program folder.
    explicit SoundRig(bool files = true, os::AudioDevice* device = nullptr, int32_t use3D = 1)
        : services_(WithPaths(&paths_)), savedSound_(GameSound) {
        BuildMathTables();
        std::memcpy(savedFolder_, AppState.programFolder, sizeof savedFolder_);
        std::strncpy(AppState.programFolder, folder.Path().c_str(), sizeof AppState.programFolder - 1);
        paths_.SetCurrentFolder(folder.Path());
        system = std::make_unique<SoundSystem>(device ? device : &recording);
        started = system->Start(nullptr, nullptr, SOUND_FORMAT_22K_16_STEREO, use3D) == 0;
        GameSound = system.get();
        if (files) wrote = tools::WriteRaceSoundFiles(folder.Path());
    }
    ~SoundRig() {
        GameSound = savedSound_;
        std::memcpy(AppState.programFolder, savedFolder_, sizeof savedFolder_);
    }
    SoundRig(const SoundRig&) = delete;
    SoundRig& operator=(const SoundRig&) = delete;

    // The sound is heard on the recording device: its voice plays.
    bool Heard(const SoundObject* s) const {
        const auto* v = s ? recording.FindVoice(s->buffer) : nullptr;
        return v && v->playing;
    }
    // Times the recording device was told to start the sound's voice.
    int32_t Plays(const SoundObject* s) const {
        if (!s || !s->buffer) return 0;
        const std::string mine = "play " + std::to_string(s->buffer);
        int32_t n = 0;
        for (const std::string& line : recording.log)
            if (line == mine || line == mine + " loop") ++n;
        return n;
    }
    int32_t Stops(const SoundObject* s) const {
        if (!s || !s->buffer) return 0;
        const std::string mine = "stop " + std::to_string(s->buffer);
        int32_t n = 0;
        for (const std::string& line : recording.log) n += line == mine;
        return n;
    }
    void ListenAt(float x, float y, float z) {
        Matrix4 m{};
        m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
        m.m[12] = x, m.m[13] = y, m.m[14] = z;
        system->SetListenerMatrix(&m);
    }
    void Update() { system->Update(); }
    // Makes the resolver's current folder another one, as the track list does.
    void MoveCurrentFolder(const std::string& relative) {
        folder.MakeFolder(relative);
        paths_.SetCurrentFolder(folder.Path() + relative);
    }

    os::TempFolder folder;
    os::RecordingAudioDevice recording;
    std::unique_ptr<SoundSystem> system;
    bool started = false;
    bool wrote = false;

private:
    static os::Services WithPaths(os::PathResolver* p) {
        os::Services s = os::GetServices();
        s.paths = p;
        return s;
    }
    os::HostPathResolver paths_;
    os::ServicesScope services_;
    SoundSystem* savedSound_;
    char savedFolder_[sizeof AppState.programFolder];
};

}  // namespace testsupport
