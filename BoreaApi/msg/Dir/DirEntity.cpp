/*
 * Writes, reads, measures and compares one directory entry, with a flag word choosing which fields
 * travel. The flags are not part of the record, so the reader must pass the same ones as the
 * writer or every later field is misread. The entry's kind also steers the layout, as directories
 * and services have different path, name and extra fields. Pack and PackedSize share one choice of
 * data objects so that they agree, and a change to the layout has to be made in Pack, Unpack and
 * PackedSize together.
 */
#include "BoreaApi/msg/Dir/DirEntity.h"

#include "BoreaApi/QELException.h"

namespace QELDir {

namespace {

[[noreturn]] void DoesNotFit(const char* what) {
    throw QELMsg::BadMsgException(__LINE__, __FILE__, (std::string(what) + " does not fit its field!").c_str());
}

std::u16string ReadWide(QELMsg::TRawMsg& m) {
    std::u16string s;
    m.ReadWString(s);
    return s;
}

}  // namespace

// The set is created on first use and never freed, so the reference stays valid even while static
// objects are being destroyed.
const DataObjectSet& NoDataObjects() {
    static const auto* none = new DataObjectSet;
    return *none;
}

// GF_OBJECTS selects all objects and ignores the request. Otherwise the request acts as a filter,
// and an empty one means no section at all. True with an empty result is different: a section with
// count 0 is still written.
bool DirEntity::ObjectsToWrite(uint32_t f, const DataObjectSet& requested, DataObjectSet& out) const {
    if (f & GF_OBJECTS) {
        out = dataObjects;
        return true;
    }
    if (requested.empty()) return false;
    out.clear();
    // The lookup compares by type alone, so the data in the requested objects does not matter.
    // What is inserted is the entity's own object with its data.
    for (const auto& o : dataObjects)
        if (requested.count(o)) out.insert(o);
    return true;
}

void DirEntity::Pack(QELMsg::TRawMsg& m, uint32_t f, const DataObjectSet& requested) const {
    // Checked before anything is written, so a refused entity leaves no half record.
    if (netAddress.size() > 255) DoesNotFit("Net address");
    if (groups.size() > 0xFFFF) DoesNotFit("Group count");
    // A group's kind is 32 bits wide in memory but one byte on the wire, so anything above 255 is
    // refused.
    for (const DirGroup& g : groups)
        if (g.kind > 255 || g.entries.size() > 0xFFFF) DoesNotFit("Group");
    DataObjectSet objects;
    // Chosen once, so the objects checked here are the very ones written below.
    const bool section = ObjectsToWrite(f, requested, objects);
    if (section) {
        if (objects.size() > 0xFFFF) DoesNotFit("Data object count");
        for (const auto& o : objects)
            if (o.GetType().size() > 255 || o.GetData().size() > 0xFFFF) DoesNotFit("Data object");
    }

    if (f & GF_KIND) m.AppendByte(kind);
    // The branch follows the member even when GF_KIND is off. The kind byte is then missing from
    // the record, and the reader must already hold the same kind.
    if (kind == KIND_DIRECTORY) {
        if (f & GF_DIR_PATH) m.AppendWString(path);
        if (f & GF_DIR_NAME) m.AppendWString(name);
        if (f & GF_DIR_FLAG) m.AppendByte(directoryFlag);
    } else if (kind == KIND_SERVICE) {
        if (f & GF_SERVICE_PATH) m.AppendWString(path);
        if (f & GF_SERVICE_NAME) m.AppendWString(name);
        if (f & GF_SERVICE_ADDRESS) {
            m.AppendByte(static_cast<uint8_t>(netAddress.size()));
            m.AppendBytes(static_cast<uint32_t>(netAddress.size()), netAddress.data());
        }
    }
    if (f & GF_DISPLAY_NAME) m.AppendWString(displayName);
    // The wire order is C, A, B, D, which follows neither the names nor the flag values.
    if (f & GF_VALUE_C) m.AppendLong(valueC);
    if (f & GF_VALUE_A) m.AppendLong(valueA);
    if (f & GF_VALUE_B) m.AppendLong(valueB);
    if (f & GF_VALUE_D) m.AppendLong(valueD);
    if (f & GF_PAIR) {
        m.AppendLong(pairFirst);
        m.AppendLong(pairSecond);
    }
    if (section) {
        m.AppendShort(static_cast<uint16_t>(objects.size()));
        for (const auto& o : objects) {
            // Types and data are selected separately. With neither flag an object adds no bytes
            // and only the count tells of it.
            if (f & GF_OBJECT_TYPES) {
                m.AppendByte(static_cast<uint8_t>(o.GetType().size()));
                m.AppendBytes(static_cast<uint32_t>(o.GetType().size()), o.GetType().data());
            }
            if (f & GF_OBJECT_DATA) {
                m.AppendShort(static_cast<uint16_t>(o.GetData().size()));
                m.AppendBytes(static_cast<uint32_t>(o.GetData().size()), o.GetData().data());
            }
        }
    }
    if (f & GF_GROUPS) {
        m.AppendShort(static_cast<uint16_t>(groups.size()));
        for (const DirGroup& g : groups) {
            m.AppendByte(static_cast<uint8_t>(g.kind));
            m.AppendShort(static_cast<uint16_t>(g.entries.size()));
            for (const DirGroupEntry& e : g.entries) {
                m.AppendLong(e.first);
                m.AppendLong(e.second);
                m.AppendShort(e.third);
            }
        }
    }
}

void DirEntity::Unpack(QELMsg::TRawMsg& m, uint32_t f, uint32_t* objectBudget) {
    // Read first because the branch below depends on it. Without GF_KIND, the kind this entity
    // already had decides which fields are read.
    if (f & GF_KIND) kind = m.ReadByte();
    if (kind == KIND_DIRECTORY) {
        if (f & GF_DIR_PATH) path = ReadWide(m);
        if (f & GF_DIR_NAME) name = ReadWide(m);
        if (f & GF_DIR_FLAG) directoryFlag = m.ReadByte();
    } else if (kind == KIND_SERVICE) {
        if (f & GF_SERVICE_PATH) path = ReadWide(m);
        if (f & GF_SERVICE_NAME) name = ReadWide(m);
        if (f & GF_SERVICE_ADDRESS) {
            const uint8_t n = m.ReadByte();
            const uint8_t* p = m.ReadBytes(n);
            netAddress.assign(reinterpret_cast<const char*>(p), n);
        }
    }
    if (f & GF_DISPLAY_NAME) displayName = ReadWide(m);
    if (f & GF_VALUE_C) valueC = m.ReadLong();
    if (f & GF_VALUE_A) valueA = m.ReadLong();
    if (f & GF_VALUE_B) valueB = m.ReadLong();
    if (f & GF_VALUE_D) valueD = m.ReadLong();
    if (f & GF_PAIR) {
        pairFirst = m.ReadLong();
        pairSecond = m.ReadLong();
    }
    if (f & GF_OBJECTS) {
        dataObjects.clear();
        const uint16_t count = m.ReadShort();
        // Used when the caller passes no budget. As count has 16 bits it can't exceed this limit,
        // so a single entity read alone is not refused for its count.
        uint32_t local = MAX_OBJECTS_PER_MESSAGE;
        uint32_t& budget = objectBudget ? *objectBudget : local;
        // Tested before the subtraction, which would wrap around in unsigned arithmetic. With 100
        // left, a count of 100 passes and leaves 0, while 101 throws.
        if (count > budget)
            throw QELMsg::BadMsgException(__LINE__, __FILE__, "Too many data objects in one message!");
        budget -= count;
        for (uint32_t i = 0; i < count; ++i) {
            std::string type, data;
            if (f & GF_OBJECT_TYPES) {
                const uint8_t n = m.ReadByte();
                type.assign(reinterpret_cast<const char*>(m.ReadBytes(n)), n);
            } else {
                // The set is unique by type, so objects sent without types would collapse into
                // one. The index serves as the type instead, low byte first: object 258 gets the
                // bytes 02 01 00 00.
                const char index[4] = {static_cast<char>(i), static_cast<char>(i >> 8), 0, 0};
                type.assign(index, 4);
            }
            if (f & GF_OBJECT_DATA) {
                const uint16_t n = m.ReadShort();
                data.assign(reinterpret_cast<const char*>(m.ReadBytes(n)), n);
            }
            // When a type repeats, the first object stays and later ones are dropped, so the set
            // can end up smaller than count.
            dataObjects.insert(QELCommon::DataObject(type, data));
        }
    }
    if (f & GF_GROUPS) {
        groups.clear();
        const uint16_t count = m.ReadShort();
        for (uint32_t i = 0; i < count; ++i) {
            DirGroup g;
            g.kind = m.ReadByte();
            const uint16_t entries = m.ReadShort();
            // An entry takes 4 + 4 + 2 = 10 bytes. Even 65535 entries give 655350, far from
            // overflowing 32 bits.
            m.CheckReadLength(10u * entries);  // before any allocation
            for (uint32_t k = 0; k < entries; ++k) {
                DirGroupEntry e;
                e.first = m.ReadLong();
                e.second = m.ReadLong();
                e.third = m.ReadShort();
                // Entries with equal first and second count as duplicates even if third differs,
                // and the first one read is kept.
                g.entries.insert(e);
            }
            groups.push_back(std::move(g));
        }
    }
}

// Follows Pack branch by branch but does not apply its size limits, so it also returns a number
// for an entity that Pack would refuse.
uint32_t DirEntity::PackedSize(uint32_t f, const DataObjectSet& requested) const {
    uint32_t n = 0;
    if (f & GF_KIND) n += 1;
    if (kind == KIND_DIRECTORY) {
        // A wide string costs a 2-byte length and 2 bytes per UTF-16 unit, so a path of 5 units
        // takes 12 bytes.
        if (f & GF_DIR_PATH) n += 2 + 2 * static_cast<uint32_t>(path.size());
        if (f & GF_DIR_NAME) n += 2 + 2 * static_cast<uint32_t>(name.size());
        if (f & GF_DIR_FLAG) n += 1;
    } else if (kind == KIND_SERVICE) {
        if (f & GF_SERVICE_PATH) n += 2 + 2 * static_cast<uint32_t>(path.size());
        if (f & GF_SERVICE_NAME) n += 2 + 2 * static_cast<uint32_t>(name.size());
        if (f & GF_SERVICE_ADDRESS) n += 1 + static_cast<uint32_t>(netAddress.size());
    }
    if (f & GF_DISPLAY_NAME) n += 2 + 2 * static_cast<uint32_t>(displayName.size());
    for (uint32_t bit : {GF_VALUE_C, GF_VALUE_A, GF_VALUE_B, GF_VALUE_D})
        if (f & bit) n += 4;
    if (f & GF_PAIR) n += 8;
    DataObjectSet objects;
    if (ObjectsToWrite(f, requested, objects)) {
        n += 2;
        for (const auto& o : objects) {
            if (f & GF_OBJECT_TYPES) n += 1 + static_cast<uint32_t>(o.GetType().size());
            if (f & GF_OBJECT_DATA) n += 2 + static_cast<uint32_t>(o.GetData().size());
        }
    }
    if (f & GF_GROUPS) {
        n += 2;
        // Each group has a kind byte and a 2-byte count, then 10 bytes per entry: two entries make
        // 23 bytes.
        for (const DirGroup& g : groups) n += 3 + 10 * static_cast<uint32_t>(g.entries.size());
    }
    return n;
}

bool DirEntity::operator==(const DirEntity& o) const {
    auto sameGroups = [&] {
        // Equal sizes let the loop test only one iterator for the end. Groups are compared in list
        // order, so the same groups in another order are unequal.
        if (groups.size() != o.groups.size()) return false;
        auto a = groups.begin();
        for (auto b = o.groups.begin(); b != o.groups.end(); ++a, ++b) {
            if (a->kind != b->kind || a->entries.size() != b->entries.size()) return false;
            // Compared field by field because third takes no part in the set's order, so two
            // entries the set treats as equal may still differ.
            auto x = a->entries.begin();
            for (auto y = b->entries.begin(); y != b->entries.end(); ++x, ++y)
                if (x->first != y->first || x->second != y->second || x->third != y->third) return false;
        }
        return true;
    };
    auto sameObjects = [&] {
        if (dataObjects.size() != o.dataObjects.size()) return false;
        auto a = dataObjects.begin();
        for (auto b = o.dataObjects.begin(); b != o.dataObjects.end(); ++a, ++b)
            if (a->Compare(*b, true) != 0) return false;
        return true;
    };
    // The simple fields come first, and the walks over objects and groups run only when all of
    // those match.
    return kind == o.kind && path == o.path && name == o.name && displayName == o.displayName &&
           valueA == o.valueA && valueB == o.valueB && valueC == o.valueC && valueD == o.valueD &&
           pairFirst == o.pairFirst && pairSecond == o.pairSecond && directoryFlag == o.directoryFlag &&
           netAddress == o.netAddress && sameObjects() && sameGroups();
}

}  // namespace QELDir
