// Certificates and public-key blocks: blocks from the writers of tools/ read
// back field by field, the framing refusals, signatures and the order.
#include "BoreaApi/crypt/Auth1Certificate.h"
#include "BoreaApi/crypt/Auth1PublicKeyBlock.h"
#include "tests/BoreaApi/crypt/TestKeys.h"
#include "tools/AuthBlockWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace QELAuth;
using testkeys::Bytes;
using testkeys::CryptTest;

namespace {

// A well-formed set of fields that tests bend one at a time. The header is family, issue time and
// expire time; the certified key is test key 1, while SignedCert signs with test key 0.
tools::CertificateFields CertFields(uint32_t user = 7, uint32_t community = 3) {
    tools::CertificateFields f;
    f.header = {1, 1000, 4600};
    f.userId = user;
    f.communityId = community;
    f.trustLevel = 2;
    f.key = tools::PublicKeyRecord(testkeys::PrivateKey(1));
    return f;
}

std::vector<uint8_t> SignedCert(const tools::CertificateFields& f) {
    QELCrypt::EGPrivateKey authority = testkeys::PrivateKey(0);
    return tools::WriteCertificate(f, authority);
}

// Builds a certificate in memory without packing or signing it, which is enough for Compare. The
// key must not be empty, as a zero-length key makes Create throw.
Auth1Certificate Cert(uint32_t user, uint32_t community, uint16_t trust, const std::vector<uint8_t>& key,
                      uint32_t issue = 10, uint32_t expire = 20) {
    Auth1Certificate c(user, community, trust);
    c.PublicKey.Create(key.size(), key.data());
    c.SetIssueTime(issue);
    c.SetExpireTime(expire);
    return c;
}

// Returns the code of a CryptException, or 0 when f returns normally. Other exception types pass
// through and fail the test.
int CryptCode(const std::function<void()>& f) {
    try {
        f();
    } catch (QELCrypt::CryptException& e) {
        // Keeps an expected exception from being logged when it is destroyed.
        e.SetLogOnDestruction(false);
        return e.Code();
    }
    return 0;
}

}  // namespace

TEST_F(CryptTest, CertificateFromTheWriterUnpacksAndVerifies) {
    const tools::CertificateFields f = CertFields();
    const std::vector<uint8_t> raw = SignedCert(f);
    Auth1Certificate c(raw.data(), raw.size());
    ASSERT_EQ(c.GetRawLen(), raw.size());
    // 22 bytes come before the key, the last two being its length; the signature follows the key
    // and is not counted as data.
    EXPECT_EQ(c.GetDataLen(), 22 + f.key.size());
    EXPECT_EQ(c.GetIssueTime(), 1000u);
    EXPECT_EQ(c.GetExpireTime(), 4600u);
    EXPECT_EQ(c.UserId, 7u);
    EXPECT_EQ(c.CommunityId, 3u);
    EXPECT_EQ(c.TrustLevel, 2);
    EXPECT_EQ(Bytes(c.PublicKey), f.key);
    QELCrypt::EGPublicKey authority = testkeys::PublicKey(0), user = testkeys::PublicKey(1);
    EXPECT_TRUE(c.Verify(authority));
    // Test key 1 is the key being certified, not the one that signed.
    EXPECT_FALSE(c.Verify(user));

    // Altered anywhere in header or data, the signature no longer holds.
    for (size_t at : {size_t{3}, size_t{12}, size_t{20}, raw.size() - 1}) {
        std::vector<uint8_t> altered = raw;
        altered[at] ^= 0x01;
        Auth1Certificate a(altered.data(), altered.size());
        if (a.GetRawLen()) {
            EXPECT_FALSE(a.Verify(authority)) << at;
        }
    }

    // The kit's own packing writes the same header and data.
    Auth1Certificate mine(7, 3, 2);
    // The dates and the key have to be in place before Pack, which serialises them; Sign then
    // works on the packed bytes.
    mine.PublicKey = c.PublicKey;
    mine.SetIssueTime(1000);
    mine.SetExpireTime(4600);
    ASSERT_TRUE(mine.Pack());
    EXPECT_EQ(mine.GetRaw(), tools::WriteCertificateData(f));
    QELCrypt::EGPrivateKey signer = testkeys::PrivateKey(0);
    ASSERT_TRUE(mine.Sign(signer));
    EXPECT_TRUE(mine.Verify(authority));
    Auth1Certificate again(mine.GetRaw().data(), mine.GetRawLen());
    // The two blocks were signed separately, so equality here rests on their fields and not on the
    // signature bytes.
    EXPECT_EQ(again.Compare(c), 0);
    EXPECT_EQ(again.GetRawLen(), mine.GetRawLen());
}

