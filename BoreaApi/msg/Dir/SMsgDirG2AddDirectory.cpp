/*
 * Writes and reads the request that adds a directory: flags byte, key, name, display name,
 * lifespan, optional sections, peer data. Fields are known by position alone, so Unpack has to
 * mirror Pack. Sending uses 200 or 214; reading also takes 201.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2AddDirectory::SMsgDirG2AddDirectory(bool isExtended) {
    keyType = 0;
    sendDataObjects = sendGroups = isExtended ? 1 : 0;
}

uint8_t* SMsgDirG2AddDirectory::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(ChooseUpdateNumber(*this, 200, 214));
    // Forced again because keyType is public and may have changed since construction.
    keyType = 0;
    uint8_t* header = SmallMessage::Pack();
    AppendByte(entityFlags);
    PackKey(*this);
    AppendWString(name);
    AppendWString(displayName);
    AppendLong(lifespan);
    PackExtended();
    PackPeerData();
    return header;
}

void SMsgDirG2AddDirectory::Unpack() {
    SmallMessage::Unpack();
    if (!TakeUpdateNumber(*this, 200, 201, 214))
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2AddDirectory(Ex) message.");
    keyType = 0;
    entityFlags = ReadByte();
    UnpackKey(*this);
    ReadWString(name);
    ReadWString(displayName);
    lifespan = ReadLong();
    UnpackExtended();
    UnpackPeerData();
}

}  // namespace QELMsg
