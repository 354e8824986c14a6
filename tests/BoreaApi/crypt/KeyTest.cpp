// Key wrappers against the crypto library's own objects: known answers,
// frames decoded by hand, and the refusals of malformed input.
#include "BoreaApi/crypt/BFSymmetricKey.h"
#include "BoreaApi/crypt/CryptLib.h"
#include "BoreaApi/crypt/EGKeys.h"
#include "tests/BoreaApi/crypt/TestKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

using namespace QELCrypt;
using testkeys::Bytes;
using testkeys::CryptTest;

namespace {

// Returns the code of a CryptException and, if text is given, its detail; 0 means nothing was
// thrown, and text is then left as it was.
int ThrownCode(const std::function<void()>& f, std::string* text = nullptr) {
    try {
        f();
    } catch (CryptException& e) {
        e.SetLogOnDestruction(false);
        if (text) *text = e.Detail().str();
        return e.Code();
    }
    return 0;
}

std::string Dumped(const CryptKeyBase& k) {
    std::ostringstream out;
    k.Dump(out);
    return out.str();
}

// Low byte first, the layout of the length and count prefixes below: 261 becomes 05 01 00 00.
std::vector<uint8_t> Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// CBC with PKCS #5 padding by hand over single Blowfish blocks.
std::vector<uint8_t> CbcByHand(const std::vector<uint8_t>& key, std::vector<uint8_t> plain) {
    // Between 1 and 8, never 0: 7 bytes get one byte of 01, and 8 bytes get a whole extra block of
    // 08.
    const size_t pad = 8 - plain.size() % 8;
    plain.insert(plain.end(), pad, static_cast<uint8_t>(pad));
    CryptoPP::BlowfishEncryption bf(key.data(), key.size());
    std::vector<uint8_t> out(plain.size());
    uint8_t chain[8];
    // The first block is mixed with the fixed initial vector, each later one with the ciphertext
    // block before it.
    std::memcpy(chain, BF_IV.data(), 8);
    for (size_t at = 0; at < plain.size(); at += 8) {
        uint8_t block[8];
        for (int i = 0; i < 8; ++i) block[i] = plain[at + i] ^ chain[i];
        bf.ProcessBlock(block, out.data() + at);
        std::memcpy(chain, out.data() + at, 8);
    }
    return out;
}

std::vector<uint8_t> Der(std::initializer_list<uint8_t> bytes) { return std::vector<uint8_t>(bytes); }

}  // namespace

