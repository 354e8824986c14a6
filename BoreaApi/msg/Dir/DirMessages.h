// The directory service's messages (service type 2), both directions: every
// one a SmallMessage with Pack, Unpack and Duplicate. Fields too large for
// their encoding are refused by Pack (BadMsgException), never cut.
#pragma once

#include "BoreaApi/BaseMessage.h"
#include "BoreaApi/msg/Dir/DirEntity.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace QELMsg {

using QELDir::DataObjectSet;

// Pack sets this beside the message number, and the replies' Unpack methods refuse a message
// unless both match.
constexpr uint32_t DIR_SERVICE = 2;

// Field encodings shared by the family.
void AppendBstr8(TRawMsg& m, const std::string& s);
std::string ReadBstr8(TRawMsg& m);
// Objects and types are both held in a DataObjectSet, so the compiler will not catch a mix-up:
// what AppendObjects wrote must be read by ReadObjects, and what AppendTypes wrote by ReadTypes.
void AppendObjects(TRawMsg& m, const DataObjectSet& objects);
void ReadObjects(TRawMsg& m, DataObjectSet& out);
void AppendTypes(TRawMsg& m, const DataObjectSet& types);
void ReadTypes(TRawMsg& m, DataObjectSet& out, bool skipEmpty);
void AppendGroups(TRawMsg& m, const std::list<DirGroup>& groups);
void ReadGroups(TRawMsg& m, std::list<DirGroup>& out);

// A mix-in that is not itself a message: it holds the key, and the message to write to or read
// from comes in as a parameter. Update and query classes reach SmallMessage by different routes
// and can still share it by calling PackKey(*this).
class SMsgDirG2KeyedBase {
public:
    virtual ~SMsgDirG2KeyedBase() = default;
    virtual void PackKey(TRawMsg& m) const;
    virtual void UnpackKey(TRawMsg& m);

    // Where one class serves both kinds, this also picks the message number: a renew goes out as
    // 205 for 1 and as 204 for any other value. On reading, the number decides it before UnpackKey
    // is called.
    uint32_t keyType = 0;  // 1 service key, 0 directory key
    std::u16string path, name;
    std::string netAddress;
};

// Peer data closes the update requests: their Pack methods append it last and their Unpack methods
// read it last, so a new field has to go before it on both sides.
class SMsgDirG2PeerDataBase : public SmallMessage {
public:
    using SmallMessage::SmallMessage;
    void PackPeerData();
    void UnpackPeerData();

    std::string peerData;
    uint32_t peerValueA = 0, peerValueB = 0;
};

// SmallMessage comes in through the peer data base alone, since the key base is no message. The
// object therefore holds one message, without virtual inheritance.
class SMsgDirG2UpdateBase : public SMsgDirG2PeerDataBase, public SMsgDirG2KeyedBase {
public:
    using SMsgDirG2PeerDataBase::SMsgDirG2PeerDataBase;
};

class SMsgDirG2UpdateExtendBase : public SMsgDirG2UpdateBase {
public:
    using SMsgDirG2UpdateBase::SMsgDirG2UpdateBase;
    virtual void PackExtended();
    virtual void UnpackExtended();

    DataObjectSet dataObjects;
    std::list<DirGroup> groups;
    // The Add and Modify constructors set the two alike. SetDataObjects uses 1 and 0 instead, for
    // objects without groups.
    uint8_t sendDataObjects = 0, sendGroups = 0;
};

// The number Pack sends for an Add or Modify request (both sections or neither),
// and what Unpack reads from one: false for a number the class does not take.
uint32_t ChooseUpdateNumber(SMsgDirG2UpdateExtendBase& m, uint32_t plain, uint32_t extended);
// Has to run after SmallMessage::Unpack and before UnpackExtended, because the Add and Modify
// readers set no section flags themselves. For AddDirectory the three numbers are 200, 201 and
// 214.
bool TakeUpdateNumber(SMsgDirG2UpdateExtendBase& m, uint32_t plain, uint32_t readOnly, uint32_t extended);

