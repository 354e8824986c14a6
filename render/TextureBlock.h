// The texture block of world chunks: two words the readers skip, a texture
// count, then that many texture chunks read through the adapter into the
// current texture table.
#pragma once

#include <cstdint>
#include <vector>

class DataStream;
class RenderDeviceAdapter;
struct TextureTable;

constexpr int32_t TEXTURE_BLOCK_E_COUNT = static_cast<int32_t>(0x8123F6FD);  // a count the table cannot hold

// Reads the head: the two skipped words and the count.
int32_t ReadTextureBlockHead(DataStream* stream, uint32_t* count);

// Reads the whole block into `table` (the adapter's own when none); numbers
// gets each texture's number there (0 for a texture that could not be made). A count above maxCount is
// refused before anything is read; a chunk that cannot be read ends the block
// with its status.
int32_t ReadTextureBlock(DataStream* stream, RenderDeviceAdapter* adapter, TextureTable* table, int32_t noMips,
                         int32_t halfSize, uint32_t maxCount, std::vector<int32_t>* numbers);
