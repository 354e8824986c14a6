/*
 * Writes and reads the request that modifies a service, sent as 212 or 217 and also accepted as
 * 213. It follows the directory form but puts a new net address between the two new names.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2ModifyService::SMsgDirG2ModifyService(bool isExtended) {
    keyType = 1;
    sendDataObjects = sendGroups = isExtended ? 1 : 0;
}

uint8_t* SMsgDirG2ModifyService::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(ChooseUpdateNumber(*this, 212, 217));
    keyType = 1;
    uint8_t* header = SmallMessage::Pack();
    AppendByte(entityFlags);
    PackKey(*this);
    AppendWString(newName);
    AppendBstr8(*this, newNetAddress);
    AppendWString(newDisplayName);
    AppendLong(lifespan);
    PackExtended();
    PackPeerData();
    return header;
}

void SMsgDirG2ModifyService::Unpack() {
    SmallMessage::Unpack();
    if (!TakeUpdateNumber(*this, 212, 213, 217))
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2ModifyService(Ex) message.");
    keyType = 1;
    entityFlags = ReadByte();
    UnpackKey(*this);
    ReadWString(newName);
    // Read with the byte-string helper that matches AppendBstr8 in Pack; a wide-string read here
    // would misplace all that follows.
    newNetAddress = ReadBstr8(*this);
    ReadWString(newDisplayName);
    lifespan = ReadLong();
    UnpackExtended();
    UnpackPeerData();
}

}  // namespace QELMsg