TEST_F(CryptTest, KeyBaseValidityOrderAndDump) {
    BFSymmetricKey none;
    EXPECT_FALSE(none.IsValid());
    // An unset key is not empty: it holds one byte and is told apart by IsValid.
    EXPECT_EQ(none.GetKeyLen(), 1);
    const uint8_t zero = 0, one = 1;
    // At length 1 the value decides: a single zero byte counts as no key, any other test value
    // here does not.
    EGPublicKey z(1, &zero), o(1, &one);
    EXPECT_FALSE(z.IsValid());
    EXPECT_TRUE(o.IsValid());

    struct Case {
        std::vector<uint8_t> a, b;
        bool less;
    } cases[] = {
        {{1, 2}, {1, 2, 0}, true},
        {{1, 2, 0}, {1, 2}, false},
        {{1, 3}, {1, 2, 0xFF}, false},
        {{1, 2, 0xFF}, {1, 3}, true},
        {{0x80}, {0x7F, 0xFF}, false},  // unsigned, as a memory compare
        {{5, 5}, {5, 5}, false},
    };
    // The order goes byte by byte, and length counts only when one key is a prefix of the other:
    // {1, 2, 0xFF} is below {1, 3} because 2 < 3 settles it.
    for (const Case& c : cases) {
        EGPublicKey a(c.a.size(), c.a.data()), b(c.b.size(), c.b.data());
        EXPECT_EQ(a < b, c.less) << Dumped(a) << " < " << Dumped(b);
        EXPECT_EQ(a == b, c.a == c.b);
    }

    const uint8_t two[] = {0x0A, 0xFF};
    EGPublicKey base(2, two);
    // The qualified calls reach the base versions, which treat the key as plain bytes; the public
    // key's own Dump would try to decode it.
    EXPECT_EQ(base.CryptKeyBase::GetKeyLen(), 2);
    std::ostringstream out;
    base.CryptKeyBase::Dump(out);
    out << ' ' << 10;  // the stream is left in decimal
    EXPECT_EQ(out.str(), "(Len=2 Key=a ff ) 10");
    BFSymmetricKey secret(4, std::vector<uint8_t>{0x0A, 0xFF, 1, 2}.data());
    // The dump of a symmetric key gives its length but none of its bytes.
    EXPECT_EQ(Dumped(secret), "(Len=4)");

    std::string text;
    EXPECT_EQ(ThrownCode([&] { base.Create(0, two); }, &text), 2);
    EXPECT_EQ(text, "NULL key or length in CryptKeyBase::CopyKey!");
    EXPECT_EQ(ThrownCode([&] { base.Create(2, nullptr); }), 2);
    // Create with just a length makes a random key, which makes no sense for a public key, so it
    // is refused with the same code as a missing key.
    EXPECT_EQ(ThrownCode([&] { base.Create(16); }, &text), 2);
    EXPECT_EQ(text, "Create(len) called on PublicKey.");
    // Its own bytes: nothing happens.
    base.Create(base.GetKeyLen(), base.GetKey());
    // The source pointer was the key's own buffer, so releasing the old bytes before copying would
    // have destroyed them.
    EXPECT_EQ(Bytes(base), Bytes(two, 2));
    // Assignment and copies hold their own bytes.
    EGPublicKey copy(base);
    // Assigning to the copy changes both its length and its bytes; a shared buffer would show up
    // in base.
    copy = o;
    EXPECT_EQ(Bytes(copy), Bytes(&one, 1));
    EXPECT_EQ(Bytes(base), Bytes(two, 2));
}

TEST_F(CryptTest, BlowfishKnownAnswerAndFramesEqualCbcByHand) {
    const std::vector<uint8_t> zeros(8, 0);
    CryptoPP::BlowfishEncryption bf(zeros.data(), zeros.size());
    uint8_t out[8];
    bf.ProcessBlock(zeros.data(), out);
    // Fixes the answer of the single-block cipher first, because CbcByHand builds on it.
    EXPECT_EQ(Bytes(out, 8), (std::vector<uint8_t>{0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78}));

    const std::vector<uint8_t> key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    BFSymmetricKey k(key.size(), key.data());
    // The sizes surround the block border once the 4-byte length is added: 3 gives 7, 4 gives
    // exactly 8 and 5 gives 9.
    for (uint32_t n : {1u, 3u, 4u, 5u, 12u, 100u}) {
        std::vector<uint8_t> plain(n);
        for (uint32_t i = 0; i < n; ++i) plain[i] = static_cast<uint8_t>(i * 37 + 1);
        const CryptResult c = k.Encrypt(plain.data(), n);
        std::vector<uint8_t> framed = Le32(n);
        framed.insert(framed.end(), plain.begin(), plain.end());
        // Fixes the wire format without using the key's own Decrypt: length, then plaintext, then
        // padding, all encrypted together.
        EXPECT_EQ(Bytes(c), CbcByHand(key, framed)) << n;
        EXPECT_EQ(c.length, (4 + n) / 8 * 8 + 8) << "smallest multiple of 8 above 4 + n";
        const CryptResult back = k.Decrypt(c.data.get(), c.length);
        EXPECT_EQ(Bytes(back), plain);
    }
    EXPECT_EQ(k.Encrypt(zeros.data(), 1).length, 8u);
    // 4 + 4 = 8 fills a block, so the padding needs another one: 8 / 8 * 8 + 8 = 16.
    EXPECT_EQ(k.Encrypt(zeros.data(), 4).length, 16u);
    // Missing input yields an empty result, not an exception.
    EXPECT_FALSE(k.Encrypt(zeros.data(), 0));
    EXPECT_FALSE(k.Encrypt(nullptr, 8));
    EXPECT_FALSE(k.Decrypt(nullptr, 8));
}

