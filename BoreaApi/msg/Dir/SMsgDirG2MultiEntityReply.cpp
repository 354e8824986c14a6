/*
 * Writes and reads the reply with several entities: status, sequence part, flags, entities.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2MultiEntityReply::SMsgDirG2MultiEntityReply(const SmallMessage& received)
    : SMsgDirG2EntityListBase(received) {
    Unpack();
}

uint8_t* SMsgDirG2MultiEntityReply::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(NUMBER);
    uint8_t* header = SmallMessage::Pack();
    AppendShort(static_cast<uint16_t>(status));
    PackSequence();
    // The flag is added only to the value sent, so a receiver may see GF_OBJECTS in getFlags where
    // the sender's field lacks it.
    AppendLong(getFlags | (dataTypes.empty() ? 0u : static_cast<uint32_t>(QELDir::GF_OBJECTS)));
    PackEntities();
    return header;
}

void SMsgDirG2MultiEntityReply::Unpack() {
    SmallMessage::Unpack();
    if (GetServiceType() != DIR_SERVICE || GetMessageType() != NUMBER)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2MultiEntityReply message.");
    status = static_cast<int16_t>(ReadShort());
    UnpackSequence();
    // Has to come before UnpackEntities, because GetFlags() returns this field.
    getFlags = ReadLong();
    UnpackEntities();
}

}  // namespace QELMsg
