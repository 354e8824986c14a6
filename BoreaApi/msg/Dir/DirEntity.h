// One entry of the directory service, with the get-flags that choose which of
// its fields travel. The same flags drive Pack, Unpack and PackedSize.
#pragma once

#include "BoreaApi/DataObject.h"
#include "BoreaApi/RawMsg.h"

#include <cstdint>
#include <list>
#include <set>
#include <string>

namespace QELDir {

enum GetFlags : uint32_t {
    GF_KIND = 0x10,
    GF_DISPLAY_NAME = 0x20,
    GF_VALUE_A = 0x40,
    GF_VALUE_B = 0x80,
    GF_VALUE_C = 0x100,
    GF_OBJECT_TYPES = 0x200,
    GF_OBJECT_DATA = 0x400,
    GF_OBJECTS = 0x800,
    GF_GROUPS = 0x1000,
    GF_VALUE_D = 0x2000,
    GF_PAIR = 0x4000,
    GF_DIR_PATH = 0x10000,
    GF_DIR_NAME = 0x20000,
    GF_DIR_FLAG = 0x40000,
    GF_SERVICE_PATH = 0x1000000,
    GF_SERVICE_NAME = 0x2000000,
    GF_SERVICE_ADDRESS = 0x4000000,
    GF_LISTING = 0x06020036,
};

constexpr uint8_t KIND_DIRECTORY = 'D';
constexpr uint8_t KIND_SERVICE = 'S';

struct DirGroupEntry {
    uint32_t first = 0;
    uint32_t second = 0;
    uint16_t third = 0;
};

// By first, then second, as unsigned numbers; third takes no part.
struct DirGroupEntryOrder {
    bool operator()(const DirGroupEntry& a, const DirGroupEntry& b) const {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    }
};

struct DirGroup {
    uint32_t kind = 0;  // one byte on the wire
    std::set<DirGroupEntry, DirGroupEntryOrder> entries;
};

// Ordered and unique by type.
struct DataObjectTypeOrder {
    bool operator()(const QELCommon::DataObject& a, const QELCommon::DataObject& b) const {
        return a.Compare(b, false) < 0;
    }
};
using DataObjectSet = std::set<QELCommon::DataObject, DataObjectTypeOrder>;

// The most data objects one message may bring (entries without types or data
// would otherwise cost no bytes at all).
constexpr uint32_t MAX_OBJECTS_PER_MESSAGE = 65535;

class DirEntity {
public:
    // Appends the selected fields; a field too large for its encoding is refused
    // with BadMsgException, nothing is cut.
    void Pack(QELMsg::TRawMsg& m, uint32_t getFlags, const DataObjectSet& requestedTypes) const;
    // Reads the selected fields; unselected ones keep their values. objectBudget,
    // when given, counts down the data objects still allowed in this message.
    void Unpack(QELMsg::TRawMsg& m, uint32_t getFlags, uint32_t* objectBudget = nullptr);
    // Exactly what Pack writes.
    uint32_t PackedSize(uint32_t getFlags, const DataObjectSet& requestedTypes) const;

    bool operator==(const DirEntity& o) const;

    uint8_t kind = 0;
    std::u16string path, name, displayName;
    uint32_t valueA = 0, valueB = 0, valueC = 0, valueD = 0;
    uint32_t pairFirst = 0, pairSecond = 0;
    DataObjectSet dataObjects;
    std::list<DirGroup> groups;
    uint8_t directoryFlag = 0;
    std::string netAddress;  // at most 255 bytes

private:
    // The objects Pack writes, or null for no section.
    bool ObjectsToWrite(uint32_t getFlags, const DataObjectSet& requestedTypes, DataObjectSet& out) const;
};

const DataObjectSet& NoDataObjects();

}  // namespace QELDir

// The names the rest of the kit uses.
using QELDir::DirEntity;
using QELDir::DirGroup;
using QELDir::DirGroupEntry;
