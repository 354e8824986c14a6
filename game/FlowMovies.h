// The movies the game flow plays around races (rewards, game over, podiums,
// the slump and the outro) and the clean-up calls around a race: dropping
// the front end's textures, publishing the rider choice and releasing the
// race controls.
#pragma once

#include <cstdint>

constexpr int32_t REWARD_MOVIE_COUNT = 13;
constexpr int32_t GAME_OVER_MOVIE_COUNT = 40;
constexpr int32_t PODIUM_SET_COUNT = 4;
extern const char* RewardMovies[REWARD_MOVIE_COUNT];
extern const char* GameOverMovies[GAME_OVER_MOVIE_COUNT];
extern const char* const PodiumMovies[PODIUM_SET_COUNT][3];
inline constexpr const char* SLUMP_MOVIE = "Rewards\\slump.bik";
inline constexpr const char* OUTRO_MOVIE = "outro.bik";

struct FlowMovieState {
    int32_t nextReward = 0;
    int32_t nextGameOver = 0;
    int32_t nextPodium = 0;
};
extern FlowMovieState FlowMovies;

// Where the flow's movies go (tests record the names).
extern void (*FlowMoviePlayer)(const char* name);
void PlayFlowMovie(const char* name);
void PlayRewardMovie();
// Not finished (retired or abandoned): the slump movie.
void PlayGameOverMovie(int32_t notFinished);
// Place 0-2; others play nothing but still move to the next set.
void PlayPodiumMovie(int32_t place);
void FreeFrontEndTextures();
void FillPlayerRiderSlot();
// release: also let go of the force-feedback device.
void ReleaseRaceControls(int32_t release);
