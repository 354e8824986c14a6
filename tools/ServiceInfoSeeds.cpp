/*
 * Assembles fuzz inputs for game records. ServiceInfoBytes encodes a record, ServiceInfoInput puts
 * the name and type in front of it, and ServiceInfoSeedSet runs both over a few variants of one
 * open game.
 */
#include "tools/ServiceInfoSeeds.h"

namespace tools {

std::vector<uint8_t> ServiceInfoInput(const std::u16string& name, const std::string& type,
                                      const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    // The length is a single byte, so the name is cut to 255 UTF-16 units; the prefix counts
    // units, not bytes.
    const size_t n = name.size() < 255 ? name.size() : 255;
    out.push_back(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(name[i]));
        out.push_back(static_cast<uint8_t>(name[i] >> 8));
    }
    const size_t t = type.size() < 255 ? type.size() : 255;
    out.push_back(static_cast<uint8_t>(t));
    out.insert(out.end(), type.begin(), type.begin() + static_cast<std::ptrdiff_t>(t));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> ServiceInfoBytes(const ServiceInfoRecord& record) {
    // EncodeServiceInfo gets a bare pointer and no size, so the buffer must have its full size
    // beforehand.
    std::vector<uint8_t> b(SERVICE_INFO_SIZE);
    EncodeServiceInfo(record, b.data());
    return b;
}

FuzzSeedSet ServiceInfoSeedSet() {
    FuzzSeedSet set{"fuzz_service_info", {}};
    ServiceInfoRecord open;
    open.maxPlayers = 4;
    open.players = 1;
    open.hostAddresses[0] = 0x0100007Fu;
    set.seeds.push_back({"open-game", ServiceInfoInput(u"Mud Run", SERVICE_INFO_TYPE, ServiceInfoBytes(open))});
    ServiceInfoRecord locked = open;
    locked.passwordFlag[0] = 1;
    locked.raceRunning = 1;
    locked.players = 4;
    set.seeds.push_back(
        {"password-running", ServiceInfoInput(u"Night \u00e9 race of a long name", SERVICE_INFO_TYPE, ServiceInfoBytes(locked))});
    ServiceInfoRecord stale = open;
    stale.version = 0;
    set.seeds.push_back({"version-0", ServiceInfoInput(u"Old", SERVICE_INFO_TYPE, ServiceInfoBytes(stale))});
    std::vector<uint8_t> shortData = ServiceInfoBytes(open);
    // The data has no length prefix and runs to the end of the input, so resizing the vector is
    // enough to change its length.
    shortData.resize(40);
    set.seeds.push_back({"short", ServiceInfoInput(u"Short", SERVICE_INFO_TYPE, shortData)});
    // The record is the open game's, so apart from the name only the type string differs from the
    // first seed.
    set.seeds.push_back({"foreign", ServiceInfoInput(u"Other", "Something", ServiceInfoBytes(open))});
    return set;
}

}  // namespace tools
