/*
 * Answers two kinds of request over loopback TCP: one for a signed block holding a public key, one
 * for a login that returns a certificate and the account's private key. One thread runs Run, which
 * collects bytes per connection, lets Serve cut them into messages, and sends back what Answer
 * produces. Accounts, counters, clock and the chosen fault are shared with callers on other
 * threads and guarded by mutex_. A fault makes chosen requests fail in one specific way, so a
 * client's handling of it can be tried.
 */
#include "tools/kit/AuthServer.h"

#include "BoreaApi/QELException.h"
#include "BoreaApi/crypt/Auth1Certificate.h"
#include "BoreaApi/crypt/Auth1PublicKeyBlock.h"
#include "BoreaApi/crypt/BFSymmetricKey.h"
#include "base/ByteOrder.h"
#include "os/WallClock.h"
#include "tools/kit/LoginWriter.h"

namespace tools {

namespace {

std::vector<uint8_t> Raw(const QELAuth::AuthFamilyBuffer& b) { return b.GetRaw(); }

// Text is a 16-bit count of characters followed by two bytes for each, low byte first, so a count
// of 3 takes 6 bytes. One overrun check covers both reads, and on failure out keeps its old
// content.
bool ReadText(ByteReader& r, std::u16string& out) {
    const uint16_t n = r.U16();
    auto bytes = r.Bytes(size_t{n} * 2);
    if (r.Overrun()) return false;
    out.clear();
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(ReadU16LE(&bytes[i * 2])));
    return true;
}

// The length written in front counts its own four bytes, as Serve expects of incoming messages: a
// body of 10 bytes is sent with 14.
void Frame(std::vector<uint8_t>& out, const std::vector<uint8_t>& body) {
    const uint32_t v = static_cast<uint32_t>(body.size() + 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

AuthServer::AuthServer(os::SocketTable& table, const QELCrypt::EGPrivateKey& authority,
                       const QELCrypt::EGPrivateKey& blockKey, uint16_t blockId, uint16_t port)
    : table_(table), port_(port), authority_(authority), blockKey_(blockKey), blockId_(blockId) {
    clock_ = [] { return os::WallSeconds(); };
}

// A std::thread that is still joinable when destroyed ends the program, so the thread is stopped
// and joined first.
AuthServer::~AuthServer() { Stop(); }

bool AuthServer::Listen() {
    os::SockError err;
    listener_ = table_.Open(os::SockType::Stream, err);
    if (listener_ == os::NO_SOCKET) return false;
    if (!table_.Bind(listener_, os::MakeSockAddr16(0x0100007Fu, port_), err) || !table_.Listen(listener_, 16, err)) {
        table_.Close(listener_);
        listener_ = os::NO_SOCKET;
        return false;
    }
    os::SockAddr16 local{};
    // Port 0 asks the system for a free port, and the real one is read back from the address, high
    // byte first: 0x1F and 0x90 make 8080. It is kept in port_, so a later Start asks for the same
    // port again.
    if (port_ == 0 && table_.LocalAddress(listener_, local, err))
        port_ = static_cast<uint16_t>((local[2] << 8) | local[3]);
    return true;
}

bool AuthServer::Start() {
    if (thread_.joinable()) return true;
    if (!Listen()) return false;
    // Stop leaves the flag set, so it is cleared before the new thread can look at it; otherwise a
    // restarted server would leave its loop at once.
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void AuthServer::Stop() {
    stop_ = true;
    // The join comes before the close because Run still uses the listener until it sees the flag,
    // at the latest after its poll times out. Calling this twice, or without Start, does no harm.
    if (thread_.joinable()) thread_.join();
    if (listener_ != os::NO_SOCKET) table_.Close(listener_);
    listener_ = os::NO_SOCKET;
}

void AuthServer::AddAccount(const AuthAccount& account) {
    std::lock_guard<std::mutex> g(mutex_);
    accounts_[account.login] = account;
}

void AuthServer::SetFault(AuthFault fault, uint32_t nth) {
    std::lock_guard<std::mutex> g(mutex_);
    fault_ = fault;
    faultNth_ = nth;
    // Counting starts from now: with 5 requests already seen and nth = 2, the 7th gets the fault.
    // An nth of 0 applies it to every request until it is changed.
    faultBase_ = requests_;
}

void AuthServer::SetClock(std::function<int64_t()> nowSeconds) {
    std::lock_guard<std::mutex> g(mutex_);
    clock_ = std::move(nowSeconds);
}

void AuthServer::SetCertificateLifetime(uint32_t seconds) {
    std::lock_guard<std::mutex> g(mutex_);
    lifetime_ = seconds;
}

void AuthServer::SetKeyBlockIssueTime(uint32_t t) {
    std::lock_guard<std::mutex> g(mutex_);
    blockIssue_ = t;
}

uint32_t AuthServer::KeyBlockRequests() {
    std::lock_guard<std::mutex> g(mutex_);
    return keyBlockRequests_;
}

uint32_t AuthServer::LoginRequests() {
    std::lock_guard<std::mutex> g(mutex_);
    return loginRequests_;
}

void AuthServer::ClearLogins() {
    std::lock_guard<std::mutex> g(mutex_);
    logins_.clear();
    logins_.shrink_to_fit();
}

std::vector<std::u16string> AuthServer::Logins() {
    std::lock_guard<std::mutex> g(mutex_);
    return logins_;
}

// Shows the password as changed by a login that sent a new one. An unknown login and an empty
// password give the same empty result.
std::u16string AuthServer::PasswordOf(const std::u16string& login) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = accounts_.find(login);
    return it == accounts_.end() ? std::u16string() : it->second.password;
}

// Takes mutex_ itself, so the caller must not hold it; Answer lets go of its lock before coming
// here. The block is packed before it is signed, once its key and times are set.
std::vector<uint8_t> AuthServer::KeyBlock() {
    std::lock_guard<std::mutex> g(mutex_);
    QELAuth::Auth1PublicKeyBlock block(blockId_);
    block.Keys.push_back(QELCrypt::EGPublicKey(blockKey_));
    block.SetIssueTime(blockIssue_);
    block.SetExpireTime(0xFFFFFFFFu);
    block.Pack();
    block.Sign(authority_);
    return Raw(block);
}

void AuthServer::Run() {
    std::vector<Connection> conns;
    while (!stop_) {
        std::vector<os::PollEntry> entries;
        entries.push_back({listener_, true, false});
        // Asks for write readiness just while output is waiting, since an idle socket is nearly
        // always writable and the poll would return at once.
        for (Connection& c : conns) entries.push_back({c.handle, true, !c.out.empty()});
        os::SockError err;
        table_.Poll(entries.data(), entries.size(), 20, err);
        if (entries[0].readable) {
            os::SocketHandle h = table_.Accept(listener_, nullptr, err);
            if (h != os::NO_SOCKET) conns.push_back({h, {}, {}, false});
        }
        // Entry 0 is the listener, so connection i belongs to entry i + 1. A connection accepted
        // in this pass has no entry yet, and the second bound leaves it for the next one.
        for (size_t i = 0; i < conns.size() && i + 1 < entries.size(); ++i) {
            Connection& c = conns[i];
            const os::PollEntry& e = entries[i + 1];
            if (e.readable || e.failed) {
                uint8_t buf[4096];
                const long n = table_.Recv(c.handle, buf, sizeof buf, false, err);
                if (n > 0)
                    c.in.insert(c.in.end(), buf, buf + n);
                else if (err != os::SockError::WouldBlock)
                    c.dead = true;
                if (!c.dead) Serve(c);
            }
            if (!c.out.empty() && !c.dead) {
                // A send may take part of the data; the rest stays queued for the next pass.
                const long n = table_.Send(c.handle, c.out.data(), c.out.size(), err);
                if (n > 0)
                    c.out.erase(c.out.begin(), c.out.begin() + n);
                else if (err != os::SockError::WouldBlock)
                    c.dead = true;
            }
        }
        // Dead connections are removed after the loop above, because erasing inside it would shift
        // them against their poll entries.
        for (auto it = conns.begin(); it != conns.end();) {
            if (it->dead) {
                table_.Close(it->handle);
                it = conns.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Connection& c : conns) table_.Close(c.handle);
}

void AuthServer::Serve(Connection& c) {
    // One read may bring several messages or a piece of one, so complete messages are taken off
    // the front and a remainder waits for more bytes. A length of 4 or less, meaning no body, or
    // above 65539 ends the connection, as the start of the next message could no longer be found.
    while (c.in.size() >= 4 && !c.dead) {
        const uint32_t value = ReadU32LE(c.in.data());
        if (value <= 4 || value > 65535 + 4) {
            c.dead = true;
            return;
        }
        if (c.in.size() < value) return;
        std::vector<uint8_t> body(c.in.begin() + 4, c.in.begin() + value);
        c.in.erase(c.in.begin(), c.in.begin() + value);
        bool close = false;
        const std::vector<uint8_t> reply = Answer(body.data(), static_cast<uint32_t>(body.size()), close);
        // Marking the connection dead also drops replies queued from earlier messages, because Run
        // does not send for a dead one.
        if (close) {
            c.dead = true;
            return;
        }
        if (!reply.empty()) Frame(c.out, reply);
    }
}

std::vector<uint8_t> AuthServer::Answer(const uint8_t* body, uint32_t length, bool& close) {
    AuthFault fault = AuthFault::None;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Counted before the message is checked, so an unusable one also moves the count towards
        // the nth. The fault is copied under the lock and holds for this whole request, even if
        // SetFault is called meanwhile.
        ++requests_;
        const bool active = fault_ != AuthFault::None && (faultNth_ == 0 || requests_ - faultBase_ == faultNth_);
        if (active) fault = fault_;
    }
    if (length < 8 || ReadU32LE(body) != 201) return {};
    const uint32_t type = ReadU32LE(body + 4);
    if (fault == AuthFault::Stall) return {};
    if (fault == AuthFault::Close) {
        close = true;
        return {};
    }
    if (type == 1) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            ++keyBlockRequests_;
        }
        const std::vector<uint8_t> block = KeyBlock();
        if (fault == AuthFault::BlockRefused) return WriteKeyBlockReply(-1, block);
        // The block is intact but announced as one byte shorter than it is.
        if (fault == AuthFault::BlockLength)
            return WriteKeyBlockReply(0, static_cast<uint16_t>(block.size() - 1), block);
        return WriteKeyBlockReply(0, block);
    }
    if (type == 3) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            ++loginRequests_;
        }
        try {
            return Login(body, length, fault);
        } catch (QELCommon::QELException& e) {
            // Failures thrown by the crypto classes become an ordinary error reply. Left uncaught
            // on this thread they would end the program.
            e.SetLogOnDestruction(false);
            return WriteLoginReply(-1501, {}, {}, std::vector<uint8_t>());
        }
    }
    return {};
}

