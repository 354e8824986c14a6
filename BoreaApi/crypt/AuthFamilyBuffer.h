// Signed blocks from the authentication servers: a 10-byte header (family,
// issue time, expire time), a data part of the family, and an NR/MD5
// signature over header and data. Little-endian; a block is at most 65535
// bytes long.
#pragma once

#include "BoreaApi/crypt/EGKeys.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace QELAuth {

constexpr size_t FAMILY_HEADER_LENGTH = 10;
constexpr size_t MAX_FAMILY_BUFFER = 0xFFFF;

class AuthFamilyBuffer {
public:
    AuthFamilyBuffer() = default;
    AuthFamilyBuffer(const AuthFamilyBuffer&) = default;
    AuthFamilyBuffer& operator=(const AuthFamilyBuffer&) = default;
    virtual ~AuthFamilyBuffer() = default;

    // 0 when equal, negative when this orders first; a strict weak order.
    virtual int Compare(const AuthFamilyBuffer& other) const;
    // The signature (raw bytes after the data length) over the first data-length bytes.
    virtual bool Verify(QELCrypt::EGPublicKey& key) const;
    virtual uint16_t GetFamily() const = 0;
    virtual void Dump(std::ostream& out) const;
    virtual size_t GetPackedLength(bool minimumOnly) const;
    virtual bool PackData() = 0;
    virtual bool UnpackData() = 0;
    // Signs the whole raw buffer and appends the signature.
    virtual bool Sign(QELCrypt::EGPrivateKey& key);

    // Fills the object from a packed block; false (and an empty object) when
    // it is short, of another family, truncated or has no signature byte.
    bool Unpack(const uint8_t* raw, size_t length);
    // Writes the header and the data part (no signature yet): false when the
    // data part is refused or the block would pass MAX_FAMILY_BUFFER.
    bool Pack();

    const std::vector<uint8_t>& GetRaw() const { return raw_; }
    size_t GetRawLen() const { return raw_.size(); }
    uint16_t GetDataLen() const { return dataLength_; }
    uint32_t GetIssueTime() const { return issueTime_; }
    uint32_t GetExpireTime() const { return expireTime_; }
    void SetIssueTime(uint32_t t) { issueTime_ = t; }
    void SetExpireTime(uint32_t t) { expireTime_ = t; }

protected:
    void Clear();
    // Drops what a refused block left behind (keys above all), so nothing of
    // it can be used by mistake.
    virtual void Forget() { Clear(); }
    // Little-endian reads at an offset the caller has checked.
    uint16_t Raw16(size_t at) const;
    uint32_t Raw32(size_t at) const;
    void Put16(uint16_t v);
    void Put32(uint32_t v);
    void PutBytes(const uint8_t* bytes, size_t n);
    void DumpTime(std::ostream& out, const char* name, uint32_t t) const;

    std::vector<uint8_t> raw_;
    uint32_t issueTime_ = 0;
    uint32_t expireTime_ = 0;
    uint16_t dataLength_ = 0;
};

// Three-way comparison of two values: -1, 0 or 1.
template <typename T>
int ThreeWay(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

class AuthCertificateBase : public AuthFamilyBuffer {};

class AuthPublicKeyBlockBase : public AuthFamilyBuffer {
public:
    explicit AuthPublicKeyBlockBase(uint16_t blockId = 0) : BlockId(blockId) {}

    int Compare(const AuthFamilyBuffer& other) const override;
    void Dump(std::ostream& out) const override;
    size_t GetPackedLength(bool minimumOnly) const override;
    bool PackData() override;
    bool UnpackData() override;

    uint16_t BlockId;
};

}  // namespace QELAuth
