// Inputs of the directory's game-record reader: a listed entity's display
// name and its first data object, laid out as the fuzz target reads them
// (name length, UTF-16LE name, type length, type, data).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/GameDirectory.h"
#include "tools/FuzzSeeds.h"

namespace tools {

std::vector<uint8_t> ServiceInfoInput(const std::u16string& name, const std::string& type,
                                      const std::vector<uint8_t>& data);
std::vector<uint8_t> ServiceInfoBytes(const ServiceInfoRecord& record);
FuzzSeedSet ServiceInfoSeedSet();

}  // namespace tools
