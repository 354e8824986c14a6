// The status reply every service may send: a signed 16-bit status and a text.
#pragma once

#include "BoreaApi/BaseMessage.h"

#include <string>

namespace QELMsg {

class TMsgCommStatusReply : public TMessage {
public:
    static constexpr uint32_t SERVICE = 1;
    static constexpr uint32_t TYPE = 15;

    TMsgCommStatusReply() = default;
    TMsgCommStatusReply(int32_t status, std::string text) : status(status), text(std::move(text)) {}
    // Shares the received message and unpacks it (throws BadMsgException).
    explicit TMsgCommStatusReply(const TMessage& received);
    TMsgCommStatusReply(const TMsgCommStatusReply& other) = default;
    TMsgCommStatusReply* Duplicate() const override { return new TMsgCommStatusReply(*this); }

    uint8_t* Pack() override;
    void Unpack() override;

    int32_t status = 0;
    std::string text;
};

}  // namespace QELMsg
