/*
 * Writes and reads the reply with one entity. The status comes first and decides the rest: from 0
 * upwards flags and entity follow, below 0 the message ends there.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2SingleEntityReply::SMsgDirG2SingleEntityReply(const SmallMessage& received)
    : SMsgDirG2EntityBase(received) {
    Unpack();
}

uint8_t* SMsgDirG2SingleEntityReply::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(NUMBER);
    uint8_t* header = SmallMessage::Pack();
    AppendShort(static_cast<uint16_t>(status));
    if (status >= 0) {
        // Requested types travel as a data-object section, which the reader finds by 0x800.
        AppendLong(getFlags | (dataTypes.empty() ? 0u : static_cast<uint32_t>(QELDir::GF_OBJECTS)));
        PackEntity(entity);
    }
    return header;
}

void SMsgDirG2SingleEntityReply::Unpack() {
    SmallMessage::Unpack();
    if (GetServiceType() != DIR_SERVICE || GetMessageType() != NUMBER)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2SingleEntityReply message.");
    status = static_cast<int16_t>(ReadShort());
    // Cleared before the early return, so a failed reply leaves an empty entity and zero flags.
    entity = DirEntity();
    getFlags = 0;
    if (status < 0) return;
    // Read ahead of the entity, whose code gets the flags through GetFlags().
    getFlags = ReadLong();
    objectBudget_ = QELDir::MAX_OBJECTS_PER_MESSAGE;
    UnpackEntity(entity);
}

}  // namespace QELMsg
