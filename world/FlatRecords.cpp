#include "world/FlatRecords.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "render/RenderDeviceAdapter.h"
#include "world/World.h"

FlatRecordsState FlatRecords;

namespace {

constexpr uint32_t kMinTextureChunk = 132;   // tag and name

bool ReadWord(DataStream* stream, uint32_t* remaining, uint32_t* out) {
    uint8_t b[4];
    if (*remaining < 4 || stream->Read(b, 4) != kStreamOk) return false;
    *remaining -= 4;
    *out = ReadU32LE(b);
    return true;
}

}  // namespace

int32_t CompareFlatRecords(const FlatRecord& a, const FlatRecord& b) {
    // Compared, not subtracted: the difference of two keys can overflow.
    if (a.key > b.key) return -1;
    if (a.key < b.key) return 1;
    return 0;
}

int32_t LoadFlatRecords(DataStream* stream, uint32_t size, RenderDeviceAdapter* adapter, TextureTable* table) {
    // A second chunk replaces the first one's records and textures.
    FreeFlatRecords(adapter);
    FlatRecords.table = table;
    if (!stream) return -1;
    uint32_t remaining = size, word = 0, count = 0;
    if (!ReadWord(stream, &remaining, &word) || !ReadWord(stream, &remaining, &word) ||
        !ReadWord(stream, &remaining, &count))
        return -1;
    if (count > static_cast<uint32_t>(FLAT_TEXTURE_SLOTS) || count > remaining / kMinTextureChunk) return -1;
    const int32_t start = stream->Tell();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t number = 0;
        const int32_t status = adapter ? adapter->CreateTableTextureFromStream(table, stream, &number, 0, 0) : -1;
        if (status < 0) return status;
        ++FlatRecords.textureCount;
    }
    const int64_t used = static_cast<int64_t>(stream->Tell()) - start;
    if (used < 0 || used > static_cast<int64_t>(remaining)) return -1;
    remaining -= static_cast<uint32_t>(used);
    uint32_t records = 0;
    if (!ReadWord(stream, &remaining, &word) || !ReadWord(stream, &remaining, &records)) return -1;
    // Negative counts and counts past the chunk are refused.
    if (records > remaining / FLAT_RECORD_SIZE) return -1;
    std::vector<FlatRecord> list(records);
    for (FlatRecord& r : list) {
        if (stream->Read(r.bytes, FLAT_RECORD_SIZE) != kStreamOk) return -1;
        r.key = static_cast<int32_t>(ReadU32LE(r.bytes + FLAT_KEY_OFFSET));
    }
    // Stable, so equal keys keep their file order and every load sorts alike.
    std::stable_sort(list.begin(), list.end(),
                     [](const FlatRecord& a, const FlatRecord& b) { return CompareFlatRecords(a, b) < 0; });
    FlatRecords.records = std::move(list);
    return 0;
}

void FreeFlatRecords(RenderDeviceAdapter* adapter) {
    FlatRecords.records.clear();
    FlatRecords.records.shrink_to_fit();
    // Left in the table, the textures would keep their references after the
    // world is gone and the next world's flat textures would find no slot.
    if (adapter && FlatRecords.textureCount > 0) adapter->ReleaseAllTableTextures(FlatRecords.table);
    FlatRecords.textureCount = 0;
}
