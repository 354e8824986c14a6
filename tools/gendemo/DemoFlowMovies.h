// The short movies around the game flow: the two makers' logos played before
// the intro, the tutorial's lessons, and the reward, game-over, podium,
// slump and outro movies. Each is a few frames of a card in its list's
// colour with marks that count its place in the list, and a tone.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// Colours (0xRRGGBB) of the cards by list.
inline constexpr uint32_t kDemoRewardColour = 0x20A040;
inline constexpr uint32_t kDemoGameOverColour = 0xA02828;
inline constexpr uint32_t kDemoPodiumColour = 0xC8A020;
inline constexpr uint32_t kDemoSlumpColour = 0x505060;
inline constexpr uint32_t kDemoOutroColour = 0x2040A0;
inline constexpr uint32_t kDemoMarkColour = 0xF0F0F0;

inline constexpr uint32_t kDemoRewardMovieCount = 13;
inline constexpr uint32_t kDemoGameOverMovieCount = 40;
inline constexpr uint32_t kDemoPodiumMovieCount = 12;
inline constexpr uint32_t kDemoLessonCount = 10;

extern const char* const kDemoRewardMovies[kDemoRewardMovieCount];
extern const char* const kDemoGameOverMovies[kDemoGameOverMovieCount];
extern const char* const kDemoPodiumMovies[kDemoPodiumMovieCount];
// The first lesson is the tutorial movie of DemoMedia; the other nine follow.
extern const char* const kDemoLessonMovies[kDemoLessonCount];

// A 1 s, 64 x 48, 4 frames a second card: the colour, and index + 1 white
// 4 x 4 marks, eight to a row at steps of 8 pixels from (2, 2).
std::vector<uint8_t> DemoFlowCard(uint32_t colour, uint32_t index, double toneHz);
// A 2 s, 128 x 96 lesson card with its number in large digits and a tone on
// each of four sound tracks (one a language).
std::vector<uint8_t> DemoLessonCard(uint32_t lesson);
// A 1 s maker's logo card.
std::vector<uint8_t> DemoLogoMovie(const char* word, uint32_t colour, double toneHz);

// Every movie of this file, by archive name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoFlowMovies();

}  // namespace tools
