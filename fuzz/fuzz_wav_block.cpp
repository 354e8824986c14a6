// A WAV member of the packed data file: the in-memory search for its format
// and samples over exactly the member's bytes, then the member-sound maker
// through the load cache on the recording audio device.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/LoadCache.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "platform/WavReader.h"
#include "tools/PackWriter.h"

using namespace fuzz;

namespace {
FuzzSound gFuzzSound;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFuzzSound = StartFuzzSound(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(block.get(), data, size);
    WaveFormat format;
    const uint8_t* samples = nullptr;
    uint32_t sampleBytes = 0;
    if (FindWaveInBlock(block.get(), static_cast<uint32_t>(size), &format, &samples, &sampleBytes) == 0) {
        // What it found lies inside the block.
        if (!samples || samples < block.get() || static_cast<size_t>(samples - block.get()) + sampleBytes > size)
            __builtin_trap();
    }

    tools::PackMember member{"ColSounds\\Fuzz.wav", std::vector<uint8_t>(data, data + size), false};
    const std::string& path = ScratchPath("wavblock");
    if (!WriteScratchFile(path, tools::WritePackArchive({member}))) return 0;
    if (MakeLoadCache(path.c_str()) != 1) return 0;
    PlayOnceAndFree(gFuzzSound, gFuzzSound.sound->LoadSound("colsounds\\fuzz.WAV", 0));
    EndSoundInput(gFuzzSound);
    FreeLoadCache();
    return 0;
}
