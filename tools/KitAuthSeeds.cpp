#include "tools/KitAuthSeeds.h"

#include <algorithm>

#include "BoreaApi/crypt/EGKeys.h"
#include "tools/AuthBlockWriter.h"

namespace tools {

namespace {

std::vector<uint8_t> Tagged(uint8_t kind, const std::vector<uint8_t>& bytes) {
    // Sized at once: GCC 12 release builds warn about inserting behind a one-element vector.
    std::vector<uint8_t> out(1 + bytes.size(), kind);
    std::copy(bytes.begin(), bytes.end(), out.begin() + 1);
    return out;
}

}  // namespace

FuzzSeedSet KitAuthFuzzSeeds() {
    FuzzSeedSet set{"fuzz_kit_auth", {}};
    QELCrypt::EGPrivateKey authority, user;
    authority.Create(0);
    user.Create(0);
    const std::vector<uint8_t> userKey = PublicKeyRecord(user);
    // A small record the target decodes quickly: p = 167, q = 83, g = 4, y = 22.
    const std::vector<uint8_t> smallKey = {0x30, 0x0D, 0x02, 0x02, 0x00, 0xA7, 0x02, 0x01,
                                           0x53, 0x02, 0x01, 0x04, 0x02, 0x01, 0x16};

    CertificateFields cert;
    cert.header = {1, 1000, 4600};
    cert.userId = 42;
    cert.communityId = 7;
    cert.trustLevel = 1;
    cert.key = userKey;
    const std::vector<uint8_t> signedCert = WriteCertificate(cert, authority);
    set.seeds.push_back({"cert_signed", Tagged(KIT_FUZZ_CERTIFICATE, signedCert)});
    cert.key = smallKey;
    std::vector<uint8_t> smallCert = WriteCertificateData(cert);
    smallCert.push_back(0);
    set.seeds.push_back({"cert_small_key", Tagged(KIT_FUZZ_CERTIFICATE, smallCert)});

    KeyBlockFields block;
    block.header = {1, 1000, 90000};
    block.blockId = 3;
    block.keys = {PublicKeyRecord(authority), smallKey};
    set.seeds.push_back({"keyblock_signed", Tagged(KIT_FUZZ_KEY_BLOCK, WriteKeyBlock(block, authority))});
    block.keys = {smallKey, smallKey, {1, 2}};
    std::vector<uint8_t> three = WriteKeyBlockData(block);
    three.push_back(0);
    set.seeds.push_back({"keyblock_three", Tagged(KIT_FUZZ_KEY_BLOCK, three)});

    const std::vector<uint8_t> secret = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    set.seeds.push_back({"msg_request", Tagged(KIT_FUZZ_MESSAGE, WriteAuthRequest(1, 1, 0, signedCert))});
    set.seeds.push_back({"msg_challenge1", Tagged(KIT_FUZZ_MESSAGE, WriteAuthChallenge1(secret, signedCert))});
    set.seeds.push_back({"msg_challenge2", Tagged(KIT_FUZZ_MESSAGE, WriteAuthChallenge2(secret))});
    set.seeds.push_back({"msg_complete", Tagged(KIT_FUZZ_MESSAGE, WriteAuthComplete(0, secret, 17))});
    set.seeds.push_back({"msg_complete_failed", Tagged(KIT_FUZZ_MESSAGE, WriteAuthComplete(-14, {}, 0, {"busy", "x"}))});

    set.seeds.push_back({"key_small", Tagged(KIT_FUZZ_KEY, smallKey)});
    set.seeds.push_back({"key_user", Tagged(KIT_FUZZ_KEY, userKey)});
    return set;
}

}  // namespace tools
