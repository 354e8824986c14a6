/*
 * Gives the fuzz targets scratch files, one path per tag, and a sound system on a recording
 * device. StartFuzzSound comes first; the other sound helpers need its result.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "os/AudioFake.h"
#include "base/Maths.h"
#include "os/Process.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"

namespace fuzz {

namespace {
std::map<std::string, std::string>& Paths() {
    static std::map<std::string, std::string> paths;
    return paths;
}
void RemoveScratchFiles() {
    for (const auto& p : Paths()) os::RemoveHostFile(p.second);
}
}  // namespace

const std::string& ScratchPath(const char* tag) {
    auto& paths = Paths();
    // Paths() has built the map before this registration, so at exit the files are removed before
    // the map is destroyed.
    if (paths.empty()) std::atexit(RemoveScratchFiles);
    auto it = paths.find(tag);
    if (it != paths.end()) return it->second;
    std::string folder = "/dev/shm";
    if (!os::CanWriteHostFolder(folder)) {
        const char* tmp = std::getenv("TMPDIR");
        folder = tmp && *tmp ? tmp : "/tmp";
    }
    std::string path = folder + "/trelk-fuzz-" + std::to_string(os::ProcessId()) + "-" + tag;
    // References into a std::map stay valid as entries are added, so callers may keep the result.
    return paths.emplace(tag, path).first->second;
}

bool WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // The file is closed even after a short write, and a failed close counts as failure too.
    return std::fclose(f) == 0 && ok;
}

FuzzSound StartFuzzSound(int32_t use3d) {
    BuildMathTables();
    FuzzSound s{new os::RecordingAudioDevice(), nullptr};
    s.sound = new SoundSystem(s.audio);
    s.sound->Start(nullptr, nullptr, SOUND_FORMAT_22K_16_STEREO, use3d);
    return s;
}

void PlayOnceAndFree(const FuzzSound& fs, SoundObject* sound) {
    if (!sound) return;
    sound->Play(0);
    fs.sound->Update();
    delete sound;
}

void EndSoundInput(const FuzzSound& fs) {
    // The update comes first so that its own log entries are cleared too.
    fs.sound->Update();
    fs.audio->log.clear();
}

}  // namespace fuzz