TEST_F(CryptTest, CertificateFramingEdges) {
    const std::vector<uint8_t> key = {0x30, 0x03, 0x02, 0x01, 0x05};  // any bytes: decoded only when used
    tools::CertificateFields f = CertFields();
    f.key = key;
    const std::vector<uint8_t> data = tools::WriteCertificateData(f);
    ASSERT_EQ(data.size(), 22 + key.size());

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool unpacks;
    };
    // Unpack wants at least one byte after the data but does not judge it; whether it is a real
    // signature is left to Verify.
    std::vector<uint8_t> withSig = data;
    withSig.push_back(0xEE);
    std::vector<uint8_t> family2 = withSig;
    family2[0] = 2;
    // The block is 22 + 5 + 1 = 28 bytes. A key length of 6 ends at 22 + 6 = 28 and leaves no byte
    // for the signature.
    std::vector<uint8_t> keyTooLong = withSig;
    keyTooLong[20] = static_cast<uint8_t>(key.size() + 1);  // reaches into the signature: no signature left
    // Low byte first, the length reads 0xFFF0 = 65520. 22 + 65520 = 65542, which cut to 16 bits
    // would be 6 and look well inside the 28 bytes.
    std::vector<uint8_t> keyWraps = withSig;
    keyWraps[20] = 0xF0;  // 12 + K passes 16 bits: must not wrap to a small offset
    keyWraps[21] = 0xFF;
    const std::vector<Case> cases = {
        {"no signature byte", data, false},
        {"one signature byte", withSig, true},
        {"family 2", family2, false},
        {"shorter than the fixed part", std::vector<uint8_t>(withSig.begin(), withSig.begin() + 21), false},
        {"key past the end", keyTooLong, false},
        {"key length wrapping 16 bits", keyWraps, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        // A fresh, readable certificate for each case, so a refusal has to clear what was there
        // before and cannot pass by leaving an object that was empty anyway.
        Auth1Certificate cert(withSig.data(), withSig.size());
        ASSERT_EQ(cert.GetRawLen(), withSig.size());
        EXPECT_EQ(cert.Unpack(c.bytes.data(), c.bytes.size()), c.unpacks) << c.what;
        // 1 is the length of a default key, so the old five-byte key must be gone after a refusal.
        EXPECT_EQ(cert.PublicKey.GetKeyLen(), c.unpacks ? key.size() : 1u) << c.what << ": a refused block's key is dropped";
        EXPECT_EQ(cert.GetRawLen() != 0, c.unpacks) << c.what;
        if (!c.unpacks) {
            EXPECT_EQ(cert.GetDataLen(), 0) << c.what;
        }
    }
    Auth1Certificate nothing;
    // A null pointer is refused even with a length that would cover the fixed part.
    EXPECT_FALSE(nothing.Unpack(nullptr, 30));

    // A zero-length key in received data throws from the key (code 2).
    tools::CertificateFields empty = CertFields();
    empty.key.clear();
    std::vector<uint8_t> zeroKey = tools::WriteCertificateData(empty);
    // With a signature byte appended the framing is sound, so the failure comes from creating the
    // key and arrives as an exception instead of a false return.
    zeroKey.push_back(1);
    EXPECT_EQ(CryptCode([&] { Auth1Certificate c(zeroKey.data(), zeroKey.size()); }), 2);
    Auth1Certificate after;
    // Unpack on an existing object leaves something to inspect afterwards; when the constructor
    // throws there is no object.
    EXPECT_EQ(CryptCode([&] { after.Unpack(zeroKey.data(), zeroKey.size()); }), 2);
    EXPECT_EQ(after.GetRawLen(), 0u) << "emptied before the exception leaves";

    // Packing refuses what a server would never sign.
    Auth1Certificate p(0, 3, 1);
    p.PublicKey.Create(key.size(), key.data());
    EXPECT_FALSE(p.Pack());
    EXPECT_EQ(p.GetRawLen(), 0u);
    Auth1Certificate q(5, 0, 1);
    q.PublicKey.Create(key.size(), key.data());
    EXPECT_FALSE(q.Pack());
    Auth1Certificate shortKey(5, 3, 1);
    EXPECT_FALSE(shortKey.Pack()) << "the default one-byte key";
    // true asks for the fixed part alone; false adds the key, here the default single byte: 22 + 1
    // = 23.
    EXPECT_EQ(shortKey.GetPackedLength(true), 22u);
    EXPECT_EQ(shortKey.GetPackedLength(false), 23u);
    QELCrypt::EGPublicKey k = testkeys::PublicKey(0);
    // Verify and Sign both work on raw bytes, which the refused Pack did not provide. They answer
    // false and do not throw.
    EXPECT_FALSE(shortKey.Verify(k)) << "nothing unpacked";
    QELCrypt::EGPrivateKey signer = testkeys::PrivateKey(0);
    EXPECT_FALSE(shortKey.Sign(signer)) << "nothing to sign";
}