TEST_F(CryptTest, BlowfishRefusesMalformedFramesAndKeyLengths) {
    const std::vector<uint8_t> key = {9, 8, 7, 6, 5};
    BFSymmetricKey k(key.size(), key.data());
    // The length prefix says more than the frame holds, or nothing at all.
    for (uint32_t declared : {6u, 0xFFFFFFFFu, 0u}) {
        std::vector<uint8_t> framed = Le32(declared);
        framed.insert(framed.end(), {1, 2, 3, 4, 5});
        const std::vector<uint8_t> c = CbcByHand(key, framed);
        EXPECT_FALSE(k.Decrypt(c.data(), static_cast<uint32_t>(c.size()))) << declared;
    }
    // Fewer than 4 bytes inside.
    const std::vector<uint8_t> tiny = CbcByHand(key, {1, 2, 3});
    EXPECT_FALSE(k.Decrypt(tiny.data(), static_cast<uint32_t>(tiny.size())));
    // Bytes after the declared length are ignored.
    std::vector<uint8_t> framed = Le32(2);
    framed.insert(framed.end(), {0xAA, 0xBB, 0xCC});
    const std::vector<uint8_t> extra = CbcByHand(key, framed);
    EXPECT_EQ(Bytes(k.Decrypt(extra.data(), static_cast<uint32_t>(extra.size()))), (std::vector<uint8_t>{0xAA, 0xBB}));
    // What the library refuses (bad padding, a partial block) arrives as code 9.
    std::vector<uint8_t> bad = CbcByHand(key, Le32(1));
    // Changing one ciphertext byte scrambles the whole decrypted block, padding included. The key
    // and the data are fixed, so the result is the same on each run.
    bad.back() ^= 0x55;
    EXPECT_EQ(ThrownCode([&] { k.Decrypt(bad.data(), static_cast<uint32_t>(bad.size())); }), 9);
    EXPECT_EQ(ThrownCode([&] { k.Decrypt(bad.data(), 7); }), 9);

    BFSymmetricKey r;
    // Length 0 asks for the default size, 8 random bytes.
    r.Create(0);
    EXPECT_EQ(r.GetKeyLen(), 8);
    EXPECT_TRUE(r.IsValid());
    BFSymmetricKey r2;
    r2.Create(0);
    EXPECT_FALSE(r == r2) << "random keys";
    // 3 and 57 lie just outside the accepted 4 to 56 bytes. Both forms of Create are held to the
    // range, for random keys and for given bytes.
    for (size_t n : {1u, 3u, 57u, 100u}) {
        EXPECT_EQ(ThrownCode([&] { r.Create(n); }), 2) << n;
        const std::vector<uint8_t> b(n, 1);
        EXPECT_EQ(ThrownCode([&] { r.Create(n, b.data()); }), 2) << n;
    }
    for (size_t n : {4u, 56u}) {
        r.Create(n);
        EXPECT_EQ(r.GetKeyLen(), n);
        EXPECT_TRUE(r.Encrypt(key.data(), 1));
    }
    // A key not yet made refuses instead of reaching the library.
    BFSymmetricKey unset;
    // Code 2 is the kit's own refusal; an error from the library would have arrived as 9.
    EXPECT_EQ(ThrownCode([&] { unset.Encrypt(key.data(), 1); }), 2);
}

