// Key material held as raw bytes; the crypto objects built from it stay inside
// this folder's sources, so no other code sees the crypto library.
#pragma once

#include "BoreaApi/QELException.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

namespace QELCrypt {

// Bytes made by Encrypt, Decrypt or Sign; empty when there was nothing to do
// or the input was malformed.
struct CryptResult {
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;

    explicit operator bool() const { return data != nullptr && length > 0; }
};

// The largest key a key record can hold (its length is 16-bit).
constexpr size_t MAX_KEY_BYTES = 0xFFFF;

class CryptKeyBase {
public:
    CryptKeyBase();
    CryptKeyBase(const CryptKeyBase& other);
    CryptKeyBase& operator=(const CryptKeyBase& other);
    virtual ~CryptKeyBase();

    virtual bool IsValid() const;
    virtual void Create(size_t length) = 0;
    // Null bytes, a length of 0 or one past MAX_KEY_BYTES throw code 2.
    virtual void Create(size_t length, const uint8_t* bytes);
    virtual void Dump(std::ostream& out) const;

    bool operator==(const CryptKeyBase& other) const;
    bool operator<(const CryptKeyBase& other) const;

    const uint8_t* GetKey() const { return key_.get(); }
    uint16_t GetKeyLen() const { return length_; }

protected:
    void CopyKey(size_t length, const uint8_t* bytes);

private:
    std::unique_ptr<uint8_t[]> key_;
    uint16_t length_ = 0;
};

class SymmetricKey : public CryptKeyBase {
public:
    using CryptKeyBase::Create;
    virtual CryptResult Encrypt(const uint8_t* data, uint32_t length) = 0;
    virtual CryptResult Decrypt(const uint8_t* data, uint32_t length) = 0;
};

class PublicKey : public CryptKeyBase {
public:
    using CryptKeyBase::Create;
    // A public key is only ever received, never made.
    void Create(size_t length) override;
    virtual CryptResult Encrypt(const uint8_t* data, uint32_t length) = 0;
    virtual bool Verify(const uint8_t* signature, uint32_t signatureLength, const uint8_t* data, uint32_t length) = 0;
};

class EGPublicKey;

class PrivateKey : public CryptKeyBase {
public:
    using CryptKeyBase::Create;
    virtual const EGPublicKey& GetPublicKey() = 0;
    virtual CryptResult Decrypt(const uint8_t* data, uint32_t length) = 0;
    virtual CryptResult Sign(const uint8_t* data, uint32_t length) = 0;
};

// Fills the buffer from the process's random pool.
void GenerateRandomBytes(uint8_t* buffer, size_t length);

}  // namespace QELCrypt
