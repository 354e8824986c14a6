/*
 * Writes and reads the four peer-authentication messages, each a header followed by fields and a
 * length-prefixed raw buffer. Building one from a received TMessage unpacks it at once, and its
 * byte fields then point into the received body instead of copying it. Such a view holds a count
 * on the body, so it can outlive the message. Bytes set by the caller without copy are only
 * borrowed until the message is copy-constructed, when they are duplicated. Pack and Unpack of a
 * message must keep the same field order, since nothing but position identifies a field.
 */
#include "BoreaApi/msg/Auth/TMsgAuth1PeerToPeer.h"

#include "BoreaApi/QELException.h"

namespace QELMsg {

namespace {

// Holds a shared body alive the way a copy of the message would.
struct BodyHold {
    // Takes one count on the body and gives back exactly one in the destructor. Copying is deleted
    // because a second holder made without its own increment would release the body twice.
    explicit BodyHold(RawMsgBody* b) : body(b) { body->count.fetch_add(1); }
    BodyHold(const BodyHold&) = delete;
    BodyHold& operator=(const BodyHold&) = delete;
    ~BodyHold() {
        // fetch_sub returns the value before the subtraction, so 1 means this was the last holder
        // and the body is deleted here.
        if (body->count.fetch_sub(1) <= 1) delete body;
    }
    RawMsgBody* body;
};

}  // namespace

// Null or zero-length input leaves the object empty. Otherwise the bytes go into a shared vector,
// so later copies of this object share one buffer.
AuthBytes::AuthBytes(const uint8_t* bytes, uint16_t length) {
    if (!bytes || length == 0) return;
    auto copy = std::make_shared<std::vector<uint8_t>>(bytes, bytes + length);
    data_ = copy->data();
    size_ = length;
    // keep_ is a shared_ptr to const void but still destroys the vector properly, because the
    // deleter was fixed when the vector was made. The same member can therefore hold a BodyHold in
    // ReadView.
    keep_ = std::move(copy);
}

AuthBytes TMsgAuthRawBufferBase::MakeBytes(const uint8_t* bytes, uint16_t length, bool copy) {
    if (copy) {
        AuthBytes b(bytes, length);
        // A length with no bytes keeps its length and a null pointer.
        if (!bytes || length == 0) b.size_ = length;
        return b;
    }
    // keep_ stays empty here, and that is how Owned later recognises borrowed bytes.
    AuthBytes b;
    b.data_ = bytes;
    b.size_ = length;
    return b;
}

AuthBytes TMsgAuthRawBufferBase::Owned(const AuthBytes& bytes) {
    // Held bytes can be shared as they are, and a null pointer has nothing to copy but keeps its
    // length. Only borrowed bytes go on to be duplicated.
    if (bytes.keep_ || !bytes.data_) return bytes;
    return AuthBytes(bytes.data_, bytes.size_);
}

TMsgAuthRawBufferBase::TMsgAuthRawBufferBase(const TMessage& message) : TMessage(message) { BeginUnpack(); }

TMsgAuthRawBufferBase::TMsgAuthRawBufferBase(const TMsgAuthRawBufferBase& other)
    : TMessage(other), raw_(Owned(other.raw_)) {}

void TMsgAuthRawBufferBase::SetRawBuf(const uint8_t* bytes, uint16_t length, bool copy) {
    raw_ = MakeBytes(bytes, length, copy);
}

// A null pointer is sent as length 0 whatever its stored size: SetRawBuf(nullptr, 16, true)
// reports a length of 16 but packs an empty field.
void TMsgAuthRawBufferBase::PackBytes(const AuthBytes& bytes) {
    const uint16_t n = bytes.data() ? bytes.size() : 0;
    AppendShort(n);
    if (n) AppendBytes(n, bytes.data());
}

void TMsgAuthRawBufferBase::PackRawBuf() { PackBytes(raw_); }

AuthBytes TMsgAuthRawBufferBase::ReadView(bool copy) {
    const uint16_t n = ReadShort();
    if (n == 0) return {};
    const uint8_t* at = ReadBytes(n);
    if (copy) return AuthBytes(at, n);
    AuthBytes view;
    view.data_ = at;
    view.size_ = n;
    // Without this count the view would dangle once the last message sharing the body is gone.
    view.keep_ = std::make_shared<BodyHold>(Body());
    return view;
}

void TMsgAuthRawBufferBase::UnpackRawBuf(bool copy) { raw_ = ReadView(copy); }

// ---- request

TMsgAuth1Request::TMsgAuth1Request() {
    SetServiceType(SERVICE);
    SetMessageType(TYPE);
}

// Unpack runs in the constructor body, after the members got their defaults. Called from the base
// constructor, it would not reach this class's override, and the defaults would then overwrite
// what was read.
TMsgAuth1Request::TMsgAuth1Request(const TMessage& message) : TMsgAuthRawBufferBase(message) { Unpack(); }

uint8_t* TMsgAuth1Request::Pack() {
    // Set again on each Pack, so the header carries this message's numbers even if they were
    // changed after construction.
    SetServiceType(SERVICE);
    SetMessageType(TYPE);
    uint8_t* header = TMessage::Pack();
    AppendByte(AuthMode);
    AppendByte(EncryptMode);
    AppendShort(EncryptFlags);
    PackRawBuf();
    return header;
}

void TMsgAuth1Request::Unpack() {
    TMessage::Unpack();
    // Checked before any payload is read, so a message of another type leaves these fields as they
    // were.
    if (GetServiceType() != SERVICE || GetMessageType() != TYPE)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a Auth1Request message.");
    AuthMode = ReadByte();
    EncryptMode = ReadByte();
    EncryptFlags = ReadShort();
    UnpackRawBuf(false);
}

// ---- challenge 1

TMsgAuth1Challenge1::TMsgAuth1Challenge1() {
    SetServiceType(SERVICE);
    SetMessageType(TYPE);
}

TMsgAuth1Challenge1::TMsgAuth1Challenge1(const TMessage& message) : TMsgAuthRawBufferBase(message) { Unpack(); }

// Written out because a default copy would share a borrowed secret_ pointer with the original.
TMsgAuth1Challenge1::TMsgAuth1Challenge1(const TMsgAuth1Challenge1& other)
    : TMsgAuthRawBufferBase(other), secret_(Owned(other.secret_)) {}

void TMsgAuth1Challenge1::SetSecretBlock(const uint8_t* bytes, uint16_t length, bool copy) {
    secret_ = MakeBytes(bytes, length, copy);
}

uint8_t* TMsgAuth1Challenge1::Pack() {
    SetServiceType(SERVICE);
    SetMessageType(TYPE);
    uint8_t* header = TMessage::Pack();
    PackBytes(secret_);
    PackRawBuf();
    return header;
}

void TMsgAuth1Challenge1::Unpack() {
    TMessage::Unpack();
    if (GetServiceType() != SERVICE || GetMessageType() != TYPE)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a Auth1Challenge1 message.");
    // The secret block comes before the raw buffer, as in Pack. Each view takes its own count on
    // the body.
    secret_ = ReadView(false);
    UnpackRawBuf(false);
}

// ---- challenge 2

TMsgAuth1Challenge2::TMsgAuth1Challenge2() {
    SetServiceType(SERVICE);
    SetMessageType(TYPE);
}

TMsgAuth1Challenge2::TMsgAuth1Challenge2(const TMessage& message) : TMsgAuthRawBufferBase(message) { Unpack(); }

uint8_t* TMsgAuth1Challenge2::Pack() {
    SetServiceType(SERVICE);
    SetMessageType(TYPE);
    uint8_t* header = TMessage::Pack();
    PackRawBuf();
    return header;
}

void TMsgAuth1Challenge2::Unpack() {
    TMessage::Unpack();
    if (GetServiceType() != SERVICE || GetMessageType() != TYPE)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a Auth1Challenge2 message.");
    UnpackRawBuf(false);
}

// ---- complete

TMsgAuth1Complete::TMsgAuth1Complete() {
    SetServiceType(SERVICE);
    SetMessageType(TYPE);
}

TMsgAuth1Complete::TMsgAuth1Complete(const TMessage& message) : TMsgAuthRawBufferBase(message) { Unpack(); }

uint8_t* TMsgAuth1Complete::Pack() {
    SetServiceType(SERVICE);
    SetMessageType(TYPE);
    uint8_t* header = TMessage::Pack();
    // The sign of Status picks the layout: below zero a count and error texts follow, otherwise
    // the raw buffer and perhaps a session id.
    AppendShort(static_cast<uint16_t>(Status));
    if (Status < 0) {
        if (ErrorTexts.size() > 0xFFFF) throw BadMsgException(__LINE__, __FILE__, "Too many error texts!");
        AppendShort(static_cast<uint16_t>(ErrorTexts.size()));
        for (const std::string& t : ErrorTexts) AppendString(t);
    } else {
        PackRawBuf();
        // A zero id is left out, and Unpack turns the missing bytes back into 0. This works only
        // while the id is the last field.
        if (SessionId != 0) AppendShort(SessionId);
    }
    return header;
}

void TMsgAuth1Complete::Unpack() {
    TMessage::Unpack();
    if (GetServiceType() != SERVICE || GetMessageType() != TYPE)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a Auth1Complete message.");
    // The cast restores the sign: 0xFFFE on the wire becomes -2.
    Status = static_cast<int16_t>(ReadShort());
    ErrorTexts.clear();
    if (Status < 0) {
        const uint16_t count = ReadShort();
        // Each text takes at least its 2-byte length: a lying count fails at once.
        CheckReadLength(2u * count);
        for (uint16_t i = 0; i < count; ++i) ErrorTexts.push_back(ReadString());
        // The error layout has neither field, so values from an earlier Unpack are cleared.
        raw_ = AuthBytes();
        SessionId = 0;
    } else {
        UnpackRawBuf(false);
        SessionId = BytesLeftToRead() > 0 ? ReadShort() : 0;
    }
}

}  // namespace QELMsg
