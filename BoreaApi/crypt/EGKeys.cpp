/*
 * Encrypts and verifies with a public key, decrypts and signs with a private one, working from the
 * DER record that the base class stores. The first operation of a kind decodes the record, checks
 * its sizes and builds a library object, which the cache keeps for later calls. Create and
 * assignment empty that cache, since its objects hold the old key's numbers. Encrypt and Decrypt
 * share one message layout, a block count followed by ciphertext blocks of equal length. Null or
 * empty input yields an empty result or false, while a key that cannot be decoded or used throws
 * code 9.
 */
#include "BoreaApi/crypt/EGKeys.h"

#include <vector>

#include "BoreaApi/crypt/CryptLib.h"

namespace QELCrypt {

namespace {

// Least significant byte first: 02 01 00 00 reads as 258. Each byte is widened before its shift,
// because a byte promoted to int could overflow when shifted by 24.
uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

CryptResult ToResult(const std::vector<uint8_t>& bytes) {
    CryptResult r;
    if (bytes.empty() || bytes.size() > UINT32_MAX) return r;
    r.data.reset(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), r.data.get());
    r.length = static_cast<uint32_t>(bytes.size());
    return r;
}

// A record that does not decode is reported as text in the stream instead of thrown, so an unset
// key can be dumped too. For a private key x is decoded and checked but not printed.
void DumpNumbers(std::ostream& out, const CryptKeyBase& key, const char* name, bool withX) {
    try {
        const DLKeyNumbers k = DecodeKeyNumbers(key.GetKey(), key.GetKeyLen(), withX);
        out << "(Len=" << std::dec << key.GetKeyLen() << " P=" << k.p << " Q=" << k.q << " G=" << k.g << " Y=" << k.y
            << ')';
    } catch (CryptException& e) {
        e.SetLogOnDestruction(false);
        out << '(' << name << " Exception: " << e.Detail().str() << ')';
    }
}

}  // namespace

// ---- public key

struct EGPublicKey::Cache {
    std::unique_ptr<ElGamalEncryptor> encryptor;
    std::unique_ptr<NRVerifier> verifier;
};

EGPublicKey::EGPublicKey() : cache_(new Cache) {}

EGPublicKey::EGPublicKey(size_t length, const uint8_t* bytes) : cache_(new Cache) { Create(length, bytes); }

