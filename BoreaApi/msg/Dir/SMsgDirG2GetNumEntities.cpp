/*
 * Writes and reads a batch of entity-count queries and the batch of answers. Both bodies are a
 * 16-bit count followed by that many entries: path and mode in the request, status and count in
 * the reply. Each Unpack empties the list first, so a reused object does not gather entries from
 * two messages.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

namespace {
[[noreturn]] void TooMany() { throw BadMsgException(__LINE__, __FILE__, "Entry count does not fit its field!"); }
}  // namespace

uint8_t* SMsgDirG2GetNumEntities::Pack() {
    // Tested before anything is written, since the cast below would turn 65536 entries into a
    // count of 0.
    if (entries.size() > 0xFFFF) TooMany();
    SetServiceType(DIR_SERVICE);
    SetMessageType(NUMBER);
    uint8_t* header = SmallMessage::Pack();
    AppendShort(static_cast<uint16_t>(entries.size()));
    for (const auto& e : entries) {
        AppendWString(e.path);
        AppendShort(e.countMode);
    }
    return header;
}

void SMsgDirG2GetNumEntities::Unpack() {
    SmallMessage::Unpack();
    if (GetServiceType() != DIR_SERVICE || GetMessageType() != NUMBER)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2GetNumEntities message.");
    entries.clear();
    const uint16_t n = ReadShort();
    for (uint32_t i = 0; i < n; ++i) {
        NumEntitiesQuery q;
        ReadWString(q.path);
        q.countMode = ReadShort();
        entries.push_back(std::move(q));
    }
}

SMsgDirG2GetNumEntitiesReply::SMsgDirG2GetNumEntitiesReply(const SmallMessage& received) : SmallMessage(received) {
    Unpack();
}

uint8_t* SMsgDirG2GetNumEntitiesReply::Pack() {
    if (entries.size() > 0xFFFF) TooMany();
    SetServiceType(DIR_SERVICE);
    SetMessageType(NUMBER);
    uint8_t* header = SmallMessage::Pack();
    AppendShort(static_cast<uint16_t>(entries.size()));
    for (const auto& e : entries) {
        AppendShort(static_cast<uint16_t>(e.status));
        AppendShort(e.count);
    }
    return header;
}

void SMsgDirG2GetNumEntitiesReply::Unpack() {
    SmallMessage::Unpack();
    if (GetServiceType() != DIR_SERVICE || GetMessageType() != NUMBER)
        throw BadMsgException(*this, __LINE__, __FILE__, "Not a DirG2GetNumEntitiesReply message.");
    entries.clear();
    const uint16_t n = ReadShort();
    // Entries have a fixed size here, so a count larger than the message can hold is caught before
    // the loop: 3 entries need 12 bytes. The largest product, 4 * 65535 = 262140, fits 32 bits.
    // Queries have paths of varying length and are read one by one.
    CheckReadLength(4u * n);
    for (uint32_t i = 0; i < n; ++i) {
        NumEntitiesAnswer a;
        a.status = static_cast<int16_t>(ReadShort());
        a.count = ReadShort();
        entries.push_back(a);
    }
}

}  // namespace QELMsg
