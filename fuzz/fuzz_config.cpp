// The stored settings record from bytes: decoded, and when accepted written
// back and decoded again, which must give the same record.
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/ConfigRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    ConfigRecord record = DefaultConfigRecord();
    if (!DecodeConfigRecord(bytes.get(), size, &record)) return 0;
    // The strings are terminated inside their fields.
    if (!std::memchr(record.lastProfile, 0, sizeof record.lastProfile) ||
        !std::memchr(record.sessionName, 0, sizeof record.sessionName) ||
        !std::memchr(record.sessionPassword, 0, sizeof record.sessionPassword))
        __builtin_trap();
    uint8_t stored[CONFIG_RECORD_SIZE];
    EncodeConfigRecord(record, stored);
    ConfigRecord again = DefaultConfigRecord();
    if (!DecodeConfigRecord(stored, sizeof stored, &again)) __builtin_trap();
    uint8_t storedAgain[CONFIG_RECORD_SIZE];
    EncodeConfigRecord(again, storedAgain);
    // A checked record is a fixed point of the round trip.
    if (std::memcmp(stored, storedAgain, sizeof stored) != 0) __builtin_trap();
    return 0;
}
