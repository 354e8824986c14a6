/*
 * Turns login messages into bytes and back, little-endian throughout. Outgoing fields are appended
 * to a vector; a login request is a clear header, the encrypted key and an encrypted body, whose
 * plain layout WriteLoginBody sets. A reply is read in two stages: clear texts and entries first,
 * then the remainder, decrypted with the session key. No state is kept between calls, and the
 * readers report failure by status code.
 */
#include "BoreaApi/LoginMessages.h"

#include "BoreaApi/QELException.h"
#include "BoreaApi/crypt/CryptKey.h"
#include "base/ByteOrder.h"

#include <algorithm>
#include <span>

namespace QELAPI {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
void PutHeader(std::vector<uint8_t>& out, uint32_t type) {
    Put32(out, LOGIN_SERVICE);
    Put32(out, type);
}
// The count is in UTF-16 units, not bytes, and no terminator follows: "Ab" becomes 02 00 41 00 62
// 00. An empty text still writes its zero count, so later fields stay readable.
void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
    // The count is 16-bit: a longer text is cut, never wrapped.
    const size_t n = std::min<size_t>(text.size(), 0xFFFF);
    Put16(out, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) Put16(out, static_cast<uint16_t>(text[i]));
}

bool ReadText(ByteReader& r, std::u16string& out) {
    const uint16_t n = r.U16();
    auto bytes = r.Bytes(size_t{n} * 2);
    // Checked before any byte is touched, so a short message leaves out unchanged.
    if (r.Overrun()) return false;
    out.clear();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(ReadU16LE(&bytes[i * 2])));
    return true;
}

// One entry: type, 16-bit length (never 0), the bytes.
bool ReadEntry(ByteReader& r, uint8_t& type, std::span<const uint8_t>& bytes) {
    type = r.U8();
    const uint16_t n = r.U16();
    // Refusing length 0 lets callers read bytes[0] without a check of their own.
    if (r.Overrun() || n == 0) return false;
    bytes = r.Bytes(n);
    return !r.Overrun();
}

}  // namespace

std::vector<uint8_t> WriteKeyBlockRequest() {
    std::vector<uint8_t> out;
    PutHeader(out, LOGIN_KEY_BLOCK_REQUEST);
    return out;
}

int32_t ReadKeyBlockReply(const uint8_t* message, uint32_t length, const uint8_t** block, uint16_t* blockLength) {
    *block = nullptr;
    *blockLength = 0;
    if (!message || length < 12) return LOGIN_BAD_KEY_BLOCK_REPLY;
    if (ReadU32LE(message) != LOGIN_SERVICE || ReadU32LE(message + 4) != LOGIN_KEY_BLOCK_REPLY ||
        ReadU16LE(message + 8) != 0)
        return LOGIN_BAD_KEY_BLOCK_REPLY;
    const uint16_t n = ReadU16LE(message + 10);
    // The block must fill the message exactly: with length 50, n must be 38. The check above keeps
    // the subtraction from wrapping. The returned pointer lies inside message, so it lives only as
    // long as that buffer.
    if (n != length - 12) return LOGIN_BAD_KEY_BLOCK;
    *block = message + 12;
    *blockLength = n;
    return 0;
}

std::vector<uint8_t> WriteLoginBody(const LoginBody& b) {
    std::vector<uint8_t> out;
    Put16(out, b.blockId);
    out.push_back(b.noCertificate ? 1 : 0);
    out.push_back(b.request);
    PutText(out, b.loginName);
    PutText(out, b.text2);
    PutText(out, b.text5);
    PutText(out, b.password);
    PutText(out, b.newPassword);
    // Left out entirely when not sent, not written as an empty text; being last, it moves no other
    // field.
    if (b.sendNickname) PutText(out, b.nickname);
    return out;
}

std::vector<uint8_t> WriteLoginRequest(uint16_t blockId, const std::vector<uint8_t>& encryptedKey,
                                       const std::vector<uint8_t>& encryptedBody) {
    std::vector<uint8_t> out;
    // The key's length field is 16-bit. An empty result means failure, since a real request has at
    // least 12 bytes. The body needs no length because it runs to the end.
    if (encryptedKey.size() > 0xFFFF) return out;
    out.reserve(12 + encryptedKey.size() + encryptedBody.size());
    PutHeader(out, LOGIN_REQUEST);
    Put16(out, blockId);
    Put16(out, static_cast<uint16_t>(encryptedKey.size()));
    out.insert(out.end(), encryptedKey.begin(), encryptedKey.end());
    out.insert(out.end(), encryptedBody.begin(), encryptedBody.end());
    return out;
}

