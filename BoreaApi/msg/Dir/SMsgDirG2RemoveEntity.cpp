/*
 * Writes and reads the request that removes an entity. Beyond the key and peer data it has no
 * fields.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2RemoveEntity::SMsgDirG2RemoveEntity(bool isService) { keyType = isService ? 1 : 0; }

uint8_t* SMsgDirG2RemoveEntity::Pack() {
    SetServiceType(DIR_SERVICE);
    // A service gives 208 + 1 = 209; any keyType other than 1 goes out as the directory number
    // 208.
    SetMessageType(208u + (keyType == 1 ? 1u : 0u));
    uint8_t* header = SmallMessage::Pack();
    PackKey(*this);
    PackPeerData();
    return header;
}

void SMsgDirG2RemoveEntity::Unpack() {
    SmallMessage::Unpack();
    const uint32_t n = GetMessageType();
    if (GetServiceType() != DIR_SERVICE || (n != 208 && n != 209))
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2RemoveEntity message.");
    keyType = n == 209 ? 1 : 0;
    UnpackKey(*this);
    UnpackPeerData();
}

}  // namespace QELMsg
