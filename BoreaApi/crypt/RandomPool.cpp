#include <mutex>

#include "BoreaApi/crypt/CryptLib.h"

namespace QELCrypt {

namespace {

class LockedPool final : public CryptoPP::RandomNumberGenerator {
public:
    void GenerateBlock(CryptoPP::byte* output, size_t size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pool_.GenerateBlock(output, size);
    }
    bool CanIncorporateEntropy() const override { return true; }
    void IncorporateEntropy(const CryptoPP::byte* input, size_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pool_.IncorporateEntropy(input, length);
    }

private:
    std::mutex mutex_;
    CryptoPP::AutoSeededRandomPool pool_;
};

}  // namespace

CryptoPP::RandomNumberGenerator& GetRandomPool() {
    // Made once, on first use, from the system's entropy source: a seed from
    // the clock and the disk's free space would be guessable.
    static LockedPool pool;
    return pool;
}

void GenerateRandomBytes(uint8_t* buffer, size_t length) {
    if (!buffer || length == 0) return;
    try {
        GetRandomPool().GenerateBlock(buffer, length);
    } catch (const CryptoPP::Exception& e) {
        RaiseLibraryError(e, __LINE__, __FILE__);
    }
}

void RaiseLibraryError(const CryptoPP::Exception& e, int32_t line, const char* file) {
    throw CryptException(9, line, file, e.what());
}

}  // namespace QELCrypt
