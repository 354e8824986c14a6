/*
 * Writes and reads the query for one entity. Numbers 102 to 105 encode both its kind and whether
 * it is extended, so Unpack works out both before it calls the shared get part.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2GetEntity::SMsgDirG2GetEntity(bool isService, bool isExtended) {
    keyType = isService ? 1 : 0;
    extended = isExtended ? 1 : 0;
}

uint8_t* SMsgDirG2GetEntity::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType((keyType == 1 ? 104u : 102u) + (extended ? 1u : 0u));
    uint8_t* header = SMsgDirG2QueryGetBase::Pack();
    // Only directory queries carry this word. Unpack has to make the same choice, or every later
    // field would be read two bytes off.
    if (keyType != 1) AppendShort(queryWord);
    PackKey(*this);
    PackExtended();
    return header;
}

void SMsgDirG2GetEntity::Unpack() {
    BeginUnpack();
    const uint32_t n = GetMessageType();
    if (GetServiceType() != DIR_SERVICE || n < 102 || n > 105)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2GetEntity(Ex) message.");
    keyType = n >= 104 ? 1 : 0;
    extended = (n == 103 || n == 105) ? 1 : 0;
    SMsgDirG2QueryGetBase::Unpack();
    queryWord = keyType == 1 ? 0 : ReadShort();
    UnpackKey(*this);
    UnpackExtended();
}

}  // namespace QELMsg
