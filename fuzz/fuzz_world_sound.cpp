// World-file sound records read one after another from a data stream over the
// fuzzer's bytes, each made into a sound on the recording audio device.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/DataStream.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"

using namespace fuzz;

namespace {
FuzzSound gFuzzSound;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFuzzSound = StartFuzzSound(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (8u << 20)) return 0;
    const std::string& path = ScratchPath("worldsound");
    if (!WriteScratchFile(path, data, size)) return 0;
    DataStream stream;
    if (stream.Open(path.c_str(), "rb", 0) != kStreamOk) return 0;

    std::vector<SoundObject*> sounds;
    for (int i = 0; i < 32; ++i) {
        SoundObject* sound = gFuzzSound.sound->LoadSoundFromStream(&stream, i);
        if (!sound) break;
        sounds.push_back(sound);
        if (SoundObject* dup = sound->Duplicate(i)) sounds.push_back(dup);
    }
    for (SoundObject* s : sounds) s->Play(1);
    gFuzzSound.sound->Update();
    for (SoundObject* s : sounds) delete s;
    EndSoundInput(gFuzzSound);
    return 0;
}
