// Seeds of the kit's authentication fuzz target: certificates, key blocks,
// peer-authentication messages and key records, signed with a key made when
// the seeds are written.
#pragma once

#include "tools/FuzzSeeds.h"

namespace tools {

// The target's input: one byte naming the kind (see fuzz/fuzz_kit_auth.cpp), then the bytes.
enum KitAuthFuzzKind : uint8_t {
    KIT_FUZZ_CERTIFICATE = 0,
    KIT_FUZZ_KEY_BLOCK = 1,
    KIT_FUZZ_MESSAGE = 2,
    KIT_FUZZ_KEY = 3,
    // Received by identities and authenticated sockets: the servers' login
    // and key-block replies (the target's session key), and encrypted frames
    // of a session with that key (stream, then datagram).
    KIT_FUZZ_LOGIN_REPLY = 4,
    KIT_FUZZ_KEY_BLOCK_REPLY = 5,
    KIT_FUZZ_STREAM_FRAME = 6,
    KIT_FUZZ_DATAGRAM_FRAME = 7,
    KIT_FUZZ_KINDS = 8,
};

// The session key the target decrypts login replies and frames with.
constexpr uint8_t KIT_FUZZ_SESSION_KEY[8] = {0x51, 0x7E, 0x1A, 0x09, 0xC3, 0x44, 0x2D, 0xB8};
constexpr uint16_t KIT_FUZZ_SESSION_ID = 0x0203;

FuzzSeedSet KitAuthFuzzSeeds();

}  // namespace tools
