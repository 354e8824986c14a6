// Bytes as a demo file loaded on the demo track, then 2000 playback steps of
// a rider: a refused file changes nothing, an accepted one plays and loops
// without reading outside the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "game/DemoFile.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "sim/BikeBody.h"
#include "tools/BikeRide.h"
#include "tools/DemoWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

WorldListEntry Event;
tools::Rider Rider;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (tools::LoadRideWorld(tools::BuildDemoTrackWorld()) != 0) __builtin_trap();
    // The world's moving objects own their paths: give them back before the
    // globals holding them go, or the leak check counts them at exit.
    std::atexit([] { UnloadWorld(); });
    Event.trackId = tools::kFuzzDemoWorldId;
    RaceSession.event = &Event;
    tools::StartRider(&Rider, 0.0f, 0.0f, {0.0f, 1.0f, 0.0f}, tools::DefaultHandling());
    // A small buffer, so oversized inputs are reachable.
    if (AllocReplayBuffer(64 * 1024) != 0) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 128 * 1024) return 0;
    const std::string& path = fuzz::ScratchPath("demo");
    if (!fuzz::WriteScratchFile(path, data, size)) return 0;
    ReplayBufferRecord& R = ReplayBuffer;
    const std::vector<uint8_t> before(R.bytes, R.bytes + R.end);
    const size_t end = R.end;
    const int32_t r = LoadDemoFile(path.c_str());
    if (r != DEMO_LOADED) {
        if (R.end != end || (end > 0 && std::memcmp(before.data(), R.bytes, end) != 0)) __builtin_trap();
        return 0;
    }
    R.playing = 1;
    R.repeatCount = 0;
    EnterFastFpu();
    for (int i = 0; i < 2000; ++i) {
        PlayReplayFrame(&Rider.body);
        if (R.position > R.end || R.keyframePosition > R.keyframeTotal) __builtin_trap();
        StepBikeBody(&Rider.body);
    }
    LeaveFastFpu();
    R.playing = 0;
    return 0;
}
