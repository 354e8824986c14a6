// The resources the patch program carries in itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace patch {

// The bytes of resource `id` of the patch's own kind and their count; null
// (and 0) for an id it does not carry.
const uint8_t* LoadPatchResource(int id, size_t* size);

}  // namespace patch