TEST_F(CryptTest, SmallIntegerRecordsReencodeByteForByte) {
    // p = 167 (needs a leading zero byte), q = 83, g = 4, y = 4^5 mod 167 = 22, x = 5.
    const auto priv = Der({0x30, 0x10, 0x02, 0x02, 0x00, 0xA7, 0x02, 0x01, 0x53, 0x02, 0x01, 0x04, 0x02, 0x01, 0x16,
                           0x02, 0x01, 0x05});
    // The private record without its last integer x: three bytes fewer, so the outer length falls
    // from 16 to 13 and the record from 18 to 15 bytes.
    const auto pub = Der({0x30, 0x0D, 0x02, 0x02, 0x00, 0xA7, 0x02, 0x01, 0x53, 0x02, 0x01, 0x04, 0x02, 0x01, 0x16});
    EGPrivateKey k(priv.size(), priv.data());
    EXPECT_EQ(Bytes(k.GetPublicKey()), pub);
    const DLKeyNumbers n = DecodeKeyNumbers(priv.data(), priv.size(), true);
    const std::string again = EncodeKeyNumbers(n, true);
    // Decoding and encoding again must restore the leading zero of 167, without which the integer
    // would read as negative.
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), priv);
    // x is left out of the private key's dump.
    EXPECT_EQ(Dumped(k), "(Len=18 P=167. Q=83. G=4. Y=22.)");
    EXPECT_EQ(Dumped(k.GetPublicKey()), "(Len=15 P=167. Q=83. G=4. Y=22.)");
    // Sound but far too small to use: refused before the library's encodings see it.
    EGPublicKey smallPub(pub.size(), pub.data());
    std::string text;
    EXPECT_EQ(ThrownCode([&] { smallPub.Encrypt(pub.data(), 1); }, &text), 9);
    EXPECT_EQ(text, "Key modulus too small.");
    EXPECT_EQ(ThrownCode([&] { smallPub.Verify(pub.data(), 2, pub.data(), 1); }), 9);
    EXPECT_EQ(ThrownCode([&] { k.Sign(pub.data(), 1); }), 9);
    // The length passed is less than the record holds, but it does not matter: the modulus is
    // refused before the ciphertext is looked at.
    EXPECT_EQ(ThrownCode([&] { k.Decrypt(priv.data(), 8); }), 9);

    // Records the library would take but this key refuses, each with a dump
    // that names the failure instead of throwing.
    std::vector<std::vector<uint8_t>> bad = {
        pub,                                                   // a public record as a private key
        {},                                                    // filled below: trailing byte
        Der({0x30, 0x0D, 0x02, 0x02, 0x00, 0xA6, 0x02, 0x01, 0x53, 0x02, 0x01, 0x04, 0x02, 0x01, 0x16,
             0x02, 0x01, 0x05}),                               // inner length wrong
        Der({0x30, 0x10, 0x02, 0x02, 0x00, 0xA6, 0x02, 0x01, 0x53, 0x02, 0x01, 0x04, 0x02, 0x01, 0x16,
             0x02, 0x01, 0x05}),                               // even modulus
        Der({0x30, 0x10, 0x02, 0x02, 0x00, 0xA7, 0x02, 0x01, 0x53, 0x02, 0x01, 0x01, 0x02, 0x01, 0x16,
             0x02, 0x01, 0x05}),                               // generator 1
        Der({0x30, 0x10, 0x02, 0x02, 0x00, 0xA7, 0x02, 0x01, 0x53, 0x02, 0x01, 0x04, 0x02, 0x01, 0x16,
             0x02, 0x01, 0x60}),                               // x past q
    };
    // Valid up to its end, then one byte more, which a lenient decoder would ignore.
    bad[1] = priv;
    bad[1].push_back(0);
    // Constructing a key only stores the bytes, so these records are refused on use. In the last
    // ones 0xA6 = 166 is even, and x = 0x60 = 96 exceeds q = 83.
    for (const auto& b : bad) {
        EGPrivateKey p(b.size(), b.data());
        EXPECT_NE(Dumped(p).find("(EGPrivateKey Exception: "), std::string::npos);
        EXPECT_EQ(ThrownCode([&] { p.Sign(pub.data(), 3); }), 9);
        EXPECT_EQ(ThrownCode([&] { p.GetPublicKey(); }), 9);
    }
    std::vector<uint8_t> trailing = pub;
    trailing.push_back(0);
    EGPublicKey t(trailing.size(), trailing.data());
    EXPECT_NE(Dumped(t).find("(EGPublicKey Exception: "), std::string::npos);
    EXPECT_EQ(ThrownCode([&] { t.Encrypt(pub.data(), 3); }), 9);
}

