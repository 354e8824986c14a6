/*
 * Turns plain field structs and message arguments into byte vectors with ByteWriter. Certificates
 * and key blocks both start with the family header and stay unsigned until AppendSignature adds
 * the signature. The four message writers share AuthHeader and differ in the type number, 50 to
 * 53, and in what follows it.
 */
#include "tools/AuthBlockWriter.h"

#include "BoreaApi/crypt/EGKeys.h"
#include "tools/ByteWriter.h"

namespace tools {

namespace {

// The length word has 16 bits, so a field must stay below 65536 bytes for the length and the bytes
// to agree.
void Lengthed(ByteWriter& w, const std::vector<uint8_t>& bytes) {
    w.U16(static_cast<uint16_t>(bytes.size()));
    w.Bytes(bytes);
}

ByteWriter AuthHeader(uint32_t type) {
    ByteWriter w;
    w.U32(203);
    w.U32(type);
    return w;
}

}  // namespace

std::vector<uint8_t> WriteFamilyHeader(const FamilyHeader& h) {
    ByteWriter w;
    w.U16(h.family);
    w.U32(h.issueTime);
    w.U32(h.expireTime);
    return w.Data();
}

std::vector<uint8_t> WriteCertificateData(const CertificateFields& f) {
    ByteWriter w;
    w.Bytes(WriteFamilyHeader(f.header));
    w.U32(f.userId);
    w.U32(f.communityId);
    w.U16(f.trustLevel);
    Lengthed(w, f.key);
    return w.Data();
}

std::vector<uint8_t> WriteKeyBlockData(const KeyBlockFields& f) {
    ByteWriter w;
    w.Bytes(WriteFamilyHeader(f.header));
    w.U16(f.blockId);
    w.U16(static_cast<uint16_t>(f.keys.size()));
    for (const auto& k : f.keys) Lengthed(w, k);
    return w.Data();
}

// The signature covers every byte passed in, family header included. It is computed before the
// vector grows and is appended without a length word of its own.
std::vector<uint8_t> AppendSignature(std::vector<uint8_t> data, QELCrypt::EGPrivateKey& key) {
    const QELCrypt::CryptResult sig = key.Sign(data.data(), static_cast<uint32_t>(data.size()));
    data.insert(data.end(), sig.data.get(), sig.data.get() + sig.length);
    return data;
}

std::vector<uint8_t> PublicKeyRecord(const QELCrypt::EGPrivateKey& key) {
    const std::string bytes = key.PublicKeyBytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> WriteAuthRequest(uint8_t authMode, uint8_t encryptMode, uint16_t encryptFlags,
                                      const std::vector<uint8_t>& certificate) {
    ByteWriter w = AuthHeader(50);
    w.U8(authMode);
    w.U8(encryptMode);
    w.U16(encryptFlags);
    Lengthed(w, certificate);
    return w.Data();
}

std::vector<uint8_t> WriteAuthChallenge1(const std::vector<uint8_t>& secret, const std::vector<uint8_t>& certificate) {
    ByteWriter w = AuthHeader(51);
    Lengthed(w, secret);
    Lengthed(w, certificate);
    return w.Data();
}

std::vector<uint8_t> WriteAuthChallenge2(const std::vector<uint8_t>& raw) {
    ByteWriter w = AuthHeader(52);
    Lengthed(w, raw);
    return w.Data();
}

std::vector<uint8_t> WriteAuthComplete(int16_t status, const std::vector<uint8_t>& raw, uint16_t sessionId,
                                       const std::vector<std::string>& errorTexts) {
    ByteWriter w = AuthHeader(53);
    w.U16(static_cast<uint16_t>(status));
    // A negative status is followed by counted error texts, and raw and sessionId are then
    // ignored. Otherwise raw follows, and a session id of zero is left out entirely, which makes
    // the message two bytes shorter.
    if (status < 0) {
        w.U16(static_cast<uint16_t>(errorTexts.size()));
        for (const std::string& t : errorTexts) {
            w.U16(static_cast<uint16_t>(t.size()));
            w.Bytes(t.data(), t.size());
        }
    } else {
        Lengthed(w, raw);
        if (sessionId) w.U16(sessionId);
    }
    return w.Data();
}

}  // namespace tools