std::vector<uint8_t> AuthServer::Login(const uint8_t* body, uint32_t length, AuthFault fault) {
    ByteReader r(body + 8, length - 8);
    r.U16();
    const uint16_t e = r.U16();
    auto sealedKey = r.Bytes(e);
    if (r.Overrun()) return WriteLoginReply(-1501, {}, {}, std::vector<uint8_t>());
    // Held to the end of the login, because the account found below is used through an iterator
    // into the shared map.
    std::lock_guard<std::mutex> g(mutex_);
    const QELCrypt::CryptResult keyBytes = blockKey_.Decrypt(sealedKey.data(), static_cast<uint32_t>(sealedKey.size()));
    if (!keyBytes) return WriteLoginReply(-1501, {}, {}, std::vector<uint8_t>());
    QELCrypt::BFSymmetricKey session(keyBytes.length, keyBytes.data.get());
    const size_t rest = r.Remaining();
    // What follows the sealed key is encrypted with the session key found inside it. For a length
    // of 200 and a sealed key of 64, the reader has used 8 + 4 + 64 = 76 bytes, so decryption
    // starts at byte 76 and covers 124.
    const QELCrypt::CryptResult plain = session.Decrypt(body + length - rest, static_cast<uint32_t>(rest));
    if (!plain) return WriteLoginReply(-1501, {}, {}, std::vector<uint8_t>());
    ByteReader b(plain.data.get(), plain.length);
    b.U16();
    b.U8();
    b.U8();
    std::u16string login, text2, text5, password, newPassword;
    if (!ReadText(b, login) || !ReadText(b, text2) || !ReadText(b, text5) || !ReadText(b, password) ||
        !ReadText(b, newPassword))
        return WriteLoginReply(-1501, {}, {}, std::vector<uint8_t>());
    // Recorded before the faults and the password check, so Logins also lists attempts that were
    // refused.
    logins_.push_back(login);

    if (fault == AuthFault::TryNext) return WriteLoginReply(-1, {}, {}, std::vector<uint8_t>());
    if (fault == AuthFault::Refuse) return WriteLoginReply(-4, {}, {}, std::vector<uint8_t>());
    if (fault == AuthFault::ServerStatus) return WriteLoginReply(-1505, {}, {}, std::vector<uint8_t>());
    auto account = accounts_.find(login);
    if (account == accounts_.end() || account->second.password != password)
        return WriteLoginReply(-1505, {}, {}, std::vector<uint8_t>());
    // Reached after the old password has matched. The change stays even if a fault spoils the
    // reply below.
    if (!newPassword.empty()) account->second.password = newPassword;

    const int64_t now = clock_();
    QELAuth::Auth1Certificate certificate(account->second.userId, 1, 0);
    certificate.PublicKey = QELCrypt::EGPublicKey(account->second.key);
    certificate.SetIssueTime(static_cast<uint32_t>(now));
    certificate.SetExpireTime(fault == AuthFault::Expired ? static_cast<uint32_t>(now - 1)
                                                          : static_cast<uint32_t>(now + lifetime_));
    certificate.Pack();
    // Normally signed with the key whose public half KeyBlock hands out, itself signed by the
    // authority, so a client can check one from the other. The fault signs with the authority's
    // key instead, which does not match that public half.
    certificate.Sign(fault == AuthFault::BadSignature ? authority_ : blockKey_);

    std::vector<LoginEntry> secret;
    // With the fault, the private key sent no longer belongs to the public key in the certificate.
    const QELCrypt::EGPrivateKey& issued = fault == AuthFault::OtherPrivateKey ? blockKey_ : account->second.key;
    secret.push_back({2, std::vector<uint8_t>(issued.GetKey(), issued.GetKey() + issued.GetKeyLen())});
    if (fault == AuthFault::WrongEcho) {
        const uint8_t other[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        secret.push_back(KeyEchoEntry(other, sizeof other));
    } else if (fault != AuthFault::NoEcho) {
        // Returns the session key the client chose, which shows that the server could open the
        // sealed key. The faults send eight other bytes or leave the entry out.
        secret.push_back(KeyEchoEntry(session.GetKey(), session.GetKeyLen()));
    }
    if (account->second.nickname.empty())
        secret.push_back({5, {0xFF}});
    else
        secret.push_back(NicknameEntry('1', account->second.nickname));
    std::vector<uint8_t> reply =
        WriteLoginReply(0, {u"Welcome", u"Ride safe"}, {{1, Raw(certificate)}}, secret, session);
    // Cut before Frame adds the length, so the message still arrives as a whole and the damage
    // shows when its content is read.
    if (fault == AuthFault::Malformed) reply.resize(reply.size() / 2);
    return reply;
}

}  // namespace tools
