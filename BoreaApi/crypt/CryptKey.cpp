/*
 * Owns a copy of a key's raw bytes and gives it validity, equality and order. Create leads to
 * CopyKey, which replaces the bytes after construction; derived keys override Create to drop what
 * they built from the old ones.
 */
#include "BoreaApi/crypt/CryptKey.h"

#include <algorithm>
#include <cstring>

namespace QELCrypt {

// One zero byte stands for a key not yet set: GetKey still has an array to return, and IsValid
// answers false.
CryptKeyBase::CryptKeyBase() : key_(new uint8_t[1]{0}), length_(1) {}

CryptKeyBase::CryptKeyBase(const CryptKeyBase& other) : key_(new uint8_t[other.length_ ? other.length_ : 1]), length_(other.length_) {
    if (length_) std::memcpy(key_.get(), other.key_.get(), length_);
}

CryptKeyBase& CryptKeyBase::operator=(const CryptKeyBase& other) {
    // Create is virtual, so assigning through a base reference still reaches the override that
    // clears the derived caches.
    if (this != &other) Create(other.length_, other.key_.get());
    return *this;
}

CryptKeyBase::~CryptKeyBase() = default;

bool CryptKeyBase::IsValid() const {
    if (length_ == 0) return false;
    if (length_ == 1) return key_[0] != 0;
    return true;
}

void CryptKeyBase::Create(size_t length, const uint8_t* bytes) { CopyKey(length, bytes); }

void CryptKeyBase::CopyKey(size_t length, const uint8_t* bytes) {
    if (bytes && bytes == key_.get()) return;
    if (!bytes || length == 0) throw CryptException(2, __LINE__, __FILE__, "NULL key or length in CryptKeyBase::CopyKey!");
    if (length > MAX_KEY_BYTES) throw CryptException(2, __LINE__, __FILE__, "Key too long in CryptKeyBase::CopyKey!");
    // The bytes may lie inside the old array: copy before freeing it.
    std::unique_ptr<uint8_t[]> fresh(new uint8_t[length]);
    std::memcpy(fresh.get(), bytes, length);
    // Allocation and copy have succeeded by now; a throw before this point keeps the old key.
    key_ = std::move(fresh);
    length_ = static_cast<uint16_t>(length);
}

void CryptKeyBase::Dump(std::ostream& out) const {
    out << "(Len=" << std::dec << length_ << " Key=" << std::hex;
    for (uint16_t i = 0; i < length_; ++i) out << static_cast<unsigned>(key_[i]) << ' ';
    out << std::dec << ')';
}

bool CryptKeyBase::operator==(const CryptKeyBase& other) const {
    return length_ == other.length_ && (length_ == 0 || std::memcmp(key_.get(), other.key_.get(), length_) == 0);
}

bool CryptKeyBase::operator<(const CryptKeyBase& other) const {
    const size_t n = std::min(length_, other.length_);
    // Bytes decide first, then length: {1,3} sorts after {1,2,9}, and {1,2} before {1,2,0}.
    const int c = n ? std::memcmp(key_.get(), other.key_.get(), n) : 0;
    if (c != 0) return c < 0;
    return length_ < other.length_;
}

void PublicKey::Create(size_t) { throw CryptException(2, __LINE__, __FILE__, "Create(len) called on PublicKey."); }

}  // namespace QELCrypt
