// Helpers shared by the fuzz targets: a scratch file per process for readers
// that take a file name, and one-time set-up of the machine fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The sound system on the recording audio device, started once per process.
struct FuzzSound {
    os::RecordingAudioDevice* audio;
    SoundSystem* sound;
};
FuzzSound StartFuzzSound(int32_t use3d);

}  // namespace fuzz
