/*
 * Writes and reads the request to clear data objects of one entity: key, list of types, peer data.
 * The entity kind travels in the message number, 302 for a directory and 303 for a service.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2ClearDataObjects::SMsgDirG2ClearDataObjects(bool isService) { keyType = isService ? 1 : 0; }

uint8_t* SMsgDirG2ClearDataObjects::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(302u + (keyType == 1 ? 1u : 0u));
    uint8_t* header = SmallMessage::Pack();
    PackKey(*this);
    AppendTypes(*this, dataTypes);
    PackPeerData();
    return header;
}

void SMsgDirG2ClearDataObjects::Unpack() {
    SmallMessage::Unpack();
    const uint32_t n = GetMessageType();
    if (GetServiceType() != DIR_SERVICE || (n != 302 && n != 303))
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2ClearDataObjects message.");
    // Set before UnpackKey, as in the other requests with two kinds.
    keyType = n == 303 ? 1 : 0;
    UnpackKey(*this);
    ReadTypes(*this, dataTypes, false);
    UnpackPeerData();
}

}  // namespace QELMsg
