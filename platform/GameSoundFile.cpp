#include "platform/GameSoundFile.h"

#include <cstring>
#include <string>

#include "base/AppState.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"

SoundObject* LoadGameSound(SoundSystem* system, const char* name, int32_t priority) {
    if (!system || !name || !name[0]) return nullptr;
    // The process's current folder moves (track list, screenshots), so a loose
    // sound is looked for under the program folder by its absolute name.
    std::string loose = name;
    if (AppState.programFolder[0] == '/') {
        loose = AppState.programFolder;
        if (loose.back() != '/') loose += '/';
        loose += name;
    }
    SoundObject* sound = system->LoadWaveFile(loose.c_str(), priority);
    if (sound) {
        std::memset(sound->name, 0, sizeof sound->name);
        std::strncpy(sound->name, name, sizeof sound->name - 1);
        return sound;
    }
    return system->LoadSound(name, priority);
}
