/*
 * Makes sample directory messages, and reads and rewrites message bytes so that the results can be
 * compared. A selector byte ties the two halves together: DirMessageSeeds puts it before each
 * packed sample, and DirMessageRoundTrip uses it to choose how to read a body. Values 0 to 17
 * index the list from Readers, 18 is a bare entity and 19 the common status reply. The numbers in
 * DirMessageSeeds must therefore follow the order of that list.
 */
#include "tools/DirMessageSamples.h"

#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Comm/TMsgCommStatusReply.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

#include <functional>
#include <memory>

namespace tools {

namespace {

using namespace QELMsg;

std::vector<uint8_t> Packed(BaseMessage& m) {
    m.Pack();
    return std::vector<uint8_t>(m.GetHeaderPtr(), m.GetHeaderPtr() + m.GetDataLen());
}

// The root path alone does not count, as its slash is the whole path.
bool Slashed(const std::u16string& p) { return p.size() > 1 && p.back() == u'/'; }

// A reader: from received bytes to a message object, unpacked.
using Reader = std::function<std::unique_ptr<BaseMessage>(const SmallMessage&)>;

// Makes a reader for one message type. Unpack runs inside it, so exceptions from malformed bytes
// reach whoever calls the reader.
template <typename T>
Reader Reads() {
    return [](const SmallMessage& s) {
        auto m = std::make_unique<T>(s);
        m->Unpack();
        return m;
    };
}

// The position in this list is the selector, so a new type belongs at the end, and the seeds 18
// and 19 in DirMessageSeeds then move up by one.
const std::vector<Reader>& Readers() {
    static const std::vector<Reader> readers = {
        Reads<SMsgDirG2StatusReply>(),        Reads<SMsgDirG2SingleEntityReply>(),
        Reads<SMsgDirG2MultiEntityReply>(),   Reads<SMsgDirG2GetDirectoryContents>(),
        Reads<SMsgDirG2GetDirectoryContentsReply>(), Reads<SMsgDirG2GetEntity>(),
        Reads<SMsgDirG2FindService>(),        Reads<SMsgDirG2GetNumEntities>(),
        Reads<SMsgDirG2GetNumEntitiesReply>(), Reads<SMsgDirG2AddDirectory>(),
        Reads<SMsgDirG2AddService>(),         Reads<SMsgDirG2RenewEntity>(),
        Reads<SMsgDirG2NameEntity>(),         Reads<SMsgDirG2RemoveEntity>(),
        Reads<SMsgDirG2ModifyDirectory>(),    Reads<SMsgDirG2ModifyService>(),
        Reads<SMsgDirG2SetDataObjects>(),     Reads<SMsgDirG2ClearDataObjects>(),
    };
    return readers;
}

// Only keyed messages are looked at; for other types the answer is false even if they hold
// entities with such paths.
bool KeyLosesSlash(const BaseMessage& m) {
    if (auto* k = dynamic_cast<const SMsgDirG2KeyedBase*>(&m)) return Slashed(k->path);
    return false;
}

}  // namespace

std::vector<std::vector<uint8_t>> DirMessageSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // Each seed is one selector byte followed by the complete packed message.
    auto add = [&](uint8_t selector, BaseMessage& m) {
        std::vector<uint8_t> s{selector};
        const auto b = Packed(m);
        s.insert(s.end(), b.begin(), b.end());
        seeds.push_back(s);
    };
    DirEntity e;
    e.kind = 'S';
    e.path = u"/ZarnokVelder/Dir_1";
    e.name = u"ZVeldr";
    e.netAddress = "\x3a\xfd\x7f\x00\x00\x01";
    e.dataObjects.insert(QELCommon::DataObject("ServiceInfo", "players 3"));
    e.groups.push_back(DirGroup{1, {{1, 2, 3}}});

