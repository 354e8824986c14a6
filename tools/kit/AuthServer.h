// An authentication server for tests and local play: hands out its key block
// (signed by the authority key) and answers logins of the accounts it was
// given with certificates signed by its block key, in 4-byte-prefixed plain
// frames of service 201. Built straight on the os socket table, with faults
// for every reply or only the n-th.
#pragma once

#include "BoreaApi/crypt/EGKeys.h"
#include "os/SocketTable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tools {

enum class AuthFault {
    None,
    TryNext,          // login status -1: ask another server
    Refuse,           // login status -4
    ServerStatus,     // login status -1505 (the server's own)
    Expired,          // a certificate that expired before it was issued
    BadSignature,     // a certificate signed by a key outside the block
    Malformed,        // a login reply cut short
    NoEcho,           // no session-key echo in the encrypted part
    WrongEcho,        // an echo of another key
    OtherPrivateKey,  // a private key that does not match the certificate
    Stall,            // no reply at all
    Close,            // the connection closes unanswered
    BlockLength,      // a key-block reply whose length field is one short
    BlockRefused,     // a key-block reply with a non-zero status
};

struct AuthAccount {
    std::u16string login;
    std::u16string password;
    QELCrypt::EGPrivateKey key;
    uint32_t userId = 1;
    std::u16string nickname;  // empty: 0xFF, the login name
};

class AuthServer {
public:
    // The table must outlive the server. Port 0 takes a free one.
    AuthServer(os::SocketTable& table, const QELCrypt::EGPrivateKey& authority, const QELCrypt::EGPrivateKey& blockKey,
               uint16_t blockId = 7, uint16_t port = 0);
    ~AuthServer();
    AuthServer(const AuthServer&) = delete;
    AuthServer& operator=(const AuthServer&) = delete;

    bool Start();
    void Stop();
    uint16_t Port() const { return port_; }

    void AddAccount(const AuthAccount& account);
    // nth 0: every reply; else only the n-th request from now on (1 = next).
    void SetFault(AuthFault fault, uint32_t nth = 0);
    // The servers' clock in seconds (certificates are stamped with it).
    void SetClock(std::function<int64_t()> nowSeconds);
    void SetCertificateLifetime(uint32_t seconds);
    void SetKeyBlockIssueTime(uint32_t t);

    // The packed, signed key block this server hands out.
    std::vector<uint8_t> KeyBlock();
    uint32_t KeyBlockRequests();
    uint32_t LoginRequests();
    // The login names of the logins received, in order (passwords are not kept).
    std::vector<std::u16string> Logins();
    // Forgets the login names, so a long run does not grow them without end.
    void ClearLogins();
    std::u16string PasswordOf(const std::u16string& login);

private:
    struct Connection {
        os::SocketHandle handle = os::NO_SOCKET;
        std::vector<uint8_t> in, out;
        bool dead = false;
    };
    void Run();
    bool Listen();
    void Serve(Connection& c);
    // The reply (empty: none) and whether the connection closes.
    std::vector<uint8_t> Answer(const uint8_t* body, uint32_t length, bool& close);
    std::vector<uint8_t> Login(const uint8_t* body, uint32_t length, AuthFault fault);

    os::SocketTable& table_;
    uint16_t port_;
    os::SocketHandle listener_ = os::NO_SOCKET;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    std::mutex mutex_;
    QELCrypt::EGPrivateKey authority_, blockKey_;
    uint16_t blockId_;
    uint32_t blockIssue_ = 1;
    AuthFault fault_ = AuthFault::None;
    uint32_t faultNth_ = 0, faultBase_ = 0;
    uint32_t requests_ = 0, keyBlockRequests_ = 0, loginRequests_ = 0;
    uint32_t lifetime_ = 3600;
    std::function<int64_t()> clock_;
    std::map<std::u16string, AuthAccount> accounts_;
    std::vector<std::u16string> logins_;
};

}  // namespace tools
