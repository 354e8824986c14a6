/*
 * Writes and reads the request that adds a service, sent as 202 or 215 and also accepted as 203.
 * The body runs from flags byte and key through display name and lifespan to the optional sections
 * and peer data.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2AddService::SMsgDirG2AddService(bool isExtended) {
    keyType = 1;
    sendDataObjects = sendGroups = isExtended ? 1 : 0;
}

uint8_t* SMsgDirG2AddService::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(ChooseUpdateNumber(*this, 202, 215));
    keyType = 1;
    uint8_t* header = SmallMessage::Pack();
    AppendByte(entityFlags);
    PackKey(*this);
    AppendWString(displayName);
    AppendLong(lifespan);
    PackExtended();
    PackPeerData();
    return header;
}

void SMsgDirG2AddService::Unpack() {
    SmallMessage::Unpack();
    if (!TakeUpdateNumber(*this, 202, 203, 215))
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2AddService(Ex) message.");
    // The three accepted numbers all mean a service, so the key type is fixed before UnpackKey
    // runs.
    keyType = 1;
    entityFlags = ReadByte();
    UnpackKey(*this);
    ReadWString(displayName);
    lifespan = ReadLong();
    UnpackExtended();
    UnpackPeerData();
}

}  // namespace QELMsg
