/*
 * Writes and reads the request that modifies a directory, sent as 210 or 216 and also accepted as
 * 211. After the flags byte and key come the new name, new display name and lifespan, then the
 * optional sections and the peer data.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2ModifyDirectory::SMsgDirG2ModifyDirectory(bool isExtended) {
    keyType = 0;
    sendDataObjects = sendGroups = isExtended ? 1 : 0;
}

uint8_t* SMsgDirG2ModifyDirectory::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(ChooseUpdateNumber(*this, 210, 216));
    keyType = 0;
    uint8_t* header = SmallMessage::Pack();
    AppendByte(entityFlags);
    PackKey(*this);
    AppendWString(newName);
    AppendWString(newDisplayName);
    AppendLong(lifespan);
    PackExtended();
    PackPeerData();
    return header;
}

void SMsgDirG2ModifyDirectory::Unpack() {
    SmallMessage::Unpack();
    // Also settles which optional sections follow, so UnpackExtended below depends on it.
    if (!TakeUpdateNumber(*this, 210, 211, 216))
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2ModifyDirectory(Ex) message.");
    keyType = 0;
    entityFlags = ReadByte();
    UnpackKey(*this);
    ReadWString(newName);
    ReadWString(newDisplayName);
    lifespan = ReadLong();
    UnpackExtended();
    UnpackPeerData();
}

}  // namespace QELMsg
