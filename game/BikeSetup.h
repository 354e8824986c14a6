// The player's bike choice (two options and a preset or four custom values)
// and the setup record it gives the race entrant and the network settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct ProfileRecord;

constexpr int32_t BIKE_PRESET_SPECIAL = 3;
constexpr int32_t BIKE_PRESET_CUSTOM = 4;
constexpr size_t BIKE_SETUP_SIZE = 24;
// Setup values are setup numbers (0-100) times this; the special preset's
// 100 gives 1.001, so whoever clamps setup values must admit that.
constexpr float BIKE_SETUP_SCALE = 0.01001f;
constexpr float BIKE_SETUP_VALUE_MAX = 100.0f * BIKE_SETUP_SCALE;

struct BikeChoiceRecord {
    int32_t option0;    // 0-2
    int32_t option1;    // 0-2
    int32_t preset;     // 0-2, 3 special, 4 custom
    int32_t custom[4];  // setup values 1-4, 0-100
};

// Filled before a session, a join, a host or a start.
extern BikeChoiceRecord BikeChoice;

// Stored little-endian in this order.
struct BikeSetup {
    int32_t option0;
    float value4;
    float value2;
    float value3;
    float value1;
    int32_t option1;
};

// value1-value4 of presets 0-3.
extern const float BikeSetupPresets[4][4];

// The profile's options 0 and 1, setup choice (value 32) and custom values (24-27).
void FillBikeChoiceFromProfile(const ProfileRecord& profile);
// The setup for BikeChoice; returns the engine class 0-2. A preset outside
// 0-4 counts as preset 1, an option outside 0-2 as 1, custom values are held
// to 0-100.
int32_t ComputeBikeSetup(BikeSetup& out);

void EncodeBikeSetup(const BikeSetup& setup, uint8_t out[BIKE_SETUP_SIZE]);
// False (out untouched) unless 24 bytes are given. Options outside 0-2 become
// 1; values that are not numbers become 0, others are held to 0..1.001.
bool DecodeBikeSetup(std::span<const uint8_t> bytes, BikeSetup& out);