// Queries carry a key but no peer data, so they join the key base to SmallMessage directly.
class SMsgDirG2QueryBase : public SmallMessage, public SMsgDirG2KeyedBase {
public:
    using SmallMessage::SmallMessage;
};

class SMsgDirG2QueryExtendBase : public SMsgDirG2QueryBase {
public:
    using SMsgDirG2QueryBase::SMsgDirG2QueryBase;
    virtual void PackExtended();
    virtual void UnpackExtended();

    // Any non-zero value makes Pack choose the number one above the plain one: 103 for 102, 105
    // for 104, 109 for 108. Unpack goes the other way and stores 0 or 1.
    uint8_t extended = 0;
    DataObjectSet dataTypes;
};

// Its Pack and Unpack are inner steps. The derived class settles the message number and key type
// first, calls them, and then goes on with queryWord and the key.
class SMsgDirG2QueryGetBase : public SMsgDirG2QueryExtendBase {
public:
    using SMsgDirG2QueryExtendBase::SMsgDirG2QueryExtendBase;
    uint8_t* Pack() override;
    void Unpack() override;

    uint32_t getFlags = 0;
    // Written and read by the derived classes. A GetEntity for a service leaves it out and Unpack
    // sets it to 0, so a value given there does not travel.
    uint16_t queryWord = 0;
};

class SMsgDirG2QueryFindBase : public SMsgDirG2QueryGetBase {
public:
    using SMsgDirG2QueryGetBase::SMsgDirG2QueryGetBase;
    uint8_t* Pack() override;
    void Unpack() override;

    uint32_t findMode = 0;  // one byte on the wire
    uint8_t findFlags = 0;
    std::u16string displayName;
    // Travels in the extended form only. FindService empties it on every successful read of a
    // plain message, so no objects from an earlier one remain.
    DataObjectSet searchObjects;
};

class SMsgDirG2EntityBase : public SmallMessage {
public:
    using SmallMessage::SmallMessage;
    // Gives the entity code one way to ask for the flags wherever they come from: the single and
    // multi replies return a field they carry, the directory listing a constant.
    virtual uint32_t GetFlags() const = 0;
    virtual void PackEntity(const DirEntity& e);
    virtual void UnpackEntity(DirEntity& e);

    // A non-empty set makes the single and multi replies add GF_OBJECTS to the flags they send,
    // while their getFlags field stays as it was.
    DataObjectSet dataTypes;

protected:
    // The single reply restores this before it unpacks its entity, so a second Unpack on the same
    // object starts from the same figure as the first.
    uint32_t objectBudget_ = QELDir::MAX_OBJECTS_PER_MESSAGE;
};

class SMsgDirG2EntityListBase : public SMsgDirG2EntityBase {
public:
    using SMsgDirG2EntityBase::SMsgDirG2EntityBase;
    // Derived replies add the size of their own fields. The multi reply adds 8 and the directory
    // listing 4; the difference is the 32-bit flags word that only the multi reply sends. A field
    // added to either Pack needs the same change here.
    virtual uint32_t ComputePackSize() const;
    // The sequence part goes ahead of the entities, and the multi reply puts its flags between the
    // two. The Unpack side keeps that order.
    void PackSequence();
    void UnpackSequence();
    void PackEntities();
    void UnpackEntities();

    std::list<DirEntity> entities;
    uint8_t sequence = 0;
    bool lastPiece = false;
};

// --- Replies ---------------------------------------------------------------

class SMsgDirG2StatusReply : public SmallMessage {
public:
    static constexpr uint32_t NUMBER = 1;
    SMsgDirG2StatusReply() = default;
    // Reply constructors that take a received message parse it at once, so they throw
    // BadMsgException when the service or number is wrong.
    explicit SMsgDirG2StatusReply(const SmallMessage& received);
    // Returns a new copy that the caller owns. Each concrete message overrides this with its own
    // type, since an inherited version would copy only the base part.
    SMsgDirG2StatusReply* Duplicate() const override { return new SMsgDirG2StatusReply(*this); }
    uint8_t* Pack() override;
    void Unpack() override;

