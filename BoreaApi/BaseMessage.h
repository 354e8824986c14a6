// Messages with a header naming a service and a message type. The first byte
// of a buffer tells its kind: 3, 5, 7 a plain mini, small or large header;
// 2, 4, 6, 8 an encrypted one; anything else an 8-byte TMessage header.
#pragma once

#include "BoreaApi/RawMsg.h"

#include <cstdint>
#include <ostream>

namespace QELMsg {

// Set by the constructors and not read from the buffer, so it tells which class an object was
// built as.
enum MessageClassNumber : uint32_t { CLASS_TMESSAGE = 0, CLASS_MINI = 1, CLASS_SMALL = 2, CLASS_LARGE = 3 };

// Base of the four message kinds. A derived class supplies the header length and the access to the
// type fields, and the packing and unpacking here work from those through virtual calls.
class BaseMessage : public TRawMsg {
public:
    using TRawMsg::TRawMsg;
    BaseMessage(const BaseMessage& other) : TRawMsg(other), MessageClass(other.MessageClass) {}

    // Returns a new object that the caller must delete; derived classes narrow the return type to
    // their own.
    BaseMessage* Duplicate() const override = 0;
    // Reads past the header and nothing more. Typed messages override it, and their fields are
    // filled only after it has run, which is why OnReply calls it before looking at a reply.
    virtual void Unpack() { BeginUnpack(); }
    virtual uint8_t* Pack();
    virtual const uint8_t* BeginUnpack();
    virtual void ResetBuffer();
    virtual uint8_t* AllocateBodyBuffer(uint32_t totalLength);
    // Plain pointer arithmetic without a length check: compare GetDataLen with GetHeaderLength
    // before reading through it.
    virtual const uint8_t* GetDataPtr() const { return GetHeaderPtr() + GetHeaderLength(); }
    virtual uint8_t* GetDataPtr() { return GetHeaderPtr() + GetHeaderLength(); }
    virtual uint32_t GetHeaderLength() const = 0;
    virtual uint32_t GetHeaderType() const = 0;
    virtual uint32_t GetPlainHeaderType() const = 0;
    virtual uint32_t GetEncryptedHeaderType() const = 0;
    // Header fields read as 0 while the buffer is shorter than its header.
    virtual uint32_t GetServiceType() const = 0;
    virtual uint32_t GetMessageType() const = 0;
    virtual void SetServiceType(uint32_t type) = 0;
    virtual void SetMessageType(uint32_t type) = 0;
    virtual void Dump(std::ostream&) const {}

    uint32_t MessageClass = CLASS_TMESSAGE;

protected:
    // A private body at least a header long, for the setters.
    uint8_t* WritableHeader();
    void DumpLines(std::ostream& out, const char* title, bool withHeaderType) const;
};

// The three headers with a type byte: 1, 2 or 4 bytes per type field.
template <uint32_t Class, uint32_t FieldBytes, uint8_t Plain>
class HeaderMessage : public BaseMessage {
public:
    // ResetBuffer must come before the type byte is stored because it zeroes the header. Called
    // from this constructor body, it already sees this class's GetHeaderLength.
    HeaderMessage() : BaseMessage() {
        MessageClass = Class;
        ResetBuffer();
        WritableHeader()[0] = Plain;
    }
    // The type byte stays as it is in the given bytes, so the caller chooses the class that
    // matches it, as CreateMessageFromRaw does.
    HeaderMessage(uint32_t size, const uint8_t* bytes) : BaseMessage(size, bytes) { MessageClass = Class; }
    // Views another message as this kind: the class number becomes this one whatever the other
    // had, and the bytes are not converted.
    explicit HeaderMessage(const BaseMessage& other) : BaseMessage(other) { MessageClass = Class; }
    HeaderMessage(const HeaderMessage& other) : BaseMessage(other) {}

