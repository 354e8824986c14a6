/*
 * Builds the descriptions of a race's two lights from fixed defaults overlaid with track info
 * values, and adds or removes the pair through pointers that the caller keeps.
 */
#include "world/RaceLights.h"

#include "render/DynamicLights.h"
#include "world/TrackInfo.h"

namespace {

// A track info colour, when it has one, replaces the default.
void TakeColour(uint32_t packed, LightDesc* d) {
    // Black needs a nonzero top byte, which is otherwise ignored: 0x00FF8000 gives 255, 128, 0.
    if (packed == 0) return;
    d->red = static_cast<float>((packed >> 16) & 0xFF);
    d->green = static_cast<float>((packed >> 8) & 0xFF);
    d->blue = static_cast<float>(packed & 0xFF);
}

}  // namespace

LightDesc RaceAmbientLightDesc() {
    LightDesc d = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 255.0f, 255.0f, 255.0f, 0.4f, LIGHT_AMBIENT, 100.0f, 100.0f,
                   AMBIENT_LIGHT_NAME, nullptr};
    TakeColour(GetAmbientColour(), &d);
    if (const float i = GetAmbientIntensity(); i != 0.0f) d.intensity = i;
    return d;
}

LightDesc RaceSunLightDesc() {
    LightDesc d = {0.0f, 0.0f, 500.0f, 0.0f, 0.0f, -1.0f, 255.0f, 200.0f, 100.0f, 1.0f, LIGHT_POINT, 10000.0f, 10000.0f,
                   SUN_LIGHT_NAME, nullptr};
    TakeColour(GetSunColour(), &d);
    if (const float i = GetSunIntensity(); i != 0.0f) d.intensity = i;
    return d;
}

int32_t AddRaceLights(DynamicLight** ambient, DynamicLight** sun) {
    const LightDesc a = RaceAmbientLightDesc(), s = RaceSunLightDesc();
    const int32_t first = AddLight(&a, ambient);
    // The sun is tried even when the ambient light failed, so one failure does not cost the other
    // light.
    const int32_t second = AddLight(&s, sun);
    return first != 0 ? first : second;
}

void RemoveRaceLights(DynamicLight** ambient, DynamicLight** sun) {
    for (DynamicLight** l : {ambient, sun}) {
        if (l && *l) RemoveLight(*l);
        // Clearing the pointer makes a second call harmless.
        if (l) *l = nullptr;
    }
}
