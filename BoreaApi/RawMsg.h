// A message buffer: a body shared by reference count between copies until one
// of them writes (every writer makes its body private first), with fields
// appended and read in order, little-endian. Each message object keeps its
// own read position, so two copies can be unpacked side by side.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace QELMsg {

// The largest message, header included.
constexpr uint32_t MAX_MESSAGE_LENGTH = 0x1FFFC;

class RawMsgBody {
public:
    RawMsgBody() = default;
    RawMsgBody(uint32_t size, const uint8_t* bytes);
    RawMsgBody(const RawMsgBody& other);
    RawMsgBody& operator=(const RawMsgBody&) = delete;
    ~RawMsgBody();

    void ResizeBuffer(uint32_t size);
    // Room for n more bytes at the write position; returns where they go.
    uint8_t* ReserveBytes(uint32_t n, bool grow, bool freshCheck);
    // What has been written, or the whole buffer when it was filled from outside.
    uint32_t GetDataLen() const { return writeOffset ? writeOffset : capacity; }

    std::atomic<int32_t> count{1};
    uint32_t growth = 1;
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t writeOffset = 0;
};

class TRawMsg {
public:
    TRawMsg();
    TRawMsg(uint32_t size, const uint8_t* bytes);
    TRawMsg(const TRawMsg& other);
    TRawMsg& operator=(const TRawMsg&) = delete;
    virtual ~TRawMsg();

    virtual TRawMsg* Duplicate() const { return new TRawMsg(*this); }
    // Values are stored little-endian, which is this machine's order.
    virtual void ConvertByteOrder(void*, uint32_t, uint32_t) {}
    virtual uint8_t* GetHeaderPtr() const { return body_->data; }

    void UnshareBody();
    uint32_t GetDataLen() const { return body_->GetDataLen(); }
    int32_t ShareCount() const { return body_->count.load(); }

    // Appends; each makes the body private first and refuses (BadMsgException)
    // to grow a message past MAX_MESSAGE_LENGTH or a text past 65535.
    void AppendLong(uint32_t v, bool grow = true, bool freshCheck = false);
    void AppendShort(uint16_t v, bool grow = true, bool freshCheck = false);
    void AppendByte(uint8_t v, bool grow = true, bool freshCheck = false);
    void AppendBytes(uint32_t n, const void* bytes, bool grow = true, bool freshCheck = false);
    uint8_t* SkipWriteBytes(uint32_t n);
    void AppendString(const std::string& s);
    void AppendWString(const std::u16string& s);

    // Reads; past the end they throw "Attempt to read past end of message!".
    void CheckReadLength(uint32_t n) const;
    uint32_t ReadLong();
    uint16_t ReadShort();
    uint8_t ReadByte();
    const uint8_t* ReadBytes(uint32_t n);
    void ReadString(std::string& out);
    const std::string& ReadString();
    void ReadWString(std::u16string& out);
    uint32_t BytesLeftToRead() const;

protected:
    void SetReadOffset(uint32_t off) { readOffset_ = off; }
    void SetWriteOffset(uint32_t off) { body_->writeOffset = off; }
    RawMsgBody* Body() const { return body_; }

private:
    static void Drop(RawMsgBody* b);
    RawMsgBody* body_;
    uint32_t readOffset_ = 0;
    std::string scratch_;
};

}  // namespace QELMsg
