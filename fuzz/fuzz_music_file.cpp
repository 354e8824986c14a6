// The fuzzer's bytes as the disc's Track02: the folder disc lays the disc out
// and plays the track on a loopback mixer.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "os/sndfile/FolderMusicDisc.h"

namespace {
// Plays the audio tracks the folder disc reports after each input replaces one WAV file. The disc
// is opened once in LLVMFuzzerInitialize and reused; gDisc stays null if it is unavailable or
// won't open, and inputs are then ignored.
std::unique_ptr<os::FolderMusicDisc> gDisc;
std::string gRoot;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gRoot = fuzz::ScratchPath("music") + ".disc";
    std::filesystem::create_directories(gRoot + "/Music");
    if (os::FolderMusicDisc::Available(true)) {
        gDisc = std::make_unique<os::FolderMusicDisc>(true);
        if (!gDisc->Open(gRoot)) gDisc.reset();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!gDisc || size > (8u << 20)) return 0;
    if (!fuzz::WriteScratchFile(gRoot + "/Music/Track02.wav", data, size)) return 0;
    if (gDisc->MediaPresent() != 1) return 0;
    const int32_t count = gDisc->TrackCount();
    if (count < 0 || count > 64) __builtin_trap();
    for (int32_t t = 1; t <= count; ++t) {
        os::MusicTrackInfo info;
        if (!gDisc->GetTrack(static_cast<uint32_t>(t), info) || !info.audio) continue;
        // Minute, second and frame values can't be added directly, so the sum is made in frames,
        // 75 to a second: 0:02:00 plus 0:01:30 is 150 + 105 = 255 frames, or 0:03:30.
        const uint32_t end = os::MsfFromFrames(os::FramesFromMsf(info.position) + os::FramesFromMsf(info.length));
        if (gDisc->Play(info.position, end)) gDisc->Render(4096);
        gDisc->Stop();
    }
    return 0;
}
