// Seed inputs for the fuzz targets: valid files of every format the game
// reads, made with the same writers as the demo data, in the layout each
// target expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct FuzzSeed {
    std::string name;            // file name inside the target's folder
    std::vector<uint8_t> bytes;
};

struct FuzzSeedSet {
    std::string target;          // the fuzz target's name, e.g. "fuzz_bmp"
    std::vector<FuzzSeed> seeds;
};

std::vector<FuzzSeedSet> BuildFuzzSeeds();

// Writes each set into folder/<target>/; false when a file cannot be written.
bool WriteFuzzSeeds(const std::string& folder, const std::vector<FuzzSeedSet>& sets);

}  // namespace tools
