// The race's sound work per frame (ten engine sets, the emitters, the
// voices: about 550 sounds) as a ratio to the sound system's update alone,
// and the race's sound load from the data file as a ratio to unpacking the
// same members.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/AppState.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/Services.h"
#include "os/ServicesScope.h"
#include "platform/DataStream.h"
#include "platform/LoadCache.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "render/RenderContext.h"
#include "sim/BikeSounds.h"
#include "sim/RiderRagdoll.h"
#include "sim/RiderVoices.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"
#include "tools/RaceSounds.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/EventSounds.h"
#include "world/SoundEmitters.h"

namespace {

using Clock = std::chrono::steady_clock;

// Accepts everything and remembers nothing: the game's own cost.
class SilentDevice : public os::AudioDevice {
public:
    // Offers a single device, so the sound system has something to pick and open.
    std::vector<os::AudioDeviceInfo> ListDevices() override { return {{"silent", os::AudioDeviceId{}}}; }
    // Reports success without writing to the caps, which keep whatever the caller put in them.
    bool QueryCaps(const os::AudioDeviceId&, os::AudioDeviceCaps*) override { return true; }
    std::int32_t Open(const os::AudioDeviceId&, const os::AudioFormat&) override { return 0; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    // One id serves for all samples, since nothing here looks a sample up again.
    os::AudioSampleId CreateSample(const os::AudioFormat&, const void*, std::size_t) override { return 1; }
    void DestroySample(os::AudioSampleId) override {}
    // Counts up from 1, so each voice has its own id and the first is not 0.
    os::AudioVoiceId CreateVoice(os::AudioSampleId, bool) override { return ++next_; }
    void DestroyVoice(os::AudioVoiceId) override {}
    std::int32_t Play(os::AudioVoiceId, bool) override { return 0; }
    void Stop(os::AudioVoiceId) override {}
    // True even for a voice that was stopped or not yet started, so sounds do not end by
    // themselves and the load stays steady through the run.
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

// A sound system on the silent device, the program folder in a temporary
// folder, and the data file holding every race sound (every third packed).
struct Rig {
    // The initialisers depend on member order: services_ takes the address of paths_, and system
    // that of device. Destruction runs the other way, so the sound system goes before its device
    // and the temporary folder goes last.
    Rig() : services_(WithPaths(&paths_)), system(&device) {
        BuildMathTables();
        std::strncpy(AppState.programFolder, folder.Path().c_str(), sizeof AppState.programFolder - 1);
        paths_.SetCurrentFolder(folder.Path());
        started = system.Start(nullptr, nullptr, SOUND_FORMAT_22K_16_STEREO, 1) == 0;
        // The race's sound code reaches the system through this global, so it must be set before
        // any sound is loaded.
        GameSound = &system;
        std::vector<tools::PackMember> members;
        const auto& files = tools::BuildRaceSounds();
        // The third field marks members 0, 3, 6 and so on as packed, so loading meets both packed
        // and plain data.
        for (size_t i = 0; i < files.size(); ++i) members.push_back({files[i].name, files[i].wav, i % 3 == 0});
        names.clear();
        for (const auto& m : members) names.push_back(m.name);
        const std::string pack = folder.Path() + "Trelk2000.dat";
        // Each step runs only if the one before it succeeded, and MakeLoadCache reports success as
        // 1, not 0.
        started = started && tools::WriteFileBytes(pack, tools::WritePackArchive(members)) && MakeLoadCache(pack.c_str()) == 1;
    }
    // Lets go of the data file and clears the global while the folder and the sound system still
    // exist; both are members, destroyed after this body.
    ~Rig() {
        FreeLoadCache();
        GameSound = nullptr;
        AppState.programFolder[0] = '\0';
    }
    // Copies the current services and replaces only the path resolver, so the rest keep working as
    // before.
    static os::Services WithPaths(os::PathResolver* p) {
        os::Services s = os::GetServices();
        s.paths = p;
        return s;
    }
    os::TempFolder folder;
    os::HostPathResolver paths_;
    os::ServicesScope services_;
    SilentDevice device;
    SoundSystem system;
    bool started = false;
    std::vector<std::string> names;
};

void BM_RaceFrameOfSoundWork(benchmark::State& state) {
    Rig rig;
    if (!rig.started || LoadBikeSounds(0) != 0 || LoadEventSounds() != 0 || LoadRiderVoices() != 0) {
        state.SkipWithError("the race's sounds did not load");
        return;
    }
    // Ten bikes in every state the update tells apart, each with its rider.
    std::vector<RiderRagdoll*> riders;
    // The different remainders mix the states across the bikes. Bike 4 is not riding, but has
    // throttle, brake and contact; bike 5 is riding with throttle, contactBits 0 and slide 1.
    for (int32_t i = 0; i < BIKE_SOUND_SETS; ++i) {
        BikeSoundSet* s = TakeBikeSoundSet();
        s->riding = i % 5 != 4;
        s->throttle = i % 3 != 0;
        s->contactBits = i % 4 == 1 ? 0 : 3;
        s->slide = i % 2;
        s->brake = i % 3 == 1;
        s->releaseTime = i % 3 == 0 ? 1000 : 0;
        s->topSpeedFraction = 0.1f * static_cast<float>(i);
        s->centre = {10.0f * static_cast<float>(i), 0.0f, 0.0f};
        RiderRagdoll* r = CreateRiderRagdoll(nullptr);
        AttachRiderVoices(r);
        // Kept so that the voices can be detached and the ragdolls destroyed at the end.
        riders.push_back(r);
    }
    const std::vector<uint8_t> body = tools::DemoSoundEmittersBody();
    // The emitters are read from a stream opened by path, so the generated body goes through a
    // file in the temporary folder.
    const std::string path = rig.folder.Path() + "sndm.bin";
    tools::WriteFileBytes(path, body);
    DataStream stream;
    stream.Open(path.c_str(), "rb", 0);
    LoadSoundEmitters(&stream, static_cast<uint32_t>(body.size()));
    stream.Close();
    RenderContext camera{};
    // Puts the camera on the third emitter, so at least one is at distance zero; with fewer than
    // three it stays at the origin.
    if (SoundEmitters.count > 2) camera.position = SoundEmitters.emitters[2].record.position;
    Matrix4 listener{};
    // An identity rotation with the camera's position in elements 12 to 14, so the listener and
    // the camera share one place.
    listener.m[0] = listener.m[5] = listener.m[10] = listener.m[15] = 1.0f;
    listener.m[12] = camera.position.x, listener.m[13] = camera.position.y, listener.m[14] = camera.position.z;
    rig.system.SetListenerMatrix(&listener);

    double frameSeconds = 0, updateSeconds = 0, setSeconds = 0;
    // Alternates between the two kinds of iteration, so both are timed under the same conditions.
    // An even count gives each the same number of turns, which lets the totals be divided
    // directly.
    int which = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (which == 0) {
            // A 20 ms frame: two steps, then the emitters and the mix.
            for (int step = 0; step < 2; ++step) {
                const auto s0 = Clock::now();
                UpdateBikeSounds(10);
                // Covers two steps of all the sets, so per_racer_ratio divides by BIKE_SOUND_SETS
                // and by 2. With ten sets, 0.2 s becomes 0.01 s for one set in one step; against
                // 0.1 s of updates that is 0.1.
                setSeconds += std::chrono::duration<double>(Clock::now() - s0).count();
                SetSoundEmitterTime(10);
            }
            UpdateSoundEmitters(&camera);
            benchmark::DoNotOptimize(rig.system.Update());
            frameSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        } else {
            benchmark::DoNotOptimize(rig.system.Update());
            updateSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        which ^= 1;
    }
    state.counters["sounds"] = rig.system.soundCount;
    // A run of one iteration times only the frame and leaves updateSeconds at zero; the ratio is
    // then reported as 0 instead of dividing by it.
    state.counters["ratio"] = updateSeconds > 0 ? frameSeconds / updateSeconds : 0.0;
    // One set's update as a share of the update alone.
    state.counters["per_racer_ratio"] = updateSeconds > 0 ? setSeconds / BIKE_SOUND_SETS / 2.0 / updateSeconds : 0.0;
    FreeSoundEmitters();
    // The voices are detached before their ragdoll is destroyed, and before FreeRiderVoices
    // releases the sounds behind them.
    for (RiderRagdoll* r : riders) {
        DetachRiderVoices(r);
        DestroyRiderRagdoll(r);
    }
    FreeEventSounds();
    FreeRiderVoices();
    FreeBikeSounds();
}
BENCHMARK(BM_RaceFrameOfSoundWork);

void BM_RaceSoundLoadFromTheDataFile(benchmark::State& state) {
    Rig rig;
    if (!rig.started) {
        state.SkipWithError("no data file");
        return;
    }
    double loadSeconds = 0, unpackSeconds = 0;
    int which = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (which == 0) {
            LoadBikeSounds(0);
            LoadEventSounds();
            LoadRiderVoices();
            // Freed inside the timed part, so the next loading turn starts with nothing loaded,
            // and the ratio includes the cost of freeing.
            FreeEventSounds();
            FreeRiderVoices();
            FreeBikeSounds();
            loadSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        } else {
            // The members alone, unpacked: what any load of them has to do.
            for (const std::string& n : rig.names) {
                // These members are in the archive but are left out of the unpacking time, so they
                // do not add to the divisor of the ratio.
                if (n.find("Sound250") != std::string::npos || n.find("Sound400") != std::string::npos) continue;
                // The caller owns the buffer LoadFile returns. Freeing it at once keeps one member
                // in memory at a time, and free accepts null.
                std::free(LoadFile(n.c_str()));
            }
            unpackSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        which ^= 1;
    }
    state.counters["ratio"] = unpackSeconds > 0 ? loadSeconds / unpackSeconds : 0.0;
}
// A fixed, even count: ten loads against ten unpackings, so the two totals compare like with like.
BENCHMARK(BM_RaceSoundLoadFromTheDataFile)->Iterations(20);

}  // namespace