    int32_t status = 0;
    // Optional on the wire: an empty string is left out, so a reader cannot tell empty data from
    // none.
    std::string replyData;
};

class SMsgDirG2SingleEntityReply : public SMsgDirG2EntityBase {
public:
    static constexpr uint32_t NUMBER = 2;
    SMsgDirG2SingleEntityReply() = default;
    explicit SMsgDirG2SingleEntityReply(const SmallMessage& received);
    SMsgDirG2SingleEntityReply* Duplicate() const override { return new SMsgDirG2SingleEntityReply(*this); }
    uint8_t* Pack() override;
    void Unpack() override;
    uint32_t GetFlags() const override { return getFlags; }

    // A negative value ends the message: neither flags nor entity follow it.
    int32_t status = 0;
    uint32_t getFlags = 0;
    // Default-built again by Unpack before the status is judged, so a failed reply does not keep
    // the entity of an earlier one.
    DirEntity entity;
};

class SMsgDirG2MultiEntityReply : public SMsgDirG2EntityListBase {
public:
    static constexpr uint32_t NUMBER = 3;
    SMsgDirG2MultiEntityReply() = default;
    explicit SMsgDirG2MultiEntityReply(const SmallMessage& received);
    SMsgDirG2MultiEntityReply* Duplicate() const override { return new SMsgDirG2MultiEntityReply(*this); }
    uint8_t* Pack() override;
    void Unpack() override;
    uint32_t GetFlags() const override { return getFlags; }
    uint32_t ComputePackSize() const override { return SMsgDirG2EntityListBase::ComputePackSize() + 8; }

    int32_t status = 0;
    uint32_t getFlags = 0;
};

class SMsgDirG2GetDirectoryContentsReply : public SMsgDirG2EntityListBase {
public:
    static constexpr uint32_t NUMBER = 101;
    SMsgDirG2GetDirectoryContentsReply() = default;
    explicit SMsgDirG2GetDirectoryContentsReply(const SmallMessage& received);
    SMsgDirG2GetDirectoryContentsReply* Duplicate() const override {
        return new SMsgDirG2GetDirectoryContentsReply(*this);
    }
    uint8_t* Pack() override;
    void Unpack() override;
    // The listing's flags are not sent, so both ends have to be built with the same constant to
    // agree on the entity fields.
    uint32_t GetFlags() const override { return QELDir::GF_LISTING; }
    uint32_t ComputePackSize() const override { return SMsgDirG2EntityListBase::ComputePackSize() + 4; }

    int32_t status = 0;
};

struct NumEntitiesQuery {
    std::u16string path;
    uint16_t countMode = 0;
};
// Takes four bytes on the wire, a 16-bit status and a 16-bit count, which lets Unpack check the
// length of the whole list at once.
struct NumEntitiesAnswer {
    int32_t status = 0;
    uint16_t count = 0;
};

// An answer holds no path, so nothing inside an entry says which query it belongs to.
class SMsgDirG2GetNumEntitiesReply : public SmallMessage {
public:
    static constexpr uint32_t NUMBER = 111;
    SMsgDirG2GetNumEntitiesReply() = default;
    explicit SMsgDirG2GetNumEntitiesReply(const SmallMessage& received);
    SMsgDirG2GetNumEntitiesReply* Duplicate() const override { return new SMsgDirG2GetNumEntitiesReply(*this); }
    uint8_t* Pack() override;
    void Unpack() override;

    std::vector<NumEntitiesAnswer> entries;
};

// --- Queries ---------------------------------------------------------------

