// The two lights of a race: "Ambient Light" and the "Sun", coloured by the
// loaded world's track info where it gives a colour or an intensity.
#pragma once

#include <cstdint>

struct DynamicLight;
struct LightDesc;

constexpr const char* AMBIENT_LIGHT_NAME = "Ambient Light";
constexpr const char* SUN_LIGHT_NAME = "Sun";

// The descriptions as the race adds them (after the world has loaded).
LightDesc RaceAmbientLightDesc();
LightDesc RaceSunLightDesc();
// Adds both; a light that cannot be added stays null. 0, or the first failure.
int32_t AddRaceLights(DynamicLight** ambient, DynamicLight** sun);
// Removes both (null ones are skipped) and clears the pointers.
void RemoveRaceLights(DynamicLight** ambient, DynamicLight** sun);
