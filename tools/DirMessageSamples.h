// The directory messages by number, for the fuzz target and its seeds: one
// selector byte picks a reader (a message class, the status reply or an
// entity), the rest is what it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

// Packed examples, each led by its selector byte.
std::vector<std::vector<uint8_t>> DirMessageSeeds();

// Reads body with the reader the selector picks; when that succeeds, packs
// the result, reads that and packs again. False when the first read refuses
// the input; the two packs are returned for comparison.
bool DirMessageRoundTrip(uint8_t selector, const uint8_t* body, size_t size, std::vector<uint8_t>& first,
                         std::vector<uint8_t>& second, bool& pathsLoseSlashes);

}  // namespace tools