TEST_F(CryptTest, CompareIsThreeWayAndAStrictWeakOrder) {
    // In ascending order: k1 is a prefix of k2 and so sorts first, and k3 passes k2 at the second
    // byte although it is shorter.
    const std::vector<uint8_t> k1 = {1, 2}, k2 = {1, 2, 0}, k3 = {1, 3};
    EXPECT_EQ(Cert(5, 1, 0, k1).Compare(Cert(7, 1, 0, k1)), -1);
    EXPECT_EQ(Cert(7, 1, 0, k1).Compare(Cert(5, 1, 0, k1)), 1) << "7 and 5: 1, not the difference";
    EXPECT_EQ(Cert(7, 1, 0, k1).Compare(Cert(7, 1, 9, k1)), 0) << "trust level takes no part";
    EXPECT_EQ(Cert(7, 1, 0, k1).Compare(Cert(7, 1, 0, k2)), -1);
    EXPECT_EQ(Cert(7, 1, 0, k3).Compare(Cert(7, 1, 0, k2)), 1);
    // Differences past 31 bits would report the wrong sign.
    EXPECT_EQ(Cert(1, 1, 0, k1, 0, 0).Compare(Cert(1, 1, 0, k1, 0, 0x90000000u)), -1);
    // Subtraction would give 0x90000000 - 1 = 0x8FFFFFFF, negative as a signed 32-bit value,
    // although the left user id is the larger. Compare has to test less and greater instead.
    EXPECT_EQ(Cert(0x90000000u, 1, 0, k1).Compare(Cert(1, 1, 0, k1)), 1);
    EXPECT_EQ(Cert(1, 1, 0, k1, 0x80000001u, 5).Compare(Cert(1, 1, 0, k1, 1, 5)), 1);

    // 3 expire times x 3 users x 3 keys = 27 certificates, with values on both sides of the sign
    // bit so that signed arithmetic would break the order.
    std::vector<Auth1Certificate> all;
    for (uint32_t expire : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        for (uint32_t user : {1u, 0x80000000u, 0xFFFFFFFFu})
            for (const auto& key : {k1, k2, k3}) all.push_back(Cert(user, 2, 0, key, 5, expire));
    // Checks that swapping the operands flips the sign and that the order is transitive over all
    // triples. std::sort has undefined behaviour with a comparison that breaks these rules.
    for (const auto& a : all) {
        EXPECT_EQ(a.Compare(a), 0);
        for (const auto& b : all) {
            EXPECT_EQ(a.Compare(b), -b.Compare(a));
            for (const auto& c : all)
                if (a.Compare(b) < 0 && b.Compare(c) < 0) {
                    EXPECT_LT(a.Compare(c), 0);
                }
        }
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.Compare(b) < 0; });
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.Compare(b) < 0; }));

    // A key block and a certificate compare by header only.
    Auth1PublicKeyBlock block(4);
    block.SetExpireTime(20);
    block.SetIssueTime(10);
    EXPECT_EQ(Cert(1, 1, 0, k1).Compare(block), 0);
    Auth1PublicKeyBlock a(1), b(1);
    a.Keys.emplace_back(k1.size(), k1.data());
    b.Keys.emplace_back(k1.size(), k1.data());
    // b holds a's key plus one more, so a key list that is a prefix of the other sorts first.
    b.Keys.emplace_back(k3.size(), k3.data());
    EXPECT_EQ(a.Compare(b), -1);
    EXPECT_EQ(b.Compare(a), 1);
    EXPECT_EQ(a.Compare(a), 0);
    Auth1PublicKeyBlock c(2);
    // a has a key and c has none, yet a is less: the block id is decided before the keys.
    EXPECT_EQ(a.Compare(c), -1) << "block id";
}

