/*
 * Serialises sound emitters and synthesises the demo track's set of them. SoundEmittersBody writes
 * the sounds and then the emitters, each list behind its own count. DemoTrackSoundEmitters returns
 * a description, not bytes, so its result still has to go through SoundEmittersBody. Its three
 * sounds are generated for 22050 Hz and packed as 16-bit samples.
 */
#include "tools/SoundEmitterWriter.h"

#include <cmath>

#include "tools/ByteWriter.h"
#include "tools/WavWriter.h"

namespace tools {

// Fifteen fields of four bytes make 60 bytes per record. The order of the calls is the file
// layout, so it must not be changed.
std::vector<uint8_t> SoundEmitterRecord(const SoundEmitterDesc& e) {
    ByteWriter w;
    w.F32(e.x);
    w.F32(e.y);
    w.F32(e.z);
    w.F32(e.minDistance);
    w.F32(e.maxDistance);
    w.U32(e.sound);
    w.F32(e.volume);
    w.I32(e.triggerMode);
    w.F32(e.fixedPause);
    w.F32(e.shortestPause);
    w.F32(e.longestPause);
    w.I32(e.frequencyMode);
    w.U32(e.fixedFrequency);
    w.I32(e.lowestFrequency);
    w.I32(e.highestFrequency);
    return w.Data();
}

std::vector<uint8_t> SoundEmittersBody(const SoundEmittersDesc& desc) {
    ByteWriter w;
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(static_cast<uint32_t>(desc.sounds.size()));
    for (const auto& s : desc.sounds) w.Bytes(s);
    w.U32(static_cast<uint32_t>(desc.emitters.size()));
    for (const auto& e : desc.emitters) w.Bytes(SoundEmitterRecord(e));
    return w.Data();
}

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<uint8_t> Pcm16(const std::vector<double>& v) {
    std::vector<uint8_t> out;
    for (double x : v) {
        // Clamping comes before scaling, so the result stays within 32000 either way and fits 16
        // bits.
        const int16_t s = static_cast<int16_t>(std::lround((x > 1 ? 1 : x < -1 ? -1 : x) * 32000.0));
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    return out;
}

// A crowd's murmur: noise under a few drifting voices, 2 s looping.
std::vector<uint8_t> CrowdLoop() {
    const uint32_t n = 44100;
    std::vector<double> v(n);
    uint32_t state = 4242;
    double low = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        low += ((state >> 8) / 8388608.0 - 1.0 - low) * 0.08;
        double x = 2.5 * low;
        // Each tone is a multiple of 45 Hz, so it completes whole cycles in the 2 s (360 at 180
        // Hz) and joins up where the loop restarts.
        for (int k = 0; k < 5; ++k) x += 0.05 * std::sin(2 * kPi * (180.0 + 45.0 * k) * i / 22050.0);
        v[i] = 0.7 * x;
    }
    return Pcm16(v);
}

// Three falling tones of a loudspeaker call, 1.5 s.
std::vector<uint8_t> Loudspeaker() {
    const uint32_t n = 33075;
    std::vector<double> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        const double f = i < n / 3 ? 660.0 : i < 2 * n / 3 ? 550.0 : 440.0;
        // t runs from 0 to 1 within each third of 11025 samples. The sine envelope is therefore
        // near zero wherever the pitch changes, which hides the jump.
        const double t = std::fmod(static_cast<double>(i), n / 3.0) / (n / 3.0);
        v[i] = 0.5 * std::sin(kPi * t) * std::sin(2 * kPi * f * i / 22050.0);
    }
    return Pcm16(v);
}

// A two-note chirp, 0.4 s.
std::vector<uint8_t> Bird() {
    const uint32_t n = 8820;
    std::vector<double> v(n);
    double phase = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        // The first note rises from 2400 to 3300 Hz, the second falls from 2600 to 2000. The
        // envelope below closes between them, at t = 0.5.
        const double f = t < 0.5 ? 2400.0 + 1800.0 * t : 3200.0 - 1200.0 * t;
        phase += 2 * kPi * f / 22050.0;
        v[i] = 0.4 * std::sin(kPi * std::fmod(t * 2.0, 1.0)) * std::sin(phase);
    }
    return Pcm16(v);
}

}  // namespace

SoundEmittersDesc DemoTrackSoundEmitters(float x, float y, float z) {
    SoundEmittersDesc d;
    WavLayout mono;
    // Emitters refer to sounds by position in this list, so the order must match the indices 1 and
    // 2 set below.
    d.sounds.push_back(BuildWorldSoundRecord("crowd.wav", mono, CrowdLoop()));
    d.sounds.push_back(BuildWorldSoundRecord("speaker.wav", mono, Loudspeaker()));
    d.sounds.push_back(BuildWorldSoundRecord("bird.wav", mono, Bird()));
    SoundEmitterDesc crowd;
    crowd.minDistance = 30.0f;
    crowd.maxDistance = 300.0f;
    crowd.volume = 1.0f;
    crowd.triggerMode = 0;
    crowd.frequencyMode = 0;
    crowd.fixedFrequency = 22050;
    crowd.x = x - 25.0f, crowd.y = y, crowd.z = z + 2.0f;
    d.emitters.push_back(crowd);
    // Only x changes: the second crowd stands 50 units from the first, on the other side of the
    // given point.
    crowd.x = x + 25.0f;
    d.emitters.push_back(crowd);
    // Copied from the crowd, so the distances of 30 and 300 and the fixed frequency of 22050 carry
    // over.
    SoundEmitterDesc speaker = crowd;
    speaker.sound = 1;
    speaker.x = x, speaker.y = y + 40.0f, speaker.z = z + 8.0f;
    speaker.volume = 0.8f;
    speaker.triggerMode = 1;
    speaker.fixedPause = 4.0f;
    d.emitters.push_back(speaker);
    SoundEmitterDesc bird = crowd;
    bird.sound = 2;
    bird.x = x + 120.0f, bird.y = y + 150.0f, bird.z = z + 15.0f;
    bird.volume = 0.6f;
    bird.triggerMode = 2;
    bird.shortestPause = 2.0f;
    bird.longestPause = 6.0f;
    // With mode 1 the low and high frequencies are filled in; the fixed one copied from the crowd
    // is left as it is.
    bird.frequencyMode = 1;
    bird.lowestFrequency = 18000;
    bird.highestFrequency = 26000;
    d.emitters.push_back(bird);
    return d;
}

}  // namespace tools