class SMsgDirG2GetDirectoryContents : public SMsgDirG2QueryBase {
public:
    static constexpr uint32_t NUMBER = 100;
    SMsgDirG2GetDirectoryContents() = default;
    // Unlike the reply constructors, the request constructors only take over the message. The
    // fields keep their defaults until the caller runs Unpack.
    explicit SMsgDirG2GetDirectoryContents(const SmallMessage& received) : SMsgDirG2QueryBase(received) {}
    SMsgDirG2GetDirectoryContents* Duplicate() const override { return new SMsgDirG2GetDirectoryContents(*this); }
    uint8_t* Pack() override;
    void Unpack() override;
};

class SMsgDirG2GetEntity : public SMsgDirG2QueryGetBase {
public:
    // The two choices together give the number: 102 for a directory or 104 for a service, plus 1
    // when extended, so an extended service query is 105.
    SMsgDirG2GetEntity(bool isService, bool isExtended);
    explicit SMsgDirG2GetEntity(const SmallMessage& received) : SMsgDirG2QueryGetBase(received) {}
    SMsgDirG2GetEntity* Duplicate() const override { return new SMsgDirG2GetEntity(*this); }
    uint8_t* Pack() override;
    void Unpack() override;
};

class SMsgDirG2FindService : public SMsgDirG2QueryFindBase {
public:
    explicit SMsgDirG2FindService(bool isExtended);
    explicit SMsgDirG2FindService(const SmallMessage& received) : SMsgDirG2QueryFindBase(received) {}
    SMsgDirG2FindService* Duplicate() const override { return new SMsgDirG2FindService(*this); }
    uint8_t* Pack() override;
    void Unpack() override;
};

class SMsgDirG2GetNumEntities : public SmallMessage {
public:
    static constexpr uint32_t NUMBER = 110;
    SMsgDirG2GetNumEntities() = default;
    explicit SMsgDirG2GetNumEntities(const SmallMessage& received) : SmallMessage(received) {}
    SMsgDirG2GetNumEntities* Duplicate() const override { return new SMsgDirG2GetNumEntities(*this); }
    uint8_t* Pack() override;
    void Unpack() override;

    // At most 65535 entries, the limit of the 16-bit count in front of them; Pack throws above
    // that.
    std::vector<NumEntitiesQuery> entries;
};

// --- Updates ---------------------------------------------------------------

// Add and Modify: a plain number without the extension, an extended one with
// both sections, and a number only read that carries data objects alone.
class SMsgDirG2AddDirectory : public SMsgDirG2UpdateExtendBase {
public:
    explicit SMsgDirG2AddDirectory(bool isExtended = false);
    explicit SMsgDirG2AddDirectory(const SmallMessage& received) : SMsgDirG2UpdateExtendBase(received) {}
    SMsgDirG2AddDirectory* Duplicate() const override { return new SMsgDirG2AddDirectory(*this); }
    uint8_t* Pack() override;
    void Unpack() override;

    uint8_t entityFlags = 0;
    std::u16string displayName;  // the new directory's name is the key's `name`
    uint32_t lifespan = 0;
};

// Unlike the directory form, Pack writes no separate name after the key.
class SMsgDirG2AddService : public SMsgDirG2UpdateExtendBase {
public:
    explicit SMsgDirG2AddService(bool isExtended = false);
    explicit SMsgDirG2AddService(const SmallMessage& received) : SMsgDirG2UpdateExtendBase(received) {}
    SMsgDirG2AddService* Duplicate() const override { return new SMsgDirG2AddService(*this); }
    uint8_t* Pack() override;
    void Unpack() override;

    uint8_t entityFlags = 0;
    std::u16string displayName;
    uint32_t lifespan = 0;
};

class SMsgDirG2ModifyDirectory : public SMsgDirG2UpdateExtendBase {
public:
    explicit SMsgDirG2ModifyDirectory(bool isExtended = false);
    explicit SMsgDirG2ModifyDirectory(const SmallMessage& received) : SMsgDirG2UpdateExtendBase(received) {}
    SMsgDirG2ModifyDirectory* Duplicate() const override { return new SMsgDirG2ModifyDirectory(*this); }
    uint8_t* Pack() override;
    void Unpack() override;