TEST_F(CryptTest, KeyBlocksFromTheWriter) {
    tools::KeyBlockFields f;
    f.header = {1, 100, 200};
    f.blockId = 9;
    // The order matters below: key 1 is the one encrypted to, and key 0, which signs the
    // certificates, sits second so that verification has to go past the first key.
    f.keys = {tools::PublicKeyRecord(testkeys::PrivateKey(1)), tools::PublicKeyRecord(testkeys::PrivateKey(0))};
    QELCrypt::EGPrivateKey verifier = testkeys::PrivateKey(2);
    const std::vector<uint8_t> raw = tools::WriteKeyBlock(f, verifier);
    Auth1PublicKeyBlock block(raw.data(), raw.size());
    ASSERT_EQ(block.GetRawLen(), raw.size());
    EXPECT_EQ(block.BlockId, 9);
    ASSERT_EQ(block.Keys.size(), 2u);
    EXPECT_EQ(Bytes(block.Keys[1]), f.keys[1]);
    QELCrypt::EGPublicKey v = testkeys::PublicKey(2);
    EXPECT_TRUE(block.Verify(v));

    // A certificate signed by the second key of the block passes; by none, fails.
    const std::vector<uint8_t> cert = SignedCert(CertFields());
    Auth1Certificate c(cert.data(), cert.size());
    EXPECT_TRUE(block.VerifyFamilyBuffer(c));
    // This is the key that signed the block itself. It is not listed inside, so it cannot vouch
    // for a certificate.
    QELCrypt::EGPrivateKey stranger = testkeys::PrivateKey(2);
    const std::vector<uint8_t> foreign = tools::WriteCertificate(CertFields(), stranger);
    Auth1Certificate fc(foreign.data(), foreign.size());
    EXPECT_FALSE(block.VerifyFamilyBuffer(fc));
    // An empty certificate has no raw bytes to verify.
    EXPECT_FALSE(block.VerifyFamilyBuffer(Auth1Certificate()));

    // Encrypting to the first key: its private half decrypts.
    const std::vector<uint8_t> secret = {5, 6, 7, 8};
    const QELCrypt::CryptResult enc = block.EncryptWithFirstKey(secret.data(), 4);
    // f.keys starts with the record of test key 1, so its private half has to recover the secret.
    QELCrypt::EGPrivateKey first = testkeys::PrivateKey(1);
    EXPECT_EQ(Bytes(first.Decrypt(enc.data.get(), enc.length)), secret);

    // The kit's packing matches the writer.
    Auth1PublicKeyBlock mine(9);
    // Reuses the keys just unpacked, which carries them through both directions: the writer's
    // bytes to keys, and keys back to the same bytes.
    mine.Keys = block.Keys;
    mine.SetIssueTime(100);
    mine.SetExpireTime(200);
    ASSERT_TRUE(mine.Pack());
    EXPECT_EQ(mine.GetRaw(), tools::WriteKeyBlockData(f));
    EXPECT_EQ(mine.GetPackedLength(false), tools::WriteKeyBlockData(f).size());

    // No keys: nothing verifies, nothing encrypts, nothing packs.
    Auth1PublicKeyBlock empty;
    EXPECT_FALSE(empty.VerifyFamilyBuffer(c));
    EXPECT_FALSE(empty.EncryptWithFirstKey(secret.data(), 4));
    EXPECT_FALSE(empty.Pack());
    tools::KeyBlockFields none = f;
    none.keys.clear();
    // A count of zero is valid framing, so Unpack accepts this block although Pack refuses to
    // produce one.
    const std::vector<uint8_t> noneRaw = tools::WriteKeyBlock(none, verifier);
    Auth1PublicKeyBlock noKeys(noneRaw.data(), noneRaw.size());
    EXPECT_EQ(noKeys.GetRawLen(), noneRaw.size());
    EXPECT_FALSE(noKeys.VerifyFamilyBuffer(c));
    EXPECT_FALSE(noKeys.EncryptWithFirstKey(secret.data(), 4));
}

