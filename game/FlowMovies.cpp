/*
 * Picks and plays the movies around a race and holds a few clean-up calls for the same moments.
 * The reward, game-over and podium tables each have a position in FlowMovies that moves on one
 * entry per call and returns to the start at the end. The movies go through PlayFlowMovie to
 * whatever FlowMoviePlayer points at. The remaining functions drop menu textures, turn the
 * profile's stored numbers into a checked BikeChoice and let go of the race controls.
 */
#include "game/FlowMovies.h"

#include <cmath>

#include "frame/MoviePlayback.h"
#include "game/BikeSetup.h"
#include "game/FrontEnd.h"
#include "game/Menu.h"
#include "game/MenuResources.h"
#include "game/Profile.h"
#include "platform/Music.h"
#include "sim/PlayerInput.h"

FlowMovieState FlowMovies;

// The pointers are not const, because the front end shuffles this table and the game-over table in
// place when it starts.
const char* RewardMovies[REWARD_MOVIE_COUNT] = {
    "Rewards\\deliriouslyhappy.bik", "Rewards\\dropbike.bik",          "Rewards\\funkychicken.bik",
    "Rewards\\handinokshape.bik",    "Rewards\\madflamengo.bik",       "Rewards\\shakehandsosomanner.bik",
    "Rewards\\shrugopenhands.bik",   "Rewards\\wooarmsup.bik",         "Rewards\\wooyeah.bik",
    "Rewards\\wooyeah2.bik",         "Rewards\\yeahbigthumbsup.bik",   "Rewards\\yeahclenchedfists.bik",
    "Rewards\\yeahthumbsup.bik"};

const char* GameOverMovies[GAME_OVER_MOVIE_COUNT] = {
    "GameOver\\bikeflat.bik",      "GameOver\\cancanrearwheelie.bik", "GameOver\\candybar.bik",
    "GameOver\\candybar05.bik",    "GameOver\\CANDYBAR1HAND.bik",     "GameOver\\candybar03.bik",
    "GameOver\\candybar02.bik",    "GameOver\\doublecancan.bik",      "GameOver\\jump01.bik",
    "GameOver\\jump03.bik",        "GameOver\\jump04.bik",            "GameOver\\nothing01.bik",
    "GameOver\\nothing02.bik",     "GameOver\\nothing03.bik",         "GameOver\\rearwheelie03.bik",
    "GameOver\\rearwheelie01.bik", "GameOver\\rearwheelie02.bik",     "GameOver\\reversethumbsup.bik",
    "GameOver\\saran02.bik",       "GameOver\\saranwrap.bik",         "GameOver\\superman02.bik",
    "GameOver\\superman04.bik",    "GameOver\\superman06.bik",        "GameOver\\superman07.bik",
    "GameOver\\superman08.bik",    "GameOver\\superman09.bik",        "GameOver\\superman01.bik",
    "GameOver\\supersuperman.bik", "GameOver\\supermanfliplegs.bik",  "GameOver\\thruster01.bik",
    "GameOver\\THRUSTER02.bik",    "GameOver\\thruster03.bik",        "GameOver\\trick02.bik",
    "GameOver\\trick03.bik",       "GameOver\\trick04.bik",           "GameOver\\trick06.bik",
    "GameOver\\turnbike90.bik",    "GameOver\\wheelcancan.bik",       "GameOver\\wheeliecancan.bik",
    "GameOver\\windsurf.bik"};

// The row is the set and the column the place: [1][2] is the CUP movie for third place. This table
// keeps its order.
const char* const PodiumMovies[PODIUM_SET_COUNT][3] = {
    {"Podium\\BOW_1ST_SOND.bik", "Podium\\BOW_2ND_SOND.bik", "Podium\\BOW_3RD_SOND.bik"},
    {"Podium\\CUP_1ST_SOND.bik", "Podium\\CUP_2ND_SOND.bik", "Podium\\CUP_3RD_SOND.bik"},
    {"Podium\\MFLEX_1ST_SOND.bik", "Podium\\MFLEX_2ND_SOND.bik", "Podium\\MFLEX_3RD_SOND.bik"},
    {"Podium\\PNCH_1ST_SOND.bik", "Podium\\PNCH_2ND_SOND.bik", "Podium\\PNCH_3RD_SOND.bik"},
};

namespace {
// Sends an index outside the table to 0 rather than taking a remainder: with 13 entries, both 13
// and -1 give 0.
int32_t Wrap(int32_t index, int32_t count) { return index < 0 || index >= count ? 0 : index; }
}  // namespace

