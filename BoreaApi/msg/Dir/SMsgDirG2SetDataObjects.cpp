/*
 * Writes and reads the request that sets data objects on an entity, 300 for a directory and 301
 * for a service. The body is a mode byte, the key, the object section and the peer data.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2SetDataObjects::SMsgDirG2SetDataObjects(bool isService) {
    keyType = isService ? 1 : 0;
    sendDataObjects = 1;
}

uint8_t* SMsgDirG2SetDataObjects::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(300u + (keyType == 1 ? 1u : 0u));
    uint8_t* header = SmallMessage::Pack();
    sendDataObjects = 1;
    sendGroups = 0;
    AppendByte(setMode);
    PackKey(*this);
    PackExtended();
    PackPeerData();
    return header;
}

void SMsgDirG2SetDataObjects::Unpack() {
    SmallMessage::Unpack();
    const uint32_t n = GetMessageType();
    if (GetServiceType() != DIR_SERVICE || (n != 300 && n != 301))
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2SetDataObjects message.");
    keyType = n == 301 ? 1 : 0;
    // The number says nothing about sections, so they are fixed here before UnpackExtended.
    sendDataObjects = 1;
    sendGroups = 0;
    setMode = ReadByte();
    UnpackKey(*this);
    UnpackExtended();
    UnpackPeerData();
}

}  // namespace QELMsg