    uint8_t entityFlags = 0;
    // Held apart from the key's `name`, so one message can carry both the key and the new name.
    std::u16string newName, newDisplayName;
    uint32_t lifespan = 0;
};

class SMsgDirG2ModifyService : public SMsgDirG2UpdateExtendBase {
public:
    explicit SMsgDirG2ModifyService(bool isExtended = false);
    explicit SMsgDirG2ModifyService(const SmallMessage& received) : SMsgDirG2UpdateExtendBase(received) {}
    SMsgDirG2ModifyService* Duplicate() const override { return new SMsgDirG2ModifyService(*this); }
    uint8_t* Pack() override;
    void Unpack() override;

    uint8_t entityFlags = 0;
    std::u16string newName;
    // Separate from the key's netAddress. It is sent between the two new names, and as a byte
    // string where they are wide.
    std::string newNetAddress;
    std::u16string newDisplayName;
    uint32_t lifespan = 0;
};

class SMsgDirG2RenewEntity : public SMsgDirG2UpdateBase {
public:
    // Directory by default. The choice is stored in keyType, from which Pack takes the number.
    explicit SMsgDirG2RenewEntity(bool isService = false);
    explicit SMsgDirG2RenewEntity(const SmallMessage& received) : SMsgDirG2UpdateBase(received) {}
    SMsgDirG2RenewEntity* Duplicate() const override { return new SMsgDirG2RenewEntity(*this); }
    uint8_t* Pack() override;
    void Unpack() override;

    uint32_t lifespan = 0;
};

class SMsgDirG2NameEntity : public SMsgDirG2UpdateBase {
public:
    explicit SMsgDirG2NameEntity(bool isService = false);
    explicit SMsgDirG2NameEntity(const SmallMessage& received) : SMsgDirG2UpdateBase(received) {}
    SMsgDirG2NameEntity* Duplicate() const override { return new SMsgDirG2NameEntity(*this); }
    uint8_t* Pack() override;
    void Unpack() override;

    // Sent as a byte of 1 or 0; any non-zero byte reads as true.
    bool nameFlag = false;
    std::u16string displayName;
};

class SMsgDirG2RemoveEntity : public SMsgDirG2UpdateBase {
public:
    explicit SMsgDirG2RemoveEntity(bool isService = false);
    explicit SMsgDirG2RemoveEntity(const SmallMessage& received) : SMsgDirG2UpdateBase(received) {}
    SMsgDirG2RemoveEntity* Duplicate() const override { return new SMsgDirG2RemoveEntity(*this); }
    uint8_t* Pack() override;
    void Unpack() override;
};

// Borrows the extended sections with objects on and groups off. Pack and Unpack both force that
// setting, whatever the caller left in the two flags.
class SMsgDirG2SetDataObjects : public SMsgDirG2UpdateExtendBase {
public:
    explicit SMsgDirG2SetDataObjects(bool isService = false);
    explicit SMsgDirG2SetDataObjects(const SmallMessage& received) : SMsgDirG2UpdateExtendBase(received) {}
    SMsgDirG2SetDataObjects* Duplicate() const override { return new SMsgDirG2SetDataObjects(*this); }
    uint8_t* Pack() override;
    void Unpack() override;

    uint8_t setMode = 0;
};

class SMsgDirG2ClearDataObjects : public SMsgDirG2UpdateBase {
public:
    explicit SMsgDirG2ClearDataObjects(bool isService = false);
    explicit SMsgDirG2ClearDataObjects(const SmallMessage& received) : SMsgDirG2UpdateBase(received) {}
    SMsgDirG2ClearDataObjects* Duplicate() const override { return new SMsgDirG2ClearDataObjects(*this); }
    uint8_t* Pack() override;
    void Unpack() override;

    // Kept in an object set but sent through AppendTypes, so it goes out as types and not as
    // objects.
    DataObjectSet dataTypes;
};

}  // namespace QELMsg
