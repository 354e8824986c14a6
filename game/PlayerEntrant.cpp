/*
 * Turns a profile into the skin indices, bike setup and engine class a race uses. Starting fills
 * one static profile, makes it current, loads the skin sets and derives the entrant; stopping
 * frees the sets and clears the current profile.
 */
#include "game/PlayerEntrant.h"

#include "game/Profile.h"
#include "sim/SkinSet.h"

PlayerEntrantSetup PreparePlayerEntrant(const ProfileRecord& profile) {
    PlayerEntrantSetup e = {};
    // Must come before ComputeBikeSetup, which is given no profile.
    FillBikeChoiceFromProfile(profile);
    e.engineClass = ComputeBikeSetup(e.setup);
    e.bikeSkinIndex = FindSkinIndex(BikeSkinSet, GetProfileBikeSkin(profile));
    e.riderSkinIndex = FindSkinIndex(RiderSkinSet, GetProfileRiderSkin(profile));
    return e;
}

PlayerEntrantSetup StandInPlayerEntrant = {};

namespace {
ProfileRecord g_standInProfile;
}

void StartStandInPlayer(RenderDeviceAdapter* adapter, const char* programFolder, const char* lastProfile,
                        const char* bikeSkinsFolder, const char* riderSkinsFolder) {
    InitProfile(g_standInProfile);
    ProfileFolderFailed = InitProfileFolder(programFolder) != 0;
    if (ProfileFolderFailed || !lastProfile || !lastProfile[0] || LoadProfile(g_standInProfile, lastProfile) != 0)
        InitProfile(g_standInProfile);
    CurrentProfile = &g_standInProfile;
    LoadModelSkinSets(adapter, bikeSkinsFolder, riderSkinsFolder);
    // Comes after the skin sets are loaded, because the profile's skin ids are looked up in them.
    StandInPlayerEntrant = PreparePlayerEntrant(g_standInProfile);
}

void StopStandInPlayer() {
    FreeModelSkinSets();
    CurrentProfile = nullptr;
}
