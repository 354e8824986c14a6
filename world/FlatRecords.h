// Flat records: a set of textures and a list of 32-byte records from the
// "FLAT" chunk, kept sorted by key until the world is unloaded.
#pragma once

#include <cstdint>
#include <vector>

class DataStream;
class RenderDeviceAdapter;
struct TextureTable;

constexpr uint32_t FLAT_RECORD_SIZE = 32;
constexpr uint32_t FLAT_KEY_OFFSET = 28;

struct FlatRecord {
    uint8_t bytes[FLAT_RECORD_SIZE];   // as stored
    int32_t key;                       // the signed word at offset 28
};

struct FlatRecordsState {
    std::vector<FlatRecord> records;   // largest key first
    int32_t textureCount = 0;          // made by the last load
    TextureTable* table = nullptr;     // where (FlatTextures in a world)
};
extern FlatRecordsState FlatRecords;

// Reads the chunk body of `size` bytes, the textures into `table` (none:
// the adapter's own). 0, the adapter's negative status when a texture
// fails, or -1 for a damaged body.
int32_t LoadFlatRecords(DataStream* stream, uint32_t size, RenderDeviceAdapter* adapter, TextureTable* table);
// Negative when a sorts before b (the larger key first), 0 for equal keys.
int32_t CompareFlatRecords(const FlatRecord& a, const FlatRecord& b);
// Frees the records and releases the textures of the table they were made in.
void FreeFlatRecords(RenderDeviceAdapter* adapter);
