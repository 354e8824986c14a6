/*
 * Encodes and decodes the parts that directory messages have in common: short strings, object,
 * type and group lists, keys, peer data, query options and entity lists. Several optional parts
 * have no marker of their own. Their presence follows from the message number, from a member set
 * beforehand, or from bytes being left at the end, so those members must be right before the
 * matching unpack method runs. Entities are passed on to DirEntity with the message's flags and
 * data types.
 */
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

namespace QELMsg {

namespace {

[[noreturn]] void DoesNotFit(const char* what) {
    throw BadMsgException(__LINE__, __FILE__, (std::string(what) + " does not fit its field!").c_str());
}

std::u16string ReadWide(TRawMsg& m) {
    std::u16string s;
    m.ReadWString(s);
    return s;
}

}  // namespace

// The length travels as one byte, so a string over 255 bytes is refused before anything is
// appended.
void AppendBstr8(TRawMsg& m, const std::string& s) {
    if (s.size() > 255) DoesNotFit("BSTR8");
    m.AppendByte(static_cast<uint8_t>(s.size()));
    m.AppendBytes(static_cast<uint32_t>(s.size()), s.data());
}

std::string ReadBstr8(TRawMsg& m) {
    // Read in its own statement, since C++ does not fix the order in which the arguments below are
    // evaluated and the length must come off the wire first.
    const uint8_t n = m.ReadByte();
    return std::string(reinterpret_cast<const char*>(m.ReadBytes(n)), n);
}

// All objects are checked before the count is written, so a refusal appends nothing. Type and data
// are both always written here, unlike in DirEntity::Pack, where flags select them.
void AppendObjects(TRawMsg& m, const DataObjectSet& objects) {
    if (objects.size() > 0xFFFF) DoesNotFit("Data object count");
    for (const auto& o : objects)
        if (o.GetType().size() > 255 || o.GetData().size() > 0xFFFF) DoesNotFit("Data object");
    m.AppendShort(static_cast<uint16_t>(objects.size()));
    for (const auto& o : objects) {
        AppendBstr8(m, o.GetType());
        m.AppendShort(static_cast<uint16_t>(o.GetData().size()));
        m.AppendBytes(static_cast<uint32_t>(o.GetData().size()), o.GetData().data());
    }
}

void ReadObjects(TRawMsg& m, DataObjectSet& out) {
    out.clear();
    const uint16_t n = m.ReadShort();
    // An object takes at least 3 bytes, one for the type length and two for the data length, so
    // the message's size bounds the loop and no object budget is needed.
    for (uint32_t i = 0; i < n; ++i) {
        std::string type = ReadBstr8(m);
        const uint16_t len = m.ReadShort();
        std::string data(reinterpret_cast<const char*>(m.ReadBytes(len)), len);
        out.insert(QELCommon::DataObject(type, data));
    }
}

void AppendTypes(TRawMsg& m, const DataObjectSet& types) {
    if (types.size() > 0xFFFF) DoesNotFit("Type count");
    for (const auto& o : types)
        if (o.GetType().size() > 255) DoesNotFit("Type");
    m.AppendShort(static_cast<uint16_t>(types.size()));
    for (const auto& o : types) AppendBstr8(m, o.GetType());
}

void ReadTypes(TRawMsg& m, DataObjectSet& out, bool skipEmpty) {
    out.clear();
    const uint16_t n = m.ReadShort();
    for (uint32_t i = 0; i < n; ++i) {
        std::string type = ReadBstr8(m);
        // The empty type has already been read, so skipping it keeps the position right. If all
        // types are empty the result is an empty set, which DirEntity takes as no request.
        if (skipEmpty && type.empty()) continue;
        // The data is left empty because the set is ordered by type alone. Such an object still
        // finds an entity's object of the same type.
        out.insert(QELCommon::DataObject(type, ""));
    }
}

void AppendGroups(TRawMsg& m, const std::list<DirGroup>& groups) {
    if (groups.size() > 0xFFFF) DoesNotFit("Group count");
    for (const DirGroup& g : groups)
        if (g.kind > 255 || g.entries.size() > 0xFFFF) DoesNotFit("Group");
    // The layout is the same as the group section of DirEntity::Pack.
    m.AppendShort(static_cast<uint16_t>(groups.size()));
    for (const DirGroup& g : groups) {
        m.AppendByte(static_cast<uint8_t>(g.kind));
        m.AppendShort(static_cast<uint16_t>(g.entries.size()));
        for (const auto& e : g.entries) {
            m.AppendLong(e.first);
            m.AppendLong(e.second);
            m.AppendShort(e.third);
        }
    }
}

void ReadGroups(TRawMsg& m, std::list<DirGroup>& out) {
    out.clear();
    const uint16_t n = m.ReadShort();
    for (uint32_t i = 0; i < n; ++i) {
        DirGroup g;
        g.kind = m.ReadByte();
        const uint16_t entries = m.ReadShort();
        // Compares the claimed entries with the bytes left before the loop allocates: 50 entries
        // need 500 bytes.
        m.CheckReadLength(10u * entries);
        for (uint32_t k = 0; k < entries; ++k) {
            QELDir::DirGroupEntry e;
            e.first = m.ReadLong();
            e.second = m.ReadLong();
            e.third = m.ReadShort();
            g.entries.insert(e);
        }
        out.push_back(std::move(g));
    }
}

// The path is always written, the name and address only for keyType 1. keyType itself is not
// written here, so it must be set before UnpackKey runs.
void SMsgDirG2KeyedBase::PackKey(TRawMsg& m) const {
    m.AppendWString(path);
    if (keyType == 1) {
        m.AppendWString(name);
        AppendBstr8(m, netAddress);
    }
}

void SMsgDirG2KeyedBase::UnpackKey(TRawMsg& m) {
    path = ReadWide(m);
    if (keyType == 1) {
        name = ReadWide(m);
        netAddress = ReadBstr8(m);
    }
    // Drops one trailing slash so that "/a/b/" and "/a/b" give the same key. The size test keeps
    // the root "/" from becoming empty.
    if (path.size() > 1 && path.back() == u'/') path.pop_back();
}

void SMsgDirG2PeerDataBase::PackPeerData() {
    // With an empty string nothing is written, not even the two values. The reader detects this
    // part by the bytes left, so it has to come last in a message.
    if (peerData.empty()) return;
    AppendString(peerData);
    AppendLong(peerValueA);
    AppendLong(peerValueB);
}

void SMsgDirG2PeerDataBase::UnpackPeerData() {
    peerData.clear();
    // Cleared first, so that parts missing from the message read as empty and zero.
    peerValueA = peerValueB = 0;
    if (BytesLeftToRead() == 0) return;
    ReadString(peerData);
    peerValueA = ReadLong();
    // The second value may be missing on its own, in which case it stays 0.
    if (BytesLeftToRead() > 0) peerValueB = ReadLong();
}

// The two switches are not written here. The receiver gets them back from the message number
// through TakeUpdateNumber, which must run before UnpackExtended.
void SMsgDirG2UpdateExtendBase::PackExtended() {
    if (sendDataObjects) AppendObjects(*this, dataObjects);
    if (sendGroups) AppendGroups(*this, groups);
}

void SMsgDirG2UpdateExtendBase::UnpackExtended() {
    dataObjects.clear();
    groups.clear();
    if (sendDataObjects) ReadObjects(*this, dataObjects);
    if (sendGroups) ReadGroups(*this, groups);
}

uint32_t ChooseUpdateNumber(SMsgDirG2UpdateExtendBase& m, uint32_t plain, uint32_t extended) {
    if (!m.sendDataObjects && !m.sendGroups) return plain;
    // The extended number announces both sections, so asking for one turns on both. With only
    // sendGroups set and no objects, an object section with count 0 is sent as well. This has to
    // happen before PackExtended looks at the switches.
    m.sendDataObjects = m.sendGroups = 1;
    return extended;
}

// Sets the switches from the received number: plain gives neither section, readOnly only the
// objects, extended both. For a foreign service or number it returns false and changes nothing.
bool TakeUpdateNumber(SMsgDirG2UpdateExtendBase& m, uint32_t plain, uint32_t readOnly, uint32_t extended) {
    const uint32_t n = m.GetMessageType();
    if (m.GetServiceType() != DIR_SERVICE || (n != plain && n != readOnly && n != extended)) return false;
    m.sendDataObjects = n != plain ? 1 : 0;
    m.sendGroups = n == extended ? 1 : 0;
    return true;
}

void SMsgDirG2QueryExtendBase::PackExtended() {
    if (extended) AppendTypes(*this, dataTypes);
}

void SMsgDirG2QueryExtendBase::UnpackExtended() {
    dataTypes.clear();
    if (extended) ReadTypes(*this, dataTypes, true);
}

// The mask covers the path, name, flag and address bits of both kinds, because DirEntity can't
// pick its branch without the kind. getFlags itself is changed, so GF_KIND stays set after
// packing.
uint8_t* SMsgDirG2QueryGetBase::Pack() {
    // Path, name and address bits need the kind on the wire.
    if (getFlags & 0x07070000u) getFlags |= QELDir::GF_KIND;
    uint8_t* header = SmallMessage::Pack();
    AppendLong(getFlags);
    return header;
}

void SMsgDirG2QueryGetBase::Unpack() {
    SmallMessage::Unpack();
    getFlags = ReadLong();
    // A query that is not extended can't ask for objects or groups, so those bits are removed:
    // 0x1810 becomes 0x10.
    if (!extended) getFlags &= ~static_cast<uint32_t>(QELDir::GF_OBJECTS | QELDir::GF_GROUPS);
}

uint8_t* SMsgDirG2QueryFindBase::Pack() {
    // Checked before the base writes the header, so a refused mode leaves the message untouched.
    if (findMode > 255) DoesNotFit("Find mode");
    uint8_t* header = SMsgDirG2QueryGetBase::Pack();
    AppendByte(static_cast<uint8_t>(findMode));
    AppendByte(findFlags);
    return header;
}

void SMsgDirG2QueryFindBase::Unpack() {
    SMsgDirG2QueryGetBase::Unpack();
    findMode = ReadByte();
    findFlags = ReadByte();
}

void SMsgDirG2EntityBase::PackEntity(const DirEntity& e) { e.Pack(*this, GetFlags(), dataTypes); }

// The budget is a member, so all entities of one message draw on the same allowance.
void SMsgDirG2EntityBase::UnpackEntity(DirEntity& e) { e.Unpack(*this, GetFlags(), &objectBudget_); }

uint32_t SMsgDirG2EntityListBase::ComputePackSize() const {
    // The 3 bytes are the sequence byte and the 2-byte entity count.
    uint32_t n = GetHeaderLength() + 3;
    for (const DirEntity& e : entities) n += e.PackedSize(GetFlags(), dataTypes);
    return n;
}

void SMsgDirG2EntityListBase::PackSequence() {
    if (sequence > 0x7F) DoesNotFit("Sequence");
    // The low seven bits hold the sequence and the top bit marks the last piece: sequence 5 as the
    // last piece becomes 0x85.
    AppendByte(static_cast<uint8_t>(sequence | (lastPiece ? 0x80 : 0)));
}

void SMsgDirG2EntityListBase::UnpackSequence() {
    const uint8_t b = ReadByte();
    lastPiece = (b & 0x80) != 0;
    sequence = b & 0x7F;
}

void SMsgDirG2EntityListBase::PackEntities() {
    if (entities.size() > 0xFFFF) DoesNotFit("Entity count");
    AppendShort(static_cast<uint16_t>(entities.size()));
    for (const DirEntity& e : entities) PackEntity(e);
}

void SMsgDirG2EntityListBase::UnpackEntities() {
    entities.clear();
    // Refilled once per message, not per entity: after an entity with 60000 objects, 5535 remain
    // for all that follow.
    objectBudget_ = QELDir::MAX_OBJECTS_PER_MESSAGE;
    const uint16_t n = ReadShort();
    for (uint32_t i = 0; i < n; ++i) {
        // Each entity starts from its defaults, so fields the flags leave out don't carry over
        // from the one before.
        entities.emplace_back();
        UnpackEntity(entities.back());
    }
}

}  // namespace QELMsg
