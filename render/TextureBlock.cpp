/*
 * Reads a counted run of texture chunks: a twelve-byte head, then one adapter call per chunk in
 * stream order, stopping at the first failure.
 */
#include "render/TextureBlock.h"

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"

int32_t ReadTextureBlockHead(DataStream* stream, uint32_t* count) {
    if (!stream || !count) return E_INVALIDARG_CODE;
    // The count is the third word, at byte 8.
    uint8_t head[12];
    const int32_t status = stream->Read(head, sizeof head);
    if (status != kStreamOk) return status;
    *count = ReadU32LE(head + 8);
    return 0;
}

int32_t ReadTextureBlock(DataStream* stream, RenderDeviceAdapter* adapter, TextureTable* table, int32_t noMips,
                         int32_t halfSize, uint32_t maxCount, std::vector<int32_t>* numbers) {
    if (!adapter) return E_INVALIDARG_CODE;
    uint32_t count = 0;
    const int32_t head = ReadTextureBlockHead(stream, &count);
    if (head != 0) return head;
    if (count > maxCount) return TEXTURE_BLOCK_E_COUNT;
    // Zeroed up front, so chunks not reached after an early stop read as 0.
    if (numbers) numbers->assign(count, 0);
    for (uint32_t t = 0; t < count; ++t) {
        int32_t number = 0;
        const int32_t status = adapter->CreateTableTextureFromStream(table, stream, &number, noMips, halfSize);
        // Textures made from earlier chunks are not undone here.
        if (status != 0) return status;
        if (numbers) (*numbers)[t] = number;
    }
    return 0;
}
