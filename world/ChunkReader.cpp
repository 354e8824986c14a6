/*
 * Loads a chunk's texture block through the render adapter, collecting the texture numbers.
 */
#include "world/ChunkReader.h"

#include "render/RenderDeviceAdapter.h"

int32_t ReadChunkTextures(ChunkReader& r, RenderDeviceAdapter* adapter, TextureTable* table, int32_t noMips,
                          uint32_t maxCount, std::vector<int32_t>* numbers) {
    numbers->clear();
    uint32_t count = 0;
    if (!r.Skip(8) || !r.U32(&count)) return CHUNK_E_DAMAGED;
    // Dividing what is left avoids an overflowing product: 264 bytes allow at most 2 textures.
    if (count > maxCount || count > r.Left() / CHUNK_MIN_TEXTURE_BYTES) return CHUNK_E_DAMAGED;
    if (count > 0 && !adapter) return CHUNK_E_DAMAGED;
    for (uint32_t t = 0; t < count; ++t) {
        int32_t number = 0;
        const int32_t status = adapter->CreateTableTextureFromStream(table, r.Stream(), &number, noMips, 0);
        // Recorded before the checks, so the caller can release this texture even when they fail.
        if (number > 0) numbers->push_back(number);
        if (r.Overran()) return CHUNK_E_DAMAGED;
        if (status < 0) return status;
        if (number <= 0) return CHUNK_E_DAMAGED;
    }
    return 0;
}
