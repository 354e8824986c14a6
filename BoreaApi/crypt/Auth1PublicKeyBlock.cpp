/*
 * Handles a block that carries a list of public keys: packs and unpacks it, checks other blocks'
 * signatures against the list and encrypts with its first key. The base class writes and reads the
 * block id; the methods here go on with a 2-byte key count, then each key behind its 2-byte
 * length.
 */
#include "BoreaApi/crypt/Auth1PublicKeyBlock.h"

#include <algorithm>

namespace QELAuth {

int Auth1PublicKeyBlock::Compare(const AuthFamilyBuffer& other) const {
    if (int c = AuthPublicKeyBlockBase::Compare(other)) return c;
    const auto* o = dynamic_cast<const Auth1PublicKeyBlock*>(&other);
    if (!o) return 0;
    // Lists are ordered key by key, and a list that is the beginning of a longer one comes first.
    if (std::lexicographical_compare(Keys.begin(), Keys.end(), o->Keys.begin(), o->Keys.end())) return -1;
    if (std::lexicographical_compare(o->Keys.begin(), o->Keys.end(), Keys.begin(), Keys.end())) return 1;
    return 0;
}

void Auth1PublicKeyBlock::Dump(std::ostream& out) const {
    out << "(AuthPubKeyBlk1 RawLen=" << raw_.size() << " DataLen=" << dataLength_ << '\n';
    out << "  Family=" << GetFamily() << '\n';
    DumpTime(out, "IssueTime", issueTime_);
    DumpTime(out, "ExpireTime", expireTime_);
    out << "  BlockId=" << BlockId << " NumKeys=" << Keys.size() << '\n';
    for (size_t i = 0; i < Keys.size(); ++i) {
        out << "    Key" << (i + 1) << '=';
        Keys[i].Dump(out);
        out << '\n';
    }
}

size_t Auth1PublicKeyBlock::GetPackedLength(bool minimumOnly) const {
    size_t n = FIXED_LENGTH;
    // Two keys of 64 bytes give 14 + 2 * 66 = 146.
    if (!minimumOnly)
        for (const auto& k : Keys) n += 2 + k.GetKeyLen();
    return n;
}

bool Auth1PublicKeyBlock::PackData() {
    if (Keys.empty() || Keys.size() > 0xFFFF) return false;
    // The header is already in raw_ and also counted by GetPackedLength, so it is taken off once.
    if (raw_.size() + GetPackedLength(false) - FAMILY_HEADER_LENGTH > MAX_FAMILY_BUFFER) return false;
    AuthPublicKeyBlockBase::PackData();
    Put16(static_cast<uint16_t>(Keys.size()));
    for (const auto& k : Keys) {
        Put16(k.GetKeyLen());
        PutBytes(k.GetKey(), k.GetKeyLen());
    }
    return true;
}

bool Auth1PublicKeyBlock::UnpackData() {
    // The list is replaced only by a whole one: keys of a refused block must
    // never be encrypted to.
    Keys.clear();
    if (!AuthPublicKeyBlockBase::UnpackData()) return false;
    // The base has moved dataLength_ from 10 to 12, past the block id; the count is read there and
    // the first key length at 14.
    size_t at = dataLength_;
    if (at + 2 > raw_.size()) return false;
    const size_t count = Raw16(at);
    at += 2;
    std::vector<QELCrypt::EGPublicKey> keys;
    for (size_t i = 0; i < count; ++i) {
        if (at + 2 > raw_.size()) return false;
        const size_t length = Raw16(at);
        at += 2;
        if (at + length > raw_.size()) return false;
        keys.emplace_back(length, raw_.data() + at);
        at += length;
    }
    Keys = std::move(keys);
    dataLength_ = static_cast<uint16_t>(at);
    return true;
}

bool Auth1PublicKeyBlock::VerifyFamilyBuffer(const AuthFamilyBuffer& buffer) {
    // Both blocks must hold raw bytes: keys put into Keys by hand verify nothing until this block
    // has been packed or unpacked.
    if (GetRawLen() == 0 || buffer.GetRawLen() == 0) return false;
    for (auto& k : Keys)
        if (buffer.Verify(k)) return true;
    return false;
}

QELCrypt::CryptResult Auth1PublicKeyBlock::EncryptWithFirstKey(const uint8_t* data, uint32_t length) {
    // With an empty list, as after a refused Unpack, the caller gets a default result.
    if (Keys.empty()) return {};
    return Keys.front().Encrypt(data, length);
}

}  // namespace QELAuth
