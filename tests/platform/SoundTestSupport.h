// Shared set-up of the sound tests: a sound system on the recording device
// and a few ways to make sounds.
#pragma once

#include <memory>
#include <vector>

#include "os/AudioFake.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "tools/WavWriter.h"

namespace soundtest {

inline SoundDescription Description(uint16_t channels, uint16_t bits, uint32_t rate, uint32_t frames) {
    SoundDescription d;
    d.format.formatTag = WAVE_FORMAT_PCM;
    d.format.channels = channels;
    d.format.bitsPerSample = bits;
    d.format.samplesPerSec = rate;
    d.format.blockAlign = static_cast<uint16_t>(bits / 8 * channels);
    d.format.avgBytesPerSec = rate * d.format.blockAlign;
    d.dataSize = frames * d.format.blockAlign;
    return d;
}

// The game's camera frame at a position: right x, forward y, up z.
inline Matrix4 CameraAt(float x, float y, float z) {
    Matrix4 m{};
    m.m[0] = 1;
    m.m[5] = 1;
    m.m[10] = 1;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    m.m[15] = 1;
    return m;
}

struct Rig {
    explicit Rig(int32_t use3D = 0) : system(&device) {
        BuildMathTables();
        started = system.Start(nullptr, nullptr, SOUND_FORMAT_22K_16_STEREO, use3D);
        Matrix4 m = CameraAt(0, 0, 0);
        system.SetListenerMatrix(&m);
    }
    ~Rig() { sounds.clear(); }

    // A mono 16-bit sound of the given length, owned by the rig.
    SoundObject* Make(int32_t priority = 0, uint32_t frames = 1000, uint16_t channels = 1) {
        SoundDescription d = Description(channels, 16, 22050, frames);
        std::vector<uint8_t> bytes(d.dataSize, 0);
        auto s = std::make_unique<SoundObject>(&system, priority);
        if (s->SetSampleData(d, bytes.data()) != 0) return nullptr;
        sounds.push_back(std::move(s));
        return sounds.back().get();
    }
    const os::RecordingAudioDevice::Voice* VoiceOf(const SoundObject* s) const { return device.FindVoice(s->buffer); }
    bool Heard(const SoundObject* s) const {
        const auto* v = VoiceOf(s);
        return v && v->playing;
    }

    os::RecordingAudioDevice device;
    SoundSystem system;
    int32_t started = -1;
    std::vector<std::unique_ptr<SoundObject>> sounds;
};

}  // namespace soundtest
