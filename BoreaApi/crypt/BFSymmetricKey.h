// A Blowfish session key: CBC with PKCS #5 padding and a fixed IV, the
// plaintext framed by its 32-bit little-endian length.
#pragma once

#include "BoreaApi/crypt/CryptKey.h"

#include <array>

namespace QELCrypt {

// Shared with every server and peer the kit talks to; the wire fixes it.
constexpr std::array<uint8_t, 8> BF_IV = {0x51, 0x45, 0x4C, 0x2D, 0x42, 0x46, 0x49, 0x56};
// The key lengths Blowfish takes; others are refused (code 2).
constexpr size_t BF_MIN_KEY = 4;
constexpr size_t BF_MAX_KEY = 56;
constexpr size_t BF_DEFAULT_KEY = 8;

class BFSymmetricKey final : public SymmetricKey {
public:
    BFSymmetricKey();
    BFSymmetricKey(size_t length, const uint8_t* bytes);
    BFSymmetricKey(const BFSymmetricKey& other);
    BFSymmetricKey& operator=(const BFSymmetricKey& other);
    ~BFSymmetricKey() override;

    // A new random key of that many bytes (0: 8).
    void Create(size_t length) override;
    void Create(size_t length, const uint8_t* bytes) override;
    void Dump(std::ostream& out) const override;
    CryptResult Encrypt(const uint8_t* data, uint32_t length) override;
    CryptResult Decrypt(const uint8_t* data, uint32_t length) override;

private:
    struct Cache;
    void ClearKeyCaches();
    std::unique_ptr<Cache> cache_;
};

}  // namespace QELCrypt
