// The kit's key operations: read each figure as a ratio to the copy of the
// same bytes in this run (Blowfish) or to one signature check (ElGamal, NR).

#include <benchmark/benchmark.h>

#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/crypt/BFSymmetricKey.h"
#include "BoreaApi/crypt/EGKeys.h"

#include <cstring>
#include <vector>

namespace {

// Times symmetric and public-key operations on fixed messages, next to a plain memory copy. The
// signing, checking and ElGamal benchmarks share one private key, generated on first use and kept
// for the whole process, while the Blowfish benchmark creates its own. Inputs that an operation
// needs, such as a signature to check or a ciphertext to decrypt, are made once before the timed
// loop.
QELCrypt::EGPrivateKey& Key() {
    static QELCrypt::EGPrivateKey key = [] {
        QELCrypt::EGPrivateKey k;
        k.Create(0);
        return k;
    }();
    return key;
}

// The benchmarks below pass a literal 100 as the length, so this must hold at least 100 bytes.
const std::vector<uint8_t> kMessage(100, 0x5A);

void BM_CopyBaseline(benchmark::State& state) {
    const std::vector<uint8_t> in(static_cast<size_t>(state.range(0)), 1);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CopyBaseline)->Arg(100)->Arg(8192);

void BM_BlowfishEncryptDecrypt(benchmark::State& state) {
    QELCrypt::BFSymmetricKey key;
    key.Create(16);
    const std::vector<uint8_t> in(static_cast<size_t>(state.range(0)), 1);
    for (auto _ : state) {
        const QELCrypt::CryptResult c = key.Encrypt(in.data(), static_cast<uint32_t>(in.size()));
        // Decrypt takes the length Encrypt returned, not the input size, since the two need not be
        // equal.
        const QELCrypt::CryptResult p = key.Decrypt(c.data.get(), c.length);
        benchmark::DoNotOptimize(p.data.get());
    }
    // An encryption and a decryption together count the input once: 100 bytes in adds 100, not
    // 200.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BlowfishEncryptDecrypt)->Arg(100)->Arg(8192);

void BM_NRVerifyBaseline(benchmark::State& state) {
    // The public key is derived from the shared private key, so it matches the signature made on
    // the next line.
    QELCrypt::EGPublicKey pub(Key());
    const QELCrypt::CryptResult sig = Key().Sign(kMessage.data(), 100);
    for (auto _ : state) benchmark::DoNotOptimize(pub.Verify(sig.data.get(), sig.length, kMessage.data(), 100));
}
BENCHMARK(BM_NRVerifyBaseline);

void BM_NRSign(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Key().Sign(kMessage.data(), 100).length);
}
BENCHMARK(BM_NRSign);

void BM_ElGamalEncrypt(benchmark::State& state) {
    QELCrypt::EGPublicKey pub(Key());
    for (auto _ : state) benchmark::DoNotOptimize(pub.Encrypt(kMessage.data(), 100).length);
}
BENCHMARK(BM_ElGamalEncrypt);

void BM_ElGamalDecrypt(benchmark::State& state) {
    QELCrypt::EGPublicKey pub(Key());
    const QELCrypt::CryptResult c = pub.Encrypt(kMessage.data(), 100);
    for (auto _ : state) benchmark::DoNotOptimize(Key().Decrypt(c.data.get(), c.length).length);
}
BENCHMARK(BM_ElGamalDecrypt);

}  // namespace
