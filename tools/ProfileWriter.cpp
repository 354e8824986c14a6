/*
 * Builds a profile's bytes in memory: the plain version, the chained name, the chained words, then
 * the sum. DefaultProfileFields fills the fields and WriteProfileBytes serialises them, so a
 * caller can alter fields between the two. Both chains XOR a plain value with the plain value
 * before it, while the sum runs over the plain values and leaves out the version.
 */
#include "tools/ProfileWriter.h"

#include <bit>

namespace tools {

namespace {

void PutBE(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

ProfileFields DefaultProfileFields(const std::string& name, uint32_t riderSkinId, uint32_t bikeSkinId) {
    ProfileFields f;
    f.name = name;
    f.riderSkinId = riderSkinId;
    f.bikeSkinId = bikeSkinId;
    f.options[0] = 1;
    f.options[1] = 1;
    static const uint32_t kBindings[][2] = {
        {0, 54},  {32, 263}, {1, 157}, {33, 266}, {2, 203},  {3, 205},  {4, 200}, {5, 208}, {6, 184}, {38, 264},
        {7, 39},  {39, 261}, {8, 40},  {40, 262}, {9, 52},   {41, 267}, {10, 53}, {42, 268}, {11, 14}, {12, 28},
        {44, 265}, {13, 201}, {14, 46}, {46, 25}, {15, 49},  {16, 88},  {17, 57}, {18, 31}, {19, 38}, {20, 2},
        {21, 3},  {22, 4},   {23, 5},  {24, 6},   {25, 7},   {26, 44},  {27, 45}, {28, 47}, {29, 48}, {30, 50},
    };
    for (const auto& b : kBindings) f.bindings[b[0]] = b[1];
    f.controls[0] = 1;
    f.controls[2] = 70;
    for (int i = 24; i < 28; ++i) f.values[i] = 10.0f;
    f.values[32] = 1.0f;
    f.values[33] = 100.0f;
    return f;
}

std::vector<uint8_t> WriteProfileBytes(const ProfileFields& f, ProfileDamage damage, size_t truncateTo) {
    std::vector<uint8_t> out;
    PutBE(out, f.version);
    uint32_t sum = 0;
    uint8_t before = 0;
    std::string name = f.name;
    if (damage != ProfileDamage::NameUnended) name.push_back('\0');
    for (char c : name) {
        // The cast to unsigned comes before the sum, so a byte such as 0xE9 adds 233 and not a
        // negative number.
        const uint8_t plain = static_cast<uint8_t>(c);
        out.push_back(static_cast<uint8_t>(plain ^ before));
        sum += plain;
        before = plain;
    }
    sum += kProfileChecksumAddend;
    std::vector<uint32_t> words;
    for (int32_t o : f.options) words.push_back(static_cast<uint32_t>(o));
    words.push_back(f.reserved);
    words.push_back(f.riderSkinId);
    words.push_back(f.bikeSkinId);
    for (uint32_t b : f.bindings) words.push_back(b);
    for (uint32_t c : f.controls) words.push_back(c);
    for (float v : f.values) words.push_back(std::bit_cast<uint32_t>(v));
    // The word chain starts again from 0; it does not carry on from the last name byte.
    uint32_t previous = 0;
    const size_t wordsAt = out.size();
    for (uint32_t w : words) {
        PutBE(out, w ^ previous);
        sum += w;
        previous = w;
    }
    // Word 70 is bindings[3], as 64 options and three single words come before it. The flip lands
    // in its lowest byte, and the sum still covers the undamaged values.
    if (damage == ProfileDamage::ChainBroken) out[wordsAt + 4 * 70 + 3] ^= 0x40;
    PutBE(out, damage == ProfileDamage::Checksum ? sum + 1 : sum);
    if (damage == ProfileDamage::Truncated && truncateTo < out.size()) out.resize(truncateTo);
    return out;
}

}  // namespace tools
