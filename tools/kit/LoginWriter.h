// Writers of the authentication servers' messages of service 201, byte by
// byte: the key-block reply and the login reply with its clear and encrypted
// entries. Fixtures for the identity's tests and seeds for its fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QELCrypt {
class SymmetricKey;
}

namespace tools {

struct LoginEntry {
    uint8_t type = 0;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> WriteKeyBlockReply(int16_t status, const std::vector<uint8_t>& block);
// The length field as given (a wrong one is a fixture too).
std::vector<uint8_t> WriteKeyBlockReply(int16_t status, uint16_t lengthField, const std::vector<uint8_t>& block);

// The encrypted part before encryption: count, then the entries.
std::vector<uint8_t> WriteLoginEntries(const std::vector<LoginEntry>& entries);
// Status, and for status 0 the texts, the clear entries and the encrypted part as given.
std::vector<uint8_t> WriteLoginReply(int16_t status, const std::vector<std::u16string>& texts,
                                     const std::vector<LoginEntry>& clear, const std::vector<uint8_t>& sealed);
// The same with the encrypted entries sealed by the session key.
std::vector<uint8_t> WriteLoginReply(int16_t status, const std::vector<std::u16string>& texts,
                                     const std::vector<LoginEntry>& clear, const std::vector<LoginEntry>& secret,
                                     QELCrypt::SymmetricKey& sessionKey);

// Entries of the encrypted part.
LoginEntry KeyEchoEntry(const uint8_t* key, size_t length);
LoginEntry NicknameEntry(uint8_t flag, const std::u16string& nickname);

}  // namespace tools
