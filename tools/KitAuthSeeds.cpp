/*
 * Builds the named starting inputs in one pass, each a kind byte followed by the bytes of one
 * record. Two keys come first: authority signs, and user is the key the signed certificate
 * carries. That certificate then goes into the peer messages and the login reply, and the key
 * block into later replies, so cert and block are filled, written and changed in a fixed order.
 * The session key object comes last, for the login replies and the encrypted frames.
 */
#include "tools/KitAuthSeeds.h"

#include <algorithm>

#include "BoreaApi/crypt/EGKeys.h"
#include "BoreaApi/crypt/BFSymmetricKey.h"
#include "tools/AuthBlockWriter.h"
#include "tools/kit/LoginWriter.h"

namespace tools {

namespace {

// Filling the whole vector with kind puts it at index 0, and the copy overwrites the rest. Kind 3
// with {1, 2} starts as {3, 3, 3} and ends as {3, 1, 2}; empty bytes give just the kind.
std::vector<uint8_t> Tagged(uint8_t kind, const std::vector<uint8_t>& bytes) {
    // Sized at once: GCC 12 release builds warn about inserting behind a one-element vector.
    std::vector<uint8_t> out(1 + bytes.size(), kind);
    std::copy(bytes.begin(), bytes.end(), out.begin() + 1);
    return out;
}

}  // namespace

FuzzSeedSet KitAuthFuzzSeeds() {
    FuzzSeedSet set{"fuzz_kit_auth", {}};
    QELCrypt::EGPrivateKey authority, user;
    authority.Create(0);
    user.Create(0);
    const std::vector<uint8_t> userKey = PublicKeyRecord(user);
    // A small record the target decodes quickly: p = 167, q = 83, g = 4, y = 22.
    const std::vector<uint8_t> smallKey = {0x30, 0x0D, 0x02, 0x02, 0x00, 0xA7, 0x02, 0x01,
                                           0x53, 0x02, 0x01, 0x04, 0x02, 0x01, 0x16};

    CertificateFields cert;
    cert.header = {1, 1000, 4600};
    cert.userId = 42;
    cert.communityId = 7;
    cert.trustLevel = 1;
    cert.key = userKey;
    const std::vector<uint8_t> signedCert = WriteCertificate(cert, authority);
    set.seeds.push_back({"cert_signed", Tagged(KIT_FUZZ_CERTIFICATE, signedCert)});
    // The other fields stay as they were. This must come after signedCert is written, because
    // later seeds reuse that one with the user's key in it. WriteCertificateData is given no
    // signing key, and a zero byte is appended by hand.
    cert.key = smallKey;
    std::vector<uint8_t> smallCert = WriteCertificateData(cert);
    smallCert.push_back(0);
    set.seeds.push_back({"cert_small_key", Tagged(KIT_FUZZ_CERTIFICATE, smallCert)});

    KeyBlockFields block;
    block.header = {1, 1000, 90000};
    block.blockId = 3;
    block.keys = {PublicKeyRecord(authority), smallKey};
    set.seeds.push_back({"keyblock_signed", Tagged(KIT_FUZZ_KEY_BLOCK, WriteKeyBlock(block, authority))});
    // The third record is two bytes long beside the 15-byte smallKey, so the list mixes records of
    // different length. These keys stay in block and are signed further down for
    // login_reply_block, while the unsigned bytes in three return in keyblock_reply.
    block.keys = {smallKey, smallKey, {1, 2}};
    std::vector<uint8_t> three = WriteKeyBlockData(block);
    three.push_back(0);
    set.seeds.push_back({"keyblock_three", Tagged(KIT_FUZZ_KEY_BLOCK, three)});

    const std::vector<uint8_t> secret = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    set.seeds.push_back({"msg_request", Tagged(KIT_FUZZ_MESSAGE, WriteAuthRequest(1, 1, 0, signedCert))});
    set.seeds.push_back({"msg_challenge1", Tagged(KIT_FUZZ_MESSAGE, WriteAuthChallenge1(secret, signedCert))});
    set.seeds.push_back({"msg_challenge2", Tagged(KIT_FUZZ_MESSAGE, WriteAuthChallenge2(secret))});
    set.seeds.push_back({"msg_complete", Tagged(KIT_FUZZ_MESSAGE, WriteAuthComplete(0, secret, 17))});
    set.seeds.push_back({"msg_complete_failed", Tagged(KIT_FUZZ_MESSAGE, WriteAuthComplete(-14, {}, 0, {"busy", "x"}))});

    set.seeds.push_back({"key_small", Tagged(KIT_FUZZ_KEY, smallKey)});

    QELCrypt::BFSymmetricKey session(sizeof KIT_FUZZ_SESSION_KEY, KIT_FUZZ_SESSION_KEY);
    const std::vector<uint8_t> userPrivate(user.GetKey(), user.GetKey() + user.GetKeyLen());
    const std::vector<LoginEntry> secretEntries = {
        {2, userPrivate}, KeyEchoEntry(session.GetKey(), session.GetKeyLen()), NicknameEntry('1', u"Rider")};
    set.seeds.push_back({"login_reply", Tagged(KIT_FUZZ_LOGIN_REPLY,
                                               WriteLoginReply(0, {u"Welcome"}, {{1, signedCert}}, secretEntries, session))});
    set.seeds.push_back({"login_reply_block", Tagged(KIT_FUZZ_LOGIN_REPLY,
                                                     WriteLoginReply(0, {}, {{3, WriteKeyBlock(block, authority)}},
                                                                     {{5, {0xFF}}}, session))});
    // A refusal has neither entries nor a session key: the last argument is a plain byte vector,
    // spelled out to select that form of the call.
    set.seeds.push_back({"login_refused", Tagged(KIT_FUZZ_LOGIN_REPLY, WriteLoginReply(-1505, {}, {}, std::vector<uint8_t>{}))});
    set.seeds.push_back({"keyblock_reply", Tagged(KIT_FUZZ_KEY_BLOCK_REPLY, WriteKeyBlockReply(0, three))});

    // Encrypted frames of the session: header byte, id, ciphertext of [sequence] + message.
    const auto frame = [&](uint8_t header, const std::vector<uint8_t>& plain) {
        const QELCrypt::CryptResult sealed = session.Encrypt(plain.data(), static_cast<uint32_t>(plain.size()));
        // The length the cipher reports sizes the frame, not that of plain. The id goes in low
        // byte first, so header 6 with id 0x0203 begins 06 03 02 and the ciphertext starts at
        // index 3.
        std::vector<uint8_t> out(3 + static_cast<size_t>(sealed.length));
        out[0] = header;
        out[1] = static_cast<uint8_t>(KIT_FUZZ_SESSION_ID);
        out[2] = static_cast<uint8_t>(KIT_FUZZ_SESSION_ID >> 8);
        std::copy_n(sealed.data.get(), sealed.length, out.begin() + 3);
        return out;
    };
    set.seeds.push_back({"frame_small", Tagged(KIT_FUZZ_STREAM_FRAME, frame(6, {1, 0, 2, 0, 1, 0, 'h', 'i'}))});
    set.seeds.push_back({"frame_tmessage", Tagged(KIT_FUZZ_STREAM_FRAME, frame(2, {1, 0, 1, 0, 0, 0, 15, 0, 0, 0, 0, 0}))});
    set.seeds.push_back({"frame_datagram", Tagged(KIT_FUZZ_DATAGRAM_FRAME, frame(8, {9, 0, 2, 0, 0, 0, 1, 0, 0, 0}))});
    // Written out without the frame helper, so these bytes are not encrypted.
    set.seeds.push_back({"frame_plain", Tagged(KIT_FUZZ_STREAM_FRAME, {5, 2, 0, 1, 0})});
    set.seeds.push_back({"key_user", Tagged(KIT_FUZZ_KEY, userKey)});
    return set;
}

}  // namespace tools
