// Bytes read and written over a caller's buffer, with a running position
// and a bound that is never passed.
#pragma once

#include <cstdint>
#include <string>

namespace QELAPI {

class Stream {
public:
    virtual ~Stream() = default;
    // Both return the bytes moved, which may be fewer than asked.
    virtual uint32_t Write(uint32_t count, const void* source) = 0;
    virtual uint32_t Read(uint32_t count, void* destination) = 0;
};

class MemStream : public Stream {
public:
    // With ownsBuffer the stream frees the buffer (made with new[]).
    MemStream(uint8_t* buffer, uint32_t length, bool ownsBuffer = false)
        : buffer_(buffer), remaining_(length), ownsBuffer_(ownsBuffer) {}
    MemStream(const MemStream&) = delete;
    MemStream& operator=(const MemStream&) = delete;
    ~MemStream() override;

    // A null source (or destination) skips the bytes.
    uint32_t Write(uint32_t count, const void* source) override;
    uint32_t Read(uint32_t count, void* destination) override;

    uint32_t Position() const { return position_; }
    uint32_t Remaining() const { return remaining_; }

private:
    uint8_t* buffer_;
    uint32_t remaining_;
    uint32_t position_ = 0;
    bool ownsBuffer_;
};

// Little-endian writers; short writes are ignored (callers size the buffer).
void StreamWriteLong(Stream& s, uint32_t value);
void StreamWriteShort(Stream& s, uint16_t value);
// The code units as UTF-16, no count, no terminator.
void StreamWriteWString(Stream& s, const std::u16string& text);

}  // namespace QELAPI
