/*
 * Orders, prints, packs and unpacks the data part of a family 1 certificate: two ids, a trust
 * level and a length-prefixed public key. Pack and Unpack of the base handle the header first,
 * then call the methods here, which go on from the end of raw_ or from dataLength_.
 */
#include "BoreaApi/crypt/Auth1Certificate.h"

namespace QELAuth {

// TrustLevel takes no part: certificates that differ only in it compare equal.
int Auth1Certificate::Compare(const AuthFamilyBuffer& other) const {
    if (int c = AuthFamilyBuffer::Compare(other)) return c;
    const auto* o = dynamic_cast<const Auth1Certificate*>(&other);
    if (!o) return 0;
    if (int c = ThreeWay(UserId, o->UserId)) return c;
    if (int c = ThreeWay(CommunityId, o->CommunityId)) return c;
    if (PublicKey < o->PublicKey) return -1;
    return PublicKey == o->PublicKey ? 0 : 1;
}

void Auth1Certificate::Dump(std::ostream& out) const {
    out << "(AuthCert1 RawLen=" << raw_.size() << " DataLen=" << dataLength_ << '\n';
    out << "  Family=" << GetFamily() << '\n';
    DumpTime(out, "IssueTime", issueTime_);
    DumpTime(out, "ExpireTime", expireTime_);
    out << "  UserId=" << UserId << " CommunityId=" << CommunityId << " TrustLevel=" << TrustLevel << '\n';
    out << "  PublicKey=";
    PublicKey.Dump(out);
    out << ')';
}

size_t Auth1Certificate::GetPackedLength(bool minimumOnly) const {
    return minimumOnly ? FIXED_LENGTH : FIXED_LENGTH + PublicKey.GetKeyLen();
}

bool Auth1Certificate::PackData() {
    if (UserId == 0 || CommunityId == 0 || PublicKey.GetKeyLen() < 2) return false;
    // The 12 bytes are two 4-byte ids, the trust level and the key length. Testing before the
    // first Put leaves raw_ untouched on refusal.
    if (raw_.size() + 12 + PublicKey.GetKeyLen() > MAX_FAMILY_BUFFER) return false;
    Put32(UserId);
    Put32(CommunityId);
    Put16(TrustLevel);
    Put16(PublicKey.GetKeyLen());
    PutBytes(PublicKey.GetKey(), PublicKey.GetKeyLen());
    return true;
}

bool Auth1Certificate::UnpackData() {
    // Offsets in size_t: 16-bit sums would wrap past the end of the block.
    const size_t at = dataLength_;
    if (at + 12 > raw_.size()) return false;
    // With a 64-byte key, at is 10, the length is read at 20 and end is 86.
    const size_t keyLength = Raw16(at + 10);
    const size_t end = at + 12 + keyLength;
    if (end > raw_.size()) return false;
    UserId = Raw32(at);
    CommunityId = Raw32(at + 4);
    TrustLevel = Raw16(at + 8);
    dataLength_ = static_cast<uint16_t>(end);
    PublicKey.Create(keyLength, raw_.data() + at + 12);
    return true;
}

}  // namespace QELAuth
