// The first chunk decoder, kept unchanged as the reference the game's decoder
// is compared with: simple per-bit reads and a searched weight update.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ChunkDecoder.h"

namespace reference {

struct HuffmanNode {
    uint32_t weight;
    int32_t parent;     // -1 for the root
    int32_t isLeaf;
    int32_t value;      // leaf: symbol; internal: first child (children value, value + 1)
};

struct HuffmanModel {
    HuffmanNode nodes[kHuffmanMaxNodes];
    int32_t nodeCount;
    int32_t leafOf[kHuffmanSymbols];   // -1 when the symbol has no leaf
    int32_t inUse;
};

// Reads 32-bit little-endian words, most significant bit first. Bounded by the
// bytes it was given: bits past the end read as 0 and set the overrun flag.
struct BitReader {
    const uint8_t* data;
    size_t size;        // bytes
    size_t next;        // byte index of the next word to fetch
    uint32_t word;      // current word, consumed from the top
    int32_t bitsLeft;   // bits still unread in word
    size_t bitsTotal;   // size * 8
    size_t bitsRead;
    bool overrun;
};

void CreateBitReader(BitReader& reader, const uint8_t* data, size_t size);
uint32_t ReadBit(BitReader& reader);
uint32_t ReadBits(BitReader& reader, int count);   // 0 to 32 bits
void FreeBitReader(BitReader& reader);

// Models come from a fixed pool of 16; nullptr when the pool is used up.
HuffmanModel* AllocHuffmanModel();
void FreeHuffmanModel(HuffmanModel* model);
void ResetHuffmanModel(HuffmanModel& model);
// Returns the decoded symbol, or -1 when the data are damaged (an escape with
// no room left in the node array, or a walk that does not end on a leaf).
int32_t DecodeHuffmanSymbol(HuffmanModel& model, BitReader& reader);
// Returns false when the tree is found inconsistent.
bool UpdateHuffmanModel(HuffmanModel& model, int32_t symbol);
// Returns false when the node array has no room for two more nodes.
bool AddHuffmanLeaf(HuffmanModel& model, int32_t symbol);
void RebuildHuffmanModel(HuffmanModel& model);

// Decodes one chunk. `packed` points at the packed bytes (the repeated U and P,
// then the bit stream) and `packedSize` is P, the number of bytes there.
// Writes exactly U bytes to `output`, which must hold at least U bytes.
// Returns 0, or 0x8123F6FD when the chunk is damaged (then the output is
// partly written and must not be used).
int32_t DecodeChunk(const uint8_t* packed, uint32_t packedSize, uint8_t* output);

// Reads the unpacked size U repeated at the start of the packed bytes.
uint32_t ChunkUnpackedSize(const uint8_t* packed);

}  // namespace reference
