// Decoder for one packed chunk of a compressed stream: literal runs and back
// copies, coded with two adaptive Huffman models that grow through an escape.
#pragma once

#include <cstddef>
#include <cstdint>

// One chunk never unpacks to more than this.
constexpr uint32_t kChunkSize = 65536;
// Largest packed size of a chunk (the bytes after its 12-byte header).
constexpr uint32_t kMaxPackedChunk = 98312;

constexpr int kHuffmanSymbols = 258;   // bytes 0-255, 256 (never used), 257 (escape)
constexpr int kHuffmanEscape = 257;
constexpr int kHuffmanMaxNodes = 515;
constexpr uint32_t kHuffmanRebuildWeight = 32768;

// Nodes are kept in weight order (never rising with the index), so the nodes
// of one weight form a run; the first node of the run is the one an update
// exchanges with, and the model keeps it per weight.
struct HuffmanNode {
    uint32_t weight;
    int16_t parent;     // -1 for the root
    int16_t value;      // internal: first child (children value, value + 1); leaf: ~symbol

    bool IsLeaf() const { return value < 0; }
    int32_t Symbol() const { return ~value; }
};

// A weight never passes the rebuild limit by more than the one update that
// reaches it.
constexpr uint32_t kHuffmanWeightLimit = kHuffmanRebuildWeight + 1;

struct HuffmanModel {
    HuffmanNode nodes[kHuffmanMaxNodes];
    int32_t nodeCount;
    int16_t leafOf[kHuffmanSymbols];   // -1 when the symbol has no leaf
    int32_t inUse;
    // First index of the nodes of each weight; entries of weights no node has
    // are stale and never read. One spare entry at the end.
    int16_t firstOfWeight[kHuffmanWeightLimit + 2];
};

// Reads 32-bit little-endian words, most significant bit first, through a
// 64-bit buffer refilled a word at a time. Bounded by the bytes it was given:
// bits past the end read as 0 and set the overrun flag.
struct BitReader {
    const uint8_t* data;
    size_t size;        // bytes
    size_t next;        // byte index of the next word to fetch
    uint64_t buffer;    // unread bits, from the top
    int32_t bitsLeft;   // bits in buffer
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
