/*
 * Stateless helpers: a device name is hashed into a 16-byte id, an all-zero id is recognised, and
 * a volume becomes a linear factor.
 */
#include "os/Audio.h"

#include <cmath>

namespace os {

AudioDeviceId AudioDeviceIdFromName(std::string_view name) {
    // Two 64-bit FNV-1a hashes with different offsets; stable across runs and builds.
    std::uint64_t a = 0xCBF29CE484222325ull;
    std::uint64_t b = 0x84222325CBF29CE4ull;
    for (char c : name) {
        a = (a ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
        b = (b ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
        // Both hashes share one multiplier; folding high bits down makes this one differ in more
        // than its start value.
        b ^= b >> 29;
    }
    AudioDeviceId id{};
    for (int i = 0; i < 8; ++i) {
        id[i] = static_cast<std::uint8_t>(a >> (8 * i));
        id[8 + i] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    if (IsDefaultAudioDeviceId(id)) id[0] = 1;
    return id;
}

bool IsDefaultAudioDeviceId(const AudioDeviceId& id) {
    for (std::uint8_t v : id)
        if (v != 0) return false;
    return true;
}

float GainFromMillibels(std::int32_t millibels) {
    if (millibels <= -10000) return 0.0f;
    if (millibels >= 0) return 1.0f;
    // Gain falls tenfold per 2000: -2000 gives 0.1, -600 about 0.5.
    return static_cast<float>(std::pow(10.0, static_cast<double>(millibels) / 2000.0));
}

}  // namespace os
