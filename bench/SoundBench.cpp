// The per-frame sound update with 500 sounds, 100 of them within earshot.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "os/openal/OpenAlDevice.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"

namespace {

// Accepts everything and remembers nothing: the update's own cost.
class SilentDevice : public os::AudioDevice {
public:
    std::vector<os::AudioDeviceInfo> ListDevices() override { return {{"silent", os::AudioDeviceId{}}}; }
    bool QueryCaps(const os::AudioDeviceId&, os::AudioDeviceCaps*) override { return true; }
    std::int32_t Open(const os::AudioDeviceId&, const os::AudioFormat&) override { return 0; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    os::AudioSampleId CreateSample(const os::AudioFormat&, const void*, std::size_t) override { return 1; }
    void DestroySample(os::AudioSampleId) override {}
    // Counts up from 1, so every voice gets an id of its own and none is 0.
    os::AudioVoiceId CreateVoice(os::AudioSampleId, bool) override { return ++next_; }
    void DestroyVoice(os::AudioVoiceId) override {}
    std::int32_t Play(os::AudioVoiceId, bool) override { return 0; }
    void Stop(os::AudioVoiceId) override {}
    // The device never reports a voice as finished, so no sound drops out of the update for having
    // played to its end.
    bool IsPlaying(os::AudioVoiceId) override { return true; }
    void SetVolume(os::AudioVoiceId, std::int32_t) override {}
    void SetPan(os::AudioVoiceId, std::int32_t) override {}
    void SetFrequency(os::AudioVoiceId, std::uint32_t) override {}
    void SetCursor(os::AudioVoiceId, std::uint32_t) override {}
    std::uint32_t GetCursor(os::AudioVoiceId) override { return 0; }
    void SetPosition(os::AudioVoiceId, float, float, float) override {}
    void SetDistances(os::AudioVoiceId, float, float) override {}
    void SetListenerPosition(float, float, float) override {}
    void SetListenerOrientation(const float*, const float*) override {}
    void SetListenerRolloff(float, float) override {}
    std::int32_t Commit() override { return 0; }
    void SetMasterGain(float) override {}
    bool IsLost() override { return false; }

private:
    os::AudioVoiceId next_ = 0;
};

// Shared by both benchmarks, which differ in the device alone. The device must outlive this call's
// sound system, so the callers create it first. Everything before the state loop is setup and
// stays untimed.
void RunUpdate(benchmark::State& state, os::AudioDevice* device) {
    BuildMathTables();
    SoundSystem system(device);
    if (system.Start(nullptr, nullptr, SOUND_FORMAT_22K_16_STEREO, static_cast<int32_t>(state.range(0))) != 0) {
        state.SkipWithError("the sound system did not start");
        return;
    }
    SoundDescription d;
    // Mono 16-bit PCM: 22050 samples a second at 2 bytes make 44100 bytes a second. The 4410 bytes
    // of data are therefore a tenth of a second of silence.
    d.format = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    d.dataSize = 4410;
    std::vector<uint8_t> bytes(d.dataSize, 0);
    auto first = std::make_unique<SoundObject>(&system, 0);
    first->SetSampleData(d, bytes.data());
    std::vector<std::unique_ptr<SoundObject>> sounds;
    for (int i = 0; i < 500; ++i) {
        sounds.emplace_back(first->Duplicate(i % 4));
        // Every fifth sound is within 200 units of the listener.
        const float along = (i % 5 == 0) ? static_cast<float>(i % 150) : 300.0f + static_cast<float>(i);
        // The factors 0.6 and 0.8 form a unit vector, so along is the exact horizontal distance
        // from the origin: i = 5 gives (3, 4, 1), 5 units out. The near sounds lie at 0 to 145,
        // the far ones at 301 to 799.
        sounds.back()->SetPosition({along * 0.6f, along * 0.8f, 1.0f});
        // Seven volume steps from 0 down to -1800, so the sounds don't all tie on volume.
        sounds.back()->SetVolume(-(i % 7) * 300);
        sounds.back()->Play(1);
    }
    Matrix4 camera{};
    camera.m[0] = camera.m[5] = camera.m[10] = camera.m[15] = 1.0f;
    float t = 0;
    for (auto _ : state) {
        camera.m[12] = t;  // the listener drifts, so the order changes now and then
        // A sawtooth: 0, 0.5 and so on up to 50.5, then back to 0, which repeats every 102 frames.
        t = t > 50.0f ? 0.0f : t + 0.5f;
        system.SetListenerMatrix(&camera);
        benchmark::DoNotOptimize(system.Update());
    }
    // The duplicates go before the sound they came from, and both while the system they were
    // created with still exists.
    sounds.clear();
    first.reset();
}

void BM_SoundUpdate500Sounds100InRange(benchmark::State& state) {
    SilentDevice device;
    RunUpdate(state, &device);
}
BENCHMARK(BM_SoundUpdate500Sounds100InRange)->Arg(0)->Arg(1);

void BM_SoundUpdate500Sounds100InRangeOnTheMixer(benchmark::State& state) {
    // Tested before the device is constructed; without loopback support the benchmark is reported
    // as skipped.
    if (!os::OpenAlLoopbackDevice::Available()) {
        state.SkipWithError("no loopback mixing");
        return;
    }
    os::OpenAlLoopbackDevice device;
    RunUpdate(state, &device);
}
BENCHMARK(BM_SoundUpdate500Sounds100InRangeOnTheMixer)->Arg(0)->Arg(1);

}  // namespace
