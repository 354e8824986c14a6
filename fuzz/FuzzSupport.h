// Helpers shared by the fuzz targets: a scratch file per process for readers
// that take a file name, and one-time set-up of the machine fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SoundObject;
class SoundSystem;
namespace os {
class RecordingAudioDevice;
}

namespace fuzz {

// A path of this process's own in a memory-backed folder when there is one.
// The same tag gives the same path for the whole run.
const std::string& ScratchPath(const char* tag);

// Writes the bytes over the file; false when the file cannot be written.
bool WriteScratchFile(const std::string& path, const uint8_t* data, size_t size);
inline bool WriteScratchFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteScratchFile(path, bytes.data(), bytes.size());
}

// The sound system on the recording audio device, started once per process
// (with the maths tables the sounds use).
struct FuzzSound {
    os::RecordingAudioDevice* audio = nullptr;
    SoundSystem* sound = nullptr;
};
FuzzSound StartFuzzSound(int32_t use3d);

// Plays the sound through one update and frees it; null is ignored.
void PlayOnceAndFree(const FuzzSound& fs, SoundObject* sound);
// Ends one input: a last update, and the device's log emptied so that it
// does not grow over the run.
void EndSoundInput(const FuzzSound& fs);

}  // namespace fuzz
