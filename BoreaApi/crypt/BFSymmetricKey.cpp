/*
 * Encrypts and decrypts buffers with Blowfish in CBC mode, framing each plaintext with its length
 * so that Decrypt can return exactly the bytes Encrypt was given. The raw key lives in the base
 * class, the expanded ciphers in the cache. Both Create overloads drop those ciphers before
 * storing new bytes, so none outlives its key. A default-constructed key needs a Create first: the
 * single byte the base starts with fails the length check in Encrypt and Decrypt.
 */
#include "BoreaApi/crypt/BFSymmetricKey.h"

#include <vector>

#include "BoreaApi/crypt/CryptLib.h"

namespace QELCrypt {

// Blowfish's key setup is costly next to a short message, so each expanded cipher is built at the
// first call that needs it and then kept.
struct BFSymmetricKey::Cache {
    std::unique_ptr<CryptoPP::BlowfishEncryption> encryption;
    std::unique_ptr<CryptoPP::BlowfishDecryption> decryption;
};

namespace {

void CheckLength(size_t length) {
    if (length < BF_MIN_KEY || length > BF_MAX_KEY)
        throw CryptException(2, __LINE__, __FILE__, "Blowfish key length outside 4-56 bytes.");
}

uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

BFSymmetricKey::BFSymmetricKey() : cache_(new Cache) {}

BFSymmetricKey::BFSymmetricKey(size_t length, const uint8_t* bytes) : cache_(new Cache) { Create(length, bytes); }

BFSymmetricKey::BFSymmetricKey(const BFSymmetricKey& other) : SymmetricKey(other), cache_(new Cache) {}

BFSymmetricKey& BFSymmetricKey::operator=(const BFSymmetricKey& other) {
    if (this != &other) Create(other.GetKeyLen(), other.GetKey());
    return *this;
}

BFSymmetricKey::~BFSymmetricKey() = default;

void BFSymmetricKey::ClearKeyCaches() {
    cache_->encryption.reset();
    cache_->decryption.reset();
}

void BFSymmetricKey::Create(size_t length) {
    if (length == 0) length = BF_DEFAULT_KEY;
    CheckLength(length);
    ClearKeyCaches();
    std::vector<uint8_t> bytes(length);
    GenerateRandomBytes(bytes.data(), bytes.size());
    CryptKeyBase::Create(bytes.size(), bytes.data());
    // The base holds its own copy by now, so the temporary one can be wiped.
    CryptoPP::SecureWipeBuffer(bytes.data(), bytes.size());
}

void BFSymmetricKey::Create(size_t length, const uint8_t* bytes) {
    if (bytes && bytes == GetKey()) return;
    // Checked before the caches are cleared, so a refused length leaves the old key and its
    // ciphers in place.
    CheckLength(length);
    ClearKeyCaches();
    CryptKeyBase::Create(length, bytes);
}

void BFSymmetricKey::Dump(std::ostream& out) const { out << "(Len=" << std::dec << GetKeyLen() << ')'; }

CryptResult BFSymmetricKey::Encrypt(const uint8_t* data, uint32_t length) {
    CryptResult result;
    if (!data || length == 0) return result;
    CheckLength(GetKeyLen());
    try {
        if (!cache_->encryption) cache_->encryption.reset(new CryptoPP::BlowfishEncryption(GetKey(), GetKeyLen()));
        CryptoPP::CBC_Mode_ExternalCipher::Encryption cbc(*cache_->encryption, BF_IV.data());
        CryptoPP::ByteQueue out;
        CryptoPP::StreamTransformationFilter filter(cbc, new CryptoPP::Redirector(out),
                                                    CryptoPP::BlockPaddingSchemeDef::PKCS_PADDING);
        // Low byte first on every machine: 300 becomes 2C 01 00 00. Padding then adds 1 to 8
        // bytes, so 5 data bytes make 9 framed and 16 encrypted.
        const uint8_t prefix[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                   static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
        filter.Put(prefix, 4);
        filter.Put(data, length);
        filter.MessageEnd();
        const size_t n = static_cast<size_t>(out.MaxRetrievable());
        if (n == 0 || n > UINT32_MAX) return result;
        result.data.reset(new uint8_t[n]);
        result.length = static_cast<uint32_t>(out.Get(result.data.get(), n));
    } catch (const CryptoPP::Exception& e) {
        RaiseLibraryError(e, __LINE__, __FILE__);
    }
    return result;
}

CryptResult BFSymmetricKey::Decrypt(const uint8_t* data, uint32_t length) {
    CryptResult result;
    if (!data || length == 0) return result;
    CheckLength(GetKeyLen());
    try {
        if (!cache_->decryption) cache_->decryption.reset(new CryptoPP::BlowfishDecryption(GetKey(), GetKeyLen()));
        CryptoPP::CBC_Mode_ExternalCipher::Decryption cbc(*cache_->decryption, BF_IV.data());
        CryptoPP::ByteQueue out;
        CryptoPP::StreamTransformationFilter filter(cbc, new CryptoPP::Redirector(out),
                                                    CryptoPP::BlockPaddingSchemeDef::PKCS_PADDING);
        filter.Put(data, length);
        // The padding is checked and stripped here; ciphertext that is not whole 8-byte blocks, or
        // that ends in bad padding, throws and leaves as code 9.
        filter.MessageEnd();
        uint8_t prefix[4];
        if (out.MaxRetrievable() < 4 || out.Get(prefix, 4) != 4) return result;
        const uint32_t declared = ReadLE32(prefix);
        // The prefix has left the queue, so a declared 5 needs 5 more bytes. Checking before the
        // allocation keeps a bogus prefix from asking for up to 4 GB.
        if (declared == 0 || out.MaxRetrievable() < declared) return result;
        std::unique_ptr<uint8_t[]> plain(new uint8_t[declared]);
        if (out.Get(plain.get(), declared) != declared) return result;
        result.data = std::move(plain);
        result.length = declared;
    } catch (const CryptoPP::Exception& e) {
        RaiseLibraryError(e, __LINE__, __FILE__);
    }
    return result;
}

}  // namespace QELCrypt
