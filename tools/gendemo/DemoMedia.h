// The demo's movies (the movie archive on the data drive) and its music
// (the disc's audio tracks as files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The folder of the program folder that stands for the game disc.
inline constexpr const char* kDemoDiscFolder = "Disc";
inline constexpr const char* kDemoMovieArchive = "Trelk2000/Movies.dat";
inline constexpr const char* kDemoIntroMovie = "Intro.bik";
inline constexpr const char* kDemoTutorialMovie = "Tutorial\\basiccntrl.bik";
// The tutorial's four sound tracks, one tone each.
inline constexpr double kDemoTutorialTones[4] = {440.0, 550.0, 660.0, 770.0};

std::vector<uint8_t> DemoIntroMovie(uint32_t frames = 60);
std::vector<uint8_t> DemoTutorialMovie();
// A movie archive of named movies.
std::vector<uint8_t> BuildMovieArchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& movies);
bool WriteDemoMovies(const std::string& dataRoot);

// A short tune as 16-bit PCM that repeats without a click.
std::vector<uint8_t> DemoTune(uint32_t seconds, uint32_t rate, uint16_t channels, uint32_t variant);
bool WriteDemoMusic(const std::string& dataRoot);

}  // namespace tools
