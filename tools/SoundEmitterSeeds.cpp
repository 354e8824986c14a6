/*
 * Collects seed bodies for the sound emitter chunk. Descriptions are filled in here and turned
 * into bytes by SoundEmittersBody, except for the demo track's body, which comes ready made.
 */
#include "tools/SoundEmitterSeeds.h"

#include <limits>

#include "tools/SoundEmitterWriter.h"
#include "tools/WavWriter.h"
#include "tools/gendemo/DemoTrack.h"

namespace tools {

std::vector<uint8_t> SeedSoundEmittersBody() {
    SoundEmittersDesc d;
    WavLayout mono;
    d.sounds.push_back(BuildWorldSoundRecord("hum", mono, ToneSamples(600, 22050, 150.0f, 16, 1)));
    for (int32_t mode = 0; mode < 3; ++mode) {
        SoundEmitterDesc e;
        e.x = 10.0f * mode;
        e.maxDistance = 100.0f;
        e.triggerMode = mode;
        e.fixedPause = 0.5f;
        e.shortestPause = 1.0f;
        e.longestPause = 3.0f;
        // Modes 0 and 1 use frequency mode 0 and mode 2 uses 1, so three emitters cover both
        // frequency modes as well.
        e.frequencyMode = mode == 2 ? 1 : 0;
        e.lowestFrequency = 11025;
        e.highestFrequency = 44100;
        d.emitters.push_back(e);
    }
    return SoundEmittersBody(d);
}

FuzzSeedSet SoundEmitterSeeds() {
    FuzzSeedSet set{"fuzz_sound_emitters", {}};
    set.seeds.push_back({"sndm-demo-track", DemoSoundEmittersBody()});
    set.seeds.push_back({"sndm-modes", SeedSoundEmittersBody()});
    SoundEmittersDesc empty;
    set.seeds.push_back({"sndm-empty", SoundEmittersBody(empty)});

    // Edges: a missing sound, zero and wrapping frequencies, a huge pause.
    SoundEmittersDesc edges;
    WavLayout eight;
    eight.bits = 8;
    eight.rate = 11025;
    edges.sounds.push_back(BuildWorldSoundRecord("tick", eight, ToneSamples(200, 11025, 400.0f, 8, 1)));
    SoundEmitterDesc e;
    e.triggerMode = 1;
    e.frequencyMode = 0;
    e.fixedFrequency = 0;
    // The list takes a copy, so e is reused and each later emitter keeps whatever is not set
    // again.
    edges.emitters.push_back(e);
    e.frequencyMode = 1;
    // The distance between these two limits is 2^32 - 1, which does not fit a signed 32-bit
    // integer.
    e.lowestFrequency = std::numeric_limits<int32_t>::min();
    e.highestFrequency = std::numeric_limits<int32_t>::max();
    edges.emitters.push_back(e);
    // Only one sound is in the list, so 0 is the only valid index.
    e.sound = 5;
    edges.emitters.push_back(e);
    e.sound = 0;
    e.triggerMode = 2;
    // Far beyond the range of a 64-bit integer, should the pause be converted to one.
    e.longestPause = 1.0e30f;
    edges.emitters.push_back(e);
    set.seeds.push_back({"sndm-edges", SoundEmittersBody(edges)});
    return set;
}

}  // namespace tools
