// Writers of the authentication servers' signed blocks (family buffers,
// certificates, public-key blocks) and of the peer-authentication messages,
// byte by byte: fixtures for the kit's tests and seeds for its fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QELCrypt {
class EGPrivateKey;
}

namespace tools {

struct FamilyHeader {
    uint16_t family = 1;
    uint32_t issueTime = 0;
    uint32_t expireTime = 0;
};

struct CertificateFields {
    FamilyHeader header;
    uint32_t userId = 1;
    uint32_t communityId = 1;
    uint16_t trustLevel = 0;
    std::vector<uint8_t> key;  // DER public key record
};

struct KeyBlockFields {
    FamilyHeader header;
    uint16_t blockId = 0;
    std::vector<std::vector<uint8_t>> keys;
};

std::vector<uint8_t> WriteFamilyHeader(const FamilyHeader& header);
// Header and data part, unsigned.
std::vector<uint8_t> WriteCertificateData(const CertificateFields& fields);
std::vector<uint8_t> WriteKeyBlockData(const KeyBlockFields& fields);
// Appends the NR/MD5 signature of the key over the bytes.
std::vector<uint8_t> AppendSignature(std::vector<uint8_t> data, QELCrypt::EGPrivateKey& key);
inline std::vector<uint8_t> WriteCertificate(const CertificateFields& f, QELCrypt::EGPrivateKey& signer) {
    return AppendSignature(WriteCertificateData(f), signer);
}
inline std::vector<uint8_t> WriteKeyBlock(const KeyBlockFields& f, QELCrypt::EGPrivateKey& signer) {
    return AppendSignature(WriteKeyBlockData(f), signer);
}

// The public key record of a private key, as bytes.
std::vector<uint8_t> PublicKeyRecord(const QELCrypt::EGPrivateKey& key);

// Peer-authentication messages of service 203 with their 8-byte header.
std::vector<uint8_t> WriteAuthRequest(uint8_t authMode, uint8_t encryptMode, uint16_t encryptFlags,
                                      const std::vector<uint8_t>& certificate);
std::vector<uint8_t> WriteAuthChallenge1(const std::vector<uint8_t>& secret, const std::vector<uint8_t>& certificate);
std::vector<uint8_t> WriteAuthChallenge2(const std::vector<uint8_t>& raw);
std::vector<uint8_t> WriteAuthComplete(int16_t status, const std::vector<uint8_t>& raw, uint16_t sessionId,
                                       const std::vector<std::string>& errorTexts = {});

}  // namespace tools
