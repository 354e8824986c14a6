// Synthesised sounds for every name a race loads: the event sound bank, the
// engine and tyre loops of the three bike classes, the cheers and the rider
// voices. The demo data set packs them into the data file; tests write them
// as loose files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct RaceSoundFile {
    std::string name;            // the game's name, e.g. "ColSounds\\bangad.wav"
    std::vector<uint8_t> wav;    // a complete RIFF WAVE file
};

// Engine loop fundamentals in Hz, by class (0 the 125, 1 the 250, 2 the
// largest) and set slot (0-3 the constants, 4 decelerating without the
// brake, 5 with it, 6 tickover, 7 freerevs). Each loop holds a whole number
// of periods at the loop's rate; 0 for the skid and anything else.
double EngineFundamentalHz(int32_t bikeClass, int32_t slot);
constexpr uint32_t kEngineLoopRate = 22050;

// All of them, in a fixed order; the same bytes on every call.
const std::vector<RaceSoundFile>& BuildRaceSounds();

// Writes every file under folder (game names' backslashes as folders);
// false when one cannot be written.
bool WriteRaceSoundFiles(const std::string& folder);

}  // namespace tools