TEST_F(CryptTest, KeyBlockFramingEdges) {
    tools::KeyBlockFields f;
    f.header = {1, 1, 2};
    // Arbitrary bytes will do, since unpacking does not decode keys. Layout: 14 fixed bytes, then
    // a two-byte length before each key, so 14 + 5 + 6 + 4 = 29 data bytes, and withSig has 30.
    f.keys = {{1, 2, 3}, {4, 5, 6, 7}, {8, 9}};
    const std::vector<uint8_t> data = tools::WriteKeyBlockData(f);
    std::vector<uint8_t> withSig = data;
    withSig.push_back(0x11);
    Auth1PublicKeyBlock ok(withSig.data(), withSig.size());
    EXPECT_EQ(ok.Keys.size(), 3u);
    EXPECT_EQ(ok.GetDataLen(), data.size());

    // Cut inside the second key: the whole block is refused and emptied.
    for (size_t cut : {size_t{13}, size_t{14}, size_t{20}, size_t{22}, data.size()}) {
        // The cuts fall inside the fixed part (13), right after it (14), in the second key's
        // length at 19 and 20 (20), in its bytes (22), and after the last key with no signature
        // (29). Starting from a filled block shows that keys already read are dropped.
        Auth1PublicKeyBlock b(withSig.data(), withSig.size());
        EXPECT_FALSE(b.Unpack(withSig.data(), cut)) << cut;
        EXPECT_EQ(b.GetRawLen(), 0u) << cut;
        EXPECT_TRUE(b.Keys.empty()) << "no key of a refused block is kept";
    }
    // A key count far past the data.
    std::vector<uint8_t> many = withSig;
    // Bytes 12 and 13 are the key count, now 65535; reading has to stop at the end of the data,
    // not at the count.
    many[12] = 0xFF;
    many[13] = 0xFF;
    Auth1PublicKeyBlock b;
    EXPECT_FALSE(b.Unpack(many.data(), many.size()));
    // A key length that wraps a 16-bit offset.
    std::vector<uint8_t> wrap = withSig;
    // The first key would start at 16 and end at 16 + 65535 = 65551, which cut to 16 bits is 15,
    // inside the block.
    wrap[14] = 0xFF;
    wrap[15] = 0xFF;
    EXPECT_FALSE(b.Unpack(wrap.data(), wrap.size()));
    std::vector<uint8_t> family2 = withSig;
    family2[0] = 2;
    EXPECT_FALSE(b.Unpack(family2.data(), family2.size()));
    EXPECT_EQ(b.GetPackedLength(true), 14u);
    // The base class counts up to the block id; the two further bytes in the derived length are
    // the key count.
    EXPECT_EQ(b.AuthPublicKeyBlockBase::GetPackedLength(true), 12u);
    // A zero-length key throws from the key.
    tools::KeyBlockFields z = f;
    // The middle key is emptied, so the exception comes after one key has already been read.
    z.keys[1].clear();
    std::vector<uint8_t> zero = tools::WriteKeyBlockData(z);
    zero.push_back(1);
    EXPECT_EQ(CryptCode([&] { Auth1PublicKeyBlock k(zero.data(), zero.size()); }), 2);
}

