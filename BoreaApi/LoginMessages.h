// The authentication servers' messages of service 201: the key-block request
// and reply, the login request and the login reply. Readers take the received
// bytes alone and check every count and length against them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QELCrypt {
class SymmetricKey;
}

namespace QELAPI {

enum : uint32_t {
    LOGIN_SERVICE = 201,
    LOGIN_KEY_BLOCK_REQUEST = 1,
    LOGIN_KEY_BLOCK_REPLY = 2,
    LOGIN_REQUEST = 3,
    LOGIN_REPLY = 4,
};

// Statuses of the login.
enum : int32_t {
    LOGIN_ALL_REFUSED = 100002,
    LOGIN_BUSY = 100003,
    LOGIN_NO_SERVER = 100006,
    LOGIN_NO_VERIFIER = 110001,
    LOGIN_BAD_KEY_BLOCK_REPLY = 110002,
    LOGIN_BAD_KEY_BLOCK = 110003,
    LOGIN_MALFORMED = 110005,
    LOGIN_REFUSED = 110006,
};

// Entry types of the login reply.
enum : uint8_t {
    LOGIN_ENTRY_CERTIFICATE = 1,
    LOGIN_ENTRY_PRIVATE_KEY = 2,
    LOGIN_ENTRY_KEY_BLOCK = 3,
    LOGIN_ENTRY_KEY_ECHO = 4,
    LOGIN_ENTRY_NICKNAME = 5,
};

std::vector<uint8_t> WriteKeyBlockRequest();

// 0 with the packed block (a view into the message); LOGIN_BAD_KEY_BLOCK_REPLY
// for another message or a refusal, LOGIN_BAD_KEY_BLOCK when the length is wrong.
int32_t ReadKeyBlockReply(const uint8_t* message, uint32_t length, const uint8_t** block, uint16_t* blockLength);

struct LoginBody {
    uint16_t blockId = 0;
    bool noCertificate = true;
    uint8_t request = 0;
    std::u16string loginName, text2, text5, password, newPassword, nickname;
    bool sendNickname = false;
};

std::vector<uint8_t> WriteLoginBody(const LoginBody& body);
// Header, block id, the encrypted session key and the encrypted body.
std::vector<uint8_t> WriteLoginRequest(uint16_t blockId, const std::vector<uint8_t>& encryptedKey,
                                       const std::vector<uint8_t>& encryptedBody);

// What a well-formed login reply of status 0 carries, not yet checked against
// the keys: the caller verifies and installs.
struct LoginReply {
    std::vector<std::u16string> serverTexts;
    std::vector<std::vector<uint8_t>> certificates;
    std::vector<std::vector<uint8_t>> keyBlocks;
    std::vector<std::vector<uint8_t>> privateKeys;
    bool proven = false;  // the session key came back inside the encrypted part
    bool hasNickname = false;
    bool nicknameIsLoginName = false;
    bool nicknameFlag = false;
    std::u16string nickname;
};

// LOGIN_REPLY_TRY_NEXT for the servers' "try another" (-1).
constexpr int32_t LOGIN_REPLY_TRY_NEXT = -1;

// 0 and the reply's contents; LOGIN_REPLY_TRY_NEXT, LOGIN_REFUSED, a server
// status -1500 to -1511 or LOGIN_MALFORMED otherwise. The session key decrypts
// the encrypted part and is compared with its echo.
int32_t ReadLoginReply(const uint8_t* message, uint32_t length, QELCrypt::SymmetricKey& sessionKey,
                       LoginReply& out);

}  // namespace QELAPI