    SMsgDirG2StatusReply status;
    status.status = -5;
    status.replyData.assign(1, 'r');
    add(0, status);
    SMsgDirG2SingleEntityReply single;
    single.getFlags = 0x07077FF0;
    single.entity = e;
    add(1, single);
    SMsgDirG2MultiEntityReply multi;
    multi.getFlags = 0x06020036;
    multi.entities = {e, e};
    multi.lastPiece = true;
    add(2, multi);
    SMsgDirG2GetDirectoryContents contents;
    contents.path = u"/ZarnokVelder/Dir_2";
    add(3, contents);
    SMsgDirG2GetDirectoryContentsReply listing;
    listing.entities = {e};
    add(4, listing);
    SMsgDirG2GetEntity get(true, true);
    get.path = e.path;
    get.name = e.name;
    get.getFlags = 0x800 | 0x200 | 0x400;
    get.dataTypes.insert(QELCommon::DataObject("ServiceInfo", ""));
    add(5, get);
    SMsgDirG2FindService find(true);
    find.displayName = u"game";
    add(6, find);
    SMsgDirG2GetNumEntities num;
    num.entries.push_back({u"/ZarnokVelder/Dir_3", 1});
    add(7, num);
    SMsgDirG2GetNumEntitiesReply numReply;
    numReply.entries.push_back({0, 4});
    add(8, numReply);
    SMsgDirG2AddDirectory addDir(true);
    addDir.path = u"/ZarnokVelder";
    addDir.name = u"Dir_4";
    add(9, addDir);
    SMsgDirG2AddService addService(true);
    addService.path = e.path;
    addService.name = e.name;
    addService.netAddress = e.netAddress;
    addService.lifespan = 300;
    addService.dataObjects = e.dataObjects;
    addService.peerData = "peer";
    add(10, addService);
    SMsgDirG2RenewEntity renew(true);
    renew.lifespan = 300;
    add(11, renew);
    SMsgDirG2NameEntity name(false);
    name.displayName = u"n";
    add(12, name);
    SMsgDirG2RemoveEntity remove(true);
    add(13, remove);
    SMsgDirG2ModifyDirectory modDir(true);
    add(14, modDir);
    SMsgDirG2ModifyService modService(false);
    modService.newNetAddress.assign(1, 'x');  // not = "x": a false -Wrestrict of GCC 12 at -O3
    add(15, modService);
    SMsgDirG2SetDataObjects set(true);
    set.dataObjects = e.dataObjects;
    add(16, set);
    SMsgDirG2ClearDataObjects clear(false);
    clear.dataTypes.insert(QELCommon::DataObject("ServiceInfo", ""));
    add(17, clear);
    // The entity codec alone and the common status reply.
    {
        // The empty message is packed first so that the entity's bytes follow its header.
        TMessage m;
        m.Pack();
        e.Pack(m, 0x07077FF0, QELDir::NoDataObjects());
        std::vector<uint8_t> s{18};
        s.insert(s.end(), m.GetHeaderPtr(), m.GetHeaderPtr() + m.GetDataLen());
        seeds.push_back(s);
    }
    TMsgCommStatusReply comm(-7, "session lost");
    add(19, comm);
    return seeds;
}

// The output first is the body read and written once, and second is first read and written again.
// The body itself may be written differently, so the two outputs are what a caller can compare.
// False means the input was too long, too short or refused; first may be filled by then.
bool DirMessageRoundTrip(uint8_t selector, const uint8_t* body, size_t size, std::vector<uint8_t>& first,
                         std::vector<uint8_t>& second, bool& pathsLoseSlashes) {
    pathsLoseSlashes = false;
    // Checked before the size is narrowed to 32 bits.
    if (size > MAX_MESSAGE_LENGTH) return false;
    const auto& readers = Readers();
    const uint32_t n = static_cast<uint32_t>(size);
    // Any byte picks something: with 18 readers, 25 % 20 = 5 reads as an SMsgDirG2GetEntity.
    const uint32_t pick = selector % (readers.size() + 2);
    try {
        if (pick == readers.size()) {
            // An entity under flags from the first four bytes, after an 8-byte header.
            if (size < 12) return false;
            // Little-endian, so F0 7F 07 07 gives 0x07077FF0. The same flags go to both unpacks
            // and both packs, which keeps the two outputs comparable.
            const uint32_t flags = body[0] | body[1] << 8 | body[2] << 16 | static_cast<uint32_t>(body[3]) << 24;
            TMessage m(n, body);
            m.BeginUnpack();
            DirEntity e;
            e.Unpack(m, flags);
            pathsLoseSlashes = false;
            TMessage a;
            a.Pack();
            e.Pack(a, flags, QELDir::NoDataObjects());
            first.assign(a.GetHeaderPtr(), a.GetHeaderPtr() + a.GetDataLen());
            TMessage b(a.GetDataLen(), a.GetHeaderPtr());
            b.BeginUnpack();
            DirEntity again;
            // Set by hand, so that both entities have the same kind even where the flags bring
            // none across.
            again.kind = e.kind;
            again.Unpack(b, flags);
            TMessage c;
            c.Pack();
            again.Pack(c, flags, QELDir::NoDataObjects());
            second.assign(c.GetHeaderPtr(), c.GetHeaderPtr() + c.GetDataLen());
            return true;
        }
        if (pick == readers.size() + 1) {
            TMessage m(n, body);
            TMsgCommStatusReply r(m);
            first = Packed(r);
            TMsgCommStatusReply again{TMessage(static_cast<uint32_t>(first.size()), first.data())};
            second = Packed(again);
            return true;
        }
        SmallMessage received(n, body);
        auto m = readers[pick](received);
        // Looked at before the message is packed, on the path as it was unpacked.
        pathsLoseSlashes = KeyLosesSlash(*m);
        first = Packed(*m);
        auto again = readers[pick](SmallMessage(static_cast<uint32_t>(first.size()), first.data()));
        second = Packed(*again);
        return true;
    } catch (const QELMsg::BadMsgException&) {
        // Malformed input is an ordinary refusal; exceptions of types not caught here pass through
        // to the caller.
        return false;
    } catch (const QELCommon::MemoryException&) {
        return false;
    }
}

}  // namespace tools