    // One type byte and two fields: 3 bytes for mini, 5 for small, 9 for large.
    uint32_t GetHeaderLength() const override { return 1 + 2 * FieldBytes; }
    uint32_t GetHeaderType() const override { return GetDataLen() ? GetHeaderPtr()[0] : 0; }
    uint32_t GetPlainHeaderType() const override { return Plain; }
    // The encrypted kind is the next even number: 4, 6 or 8. CreateMessageFromRaw refuses those.
    uint32_t GetEncryptedHeaderType() const override { return Plain + 1u; }
    uint32_t GetServiceType() const override { return Field(1); }
    // Follows the service type directly; in a small header the service type takes bytes 1 and 2
    // and the message type bytes 3 and 4.
    uint32_t GetMessageType() const override { return Field(1 + FieldBytes); }
    void SetServiceType(uint32_t t) override { SetField(1, t); }
    void SetMessageType(uint32_t t) override { SetField(1 + FieldBytes, t); }

private:
    // Assembles the field low byte first. The length check comes first so that a short buffer is
    // not read past its end.
    uint32_t Field(uint32_t at) const {
        if (GetDataLen() < GetHeaderLength()) return 0;
        uint32_t v = 0;
        for (uint32_t i = 0; i < FieldBytes; ++i) v |= static_cast<uint32_t>(GetHeaderPtr()[at + i]) << (8 * i);
        return v;
    }
    // Only the low FieldBytes bytes are kept, so 259 set on a mini message is stored as 3.
    void SetField(uint32_t at, uint32_t v) {
        uint8_t* h = WritableHeader();
        for (uint32_t i = 0; i < FieldBytes; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// One byte per field, so service and message types go up to 255.
class MiniMessage : public HeaderMessage<CLASS_MINI, 1, 3> {
public:
    using HeaderMessage::HeaderMessage;
    MiniMessage* Duplicate() const override { return new MiniMessage(*this); }
    void Dump(std::ostream& out) const override { DumpLines(out, "MiniMessage Dump:", true); }
};

// Two bytes per field, so types go up to 65535. The directory requests and replies are built on
// this kind.
class SmallMessage : public HeaderMessage<CLASS_SMALL, 2, 5> {
public:
    using HeaderMessage::HeaderMessage;
    SmallMessage* Duplicate() const override { return new SmallMessage(*this); }
    void Dump(std::ostream& out) const override { DumpLines(out, "SmallMessage Dump:", true); }
};

// Four bytes per field, so a 32-bit type is stored whole.
class LargeMessage : public HeaderMessage<CLASS_LARGE, 4, 7> {
public:
    using HeaderMessage::HeaderMessage;
    LargeMessage* Duplicate() const override { return new LargeMessage(*this); }
    void Dump(std::ostream& out) const override { DumpLines(out, "LargeMessage Dump:", true); }
};

// The kind without a type byte: its header is two 4-byte fields, service type at offset 0 and
// message type at offset 4.
class TMessage : public BaseMessage {
public:
    TMessage();
    TMessage(uint32_t size, const uint8_t* bytes) : BaseMessage(size, bytes) { MessageClass = CLASS_TMESSAGE; }
    explicit TMessage(const BaseMessage& other) : BaseMessage(other) { MessageClass = CLASS_TMESSAGE; }
    TMessage(const TMessage& other) : BaseMessage(other) {}
    TMessage* Duplicate() const override { return new TMessage(*this); }

    uint32_t GetHeaderLength() const override { return 8; }
    // There is no type byte to report, so the service type stands in for it.
    uint32_t GetHeaderType() const override { return GetServiceType(); }
    uint32_t GetPlainHeaderType() const override { return GetServiceType(); }
    // An encrypted message of this kind starts with byte 2, unlike its plain form, which has no
    // fixed first byte.
    uint32_t GetEncryptedHeaderType() const override { return 2; }
    uint32_t GetServiceType() const override;
    uint32_t GetMessageType() const override;
    void SetServiceType(uint32_t t) override;
    void SetMessageType(uint32_t t) override;
    void Dump(std::ostream& out) const override { DumpLines(out, "TMessage Dump:", false); }
};

// A message of the kind its first byte names, unpacked; null for an empty or
// encrypted buffer and for one that does not unpack.
BaseMessage* CreateMessageFromRaw(const uint8_t* bytes, uint32_t size);

}  // namespace QELMsg