TEST_F(CryptTest, DumpTexts) {
    // Dump prints local time, so the expected texts need a fixed zone. tzset makes the C library
    // pick it up; the setting stays for the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    tools::CertificateFields f = CertFields();
    // 86400 + 3661 seconds is one day, one hour, one minute and one second after the epoch, hence
    // 01:01:01 on Jan 2.
    f.header = {1, 0, 86400 + 3661};
    f.key = {0x30, 0x0D, 0x02, 0x02, 0x00, 0xA7, 0x02, 0x01, 0x53, 0x02, 0x01, 0x04, 0x02, 0x01, 0x16};
    std::vector<uint8_t> raw = tools::WriteCertificateData(f);
    // Unpack needs one signature byte, which gives RawLen 38 against 22 + 15 = 37 data bytes.
    raw.push_back(0);
    Auth1Certificate c(raw.data(), raw.size());
    std::ostringstream out;
    c.Dump(out);
    EXPECT_EQ(out.str(),
              "(AuthCert1 RawLen=38 DataLen=37\n"
              "  Family=1\n"
              "  IssueTime=Thu Jan  1 00:00:00 1970\n"
              "  ExpireTime=Fri Jan  2 01:01:01 1970\n"
              "  UserId=7 CommunityId=3 TrustLevel=2\n"
              "  PublicKey=(Len=15 P=167. Q=83. G=4. Y=22.))");

    tools::KeyBlockFields k;
    k.header = {1, 0, 0};
    k.blockId = 4;
    // The second key is no DER record. Unpacking takes it, and Dump has to print the failure in
    // its place and not let the exception out.
    k.keys = {f.key, {1, 2}};
    std::vector<uint8_t> kraw = tools::WriteKeyBlockData(k);
    kraw.push_back(0);
    Auth1PublicKeyBlock b(kraw.data(), kraw.size());
    std::ostringstream bout;
    b.Dump(bout);
    const std::string text = bout.str();
    // The text is split at Key2 because the wording after the exception prefix comes from the
    // decoder; for that part the test checks just how it begins.
    EXPECT_EQ(text.substr(0, text.find("    Key2=")),
              "(AuthPubKeyBlk1 RawLen=36 DataLen=35\n"
              "  Family=1\n"
              "  IssueTime=Thu Jan  1 00:00:00 1970\n"
              "  ExpireTime=Thu Jan  1 00:00:00 1970\n"
              "  BlockId=4 NumKeys=2\n"
              "    Key1=(Len=15 P=167. Q=83. G=4. Y=22.)\n");
    EXPECT_EQ(text.substr(text.find("    Key2=")).rfind("    Key2=(EGPublicKey Exception: ", 0), 0u);
    std::ostringstream base;
    // Qualified calls select the base classes' own versions, each with its shorter text.
    b.AuthPublicKeyBlockBase::Dump(base);
    EXPECT_EQ(base.str(), "(RawLen=36 DataLen=35  Family=1 BlockId=4)");
    std::ostringstream fam;
    b.AuthFamilyBuffer::Dump(fam);
    EXPECT_EQ(fam.str(), "(Family=1 RawLen=36 DataLen=35)");
}
