/*
 * Writes and reads the request that gives an entity its display name. Number 206 means a directory
 * and 207 a service; the body is a flag byte, the key, the display name and the peer data.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2NameEntity::SMsgDirG2NameEntity(bool isService) { keyType = isService ? 1 : 0; }

uint8_t* SMsgDirG2NameEntity::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(206u + (keyType == 1 ? 1u : 0u));
    uint8_t* header = SmallMessage::Pack();
    // Goes before the key, so Unpack reads it before UnpackKey.
    AppendByte(nameFlag ? 1 : 0);
    PackKey(*this);
    AppendWString(displayName);
    PackPeerData();
    return header;
}

void SMsgDirG2NameEntity::Unpack() {
    SmallMessage::Unpack();
    const uint32_t n = GetMessageType();
    if (GetServiceType() != DIR_SERVICE || (n != 206 && n != 207))
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2NameEntity message.");
    keyType = n == 207 ? 1 : 0;
    nameFlag = ReadByte() != 0;
    UnpackKey(*this);
    ReadWString(displayName);
    UnpackPeerData();
}

}  // namespace QELMsg
