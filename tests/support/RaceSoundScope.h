// The race's sounds loaded on a SoundRig the way the race set-up loads them
// (engines of a bike class, the event sound bank, the voices) and freed
// again at the end of the scope, before the rig goes.
#pragma once

#include <memory>

#include "sim/BikeSounds.h"
#include "sim/RiderVoices.h"
#include "tests/support/SoundRig.h"
#include "world/EventSounds.h"

namespace testsupport {

class RaceSoundScope {
public:
    explicit RaceSoundScope(int32_t bikeClass = 0, os::AudioDevice* device = nullptr)
        : rig(std::make_unique<SoundRig>(true, device)) {
        loaded = LoadBikeSounds(bikeClass) == 0 && LoadEventSounds() == 0 && LoadRiderVoices() == 0;
    }
    ~RaceSoundScope() {
        FreeEventSounds();
        FreeRiderVoices();
        FreeBikeSounds();
    }
    RaceSoundScope(const RaceSoundScope&) = delete;
    RaceSoundScope& operator=(const RaceSoundScope&) = delete;

    std::unique_ptr<SoundRig> rig;
    bool loaded = false;
};

}  // namespace testsupport