EGPublicKey::EGPublicKey(const EGPrivateKey& privateKey) : cache_(new Cache) {
    // The private record is decoded and written again without x, so this throws if the private key
    // is unset or malformed.
    const std::string bytes = privateKey.PublicKeyBytes();
    Create(bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
}

// The copy takes the bytes but starts with an empty cache, so the two keys share no library
// objects.
EGPublicKey::EGPublicKey(const EGPublicKey& other) : PublicKey(other), cache_(new Cache) {}

EGPublicKey& EGPublicKey::operator=(const EGPublicKey& other) {
    if (this != &other) Create(other.GetKeyLen(), other.GetKey());
    return *this;
}

EGPublicKey::~EGPublicKey() = default;

void EGPublicKey::ClearKeyCaches() {
    cache_->encryptor.reset();
    cache_->verifier.reset();
}

void EGPublicKey::Create(size_t length, const uint8_t* bytes) {
    if (bytes && bytes == GetKey()) return;
    ClearKeyCaches();
    PublicKey::Create(length, bytes);
}

void EGPublicKey::Dump(std::ostream& out) const { DumpNumbers(out, *this, "EGPublicKey", false); }

void EGPublicKey::BuildEncryptor() {
    if (cache_->encryptor) return;
    const DLKeyNumbers k = DecodeKeyNumbers(GetKey(), GetKeyLen(), false);
    CheckUsableKey(k);
    try {
        auto enc = std::make_unique<ElGamalEncryptor>();
        // Encryption needs only p, g and y; q is checked above but not handed on. The object
        // enters the cache after this succeeds, so a throw leaves no half-built encryptor behind.
        enc->AccessKey().Initialize(k.p, k.g, k.y);
        cache_->encryptor = std::move(enc);
    } catch (const CryptoPP::Exception& e) {
        RaiseLibraryError(e, __LINE__, __FILE__);
    }
}

size_t EGPublicKey::PlaintextBlockLength() {
    BuildEncryptor();
    return cache_->encryptor->FixedMaxPlaintextLength();
}

size_t EGPublicKey::CiphertextBlockLength() {
    BuildEncryptor();
    return cache_->encryptor->FixedCiphertextLength();
}

CryptResult EGPublicKey::Encrypt(const uint8_t* data, uint32_t length) {
    if (!data || length == 0) return {};
    BuildEncryptor();
    std::vector<uint8_t> out;
    try {
        ElGamalEncryptor& enc = *cache_->encryptor;
        const size_t B = enc.FixedMaxPlaintextLength();
        const size_t K = enc.FixedCiphertextLength();
        if (B == 0 || K == 0) return {};
        // Rounds up to whole blocks. With B = 125 and K = 256, 300 bytes need (300 + 124) / 125 =
        // 3 blocks, the last carrying 50 bytes, and the output is 4 + 3 * 256 = 772 bytes.
        const size_t blocks = (static_cast<size_t>(length) + B - 1) / B;
        if (blocks > UINT32_MAX || 4 + blocks * K > UINT32_MAX) return {};
        out.reserve(4 + blocks * K);
        PutLE32(out, static_cast<uint32_t>(blocks));
        std::vector<uint8_t> block(K);
        for (size_t at = 0; at < length; at += B) {
            const size_t piece = std::min(B, static_cast<size_t>(length) - at);
            // A short last piece still fills K bytes of ciphertext, which lets Decrypt find each
            // block by its index alone. ElGamal draws fresh randomness per block, so equal
            // plaintexts encrypt differently.
            enc.Encrypt(GetRandomPool(), data + at, piece, block.data());
            out.insert(out.end(), block.begin(), block.end());
        }
    } catch (const CryptoPP::Exception& e) {
        RaiseLibraryError(e, __LINE__, __FILE__);
    }
    return ToResult(out);
}

bool EGPublicKey::Verify(const uint8_t* signature, uint32_t signatureLength, const uint8_t* data, uint32_t length) {
    if (!data || length == 0) return false;
    if (!cache_->verifier) {
        // The key is decoded before the signature is looked at, so a bad key throws even when the
        // signature is null or has the wrong length.
        const DLKeyNumbers k = DecodeKeyNumbers(GetKey(), GetKeyLen(), false);
        CheckUsableKey(k);
        try {
            auto v = std::make_unique<NRVerifier>();
            v->AccessKey().Initialize(k.p, k.q, k.g, k.y);
            cache_->verifier = std::move(v);
        } catch (const CryptoPP::Exception& e) {
            RaiseLibraryError(e, __LINE__, __FILE__);
        }
    }
    NRVerifier& v = *cache_->verifier;
    if (!signature || signatureLength != v.SignatureLength()) return false;
    try {
        return v.VerifyMessage(data, length, signature, signatureLength);
    } catch (const CryptoPP::Exception& e) {
        RaiseLibraryError(e, __LINE__, __FILE__);
    }
}

// ---- private key

struct EGPrivateKey::Cache {
    std::unique_ptr<EGPublicKey> publicKey;
    std::unique_ptr<ElGamalDecryptor> decryptor;
    std::unique_ptr<NRSigner> signer;
};

EGPrivateKey::EGPrivateKey() : cache_(new Cache) {}

EGPrivateKey::EGPrivateKey(size_t length, const uint8_t* bytes) : cache_(new Cache) { Create(length, bytes); }

EGPrivateKey::EGPrivateKey(const EGPrivateKey& other) : PrivateKey(other), cache_(new Cache) {}

EGPrivateKey& EGPrivateKey::operator=(const EGPrivateKey& other) {
    if (this != &other) Create(other.GetKeyLen(), other.GetKey());
    return *this;
}

EGPrivateKey::~EGPrivateKey() = default;

void EGPrivateKey::ClearKeyCaches() {
    cache_->publicKey.reset();
    cache_->decryptor.reset();
    cache_->signer.reset();
}

void EGPrivateKey::Create(size_t length) {
    if (length == 0) length = EG_DEFAULT_KEY_BYTES;
    if (length < EG_MIN_KEY_BYTES || length > EG_MAX_KEY_BYTES)
        throw CryptException(2, __LINE__, __FILE__, "Private key length outside 128-512 bytes.");
    ClearKeyCaches();
    std::string bytes;
    try {
        NRSigner signer;
        // The argument is the modulus size in bits: 128 bytes ask for 1024. The stored record is
        // longer than that, since it holds five numbers, so GetKeyLen does not return the length
        // requested here.
        signer.AccessKey().GenerateRandomWithKeySize(GetRandomPool(), static_cast<unsigned>(8 * length));
        const auto& key = signer.GetKey();
        DLKeyNumbers k;
        k.p = key.GetGroupParameters().GetModulus();
        k.q = key.GetGroupParameters().GetSubgroupOrder();
        k.g = key.GetGroupParameters().GetSubgroupGenerator();
        k.x = key.GetPrivateExponent();
        // The public value is g to the power x modulo p; it is stored in the record so that the
        // public half can be written without computing it again.
        k.y = key.GetGroupParameters().ExponentiateBase(k.x);
        bytes = EncodeKeyNumbers(k, true);
    } catch (const CryptoPP::Exception& e) {
        RaiseLibraryError(e, __LINE__, __FILE__);
    }
    PrivateKey::Create(bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    // This string held the private exponent; the base class has copied it, so the temporary is
    // wiped.
    CryptoPP::SecureWipeBuffer(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
}

void EGPrivateKey::Create(size_t length, const uint8_t* bytes) {
    if (bytes && bytes == GetKey()) return;
    ClearKeyCaches();
    PrivateKey::Create(length, bytes);
}

void EGPrivateKey::Dump(std::ostream& out) const { DumpNumbers(out, *this, "EGPrivateKey", true); }

std::string EGPrivateKey::PublicKeyBytes() const {
    // Only p, q, g and y are read: the public half never holds x.
    DLKeyNumbers k = DecodeKeyNumbers(GetKey(), GetKeyLen(), true);
    return EncodeKeyNumbers(k, false);
}

const EGPublicKey& EGPrivateKey::GetPublicKey() {
    // The returned reference points into the cache: the next Create with new bytes, an assignment
    // from another key or the destructor ends its life. Copy the public key to keep it longer.
    if (!cache_->publicKey) cache_->publicKey = std::make_unique<EGPublicKey>(*this);
    return *cache_->publicKey;
}

CryptResult EGPrivateKey::Decrypt(const uint8_t* data, uint32_t length) {
    // Four bytes of count and at least one of ciphertext; the check also keeps ReadLE32 inside the
    // buffer.
    if (!data || length < 5) return {};
    if (!cache_->decryptor) {
        const DLKeyNumbers k = DecodeKeyNumbers(GetKey(), GetKeyLen(), true);
        CheckUsableKey(k);
        try {
            auto d = std::make_unique<ElGamalDecryptor>();
            d->AccessKey().Initialize(k.p, k.g, k.x);
            cache_->decryptor = std::move(d);
        } catch (const CryptoPP::Exception& e) {
            RaiseLibraryError(e, __LINE__, __FILE__);
        }
    }
    std::vector<uint8_t> out;
    try {
        ElGamalDecryptor& dec = *cache_->decryptor;
        const size_t K = dec.FixedCiphertextLength();
        // The count must account for the length exactly: with K = 256, a count of 3 fits 772 bytes
        // and nothing else.
        const size_t N = ReadLE32(data);
        // In size_t: a count times the block length cannot wrap onto the length.
        if (K == 0 || N == 0 || N > (SIZE_MAX - 4) / K || 4 + N * K != length) return {};
        std::vector<uint8_t> block(dec.FixedMaxPlaintextLength());
        for (size_t i = 0; i < N; ++i) {
            const CryptoPP::DecodingResult r = dec.Decrypt(GetRandomPool(), data + 4 + i * K, K, block.data());
            // One bad block spoils the whole message.
            if (!r.isValidCoding) return {};
            // The block buffer has room for the largest plaintext, but only the length recovered
            // from this block is appended, so a short last piece comes back without filler.
            out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(r.messageLength));
        }
    } catch (const CryptoPP::Exception& e) {
        RaiseLibraryError(e, __LINE__, __FILE__);
    }
    return ToResult(out);
}

CryptResult EGPrivateKey::Sign(const uint8_t* data, uint32_t length) {
    if (!data || length == 0) return {};
    if (!cache_->signer) {
        const DLKeyNumbers k = DecodeKeyNumbers(GetKey(), GetKeyLen(), true);
        CheckUsableKey(k);
        try {
            auto s = std::make_unique<NRSigner>();
            s->AccessKey().Initialize(k.p, k.q, k.g, k.x);
            cache_->signer = std::move(s);
        } catch (const CryptoPP::Exception& e) {
            RaiseLibraryError(e, __LINE__, __FILE__);
        }
    }
    CryptResult r;
    try {
        NRSigner& s = *cache_->signer;
        // The buffer is sized for the longest signature; the length returned by Sign is what the
        // caller gets. Signing uses fresh randomness, so two signatures over the same data
        // normally differ and both verify.
        std::unique_ptr<uint8_t[]> sig(new uint8_t[s.MaxSignatureLength()]);
        CryptoPP::PK_MessageAccumulator* acc = s.NewSignatureAccumulator(GetRandomPool());
        acc->Update(data, length);
        const size_t n = s.Sign(GetRandomPool(), acc, sig.get());  // takes the accumulator
        if (n == 0) return r;
        r.data = std::move(sig);
        r.length = static_cast<uint32_t>(n);
    } catch (const CryptoPP::Exception& e) {
        RaiseLibraryError(e, __LINE__, __FILE__);
    }
    return r;
}

}  // namespace QELCrypt
