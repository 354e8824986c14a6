/*
 * Builds, reads, signs and verifies the common frame of the signed blocks. To make one, set the
 * times and fields, then call Pack and then Sign; to read one, call Unpack and then Verify.
 * dataLength_ links the steps: it marks where the signed bytes end in raw_ and the signature
 * begins, and during Unpack it serves as the read position that UnpackData moves forward.
 */
#include "BoreaApi/crypt/AuthFamilyBuffer.h"

#include <ctime>

namespace QELAuth {

void AuthFamilyBuffer::Clear() {
    raw_.clear();
    dataLength_ = 0;
}

uint16_t AuthFamilyBuffer::Raw16(size_t at) const { return static_cast<uint16_t>(raw_[at] | raw_[at + 1] << 8); }

// The casts come before the shifts, because a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t AuthFamilyBuffer::Raw32(size_t at) const {
    return static_cast<uint32_t>(raw_[at]) | static_cast<uint32_t>(raw_[at + 1]) << 8 |
           static_cast<uint32_t>(raw_[at + 2]) << 16 | static_cast<uint32_t>(raw_[at + 3]) << 24;
}

void AuthFamilyBuffer::Put16(uint16_t v) {
    raw_.push_back(static_cast<uint8_t>(v));
    raw_.push_back(static_cast<uint8_t>(v >> 8));
}

void AuthFamilyBuffer::Put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) raw_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void AuthFamilyBuffer::PutBytes(const uint8_t* bytes, size_t n) {
    if (n) raw_.insert(raw_.end(), bytes, bytes + n);
}

int AuthFamilyBuffer::Compare(const AuthFamilyBuffer& other) const {
    // Three-way at every step: differences of 32-bit values wrap and give no order.
    if (int c = ThreeWay(GetFamily(), other.GetFamily())) return c;
    if (int c = ThreeWay(expireTime_, other.expireTime_)) return c;
    return ThreeWay(issueTime_, other.issueTime_);
}

bool AuthFamilyBuffer::Verify(QELCrypt::EGPublicKey& key) const {
    // A block that is packed but not signed has dataLength_ equal to the raw size and is refused
    // here, for want of signature bytes.
    if (raw_.empty() || dataLength_ == 0 || dataLength_ >= raw_.size()) return false;
    return key.Verify(raw_.data() + dataLength_, static_cast<uint32_t>(raw_.size() - dataLength_), raw_.data(),
                      dataLength_);
}

void AuthFamilyBuffer::Dump(std::ostream& out) const {
    out << "(Family=" << GetFamily() << " RawLen=" << raw_.size() << " DataLen=" << dataLength_ << ')';
}

size_t AuthFamilyBuffer::GetPackedLength(bool) const { return FAMILY_HEADER_LENGTH; }

// Call it once after each Pack: a second call would sign the first signature as part of the data.
// When it returns false, raw_ and dataLength_ are unchanged.
bool AuthFamilyBuffer::Sign(QELCrypt::EGPrivateKey& key) {
    if (raw_.empty() || raw_.size() > MAX_FAMILY_BUFFER) return false;
    const QELCrypt::CryptResult sig = key.Sign(raw_.data(), static_cast<uint32_t>(raw_.size()));
    if (!sig || raw_.size() + sig.length > MAX_FAMILY_BUFFER) return false;
    dataLength_ = static_cast<uint16_t>(raw_.size());
    PutBytes(sig.data.get(), sig.length);
    return true;
}

// raw must not point into this object's own buffer, which is cleared first. The minimum length
// covers at least the 10 header bytes, so the reads of family and times stay in range.
bool AuthFamilyBuffer::Unpack(const uint8_t* raw, size_t length) {
    Clear();
    if (!raw || length < GetPackedLength(true) || length > MAX_FAMILY_BUFFER ||
        static_cast<uint16_t>(raw[0] | raw[1] << 8) != GetFamily()) {
        Forget();
        return false;
    }
    raw_.assign(raw, raw + length);
    issueTime_ = Raw32(2);
    expireTime_ = Raw32(6);
    dataLength_ = FAMILY_HEADER_LENGTH;
    bool ok = false;
    try {
        // UnpackData must leave dataLength_ at the end of the data part; the strict comparison
        // with the raw size demands at least one signature byte behind it.
        ok = UnpackData() && dataLength_ >= FAMILY_HEADER_LENGTH && dataLength_ < raw_.size();
    } catch (...) {
        Forget();
        throw;
    }
    if (!ok) Forget();
    return ok;
}

// Starts from an empty buffer, so an earlier signature is dropped and the block must be signed
// again.
bool AuthFamilyBuffer::Pack() {
    Clear();
    Put16(GetFamily());
    Put32(issueTime_);
    Put32(expireTime_);
    dataLength_ = FAMILY_HEADER_LENGTH;
    if (!PackData() || raw_.size() > MAX_FAMILY_BUFFER) {
        Clear();
        return false;
    }
    dataLength_ = static_cast<uint16_t>(raw_.size());
    return true;
}

void AuthFamilyBuffer::DumpTime(std::ostream& out, const char* name, uint32_t t) const {
    const std::time_t when = static_cast<std::time_t>(t);
    std::tm local{};
    // The question mark stays when the time can't be converted; otherwise the time is printed in
    // the local time zone.
    char text[64] = "?";
    if (localtime_r(&when, &local)) std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    out << "  " << name << '=' << text << '\n';
}

int AuthPublicKeyBlockBase::Compare(const AuthFamilyBuffer& other) const {
    if (int c = AuthFamilyBuffer::Compare(other)) return c;
    // A block of the same family but another class has no BlockId to compare and counts as equal.
    const auto* o = dynamic_cast<const AuthPublicKeyBlockBase*>(&other);
    return o ? ThreeWay(BlockId, o->BlockId) : 0;
}

void AuthPublicKeyBlockBase::Dump(std::ostream& out) const {
    out << "(RawLen=" << raw_.size() << " DataLen=" << dataLength_ << "  Family=" << GetFamily()
        << " BlockId=" << BlockId << ')';
}

size_t AuthPublicKeyBlockBase::GetPackedLength(bool) const { return FAMILY_HEADER_LENGTH + 2; }

// No size test here: Pack checks the total once the derived class has added its part.
bool AuthPublicKeyBlockBase::PackData() {
    Put16(BlockId);
    return true;
}

bool AuthPublicKeyBlockBase::UnpackData() {
    if (static_cast<size_t>(dataLength_) + 2 > raw_.size()) return false;
    BlockId = Raw16(dataLength_);
    // Moved past the id, so that a derived class goes on reading from dataLength_.
    dataLength_ = static_cast<uint16_t>(dataLength_ + 2);
    return true;
}

}  // namespace QELAuth
