// Demo files built in code: the header, keyframes of a plausible bike and
// run-length control records, and each damaged form the loader must refuse.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/RiderState.h"

namespace tools {

// The world id the demo fuzz target's race has.
constexpr uint32_t kFuzzDemoWorldId = 1;

void AppendDemoHeader(std::vector<uint8_t>& out, uint32_t worldId);
// A keyframe of a bike standing at (x, y, z); the skins and the stunt as given.
void AppendDemoKeyframe(std::vector<uint8_t>& out, float x, float y, float z, int32_t riderSkin = 0,
                        int32_t bikeSkin = 0, uint8_t stunt = 0);
void AppendDemoControls(std::vector<uint8_t>& out, const ControlRecord& controls, uint8_t repeat);
// `keyframes` blocks of a keyframe and one record of 24 throttle steps.
std::vector<uint8_t> SampleDemo(uint32_t worldId, int32_t keyframes);

enum class DemoDamage {
    Short,              // 23 bytes
    OtherWorld,         // world id 1001
    HeaderWord0,
    CutInKeyframe,
    CutInControls,
    UnknownTag,         // tag 3
    RepeatZero,
    TooManyKeyframes,   // 2501
    NoKeyframeFirst,
    NotFinite,          // a NaN position
    Empty,              // the header alone
};
// A demo of `worldId` damaged one way; `capacity` sizes an oversized one.
std::vector<uint8_t> DamagedDemo(DemoDamage damage, uint32_t worldId);
// One byte more than a buffer of `capacity` takes.
std::vector<uint8_t> OversizedDemo(uint32_t worldId, size_t capacity);

}  // namespace tools

namespace tools {
struct Rider;
// The rider a headless playback plays onto: at the demo track's start, as
// every tool and test starts it, so their playbacks agree.
void StartReplayRider(Rider* rider);
// A demo of `steps` physics steps of the rider following the demo line (the
// world loaded), taped as the game's recorder tapes a ride from its first
// step: a keyframe every 25th step, run-length control records between.
std::vector<uint8_t> RiddenDemo(uint32_t worldId, Rider* rider, int32_t steps);
}  // namespace tools
