// The three sound makers: a world-file sound record, a loose WAV file and a
// WAV member of the packed data file.
#include <cstring>

#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"

SoundObject* SoundSystem::LoadSoundFromStream(DataStream*, int32_t) { return nullptr; }

SoundObject* SoundSystem::LoadWaveFile(const char*, int32_t) { return nullptr; }

SoundObject* SoundSystem::LoadSound(const char*, int32_t) { return nullptr; }
