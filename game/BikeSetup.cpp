/*
 * Turns the player's bike choice into a setup record and converts that record to and from its 24
 * stored bytes. FillBikeChoiceFromProfile copies the profile into the global BikeChoice as it
 * stands; ComputeBikeSetup reads it from there, repairs it and scales it, so the filling has to
 * come first. EncodeBikeSetup and DecodeBikeSetup must keep to the same field order.
 */
#include "game/BikeSetup.h"

#include "game/FrontEndCalls.h"
#include "game/Profile.h"
#include "base/ByteOrder.h"

BikeChoiceRecord BikeChoice = {1, 1, 1, {10, 10, 10, 10}};

const float BikeSetupPresets[4][4] = {
    {64.0f, 48.0f, 25.0f, 12.0f},
    {23.0f, 41.0f, 39.0f, 21.0f},
    {11.0f, 36.0f, 59.0f, 44.0f},
    {100.0f, 100.0f, 100.0f, 100.0f},
};

namespace {

int32_t OptionOrDefault(int32_t v) { return v >= 0 && v <= 2 ? v : 1; }

float HeldValue(float v) {
    // NaN has to go first: both comparisons below are false for it and would let it through.
    if (v != v) return 0.0f;
    return v < 0.0f ? 0.0f : v > BIKE_SETUP_VALUE_MAX ? BIKE_SETUP_VALUE_MAX : v;
}

}  // namespace

void FillBikeChoiceFromProfile(const ProfileRecord& profile) {
    BikeChoice.option0 = GetProfileOption(profile, 0);
    BikeChoice.option1 = GetProfileOption(profile, 1);
    BikeChoice.preset = FloatToInt32(GetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE));
    for (int i = 0; i < 4; ++i)
        BikeChoice.custom[i] = FloatToInt32(GetProfileValue(profile, PROFILE_VALUE_CUSTOM_SETUP + i));
}

int32_t ComputeBikeSetup(BikeSetup& out) {
    out.option0 = OptionOrDefault(BikeChoice.option0);
    out.option1 = OptionOrDefault(BikeChoice.option1);
    int32_t preset = BikeChoice.preset;
    // Keeps the index within the table's four rows, since 4 takes the custom branch.
    if (preset < 0 || preset > BIKE_PRESET_CUSTOM) preset = 1;
    float v[4];
    for (int i = 0; i < 4; ++i) {
        if (preset == BIKE_PRESET_CUSTOM) {
            const int32_t c = BikeChoice.custom[i];
            v[i] = static_cast<float>(c < 0 ? 0 : c > 100 ? 100 : c);
        } else {
            v[i] = BikeSetupPresets[preset][i];
        }
        v[i] *= BIKE_SETUP_SCALE;
    }
    out.value1 = v[0];
    out.value2 = v[1];
    out.value3 = v[2];
    out.value4 = v[3];
    if (preset < BIKE_PRESET_SPECIAL) return preset;
    if (preset == BIKE_PRESET_SPECIAL) return 2;
    // Custom setups get their class from the fourth value: 32 scales to 0.3203 and gives 0, 33
    // gives 1, 66 gives 2.
    return out.value4 < 0.33f ? 0 : out.value4 < 0.66f ? 1 : 2;
}

void EncodeBikeSetup(const BikeSetup& s, uint8_t out[BIKE_SETUP_SIZE]) {
    WriteU32LE(out + 0, static_cast<uint32_t>(s.option0));
    WriteF32LE(out + 4, s.value4);
    WriteF32LE(out + 8, s.value2);
    WriteF32LE(out + 12, s.value3);
    WriteF32LE(out + 16, s.value1);
    WriteU32LE(out + 20, static_cast<uint32_t>(s.option1));
}

bool DecodeBikeSetup(std::span<const uint8_t> bytes, BikeSetup& out) {
    if (bytes.size() != BIKE_SETUP_SIZE) return false;
    ByteReader r(bytes);
    BikeSetup s;
    s.option0 = OptionOrDefault(r.I32());
    s.value4 = HeldValue(r.F32());
    s.value2 = HeldValue(r.F32());
    s.value3 = HeldValue(r.F32());
    s.value1 = HeldValue(r.F32());
    s.option1 = OptionOrDefault(r.I32());
    out = s;
    return true;
}
