// Writes texture chunks ("TXTR" colour, "TXTA" colour and alpha) and the
// texture block of world chunks, for fixtures and the demo data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/BmpWriter.h"

namespace tools {

// Tag, 128-byte name, the colour picture as a stream bitmap and, when given,
// the alpha picture (an 8-bit grey ramp) after it.
std::vector<uint8_t> WriteTextureChunk(const std::string& name, const BmpPicture& colour,
                                       const BmpPicture* alpha = nullptr);

// An 8-bit grey-ramp picture of the given levels, top row first.
BmpPicture GreyAlphaPicture(uint32_t width, uint32_t height, const std::vector<uint8_t>& levels);

// Two words the game skips, the texture count, then the chunks.
std::vector<uint8_t> WriteTextureBlock(const std::vector<std::vector<uint8_t>>& chunks, uint32_t word0 = 0,
                                       uint32_t word1 = 0);

}  // namespace tools
