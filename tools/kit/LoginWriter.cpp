/*
 * Builds login messages as byte vectors, with integers written low byte first. Both kinds of reply
 * begin with 201 and a second 32-bit word, 2 or 4, followed by the status and the fields of that
 * reply. Clear and secret entry lists share one layout, so one helper writes both, and the secret
 * list is encrypted afterwards. Counts and lengths are narrowed to the width of their fields.
 */
#include "tools/kit/LoginWriter.h"

#include "BoreaApi/crypt/CryptKey.h"

namespace tools {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first: 201 becomes C9 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
// Callers keep to 255 entries of at most 65535 bytes; past that the field wraps, so 256 entries
// would be announced as 0.
void Entries(std::vector<uint8_t>& out, const std::vector<LoginEntry>& entries) {
    out.push_back(static_cast<uint8_t>(entries.size()));
    for (const LoginEntry& e : entries) {
        out.push_back(e.type);
        Put16(out, static_cast<uint16_t>(e.bytes.size()));
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
}

}  // namespace

std::vector<uint8_t> WriteKeyBlockReply(int16_t status, uint16_t lengthField, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> out;
    Put32(out, 201);
    Put32(out, 2);
    // The cast keeps the bit pattern: -7 goes out as F9 FF.
    Put16(out, static_cast<uint16_t>(status));
    Put16(out, lengthField);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

std::vector<uint8_t> WriteKeyBlockReply(int16_t status, const std::vector<uint8_t>& block) {
    return WriteKeyBlockReply(status, static_cast<uint16_t>(block.size()), block);
}

std::vector<uint8_t> WriteLoginEntries(const std::vector<LoginEntry>& entries) {
    std::vector<uint8_t> out;
    Entries(out, entries);
    return out;
}

std::vector<uint8_t> WriteLoginReply(int16_t status, const std::vector<std::u16string>& texts,
                                     const std::vector<LoginEntry>& clear, const std::vector<uint8_t>& sealed) {
    std::vector<uint8_t> out;
    Put32(out, 201);
    Put32(out, 4);
    Put16(out, static_cast<uint16_t>(status));
    // A non-zero status ends the message at 10 bytes, whatever else was passed.
    if (status != 0) return out;
    out.push_back(static_cast<uint8_t>(texts.size()));
    for (const std::u16string& t : texts) {
        // Counts UTF-16 units, not bytes: "ab" is 02 00 61 00 62 00.
        Put16(out, static_cast<uint16_t>(t.size()));
        for (char16_t c : t) Put16(out, static_cast<uint16_t>(c));
    }
    Entries(out, clear);
    // No length goes before this part, so it runs to the end of the message.
    out.insert(out.end(), sealed.begin(), sealed.end());
    return out;
}

std::vector<uint8_t> WriteLoginReply(int16_t status, const std::vector<std::u16string>& texts,
                                     const std::vector<LoginEntry>& clear, const std::vector<LoginEntry>& secret,
                                     QELCrypt::SymmetricKey& sessionKey) {
    // Never empty: without secret entries there is still the count byte 0 to encrypt.
    const std::vector<uint8_t> plain = WriteLoginEntries(secret);
    const QELCrypt::CryptResult sealed = sessionKey.Encrypt(plain.data(), static_cast<uint32_t>(plain.size()));
    return WriteLoginReply(status, texts, clear,
                           std::vector<uint8_t>(sealed.data.get(), sealed.data.get() + sealed.length));
}

// The key's length is written inside the entry too: a 32-byte key makes 34 bytes here.
LoginEntry KeyEchoEntry(const uint8_t* key, size_t length) {
    LoginEntry e{4, {}};
    Put16(e.bytes, static_cast<uint16_t>(length));
    e.bytes.insert(e.bytes.end(), key, key + length);
    return e;
}

LoginEntry NicknameEntry(uint8_t flag, const std::u16string& nickname) {
    LoginEntry e{5, {flag}};
    Put16(e.bytes, static_cast<uint16_t>(nickname.size()));
    for (char16_t c : nickname) Put16(e.bytes, static_cast<uint16_t>(c));
    return e;
}

}  // namespace tools
