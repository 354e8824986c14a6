/*
 * Writes and reads the request that renews an entity's lifespan: key, 32-bit lifespan, peer data.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2RenewEntity::SMsgDirG2RenewEntity(bool isService) { keyType = isService ? 1 : 0; }

uint8_t* SMsgDirG2RenewEntity::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(204u + (keyType == 1 ? 1u : 0u));
    uint8_t* header = SmallMessage::Pack();
    PackKey(*this);
    AppendLong(lifespan);
    PackPeerData();
    return header;
}

void SMsgDirG2RenewEntity::Unpack() {
    SmallMessage::Unpack();
    const uint32_t n = GetMessageType();
    if (GetServiceType() != DIR_SERVICE || (n != 204 && n != 205))
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2RenewEntity message.");
    // Unpack has already refused all but 204 and 205, so whatever is not 205 here is a directory.
    keyType = n == 205 ? 1 : 0;
    UnpackKey(*this);
    lifespan = ReadLong();
    UnpackPeerData();
}

}  // namespace QELMsg
