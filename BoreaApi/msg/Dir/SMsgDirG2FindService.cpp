/*
 * Writes and reads the service search, plain as 108 or extended as 109. The shared find part comes
 * first, then the query word, key and display name; only the extended form adds search objects and
 * types.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

SMsgDirG2FindService::SMsgDirG2FindService(bool isExtended) {
    keyType = 1;
    extended = isExtended ? 1 : 0;
}

uint8_t* SMsgDirG2FindService::Pack() {
    SetServiceType(DIR_SERVICE);
    SetMessageType(108u + (extended ? 1u : 0u));
    keyType = 1;
    uint8_t* header = SMsgDirG2QueryFindBase::Pack();
    AppendShort(queryWord);
    PackKey(*this);
    AppendWString(displayName);
    if (extended) {
        AppendObjects(*this, searchObjects);
        AppendTypes(*this, dataTypes);
    }
    return header;
}

void SMsgDirG2FindService::Unpack() {
    // The number is needed before the base Unpack runs, because extended and keyType are derived
    // from it and have to be in place by then.
    BeginUnpack();
    const uint32_t n = GetMessageType();
    if (GetServiceType() != DIR_SERVICE || (n != 108 && n != 109))
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2FindService(Ex) message.");
    extended = n == 109 ? 1 : 0;
    keyType = 1;
    SMsgDirG2QueryFindBase::Unpack();
    queryWord = ReadShort();
    UnpackKey(*this);
    ReadWString(displayName);
    searchObjects.clear();
    dataTypes.clear();
    if (extended) {
        ReadObjects(*this, searchObjects);
        ReadTypes(*this, dataTypes, false);
    }
}

}  // namespace QELMsg