void (*FlowMoviePlayer)(const char* name) = PlayMovie;

// A null or empty name, or a null player, plays nothing.
void PlayFlowMovie(const char* name) {
    if (name && name[0] && FlowMoviePlayer) FlowMoviePlayer(name);
}

void PlayRewardMovie() {
    StopMusic();
    // FlowMovies can be changed from outside, so the position is checked before it indexes the
    // table. At 12 the last movie plays and the position becomes 13 % 13 = 0.
    FlowMovies.nextReward = Wrap(FlowMovies.nextReward, REWARD_MOVIE_COUNT);
    PlayFlowMovie(RewardMovies[FlowMovies.nextReward]);
    FlowMovies.nextReward = (FlowMovies.nextReward + 1) % REWARD_MOVIE_COUNT;
}

void PlayGameOverMovie(int32_t notFinished) {
    StopMusic();
    FlowMovies.nextGameOver = Wrap(FlowMovies.nextGameOver, GAME_OVER_MOVIE_COUNT);
    PlayFlowMovie(notFinished ? SLUMP_MOVIE : GameOverMovies[FlowMovies.nextGameOver]);
    // Moves on even when the slump movie was played, so that entry is passed over until the next
    // round.
    FlowMovies.nextGameOver = (FlowMovies.nextGameOver + 1) % GAME_OVER_MOVIE_COUNT;
}

void PlayPodiumMovie(int32_t place) {
    StopMusic();
    FlowMovies.nextPodium = Wrap(FlowMovies.nextPodium, PODIUM_SET_COUNT);
    if (place >= 0 && place < 3) PlayFlowMovie(PodiumMovies[FlowMovies.nextPodium][place]);
    FlowMovies.nextPodium = (FlowMovies.nextPodium + 1) % PODIUM_SET_COUNT;
}

// Invalidates the loaded font and button textures but keeps their entries in the two arrays. Both
// are numbered from 1, so slot 0 is not touched.
void FreeFrontEndTextures() {
    RenderDeviceAdapter* a = FrontEnd.adapter;
    if (!a) return;
    for (int32_t f = 1; f <= FONT_COUNT; ++f)
        if (FontTextures[f]) a->InvalidateTableTexture(&MenuTextureTable, FontTextures[f]);
    for (int32_t s = 1; s <= BUTTON_SHEET_COUNT; ++s)
        if (ButtonSheetTextures[s]) a->InvalidateTableTexture(&MenuTextureTable, ButtonSheetTextures[s]);
}

namespace {

// A profile float as a whole number in lo..hi; NaN and out-of-range values
// take the default.
int32_t WholeIn(float v, int32_t lo, int32_t hi, int32_t fallback) {
    // Both tests must come before the cast, since converting NaN or a float too large for an int
    // is undefined. The fraction is cut first: for 0..100, 100.5 passes as 100 while 101 takes the
    // default.
    if (!std::isfinite(v)) return fallback;
    const float t = std::trunc(v);
    if (t < static_cast<float>(lo) || t > static_cast<float>(hi)) return fallback;
    return static_cast<int32_t>(t);
}

// Options run from 0 to 2; anything else becomes 1.
int32_t OptionIn(int32_t v) { return v >= 0 && v <= 2 ? v : 1; }

}  // namespace

// Copies the bike setup from the current profile into BikeChoice, replacing bad values with
// defaults. Without a profile, BikeChoice stays as it was.
void FillPlayerRiderSlot() {
    if (!CurrentProfile) return;
    ProfileRecord& p = *CurrentProfile;
    BikeChoice.option0 = OptionIn(GetProfileOption(p, 0));
    BikeChoice.option1 = OptionIn(GetProfileOption(p, 1));
    BikeChoice.preset = WholeIn(GetProfileValue(p, PROFILE_VALUE_SETUP_CHOICE), 0, BIKE_PRESET_CUSTOM, 1);
    for (int32_t i = 0; i < 4; ++i)
        BikeChoice.custom[i] = WholeIn(GetProfileValue(p, PROFILE_VALUE_CUSTOM_SETUP + i), 0, 100, 10);
    // Stores the checked preset back, so a stored 2.7 becomes 2 in the profile. The options and
    // custom values are corrected in BikeChoice alone.
    SetProfileValue(p, PROFILE_VALUE_SETUP_CHOICE, static_cast<float>(BikeChoice.preset));
}

// Zero unbinds the actions and keeps the controller device; any other value releases the device.
void ReleaseRaceControls(int32_t release) {
    if (release)
        ReleaseControllerDevice();
    else
        UnbindControllerActions();
}
