// A "SNDM" chunk body read into sound emitters on the recording audio
// device, updated with the camera at the first emitter and far away, with
// steps of several lengths between frames, and freed.
#include <cstdint>

#include "base/AppState.h"
#include "fuzz/FuzzSupport.h"
#include "platform/DataStream.h"
#include "platform/SoundSystem.h"
#include "render/RenderContext.h"
#include "world/SoundEmitters.h"

using namespace fuzz;

namespace {
FuzzSound gFuzzSound;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFuzzSound = StartFuzzSound(1);
    GameSound = gFuzzSound.sound;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    const std::string& path = ScratchPath("sndm");
    if (!WriteScratchFile(path, data, size)) return 0;
    DataStream stream;
    if (stream.Open(path.c_str(), "rb", 0) != kStreamOk) return 0;
    LoadSoundEmitters(&stream, static_cast<uint32_t>(size));
    stream.Close();

    RenderContext near{};
    if (SoundEmitters.count > 0) near.position = SoundEmitters.emitters[0].record.position;
    RenderContext far{};
    far.position = {1.0e30f, -1.0e30f, 0.0f};
    const int32_t steps[] = {10, 10, 7, 10, 3, 10};
    for (int frame = 0; frame < 60; ++frame) {
        SetSoundEmitterTime(steps[frame % 6]);
        if (frame % 3 == 0) SetSoundEmitterTime(1000);
        UpdateSoundEmitters(frame % 4 == 3 ? &far : &near);
        if (frame % 10 == 0) gFuzzSound.sound->Update();
    }
    FreeSoundEmitters();
    EndSoundInput(gFuzzSound);
    return 0;
}
