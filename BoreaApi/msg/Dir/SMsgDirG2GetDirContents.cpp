/*
 * Writes and reads both sides of a directory listing. The request, number 100, is a bare directory
 * key. The reply, number 101, holds a 16-bit status, the sequence part and then the entities,
 * whose fields follow the fixed listing flags.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

uint8_t* SMsgDirG2GetDirectoryContents::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(NUMBER);
    // This query has one number and no service form, so a different keyType set by the caller is
    // overridden.
    keyType = 0;
    uint8_t* header = SmallMessage::Pack();
    PackKey(*this);
    return header;
}

void SMsgDirG2GetDirectoryContents::Unpack() {
    SmallMessage::Unpack();
    if (GetServiceType() != DIR_SERVICE || GetMessageType() != NUMBER)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2GetDirectoryContents message.");
    keyType = 0;
    UnpackKey(*this);
}

SMsgDirG2GetDirectoryContentsReply::SMsgDirG2GetDirectoryContentsReply(const SmallMessage& received)
    : SMsgDirG2EntityListBase(received) {
    Unpack();
}

uint8_t* SMsgDirG2GetDirectoryContentsReply::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(NUMBER);
    uint8_t* header = SmallMessage::Pack();
    AppendShort(static_cast<uint16_t>(status));
    PackSequence();
    PackEntities();
    return header;
}

void SMsgDirG2GetDirectoryContentsReply::Unpack() {
    SmallMessage::Unpack();
    if (GetServiceType() != DIR_SERVICE || GetMessageType() != NUMBER)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2GetDirectoryContentsReply message.");
    // The cast through int16_t restores the sign: -2 is sent as 0xFFFE and would otherwise come
    // back as 65534.
    status = static_cast<int16_t>(ReadShort());
    UnpackSequence();
    UnpackEntities();
}

}  // namespace QELMsg
