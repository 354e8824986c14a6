// A .wav file of the fuzzer's bytes: the whole-file loader, the chunk walk of
// the reader taken step by step, and the loose-file sound maker on the
// recording audio device.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "platform/WavReader.h"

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
    const std::string& path = ScratchPath("wav");
    if (!WriteScratchFile(path, data, size)) return 0;

    std::vector<uint8_t> samples, format;
    LoadWaveData(path.c_str(), &samples, &format);

    WaveFile file;
    WaveChunk riff;
    std::vector<uint8_t> openFormat;
    if (OpenWaveFile(path.c_str(), &file, &openFormat, &riff) == 0) {
        WaveChunk chunk;
        if (FindWaveChunk(&file, &riff, WaveFourCC('d', 'a', 't', 'a'), &chunk) == 0) {
            // Small pieces, each into a buffer of exactly its size.
            for (int i = 0; i < 256; ++i) {
                std::unique_ptr<uint8_t[]> piece(new uint8_t[1021]);
                uint32_t got = 0;
                if (ReadWaveData(&file, 1021, piece.get(), &chunk, &got) != 0 || got == 0) break;
                if (got > 1021) __builtin_trap();
            }
        }
        WaveChunk other;
        FindWaveChunk(&file, &riff, WaveFourCC('L', 'I', 'S', 'T'), &other);
        CloseWaveFile(&file);
    }

    PlayOnceAndFree(gFuzzSound, gFuzzSound.sound->LoadWaveFile(path.c_str(), 0));
    EndSoundInput(gFuzzSound);
    return 0;
}
