// The one shuffle of the game: Fisher-Yates over a draw of 0..32767. Sorting
// with a random comparator is no shuffle (the sorts may misbehave on it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

template <typename T, typename Draw>
void ShuffleItems(T* items, size_t count, Draw draw) {
    for (size_t i = count; i > 1; --i) {
        // Two draws make 30 bits, so the modulo barely favours any place.
        const uint32_t r = static_cast<uint32_t>(draw()) << 15 | static_cast<uint32_t>(draw());
        const size_t j = r % i;
        std::swap(items[i - 1], items[j]);
    }
}