TEST_F(CryptTest, KeyGenerationSizes) {
    EGPrivateKey k = testkeys::PrivateKey(0);
    const DLKeyNumbers n = DecodeKeyNumbers(k.GetKey(), k.GetKeyLen(), true);
    // 128 bytes x 8 = 1024 bits, with the top bit set.
    EXPECT_EQ(n.p.BitCount(), 1024u) << "0 asks for 128 bytes";
    EXPECT_GE(n.q.BitCount(), 128u);
    // Ties the two halves together: the public y must be g raised to the private x modulo p.
    EXPECT_EQ(n.y, a_exp_b_mod_c(n.g, n.x, n.p));
    EGPrivateKey small;
    // 127 is one below the 128-byte size checked above. After the refusals the key still has its
    // default single byte.
    for (size_t len : {8u, 64u, 127u, 513u}) EXPECT_EQ(ThrownCode([&] { small.Create(len); }), 2) << len;
    EXPECT_EQ(small.GetKeyLen(), 1) << "a refused size changes nothing";
}

TEST_F(CryptTest, SignaturesVerifyBothWaysWithTheLibrarysOwnObjects) {
    EGPrivateKey k = testkeys::PrivateKey(0);
    EGPublicKey pub(k);
    const DLKeyNumbers n = DecodeKeyNumbers(k.GetKey(), k.GetKeyLen(), true);
    const std::string message = "certificate bytes";
    const auto* m = reinterpret_cast<const uint8_t*>(message.data());
    const auto len = static_cast<uint32_t>(message.size());

    const CryptResult sig = k.Sign(m, len);
    ASSERT_TRUE(sig);
    // A verifier built straight from the numbers, so a mistake shared by the kit's Sign and Verify
    // cannot hide.
    NRVerifier direct;
    direct.AccessKey().Initialize(n.p, n.q, n.g, n.y);
    EXPECT_EQ(sig.length, direct.SignatureLength());
    EXPECT_TRUE(direct.VerifyMessage(m, len, sig.data.get(), sig.length));

    NRSigner signer;
    signer.AccessKey().Initialize(n.p, n.q, n.g, n.x);
    std::vector<uint8_t> theirs(signer.MaxSignatureLength());
    CryptoPP::AutoSeededRandomPool rng;
    // The buffer is sized for the longest signature and then cut to the length that SignMessage
    // returns.
    theirs.resize(signer.SignMessage(rng, m, len, theirs.data()));
    EXPECT_TRUE(pub.Verify(theirs.data(), static_cast<uint32_t>(theirs.size()), m, len));
    EXPECT_TRUE(pub.Verify(sig.data.get(), sig.length, m, len));

    // Altered message, altered or short signature, another key.
    std::vector<uint8_t> altered = theirs;
    // A single flipped bit in the signature is enough to fail. Bad signatures, short ones and null
    // pointers all answer false without throwing.
    altered[3] ^= 1;
    EXPECT_FALSE(pub.Verify(altered.data(), static_cast<uint32_t>(altered.size()), m, len));
    EXPECT_FALSE(pub.Verify(sig.data.get(), sig.length, m, len - 1));
    EXPECT_FALSE(pub.Verify(sig.data.get(), sig.length - 1, m, len));
    EXPECT_FALSE(pub.Verify(nullptr, sig.length, m, len));
    EXPECT_FALSE(pub.Verify(sig.data.get(), sig.length, nullptr, len));
    EXPECT_FALSE(testkeys::PublicKey(1).Verify(sig.data.get(), sig.length, m, len));
    EXPECT_FALSE(k.Sign(m, 0));
}

