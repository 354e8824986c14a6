// Family 1 certificate: binds a user of a community to an ElGamal public key.
#pragma once

#include "BoreaApi/crypt/AuthFamilyBuffer.h"

namespace QELAuth {

// Callers use Pack and Unpack of the base, not PackData and UnpackData, which rely on the header
// being in raw_ already.
class Auth1Certificate : public AuthCertificateBase {
public:
    static constexpr uint16_t FAMILY = 1;
    // Header plus two 4-byte ids, trust level and key length: 22 bytes, the least that Unpack
    // accepts.
    static constexpr size_t FIXED_LENGTH = FAMILY_HEADER_LENGTH + 12;

    Auth1Certificate(uint32_t userId = 0, uint32_t communityId = 0, uint16_t trustLevel = 0)
        : UserId(userId), CommunityId(communityId), TrustLevel(trustLevel) {}
    // Unpacks; a zero-length key inside throws CryptException code 2.
    Auth1Certificate(const uint8_t* raw, size_t length) { Unpack(raw, length); }
    Auth1Certificate(const Auth1Certificate&) = default;
    Auth1Certificate& operator=(const Auth1Certificate&) = default;

    int Compare(const AuthFamilyBuffer& other) const override;
    // Pack writes this number into the first two bytes, and Unpack refuses a block that carries
    // another.
    uint16_t GetFamily() const override { return FAMILY; }
    void Dump(std::ostream& out) const override;
    size_t GetPackedLength(bool minimumOnly) const override;
    bool PackData() override;
    bool UnpackData() override;

    uint32_t UserId;
    uint32_t CommunityId;
    uint16_t TrustLevel;
    QELCrypt::EGPublicKey PublicKey;

protected:
    // Unpack calls this on refusal and on an exception, so no key of an earlier block stays
    // usable.
    void Forget() override {
        AuthFamilyBuffer::Forget();
        PublicKey = QELCrypt::EGPublicKey();
    }
};

}  // namespace QELAuth
