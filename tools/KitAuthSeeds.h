// Seeds of the kit's authentication fuzz target: certificates, key blocks,
// peer-authentication messages and key records, signed with a key made when
// the seeds are written.
#pragma once

#include "tools/FuzzSeeds.h"

namespace tools {

// The target's input: one byte naming the kind (see fuzz/fuzz_kit_auth.cpp), then the bytes.
enum KitAuthFuzzKind : uint8_t { KIT_FUZZ_CERTIFICATE = 0, KIT_FUZZ_KEY_BLOCK = 1, KIT_FUZZ_MESSAGE = 2, KIT_FUZZ_KEY = 3 };

FuzzSeedSet KitAuthFuzzSeeds();

}  // namespace tools
