// The client's account with the authentication servers: its login texts, the
// certificate and private key they issue, and the login that obtains them.
// Process-wide the unit keeps the key that verifies the servers' key blocks
// and their current key block. The password is held for the login alone: it
// is never logged and travels only inside the encrypted login body.
#pragma once

#include "BoreaApi/Completion.h"
#include "BoreaApi/IPSocket.h"
#include "BoreaApi/KitLock.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace QELAuth {
class Auth1Certificate;
class Auth1PublicKeyBlock;
}  // namespace QELAuth
namespace QELCrypt {
class EGPrivateKey;
}

namespace QELAPI {

struct LoginReply;
struct LoginBody;

// Where the verifier key is kept by default (a setting like any other).
extern const char* const VERIFIER_KEY_PATH;
extern const char* const VERIFIER_KEY_VALUE;

class Identity {
public:
    struct AuthResult {
        int32_t status = 0;
        Identity* identity = nullptr;
    };
    struct AuthenticationData;

    Identity();
    Identity(std::u16string loginName, std::u16string loginText2, std::u16string password, std::u16string nickname,
             std::u16string loginText5, std::vector<IPSocket::Address> servers);
    Identity(const Identity& other);
    Identity& operator=(const Identity&) = delete;
    ~Identity();

    int32_t Authenticate(uint8_t request, bool sendNickname, const std::u16string& newPassword, int32_t timeout,
                         bool async, const CompletionContainer<AuthResult>& done);
    int32_t Authenticate(uint8_t request, bool sendNickname, int32_t timeout, bool async,
                         const CompletionContainer<AuthResult>& done) {
        return Authenticate(request, sendNickname, std::u16string(), timeout, async, done);
    }
    int32_t Refresh(bool force, int32_t timeout, bool async, const CompletionContainer<AuthResult>& done);
    bool NeedsRefresh() const;

    // New copies, the caller's; null when there is none.
    QELAuth::Auth1Certificate* GetCertificate() const;
    QELCrypt::EGPrivateKey* GetPrivateKey() const;
    static QELAuth::Auth1PublicKeyBlock* GetPublicKeyBlock();

    static bool LoadVerifierKey(const std::string& path, const std::string& valueName);
    static void SetVerifierKey(const uint8_t* bytes, size_t length);
    static int32_t InstallPublicKeyBlock(const uint8_t* bytes, size_t length);
    // Tests: forgets the verifier key and the key block.
    static void ResetProcessStateForTest();

    const std::u16string& LoginName() const { return loginName_; }
    const std::u16string& LoginText2() const { return loginText2_; }
    const std::u16string& Nickname() const { return nickname_; }
    const std::u16string& LoginText5() const { return loginText5_; }
    bool NicknameFlag() const { return nicknameFlag_; }
    void SetPassword(const std::u16string& p) { password_ = p; }
    std::vector<std::u16string> ServerTexts() const;
    const std::vector<IPSocket::Address>& Servers() const { return servers_; }
    void SetServers(std::vector<IPSocket::Address> servers) { servers_ = std::move(servers); }
    // Local seconds after which the certificate is stale, and the servers'
    // clock minus the local one.
    int64_t RefreshTime() const;
    int64_t ClockOffset() const;
    bool InProgress();

    // The login's own steps (internal).
    void FinishAuthentication(AuthenticationData* d, int32_t status);
    bool ApplyReply(AuthenticationData* d, const LoginReply& reply, int32_t& status);
    void FillBody(AuthenticationData* d, LoginBody& body);

private:
    int32_t DeliverAlone(const CompletionContainer<AuthResult>& done, int32_t status);

    std::u16string loginName_, loginText2_, password_, nickname_, loginText5_;
    bool nicknameFlag_ = false;
    std::unique_ptr<QELAuth::Auth1Certificate> certificate_;
    std::unique_ptr<QELCrypt::EGPrivateKey> privateKey_;
    KitLock lock_;
    bool inProgress_ = false;
    std::deque<CompletionContainer<AuthResult>> waiting_;
    std::vector<std::u16string> serverTexts_;
    std::vector<IPSocket::Address> servers_;
    int64_t refreshTime_ = 0;
    int64_t clockOffset_ = 0;
    // Per identity, so one identity's login never wakes another's waiters.
    // Shared, so the delivery can set it after a completion freed the identity.
    std::shared_ptr<EventHolder> done_ = std::make_shared<EventHolder>(true);
    int32_t lastStatus_ = 0;
};

}  // namespace QELAPI
