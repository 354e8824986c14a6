/*
 * Packs and parses a status reply whose text is left off when empty and read back as empty when no
 * bytes remain.
 */
#include "BoreaApi/msg/Comm/TMsgCommStatusReply.h"

#include "BoreaApi/QELException.h"

namespace QELMsg {

TMsgCommStatusReply::TMsgCommStatusReply(const TMessage& received) : TMessage(received) { Unpack(); }

uint8_t* TMsgCommStatusReply::Pack() {
    SetServiceType(SERVICE);
    SetMessageType(TYPE);
    uint8_t* header = TMessage::Pack();
    // Only the low 16 bits travel: -5 goes out as 0xFFFB, and the int16_t cast in Unpack makes it
    // -5 again.
    AppendShort(static_cast<uint16_t>(status));
    if (!text.empty()) AppendString(text);
    return header;
}

void TMsgCommStatusReply::Unpack() {
    TMessage::Unpack();
    if (GetServiceType() != SERVICE || GetMessageType() != TYPE)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a CommStatusReply message.");
    status = static_cast<int16_t>(ReadShort());
    text.clear();
    if (BytesLeftToRead() > 0) ReadString(text);
}

}  // namespace QELMsg
