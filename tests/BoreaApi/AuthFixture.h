// The authentication world of the kit's identity and socket tests: an
// authority key whose public half sits in a test registry as the verifier,
// three authentication servers on loopback sharing one block key, and user
// keys, all made once per test program (1024-bit keys take a moment).
#pragma once

#include "KitTestSupport.h"

#include "BoreaApi/Identity.h"
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/crypt/EGKeys.h"
#include "os/PathsTempFolder.h"
#include "os/Registry.h"
#include "os/Services.h"
#include "os/WallClock.h"
#include "tools/kit/AuthServer.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace authfixture {

// 0 the authority, 1 the servers' block key, 2-4 users.
inline const QELCrypt::EGPrivateKey& Key(int which) {
    // Allocated once and kept until the program ends, so references from Key stay valid; call_once
    // lets several threads ask first.
    static std::array<QELCrypt::EGPrivateKey, 5>* keys = nullptr;
    static std::once_flag made;
    std::call_once(made, [] {
        keys = new std::array<QELCrypt::EGPrivateKey, 5>;
        for (auto& k : *keys) k.Create(0);
    });
    return keys->at(static_cast<size_t>(which));
}

// Atomic, so a test can move the time while another thread reads it through FixedWall.
inline std::atomic<int64_t>& WallNow() {
    static std::atomic<int64_t> now{0};
    return now;
}
inline int64_t FixedWall() { return WallNow().load(); }

inline std::vector<uint8_t> VerifierBytes() {
    const std::string der = Key(0).PublicKeyBytes();
    return std::vector<uint8_t>(der.begin(), der.end());
}

class AuthWorld : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        QELCommon::QELEventLog::SetFolder(dir.Path());
        // The global services point at this fixture's store from here until TearDown clears them.
        os::GetServices().registry = &store;
        const std::vector<uint8_t> verifier = VerifierBytes();
        ASSERT_TRUE(store.WriteValue(QELAPI::VERIFIER_KEY_PATH, QELAPI::VERIFIER_KEY_VALUE,
                                     os::RegistryValue::Binary(verifier.data(), verifier.size())));
        // Identity keeps process-wide state, so it is reset before and after each test to keep
        // tests independent.
        QELAPI::Identity::ResetProcessStateForTest();
        for (int i = 0; i < 3; ++i) {
            // All servers get the same keys and accounts, so a user can be served by any of them.
            // User u has key 2 + u and number 100 + u, and only user 1 has a last field that is
            // not empty.
            servers[i] = std::make_unique<tools::AuthServer>(real, Key(0), Key(1));
            for (int u = 0; u < 3; ++u)
                servers[i]->AddAccount({Users()[u], u"secret" + Users()[u], Key(2 + u), static_cast<uint32_t>(100 + u),
                                        u == 1 ? u"Speedy" : u""});
            ASSERT_TRUE(servers[i]->Start());
            // The port is asked for once the server has started.
            addresses.push_back(Loopback(servers[i]->Port()));
        }
    }
    void TearDown() override {
        // Servers stop first, while the clock and registry they were started with are still in
        // place.
        for (auto& s : servers) s->Stop();
        os::SetWallSecondsSource(nullptr);
        QELAPI::Identity::ResetProcessStateForTest();
        // The store is a member and dies with the fixture, so the global pointer must not outlive
        // it.
        os::GetServices().registry = nullptr;
        KitTest::TearDown();
    }
    static const std::array<std::u16string, 3>& Users() {
        static const std::array<std::u16string, 3> names = {u"ann", u"bob", u"cyd"};
        return names;
    }
    QELAPI::Identity Make(int user, std::vector<QELAPI::IPSocket::Address> list) {
        // Builds the third argument the same way as SetUp does for the accounts, so the two must
        // change together. Passing a list lets a test choose which servers are tried.
        return QELAPI::Identity(Users()[user], u"text2", u"secret" + Users()[user], u"", u"text5", std::move(list));
    }
    QELAPI::Identity Make(int user) { return Make(user, addresses); }
    void UseWallClock(int64_t now) {
        // The time is set before the source is installed, so the first reading already sees it.
        WallNow() = now;
        os::SetWallSecondsSource(FixedWall);
    }

    // Must be declared before the store, whose path is built from it. Members are destroyed in
    // reverse order, so the store goes before the folder.
    os::TempFolder dir;
    os::FileRegistry store{dir.Path() + "registry"};
    std::unique_ptr<tools::AuthServer> servers[3];
    std::vector<QELAPI::IPSocket::Address> addresses;
};

}  // namespace authfixture
