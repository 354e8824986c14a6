// Keys of the kit's crypto tests, made once per test program (key generation
// takes a moment) and handed out as copies.
#pragma once

#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/crypt/EGKeys.h"
#include "os/PathsTempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>

namespace testkeys {

// 0: an authority, 1 and 2: users. All 1024-bit, the smallest allowed.
inline QELCrypt::EGPrivateKey PrivateKey(int which) {
    static std::array<QELCrypt::EGPrivateKey, 3> keys;
    static std::once_flag made;
    std::call_once(made, [] {
        for (auto& k : keys) k.Create(0);
    });
    return keys.at(static_cast<size_t>(which));
}

inline QELCrypt::EGPublicKey PublicKey(int which) { return QELCrypt::EGPublicKey(PrivateKey(which)); }

inline std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }
inline std::vector<uint8_t> Bytes(const QELCrypt::CryptResult& r) { return Bytes(r.data.get(), r.length); }
inline std::vector<uint8_t> Bytes(const QELCrypt::CryptKeyBase& k) { return Bytes(k.GetKey(), k.GetKeyLen()); }

// Kit exceptions write to the event log: into a folder of the test's own.
class CryptTest : public ::testing::Test {
protected:
    void SetUp() override { QELCommon::QELEventLog::SetFolder(dir.Path()); }
    os::TempFolder dir;
};

}  // namespace testkeys
