#include "game/PlayerEntrant.h"

#include "game/Profile.h"
#include "game/SkinSet.h"

PlayerEntrantSetup PreparePlayerEntrant(const ProfileRecord& profile) {
    PlayerEntrantSetup e = {};
    FillBikeChoiceFromProfile(profile);
    e.engineClass = ComputeBikeSetup(e.setup);
    e.bikeSkinIndex = FindSkinIndex(BikeSkinSet, GetProfileBikeSkin(profile));
    e.riderSkinIndex = FindSkinIndex(RiderSkinSet, GetProfileRiderSkin(profile));
    return e;
}
