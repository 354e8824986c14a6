/*
 * Packs and unpacks little-endian message fields over a growable buffer shared by reference count.
 * Appends go through AppendBytes, which makes the body private, asks ReserveBytes for room and
 * moves the write offset on; reads go through ReadBytes, which checks the bytes left and moves
 * this object's read offset. A text is a 16-bit count followed by its units. Pointers from
 * ReadBytes and SkipWriteBytes lead into the body and last only until its buffer is replaced or
 * freed.
 */
#include "BoreaApi/RawMsg.h"

#include "BoreaApi/QELException.h"

#include <cstring>
#include <new>

namespace QELMsg {

namespace {

[[noreturn]] void NoMemory() { throw QELCommon::MemoryException(QELCommon::MemoryException::Instance()); }

uint8_t* Allocate(uint32_t size) {
    auto* p = new (std::nothrow) uint8_t[size ? size : 1];
    if (!p) NoMemory();
    return p;
}

[[noreturn]] void TooLong(uint64_t length) {
    throw BadMsgException(__LINE__, __FILE__, ("MsgLen=" + std::to_string(length)).c_str());
}

}  // namespace

// The write offset stays 0, so GetDataLen reports the whole buffer and the bytes can be read at
// once. A first append would start at byte 0, and the length would then count only what was
// written.
RawMsgBody::RawMsgBody(uint32_t size, const uint8_t* bytes) {
    ResizeBuffer(size);
    if (bytes && size) std::memcpy(data, bytes, size);
}

// The count and growth are not taken over: the new body starts with one owner and the smallest
// growth step.
RawMsgBody::RawMsgBody(const RawMsgBody& o) : capacity(o.capacity), writeOffset(o.writeOffset) {
    if (o.data) {
        data = Allocate(capacity);
        std::memcpy(data, o.data, capacity);
    }
}

RawMsgBody::~RawMsgBody() { delete[] data; }

void RawMsgBody::ResizeBuffer(uint32_t size) {
    if (size != capacity || !data) {
        uint8_t* fresh = Allocate(size);
        delete[] data;
        data = fresh;
        capacity = size;
    }
    growth = 1;
    writeOffset = 0;
}

uint8_t* RawMsgBody::ReserveBytes(uint32_t n, bool grow, bool freshCheck) {
    // Summed in 64 bits, so a large n cannot wrap round and slip under the limit.
    const uint64_t needed = static_cast<uint64_t>(writeOffset) + n;
    if (needed > MAX_MESSAGE_LENGTH) TooLong(needed);
    if (!data) {
        ResizeBuffer(n);
        return data;
    }
    if (!(freshCheck && writeOffset == 0) && needed <= capacity) return data + writeOffset;
    uint64_t size = static_cast<uint64_t>(capacity) + n;
    if (grow) {
        // The reserve doubles with each growth, so small appends seldom reallocate: with 4 bytes
        // full and 2 more asked, the first growth gives 4 + 2 + 512 = 518 bytes, and the next adds
        // 1024.
        size += static_cast<uint64_t>(growth) * 512;
        if (growth < (1u << 20)) growth *= 2;
    }
    if (size > MAX_MESSAGE_LENGTH) size = needed > MAX_MESSAGE_LENGTH ? needed : MAX_MESSAGE_LENGTH;
    if (size < needed) size = needed;
    uint8_t* fresh = Allocate(static_cast<uint32_t>(size));
    // The old capacity can exceed size when the body was built larger than MAX_MESSAGE_LENGTH and
    // size was capped above.
    std::memcpy(fresh, data, capacity < size ? capacity : size);
    delete[] data;
    data = fresh;
    capacity = static_cast<uint32_t>(size);
    return data + writeOffset;
}

TRawMsg::TRawMsg() : body_(new RawMsgBody) {}

TRawMsg::TRawMsg(uint32_t size, const uint8_t* bytes) : body_(new RawMsgBody(size, bytes)) {}

TRawMsg::TRawMsg(const TRawMsg& o) : body_(o.body_), readOffset_(o.readOffset_) { body_->count.fetch_add(1); }

TRawMsg::~TRawMsg() { Drop(body_); }

void TRawMsg::Drop(RawMsgBody* b) {
    // fetch_sub returns the count from before the decrement, so 1 means this was the last owner.
    if (b->count.fetch_sub(1) <= 1) delete b;
}

void TRawMsg::UnshareBody() {
    if (body_->count.load() < 2) return;
    // The copy is made before the old body is let go, so a failed allocation leaves this message
    // as it was.
    auto* mine = new RawMsgBody(*body_);
    Drop(body_);
    body_ = mine;
}

void TRawMsg::AppendLong(uint32_t v, bool grow, bool freshCheck) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    AppendBytes(4, b, grow, freshCheck);
}

