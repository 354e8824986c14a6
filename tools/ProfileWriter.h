// Writes profile files: the game's own format (big-endian words, the name and
// the 259 words each chained by XOR, a closing sum), whole or damaged, for the
// demo data, the tests and the fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The sum's fixed addend; the game's reader holds the same value.
constexpr uint32_t kProfileChecksumAddend = 0x54324B30;

struct ProfileFields {
    uint32_t version = 1;
    std::string name;  // written as given, then its zero (keep it to 19 bytes for a valid file)
    int32_t options[64] = {};
    uint32_t reserved = 1;
    uint32_t riderSkinId = 0;
    uint32_t bikeSkinId = 0;
    uint32_t bindings[64] = {};
    uint32_t controls[64] = {};
    float values[64] = {};
};

// A new player's fields as the game makes them, with the given skin ids.
ProfileFields DefaultProfileFields(const std::string& name, uint32_t riderSkinId, uint32_t bikeSkinId);

enum class ProfileDamage {
    None,
    Checksum,      // the closing sum is one off
    Truncated,     // cut to truncateTo bytes
    NameUnended,   // the name's zero is left out
    ChainBroken,   // one stored word flipped, so every word after it decodes wrong
};

std::vector<uint8_t> WriteProfileBytes(const ProfileFields& fields, ProfileDamage damage = ProfileDamage::None,
                                       size_t truncateTo = 0);

}  // namespace tools