TEST_F(CryptTest, ElGamalBlocksRoundTripAndRefuseWrongCounts) {
    EGPrivateKey k = testkeys::PrivateKey(1);
    EGPublicKey pub(k);
    const size_t B = pub.PlaintextBlockLength(), K = pub.CiphertextBlockLength();
    // Makes B - 1 below a usable length and ensures that the three-byte message further down fits
    // in one block.
    ASSERT_GT(B, 16u);
    for (size_t n : {size_t{1}, B - 1, B, B + 1, 3 * B}) {
        std::vector<uint8_t> plain(n);
        for (size_t i = 0; i < n; ++i) plain[i] = static_cast<uint8_t>(i ^ 0x5A);
        const CryptResult c = pub.Encrypt(plain.data(), static_cast<uint32_t>(n));
        // Division rounded up: B bytes give (2B - 1) / B = 1 block, and B + 1 bytes give 2B / B =
        // 2.
        const size_t blocks = (n + B - 1) / B;
        ASSERT_EQ(c.length, 4 + blocks * K) << n;
        EXPECT_EQ(Bytes(c.data.get(), 4), Le32(static_cast<uint32_t>(blocks)));
        EXPECT_EQ(Bytes(k.Decrypt(c.data.get(), c.length)), plain) << n;
    }
    EXPECT_FALSE(pub.Encrypt(nullptr, 4));

    const std::vector<uint8_t> plain = {1, 2, 3};
    const CryptResult c = pub.Encrypt(plain.data(), 3);
    std::vector<uint8_t> bytes = Bytes(c);
    // Four bytes hold just the count, which promises one block that is not there.
    EXPECT_FALSE(k.Decrypt(bytes.data(), 4));
    bytes.push_back(0);
    EXPECT_FALSE(k.Decrypt(bytes.data(), static_cast<uint32_t>(bytes.size()))) << "4 + N x K + 1";
    bytes.pop_back();
    // A count whose product with K wraps 32 bits onto the real length.
    const uint32_t wrapping = static_cast<uint32_t>((uint64_t{1} << 32) / K + 1);
    ASSERT_EQ(static_cast<uint32_t>(wrapping * K), K);
    std::vector<uint8_t> lying = Le32(wrapping);
    // The true block follows the false count, so the total length matches what the wrapped product
    // suggests.
    lying.insert(lying.end(), bytes.begin() + 4, bytes.end());
    EXPECT_FALSE(k.Decrypt(lying.data(), static_cast<uint32_t>(lying.size())));
    std::vector<uint8_t> none = Le32(0);
    EXPECT_FALSE(k.Decrypt(none.data(), 4));
    // One spoilt block fails the whole message.
    const std::vector<uint8_t> longer(2 * B, 7);
    std::vector<uint8_t> two = Bytes(pub.Encrypt(longer.data(), static_cast<uint32_t>(longer.size())));
    ASSERT_EQ(two.size(), 4 + 2 * K);
    // Spoils the second block and leaves the first intact, so returning the part that did decrypt
    // would be caught.
    std::fill(two.begin() + 4 + static_cast<std::ptrdiff_t>(K), two.end(), 0xFF);
    // An exception and an empty result both count as a refusal, so the lambda turns the first into
    // the second.
    const CryptResult spoilt = [&] {
        try {
            return k.Decrypt(two.data(), static_cast<uint32_t>(two.size()));
        } catch (CryptException& e) {
            e.SetLogOnDestruction(false);
            return CryptResult{};
        }
    }();
    EXPECT_FALSE(spoilt);
    // Another key's ciphertext does not decrypt to the plaintext.
    EGPrivateKey other = testkeys::PrivateKey(2);
    // The wrong key may throw, give nothing or give other bytes; the test rules out just the true
    // plaintext.
    const CryptResult wrong = [&] {
        try {
            return other.Decrypt(c.data.get(), c.length);
        } catch (CryptException& e) {
            e.SetLogOnDestruction(false);
            return CryptResult{};
        }
    }();
    EXPECT_NE(Bytes(wrong), plain);
}

TEST_F(CryptTest, RandomBytesDiffer) {
    // Both buffers start as zeros, so a generator that wrote nothing would leave them equal and
    // fail.
    uint8_t a[32] = {}, b[32] = {};
    GenerateRandomBytes(a, sizeof a);
    GenerateRandomBytes(b, sizeof b);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    GenerateRandomBytes(nullptr, 4);  // nothing to do
}