void TRawMsg::AppendShort(uint16_t v, bool grow, bool freshCheck) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    AppendBytes(2, b, grow, freshCheck);
}

void TRawMsg::AppendByte(uint8_t v, bool grow, bool freshCheck) { AppendBytes(1, &v, grow, freshCheck); }

void TRawMsg::AppendBytes(uint32_t n, const void* bytes, bool grow, bool freshCheck) {
    UnshareBody();
    uint8_t* at = body_->ReserveBytes(n, grow, freshCheck);
    if (n) std::memcpy(at, bytes, n);
    body_->writeOffset += n;
}

// The bytes handed out are not cleared; the caller has to fill them before the next append, which
// may move the buffer.
uint8_t* TRawMsg::SkipWriteBytes(uint32_t n) {
    UnshareBody();
    uint8_t* at = body_->ReserveBytes(n, false, false);
    body_->writeOffset += n;
    return at;
}

void TRawMsg::AppendString(const std::string& s) {
    // Longer texts are refused, never cut: a cut length would shift every later field.
    if (s.size() > 0xFFFF) throw BadMsgException(__LINE__, __FILE__, "String too long!");
    AppendShort(static_cast<uint16_t>(s.size()));
    AppendBytes(static_cast<uint32_t>(s.size()), s.data());
}

void TRawMsg::AppendWString(const std::u16string& s) {
    // The message limit bites slightly earlier: in an empty message 65533 units just fit, as 2 +
    // 131066 = 131068 bytes, and 65534 are refused by ReserveBytes.
    if (s.size() > 0xFFFF) throw BadMsgException(__LINE__, __FILE__, "String too long!");
    AppendShort(static_cast<uint16_t>(s.size()));
    for (char16_t c : s) AppendShort(static_cast<uint16_t>(c));
}

void TRawMsg::CheckReadLength(uint32_t n) const {
    if (n > BytesLeftToRead())
        throw BadMsgException(__LINE__, __FILE__, "Attempt to read past end of message!");
}

uint32_t TRawMsg::BytesLeftToRead() const {
    const uint32_t len = GetDataLen();
    return readOffset_ < len ? len - readOffset_ : 0;
}

const uint8_t* TRawMsg::ReadBytes(uint32_t n) {
    CheckReadLength(n);
    const uint8_t* p = body_->data + readOffset_;
    readOffset_ += n;
    return p;
}

uint32_t TRawMsg::ReadLong() {
    const uint8_t* p = ReadBytes(4);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t TRawMsg::ReadShort() {
    const uint8_t* p = ReadBytes(2);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint8_t TRawMsg::ReadByte() { return *ReadBytes(1); }

void TRawMsg::ReadString(std::string& out) {
    out.clear();
    const uint16_t n = ReadShort();
    const uint8_t* p = ReadBytes(n);
    out.assign(reinterpret_cast<const char*>(p), n);
}

const std::string& TRawMsg::ReadString() {
    // scratch_ is reused, so the returned reference shows this text only until the next
    // ReadString() on the same object.
    ReadString(scratch_);
    return scratch_;
}

void TRawMsg::ReadWString(std::u16string& out) {
    out.clear();
    const uint16_t n = ReadShort();
    // n counts code units, so 3 units need 6 bytes, all checked before out is resized.
    const uint8_t* p = ReadBytes(2u * n);
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
}

}  // namespace QELMsg
