/*
 * Turns the profile and the global BikeChoice into the skins and encoded setup sent to other
 * players, and takes a received setup back into BikeChoice. Both builders change BikeChoice before
 * computing from it, so they are not plain reads.
 */
#include "game/NetPlayerSetup.h"

#include "game/BikeSetup.h"
#include "game/Profile.h"

NetPlayerSettings BuildNetPlayerSettings(ProfileRecord& profile) {
    NetPlayerSettings s;
    s.bikeSkinId = GetProfileBikeSkin(profile);
    s.riderSkinId = GetProfileRiderSkin(profile);
    // Must come before the preset is written back and the setup computed, as both depend on the
    // refreshed BikeChoice.
    FillBikeChoiceFromProfile(profile);
    SetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE, static_cast<float>(BikeChoice.preset));
    BikeSetup setup;
    ComputeBikeSetup(setup);
    EncodeBikeSetup(setup, s.setup);
    return s;
}

NetPlayerSettings CurrentNetPlayerSettings(const ProfileRecord& profile) {
    NetPlayerSettings s;
    s.bikeSkinId = GetProfileBikeSkin(profile);
    s.riderSkinId = GetProfileRiderSkin(profile);
    // Only the two options are reloaded. Preset and custom values stay, so a setup taken from the
    // host is not replaced by the profile's own.
    BikeChoice.option0 = GetProfileOption(profile, 0);
    BikeChoice.option1 = GetProfileOption(profile, 1);
    BikeSetup setup;
    ComputeBikeSetup(setup);
    EncodeBikeSetup(setup, s.setup);
    return s;
}

namespace {
// Turns a fraction into 0-100, cutting off decimals: 0.5 gives 50, 1.7 gives 100, and a negative
// value gives 0. The first test catches NaN, which is not equal to itself.
int32_t Whole(float v) {
    if (!(v == v)) return 0;
    const float hundred = v * 100.0f;
    if (!(hundred > 0.0f)) return 0;
    return hundred >= 100.0f ? 100 : static_cast<int32_t>(hundred);
}
}  // namespace

void AdoptHostBikeSetup(const uint8_t setup[NET_SETUP_BYTES]) {
    BikeSetup s;
    // A record that cannot be decoded leaves BikeChoice untouched.
    if (!DecodeBikeSetup({setup, NET_SETUP_BYTES}, s)) return;
    // The record holds value 4, 2, 3 and 1 in that order; custom values are 1-4.
    const int32_t values[4] = {Whole(s.value1), Whole(s.value2), Whole(s.value3), Whole(s.value4)};
    int32_t preset = BIKE_PRESET_CUSTOM;
    // The loop condition ends the search at the first match, so of two equal presets the lower
    // number wins.
    for (int32_t p = 0; p <= BIKE_PRESET_SPECIAL && preset == BIKE_PRESET_CUSTOM; ++p) {
        bool same = true;
        for (int32_t i = 0; i < 4; ++i) same = same && static_cast<int32_t>(BikeSetupPresets[p][i]) == values[i];
        if (same) preset = p;
    }
    // The custom values are stored even when a preset matched.
    for (int32_t i = 0; i < 4; ++i) BikeChoice.custom[i] = values[i];
    BikeChoice.preset = preset;
}
