// The crypto library as this folder uses it. Included by this folder's
// sources only: no header outside it names the library.
#pragma once

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/asn.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/elgamal.h>
#include <cryptopp/filters.h>
#include <cryptopp/integer.h>
#include <cryptopp/md5.h>
#include <cryptopp/modes.h>
#include <cryptopp/nr.h>
#include <cryptopp/osrng.h>
#include <cryptopp/queue.h>

#include "BoreaApi/crypt/CryptKey.h"

namespace QELCrypt {

using NRSigner = CryptoPP::NR<CryptoPP::Weak::MD5>::Signer;
using NRVerifier = CryptoPP::NR<CryptoPP::Weak::MD5>::Verifier;
using ElGamalEncryptor = CryptoPP::ElGamal::Encryptor;
using ElGamalDecryptor = CryptoPP::ElGamal::Decryptor;

// The process's random pool: seeded from the system's entropy once, used
// under a lock (the library's pools are not thread-safe).
CryptoPP::RandomNumberGenerator& GetRandomPool();

// The integers of a key record: SEQUENCE {p, q, g, y [, x]}.
struct DLKeyNumbers {
    CryptoPP::Integer p, q, g, y, x;
    bool hasX = false;
};

// Decodes a key record; anything but exactly one well-formed sequence of
// four (or, with withX, five) sound numbers throws CryptException code 9.
DLKeyNumbers DecodeKeyNumbers(const uint8_t* bytes, size_t length, bool withX);
// Keys too small for the library's block and signature encodings are refused
// (code 9) before they are used: its arithmetic would run off its buffers.
void CheckUsableKey(const DLKeyNumbers& numbers);
std::string EncodeKeyNumbers(const DLKeyNumbers& numbers, bool withX);

// Rethrows a library exception as the kit's own (code 9).
[[noreturn]] void RaiseLibraryError(const CryptoPP::Exception& e, int32_t line, const char* file);

}  // namespace QELCrypt
