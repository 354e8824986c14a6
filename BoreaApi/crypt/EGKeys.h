// ElGamal keys over a discrete-log group: the public half encrypts to the
// authentication servers and checks NR/MD5 signatures, the private half
// decrypts and signs. Key bytes are the DER record SEQUENCE {p, q, g, y}
// (public) or SEQUENCE {p, q, g, y, x} (private).
#pragma once

#include "BoreaApi/crypt/CryptKey.h"

namespace QELCrypt {

// A new private key's modulus: 0 asks for the default; shorter ones are
// refused (code 2), as are ones past the largest.
constexpr size_t EG_DEFAULT_KEY_BYTES = 128;
constexpr size_t EG_MIN_KEY_BYTES = 128;
constexpr size_t EG_MAX_KEY_BYTES = 512;

class EGPrivateKey;

class EGPublicKey final : public PublicKey {
public:
    EGPublicKey();
    EGPublicKey(size_t length, const uint8_t* bytes);
    explicit EGPublicKey(const EGPrivateKey& privateKey);
    EGPublicKey(const EGPublicKey& other);
    EGPublicKey& operator=(const EGPublicKey& other);
    ~EGPublicKey() override;

    using PublicKey::Create;
    void Create(size_t length, const uint8_t* bytes) override;
    void Dump(std::ostream& out) const override;
    // 4-byte block count, then one ciphertext block per plaintext piece.
    CryptResult Encrypt(const uint8_t* data, uint32_t length) override;
    bool Verify(const uint8_t* signature, uint32_t signatureLength, const uint8_t* data, uint32_t length) override;

    // The largest plaintext per block and the ciphertext block length.
    size_t PlaintextBlockLength();
    size_t CiphertextBlockLength();

private:
    struct Cache;
    void ClearKeyCaches();
    void BuildEncryptor();
    std::unique_ptr<Cache> cache_;
};

class EGPrivateKey final : public PrivateKey {
public:
    EGPrivateKey();
    EGPrivateKey(size_t length, const uint8_t* bytes);
    EGPrivateKey(const EGPrivateKey& other);
    EGPrivateKey& operator=(const EGPrivateKey& other);
    ~EGPrivateKey() override;

    // A new key with a modulus of length bytes (0: EG_DEFAULT_KEY_BYTES).
    void Create(size_t length) override;
    void Create(size_t length, const uint8_t* bytes) override;
    void Dump(std::ostream& out) const override;
    // Made on first call; the private key keeps it.
    const EGPublicKey& GetPublicKey() override;
    CryptResult Decrypt(const uint8_t* data, uint32_t length) override;
    CryptResult Sign(const uint8_t* data, uint32_t length) override;

    // The DER record of the public half.
    std::string PublicKeyBytes() const;

private:
    struct Cache;
    void ClearKeyCaches();
    std::unique_ptr<Cache> cache_;
};

}  // namespace QELCrypt