// The result is cleared first but filled as parsing goes, so after a nonzero return it may hold
// part of a reply and must not be used.
int32_t ReadLoginReply(const uint8_t* message, uint32_t length, QELCrypt::SymmetricKey& sessionKey,
                       LoginReply& out) {
    out = LoginReply();
    if (!message || length < 10) return LOGIN_MALFORMED;
    if (ReadU32LE(message) != LOGIN_SERVICE || ReadU32LE(message + 4) != LOGIN_REPLY)
        return LOGIN_MALFORMED;
    // Signed on the wire: 0xFFFF is -1 and 0xFA24 is -1500.
    const auto status = static_cast<int16_t>(ReadU16LE(message + 8));
    if (status == -1) return LOGIN_REPLY_TRY_NEXT;
    if (status == -4) return LOGIN_REFUSED;
    // These twelve codes reach the caller unchanged; any other nonzero status counts as malformed.
    if (status <= -1500 && status >= -1511) return status;
    if (status != 0) return LOGIN_MALFORMED;

    ByteReader r(message + 10, length - 10);
    const uint8_t texts = r.U8();
    for (uint8_t i = 0; i < texts; ++i) {
        std::u16string t;
        if (!ReadText(r, t)) return LOGIN_MALFORMED;
        out.serverTexts.push_back(std::move(t));
    }
    const uint8_t clear = r.U8();
    if (r.Overrun()) return LOGIN_MALFORMED;
    for (uint8_t i = 0; i < clear; ++i) {
        uint8_t type = 0;
        std::span<const uint8_t> bytes;
        if (!ReadEntry(r, type, bytes)) return LOGIN_MALFORMED;
        if (type == LOGIN_ENTRY_CERTIFICATE)
            out.certificates.emplace_back(bytes.begin(), bytes.end());
        else if (type == LOGIN_ENTRY_KEY_BLOCK)
            out.keyBlocks.emplace_back(bytes.begin(), bytes.end());
        else
            return LOGIN_MALFORMED;
    }

    // The encrypted part has no length field: it is whatever the clear entries left. With length
    // 200 and 64 bytes remaining, it starts at offset 136.
    const size_t rest = r.Remaining();
    QELCrypt::CryptResult plain;
    try {
        plain = sessionKey.Decrypt(message + length - rest, static_cast<uint32_t>(rest));
    } catch (QELCommon::QELException& ex) {
        // A failed decryption is an ordinary bad reply here, reported by status, so the exception
        // is kept from logging itself.
        ex.SetLogOnDestruction(false);
        return LOGIN_MALFORMED;
    }
    if (!plain) return LOGIN_MALFORMED;
    ByteReader e(plain.data.get(), plain.length);
    const uint8_t count = e.U8();
    if (e.Overrun()) return LOGIN_MALFORMED;
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t type = 0;
        std::span<const uint8_t> bytes;
        if (!ReadEntry(e, type, bytes)) return LOGIN_MALFORMED;
        switch (type) {
            case LOGIN_ENTRY_PRIVATE_KEY: out.privateKeys.emplace_back(bytes.begin(), bytes.end()); break;
            case LOGIN_ENTRY_KEY_ECHO: {
                const uint8_t* key = sessionKey.GetKey();
                const size_t n = sessionKey.GetKeyLen();
                // The echo is two leading bytes, then the whole session key, so a 16-byte key
                // needs an 18-byte entry. Sizes are compared first because std::equal reads as
                // many key bytes as the entry supplies.
                if (bytes.size() < 2 || bytes.size() - 2 != n || !key ||
                    !std::equal(bytes.begin() + 2, bytes.end(), key))
                    return LOGIN_MALFORMED;
                out.proven = true;
                break;
            }
            case LOGIN_ENTRY_NICKNAME: {
                out.hasNickname = true;
                // A lone 0xFF byte is enough: the login name serves as nickname, and the text
                // stays empty.
                if (bytes[0] == 0xFF) {
                    out.nicknameIsLoginName = true;
                    out.nicknameFlag = true;
                    out.nickname.clear();
                    break;
                }
                if (bytes.size() < 3) return LOGIN_MALFORMED;
                out.nicknameIsLoginName = false;
                out.nicknameFlag = bytes[0] == '1';
                out.nickname.clear();
                // Text starts at offset 3, so an 11-byte entry gives 4 units; an odd last byte is
                // dropped. A repeated nickname entry replaces the earlier one, while private keys
                // accumulate.
                const size_t units = (bytes.size() - 3) / 2;
                for (size_t k = 0; k < units; ++k)
                    out.nickname.push_back(static_cast<char16_t>(ReadU16LE(&bytes[3 + k * 2])));
                break;
            }
            default: return LOGIN_MALFORMED;
        }
    }
    // Success means the reply parsed, not that it held a key echo; out.proven tells the caller
    // that.
    return 0;
}

}  // namespace QELAPI
