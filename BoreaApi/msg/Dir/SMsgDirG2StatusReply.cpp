/*
 * Writes and reads the plain status reply: a signed 16-bit status and, when there is any, a byte
 * string of reply data.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2StatusReply::SMsgDirG2StatusReply(const SmallMessage& received) : SmallMessage(received) { Unpack(); }

uint8_t* SMsgDirG2StatusReply::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(NUMBER);
    uint8_t* header = SmallMessage::Pack();
    AppendShort(static_cast<uint16_t>(status));
    if (!replyData.empty()) AppendBstr8(*this, replyData);
    return header;
}

void SMsgDirG2StatusReply::Unpack() {
    SmallMessage::Unpack();
    if (GetServiceType() != DIR_SERVICE || GetMessageType() != NUMBER)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2StatusReply message.");
    status = static_cast<int16_t>(ReadShort());
    replyData.clear();
    // The data has no marker of its own; bytes left after the status are what shows that it was
    // sent.
    if (BytesLeftToRead() > 0) replyData = ReadBstr8(*this);
}

}  // namespace QELMsg
