// The kit's readers of authentication data from servers and peers:
// certificates, public-key blocks, peer-authentication messages and the key
// records inside them, the servers' login and key-block replies, and the
// encrypted frames of a session. The first byte names the kind (tools/KitAuthSeeds.h).
#include <cstdint>
#include <sstream>

#include "BoreaApi/AuthSocket.h"
#include "BoreaApi/LoginMessages.h"
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/QELException.h"
#include "BoreaApi/crypt/Auth1Certificate.h"
#include "BoreaApi/crypt/Auth1PublicKeyBlock.h"
#include "BoreaApi/msg/Auth/TMsgAuth1PeerToPeer.h"
#include "BoreaApi/crypt/BFSymmetricKey.h"
#include "fuzz/FuzzSupport.h"
#include "tools/kit/MemorySocket.h"
#include "tools/KitAuthSeeds.h"

namespace {

// Feeds each input to one kit reader, chosen by its first byte. LLVMFuzzerInitialize must run
// first: it builds the authority key, a certificate signed with the private half, the session key
// and two sockets, which the helpers share through these globals until the process ends.
// Certificates and key blocks that decode are dumped, verified and compared, and a key from them
// goes on to UseKey. A QELException that reaches LLVMFuzzerTestOneInput just ends that input.
QELCrypt::EGPublicKey* gAuthority = nullptr;
QELAuth::Auth1Certificate* gCertificate = nullptr;
QELCrypt::BFSymmetricKey* gSessionKey = nullptr;
tools::MemorySocket* gWire[2] = {};
QELAPI::AuthSocket* gSocket[2] = {};

// Every key of outside data is decoded, dumped and used once.
void UseKey(QELCrypt::EGPublicKey& key) {
    std::ostringstream out;
    key.Dump(out);
    const uint8_t message[3] = {1, 2, 3};
    const uint8_t signature[40] = {};
    try {
        // The result is ignored: the point is to run the check with an outside key. If Verify
        // throws, Encrypt is skipped and the caller still carries on.
        key.Verify(signature, sizeof signature, message, sizeof message);
        key.Encrypt(message, sizeof message);
    } catch (QELCrypt::CryptException& e) {
        e.SetLogOnDestruction(false);
    }
}

void Certificate(const uint8_t* data, size_t size) {
    QELAuth::Auth1Certificate c(data, size);
    std::ostringstream out;
    c.Dump(out);
    // Dump runs even on a certificate that holds no raw bytes, but the checks below are only for
    // one that has some.
    if (c.GetRawLen() == 0) return;
    c.Verify(*gAuthority);
    c.Compare(*gCertificate);
    UseKey(c.PublicKey);
}

void KeyBlock(const uint8_t* data, size_t size) {
    QELAuth::Auth1PublicKeyBlock b(data, size);
    std::ostringstream out;
    b.Dump(out);
    if (b.GetRawLen() == 0) return;
    b.Verify(*gAuthority);
    b.Compare(b);
    // Each key costs a signature check: a few are enough.
    if (b.Keys.size() <= 4) {
        // Caught here rather than in LLVMFuzzerTestOneInput, so a failed family check still lets
        // the first key reach UseKey.
        try {
            b.VerifyFamilyBuffer(*gCertificate);
        } catch (QELCrypt::CryptException& e) {
            e.SetLogOnDestruction(false);
        }
    }
    if (!b.Keys.empty()) UseKey(b.Keys.front());
}

void Message(const uint8_t* data, size_t size) {
    if (size > QELMsg::MAX_MESSAGE_LENGTH) return;
    const QELMsg::TMessage m(static_cast<uint32_t>(size), data);
    // Declared outside the switch so that it outlives the message objects, which are destroyed at
    // the end of their case.
    QELMsg::AuthBytes kept;
    switch (m.GetMessageType()) {
        case QELMsg::TMsgAuth1Request::TYPE: {
            QELMsg::TMsgAuth1Request r(m);
            kept = r.GetRawBuf();
            QELAuth::Auth1Certificate c(kept.data(), kept.size());
            std::unique_ptr<QELMsg::TMsgAuth1Request> copy(r.Duplicate());
            copy->Pack();
            break;
        }
        case QELMsg::TMsgAuth1Challenge1::TYPE: {
            QELMsg::TMsgAuth1Challenge1 c1(m);
            kept = c1.GetSecretBlock();
            c1.Pack();
            break;
        }
        case QELMsg::TMsgAuth1Challenge2::TYPE: {
            QELMsg::TMsgAuth1Challenge2 c2(m);
            kept = c2.GetRawBuf();
            break;
        }
        // Takes every type other than the three above, not just the one TMsgAuth1Complete stands
        // for, so its constructor also meets messages of a foreign type.
        default: {
            QELMsg::TMsgAuth1Complete done(m);
            kept = done.GetRawBuf();
            QELMsg::TMsgAuth1Complete copy(done);
            copy.Pack();
            break;
        }
    }
    // The bytes stay readable after the messages are gone.
    volatile uint8_t sum = 0;
    // The volatile sum makes the compiler keep these reads, so a sanitizer can catch kept pointing
    // into a destroyed message.
    for (uint16_t i = 0; i < kept.size(); ++i) sum = static_cast<uint8_t>(sum + kept.data()[i]);
}

// Both reply kinds come here and both readers get the same bytes, so each also meets input shaped
// for the other. block stays null unless ReadKeyBlockReply sets it, and only then are its n bytes
// parsed as a key block.
void Login(const uint8_t* data, size_t size) {
    QELAPI::LoginReply reply;
    QELAPI::ReadLoginReply(data, static_cast<uint32_t>(size), *gSessionKey, reply);
    const uint8_t* block = nullptr;
    uint16_t n = 0;
    QELAPI::ReadKeyBlockReply(data, static_cast<uint32_t>(size), &block, &n);
    if (block) QELAuth::Auth1PublicKeyBlock b(block, n);
}

// A fresh session each time: a sequence error drops the last one.
void Frame(int which, const uint8_t* data, size_t size) {
    auto* s = new QELAPI::AuthSession;
    s->sessionId = tools::KIT_FUZZ_SESSION_ID;
    s->key = *gSessionKey;
    gSocket[which]->AdoptSession(s);
    auto* raw = new uint8_t[size ? size : 1];
    std::copy(data, data + size, raw);
    uint8_t* plain = nullptr;
    uint32_t length = 0;
    bool encrypted = false;
    gSocket[which]->DecryptMessage(which == 1, raw, static_cast<uint32_t>(size), &plain, &length, &encrypted);
    delete[] plain;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gSessionKey = new QELCrypt::BFSymmetricKey(sizeof tools::KIT_FUZZ_SESSION_KEY, tools::KIT_FUZZ_SESSION_KEY);
    for (int i = 0; i < 2; ++i) {
        // Index 0 carries stream frames and index 1 datagram frames, matching the which that Frame
        // is given.
        gWire[i] = new tools::MemorySocket(i == 0 ? 1 : 2);
        gSocket[i] = new QELAPI::AuthSocket(nullptr, gWire[i], false, 4, true, true, false, true, false, 1800, false);
    }
    QELCommon::QELEventLog::SetFolder(fuzz::ScratchPath("kit_auth_log") + ".d");
    QELCrypt::EGPrivateKey key;
    key.Create(0);
    gAuthority = new QELCrypt::EGPublicKey(key);
    gCertificate = new QELAuth::Auth1Certificate(9, 9, 0);
    gCertificate->PublicKey = *gAuthority;
    // PublicKey is filled in before Pack, and Pack comes before Sign, so the packed form holds the
    // key by the time it is signed.
    gCertificate->Pack();
    gCertificate->Sign(key);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The modulo maps any first byte to a kind. A one-byte input leaves size at 0, so the readers
    // also get empty data.
    const uint8_t kind = data[0] % tools::KIT_FUZZ_KINDS;
    ++data;
    --size;
    try {
        switch (kind) {
            case tools::KIT_FUZZ_CERTIFICATE: Certificate(data, size); break;
            case tools::KIT_FUZZ_KEY_BLOCK: KeyBlock(data, size); break;
            case tools::KIT_FUZZ_MESSAGE: Message(data, size); break;
            case tools::KIT_FUZZ_LOGIN_REPLY:
            case tools::KIT_FUZZ_KEY_BLOCK_REPLY: Login(data, size); break;
            case tools::KIT_FUZZ_STREAM_FRAME: Frame(0, data, size); break;
            case tools::KIT_FUZZ_DATAGRAM_FRAME: Frame(1, data, size); break;
            case tools::KIT_FUZZ_KEY: {
                QELCrypt::EGPublicKey key;
                // With no bytes left, Create is skipped and UseKey gets a default-constructed key.
                if (size) key.Create(size, data);
                UseKey(key);
                break;
            }
        }
    } catch (QELCommon::QELException& e) {
        // Malformed input is refused by exception (a zero-length key, a short message).
        e.SetLogOnDestruction(false);
    }
    return 0;
}
