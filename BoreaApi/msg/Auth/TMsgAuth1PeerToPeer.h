// The peer-authentication messages of service 203: request, two challenges
// and the completion. Each carries a length-prefixed raw buffer.
#pragma once

#include "BoreaApi/BaseMessage.h"

#include <memory>
#include <string>
#include <vector>

namespace QELMsg {

// Bytes a message carries: either a view into a received body, which holds
// that body alive (so the bytes stay valid and unchanged for as long as any
// copy of the view exists, even past the message), or a copy of its own.
class AuthBytes {
public:
    AuthBytes() = default;
    // Copies the bytes.
    AuthBytes(const uint8_t* bytes, uint16_t length);

    const uint8_t* data() const { return data_; }
    uint16_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(data_, data_ + size_); }

private:
    friend class TMsgAuthRawBufferBase;
    const uint8_t* data_ = nullptr;
    uint16_t size_ = 0;
    std::shared_ptr<const void> keep_;
};

class TMsgAuthRawBufferBase : public TMessage {
public:
    static constexpr uint32_t SERVICE = 203;

    TMsgAuthRawBufferBase() = default;
    explicit TMsgAuthRawBufferBase(const TMessage& message);
    TMsgAuthRawBufferBase(const TMsgAuthRawBufferBase& other);

    // With copy the message keeps its own copy; without, it refers to the
    // caller's bytes, which must then outlive every use.
    void SetRawBuf(const uint8_t* bytes, uint16_t length, bool copy);
    const AuthBytes& GetRawBuf() const { return raw_; }
    const uint8_t* GetRawBufPtr() const { return raw_.data(); }
    uint16_t GetRawBufLen() const { return raw_.size(); }

protected:
    void PackRawBuf();
    void UnpackRawBuf(bool copy);
    // A length-prefixed field read as a view that holds the body.
    AuthBytes ReadView(bool copy);
    void PackBytes(const AuthBytes& bytes);
    static AuthBytes MakeBytes(const uint8_t* bytes, uint16_t length, bool copy);
    // A raw buffer only a view would hold is copied, so a copy of a message
    // never depends on the caller's bytes of the original.
    static AuthBytes Owned(const AuthBytes& bytes);

    AuthBytes raw_;
};

class TMsgAuth1Request : public TMsgAuthRawBufferBase {
public:
    static constexpr uint32_t TYPE = 50;

    TMsgAuth1Request();
    explicit TMsgAuth1Request(const TMessage& message);
    TMsgAuth1Request(const TMsgAuth1Request& other) = default;
    TMsgAuth1Request* Duplicate() const override { return new TMsgAuth1Request(*this); }
    void Unpack() override;
    uint8_t* Pack() override;

    uint8_t AuthMode = 1;
    uint8_t EncryptMode = 0;
    uint16_t EncryptFlags = 0;
};

class TMsgAuth1Challenge1 : public TMsgAuthRawBufferBase {
public:
    static constexpr uint32_t TYPE = 51;

    TMsgAuth1Challenge1();
    explicit TMsgAuth1Challenge1(const TMessage& message);
    TMsgAuth1Challenge1(const TMsgAuth1Challenge1& other);
    TMsgAuth1Challenge1* Duplicate() const override { return new TMsgAuth1Challenge1(*this); }
    void Unpack() override;
    uint8_t* Pack() override;

    void SetSecretBlock(const uint8_t* bytes, uint16_t length, bool copy);
    const AuthBytes& GetSecretBlock() const { return secret_; }
    const uint8_t* GetSecretBlockPtr() const { return secret_.data(); }
    uint16_t GetSecretBlockLen() const { return secret_.size(); }

private:
    AuthBytes secret_;
};

class TMsgAuth1Challenge2 : public TMsgAuthRawBufferBase {
public:
    static constexpr uint32_t TYPE = 52;

    TMsgAuth1Challenge2();
    explicit TMsgAuth1Challenge2(const TMessage& message);
    TMsgAuth1Challenge2(const TMsgAuth1Challenge2& other) = default;
    TMsgAuth1Challenge2* Duplicate() const override { return new TMsgAuth1Challenge2(*this); }
    void Unpack() override;
    uint8_t* Pack() override;
};

class TMsgAuth1Complete : public TMsgAuthRawBufferBase {
public:
    static constexpr uint32_t TYPE = 53;

    TMsgAuth1Complete();
    explicit TMsgAuth1Complete(const TMessage& message);
    TMsgAuth1Complete(const TMsgAuth1Complete& other) = default;
    TMsgAuth1Complete* Duplicate() const override { return new TMsgAuth1Complete(*this); }
    void Unpack() override;
    uint8_t* Pack() override;

    int16_t Status = 0;
    uint16_t SessionId = 0;
    std::vector<std::string> ErrorTexts;
};

}  // namespace QELMsg
