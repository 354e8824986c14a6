// Family 1 public-key block: the authentication servers' own keys.
#pragma once

#include "BoreaApi/crypt/AuthFamilyBuffer.h"

#include <vector>

namespace QELAuth {

class Auth1PublicKeyBlock : public AuthPublicKeyBlockBase {
public:
    static constexpr uint16_t FAMILY = 1;
    static constexpr size_t FIXED_LENGTH = FAMILY_HEADER_LENGTH + 4;

    explicit Auth1PublicKeyBlock(uint16_t blockId = 0) : AuthPublicKeyBlockBase(blockId) {}
    // Unpacks; a zero-length key inside throws CryptException code 2.
    Auth1PublicKeyBlock(const uint8_t* raw, size_t length) : AuthPublicKeyBlockBase(0) { Unpack(raw, length); }
    Auth1PublicKeyBlock(const Auth1PublicKeyBlock&) = default;
    Auth1PublicKeyBlock& operator=(const Auth1PublicKeyBlock&) = default;

    int Compare(const AuthFamilyBuffer& other) const override;
    uint16_t GetFamily() const override { return FAMILY; }
    void Dump(std::ostream& out) const override;
    size_t GetPackedLength(bool minimumOnly) const override;
    bool PackData() override;
    bool UnpackData() override;

    // True at the first key of the list whose signature check accepts it.
    bool VerifyFamilyBuffer(const AuthFamilyBuffer& buffer);
    QELCrypt::CryptResult EncryptWithFirstKey(const uint8_t* data, uint32_t length);

    std::vector<QELCrypt::EGPublicKey> Keys;

protected:
    void Forget() override {
        AuthFamilyBuffer::Forget();
        Keys.clear();
    }
};

}  // namespace QELAuth
