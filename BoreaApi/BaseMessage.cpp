/*
 * Handles the fixed header at the front of a message buffer and turns raw bytes into message
 * objects. The methods that write call UnshareBody first, so a change stays out of any message
 * that shares the same body. Packing places the write offset just past the header, and unpacking
 * does the same for the read offset, so body code continues from there. CreateMessageFromRaw picks
 * the class by the first byte and unpacks it, while BadMsgException reads the header back to
 * describe a bad message.
 */
#include "BoreaApi/BaseMessage.h"

#include "BoreaApi/QELException.h"

#include <cstring>
#include <memory>
#include <string>

namespace QELMsg {

namespace {

// Low byte first, so bytes 01 02 00 00 give 513. The casts come before the shifts because a byte
// promoted to int could overflow when shifted by 24.
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Mirrors Read32: 513 is stored as 01 02 00 00.
void Write32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Returns the header and leaves the write offset behind it; header fields set earlier are not
// cleared here.
uint8_t* BaseMessage::Pack() {
    UnshareBody();
    if (Body()->capacity < GetHeaderLength()) Body()->ReserveBytes(GetHeaderLength(), false, true);
    SetWriteOffset(0);
    SkipWriteBytes(GetHeaderLength());
    return GetHeaderPtr();
}

const uint8_t* BaseMessage::BeginUnpack() {
    SetReadOffset(0);
    return ReadBytes(GetHeaderLength());
}

// GetHeaderLength is virtual, so this may run only once the class that defines the length is under
// construction, as in the constructors that call it.
void BaseMessage::ResetBuffer() {
    UnshareBody();
    Body()->ResizeBuffer(GetHeaderLength());
    std::memset(Body()->data, 0, GetHeaderLength());
    SetReadOffset(0);
}

uint8_t* BaseMessage::AllocateBodyBuffer(uint32_t totalLength) {
    // The lower bound also keeps the subtraction below from wrapping: a total of 5 under an 8-byte
    // header would ask for almost 4 GB.
    if (totalLength < GetHeaderLength() || totalLength > MAX_MESSAGE_LENGTH)
        throw BadMsgException(__LINE__, __FILE__, ("MsgLen=" + std::to_string(totalLength)).c_str());
    UnshareBody();
    return Body()->ReserveBytes(totalLength - GetHeaderLength(), false, true);
}

uint8_t* BaseMessage::WritableHeader() {
    UnshareBody();
    const uint32_t h = GetHeaderLength();
    if (Body()->capacity < h) {
        const uint32_t written = Body()->writeOffset;
        Body()->ReserveBytes(h - written, false, false);
        // Zeroing the gap makes fields the caller does not set read as 0. With 3 bytes written
        // under an 8-byte header, 5 zero bytes follow them.
        std::memset(Body()->data + written, 0, h - written);
        if (written) Body()->writeOffset = h;
    }
    return Body()->data;
}

void BaseMessage::DumpLines(std::ostream& out, const char* title, bool withHeaderType) const {
    out << title << std::endl;
    out << "  Data Size: " << GetDataLen() << std::endl;
    if (withHeaderType) out << "  HeaderType: " << GetHeaderType() << std::endl;
    out << "  ServiceType: " << GetServiceType() << std::endl;
    out << "  MessageType: " << GetMessageType() << std::endl;
}

TMessage::TMessage() : BaseMessage() {
    MessageClass = CLASS_TMESSAGE;
    ResetBuffer();
}

// Both getters ask for the full 8 bytes, although this field ends at byte 4, so a cut header reads
// as 0 in both fields.
uint32_t TMessage::GetServiceType() const { return GetDataLen() >= 8 ? Read32(GetHeaderPtr()) : 0; }
uint32_t TMessage::GetMessageType() const { return GetDataLen() >= 8 ? Read32(GetHeaderPtr() + 4) : 0; }
void TMessage::SetServiceType(uint32_t t) { Write32(WritableHeader(), t); }
void TMessage::SetMessageType(uint32_t t) { Write32(WritableHeader() + 4, t); }

BaseMessage* CreateMessageFromRaw(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size == 0 || size > MAX_MESSAGE_LENGTH) return nullptr;
    std::unique_ptr<BaseMessage> m;
    try {
    switch (bytes[0]) {
        case 2:
        case 4:
        case 6:
        case 8: return nullptr;  // opened by the authenticated socket
        case 3: m = std::make_unique<MiniMessage>(size, bytes); break;
        case 5: m = std::make_unique<SmallMessage>(size, bytes); break;
        case 7: m = std::make_unique<LargeMessage>(size, bytes); break;
        // With no type byte, the first byte is the low byte of the service type; values outside 2
        // to 8 land here, 0 and 1 included.
        default: m = std::make_unique<TMessage>(size, bytes); break;
    }
        // These four classes keep the default Unpack, which passes over the header only; the body
        // is left for a typed message. A throw here frees the message through the unique_ptr.
        m->Unpack();
    } catch (const BadMsgException&) {
        return nullptr;
    } catch (const QELCommon::MemoryException&) {
        return nullptr;
    }
    return m.release();
}

}  // namespace QELMsg

namespace QELMsg {

BadMsgException::BadMsgException(const BaseMessage& m, int32_t line, const char* file, const char* reason)
    : QELException(CODE, line, file, nullptr) {
    const uint32_t len = m.GetDataLen();
    // The type fields are printed only from a full header, since a short one would show them as
    // misleading zeros.
    if (len < m.GetHeaderLength()) {
        detail_ << "Message header is corrupt!";
    } else {
        detail_ << "MessageClass=" << m.MessageClass << "  ServiceType=" << m.GetServiceType()
                << "  MessageType=" << m.GetMessageType();
    }
    detail_ << "  DataLength=" << len;
    if (reason) detail_ << "  " << reason;
}

}  // namespace QELMsg
