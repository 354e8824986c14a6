#include "platform/ChunkDecoder.h"

#include <cstring>

#include "base/ByteOrder.h"

namespace {

constexpr int32_t kChunkDamaged = static_cast<int32_t>(0x8123F6FDu);
constexpr int kModelPoolSize = 16;
constexpr int32_t kUnusedSymbol = 256;
constexpr int32_t kMaxDistanceCode = 16;

// Models and the bit reader are shared: one chunk is decoded at a time, on
// the main thread, and nothing is allocated per chunk.
struct ChunkDecoderState {
    HuffmanModel pool[kModelPoolSize];
};

ChunkDecoderState g_decoder;

// Tops the buffer up by one word when it holds 32 bits or fewer, so a caller
// may then take up to 32 bits. Past the end the words are zeros.
inline void Refill(BitReader& r) {
    if (r.bitsLeft > 32) return;
    uint32_t w = 0;
    if (r.next + 4 <= r.size) {
        w = ReadU32LE(r.data + r.next);
    } else {
        for (size_t b = 0; b < 4; ++b)
            if (r.next + b < r.size) w |= static_cast<uint32_t>(r.data[r.next + b]) << (8 * b);
    }
    r.buffer |= static_cast<uint64_t>(w) << (32 - r.bitsLeft);
    r.bitsLeft += 32;
    r.next += 4;
}

// Bits taken so far, those past the end included.
inline size_t BitsTaken(const BitReader& r) { return r.next * 8 - static_cast<size_t>(r.bitsLeft); }

inline bool PastEnd(const BitReader& r) { return BitsTaken(r) > r.bitsTotal; }

// count is 1 to 32.
inline uint32_t TakeBits(BitReader& r, int count) {
    Refill(r);
    const uint32_t v = static_cast<uint32_t>(r.buffer >> (64 - count));
    r.buffer <<= count;
    r.bitsLeft -= count;
    return v;
}

inline void SetNodeLinks(HuffmanModel& m, int32_t pos) {
    const int16_t v = m.nodes[pos].value;
    if (v < 0) {
        m.leafOf[~v] = static_cast<int16_t>(pos);
    } else {
        m.nodes[v].parent = static_cast<int16_t>(pos);
        m.nodes[v + 1].parent = static_cast<int16_t>(pos);
    }
}

constexpr int16_t LeafValue(int32_t symbol) { return static_cast<int16_t>(~symbol); }

// The first index of every weight present.
void IndexWeights(HuffmanModel& m) {
    for (int32_t i = m.nodeCount - 1; i >= 0; --i) m.firstOfWeight[m.nodes[i].weight] = static_cast<int16_t>(i);
}

// The leaf the bits lead to, or -1 for a walk that does not go down the array.
inline int32_t WalkToLeaf(const HuffmanModel& m, BitReader& r) {
    Refill(r);
    uint64_t buffer = r.buffer;
    int32_t left = r.bitsLeft;
    const HuffmanNode* nodes = m.nodes;
    const int32_t count = m.nodeCount;
    int32_t i = 0;
    int32_t v;
    while ((v = nodes[i].value) >= 0) {
        if (left == 0) {
            r.buffer = 0;
            r.bitsLeft = 0;
            Refill(r);
            buffer = r.buffer;
            left = r.bitsLeft;
        }
        const int32_t c = v + static_cast<int32_t>(buffer >> 63);
        buffer <<= 1;
        --left;
        // Children always lie further down the array; anything else is damage.
        if (static_cast<uint32_t>(c - i - 1) >= static_cast<uint32_t>(count - i - 1)) {
            i = -1;
            break;
        }
        i = c;
    }
    r.buffer = buffer;
    r.bitsLeft = left;
    return i;
}

inline int32_t DecodeSymbol(HuffmanModel& m, BitReader& r) {
    const int32_t leaf = WalkToLeaf(m, r);
    if (leaf < 0) return -1;
    const int32_t symbol = m.nodes[leaf].Symbol();
    if (symbol != kHuffmanEscape) return symbol;
    const int32_t v = static_cast<int32_t>(TakeBits(r, 8));
    if (!AddHuffmanLeaf(m, v)) return -1;
    return v;
}

// Adds one to the leaf's weight and to every node above it. A node that would
// pass the first node of its weight changes places with it first, so the
// order holds; that place then starts the next weight's run or joins it.
inline bool UpdateModel(HuffmanModel& m, int32_t symbol) {
    if (m.nodes[0].weight == kHuffmanRebuildWeight) RebuildHuffmanModel(m);
    if (static_cast<uint32_t>(symbol) >= static_cast<uint32_t>(kHuffmanSymbols)) return false;
    HuffmanNode* const nodes = m.nodes;
    int16_t* const first = m.firstOfWeight;
    const uint32_t count = static_cast<uint32_t>(m.nodeCount);
    int32_t i = m.leafOf[symbol];
    // A walk longer than the array means a loop: only a tree broken by a
    // caller has one, as has a weight past the limit.
    for (int32_t guard = kHuffmanMaxNodes; i >= 0; --guard) {
        if (guard == 0 || static_cast<uint32_t>(i) >= count) return false;
        HuffmanNode* ni = nodes + i;
        const uint32_t w = ni->weight + 1;
        if (w > kHuffmanWeightLimit) return false;
        // Mostly the node before is heavier and nothing moves.
        int32_t j = i;
        HuffmanNode* nj = ni;
        if (i > 0 && ni[-1].weight < w) {
            j = first[w - 1];
            nj = nodes + j;
            // Both weigh w - 1: only what they hold changes places.
            const int16_t value = ni->value;
            ni->value = nj->value;
            nj->value = value;
            SetNodeLinks(m, i);
            SetNodeLinks(m, j);
        }
        const uint32_t before = j > 0 ? nj[-1].weight : 0;
        first[w - 1] = static_cast<int16_t>(j + 1);
        // Node j now opens the run of weight w, unless the node before has it.
        first[before == w ? kHuffmanWeightLimit + 1 : w] = static_cast<int16_t>(j);
        nj->weight = w;
        i = nj->parent;
    }
    return true;
}

// Copies count bytes from distance back; the source may overlap the target.
inline void CopyBack(uint8_t* to, uint32_t distance, uint32_t count) {
    const uint8_t* from = to - distance;
    if (distance == 1) {
        std::memset(to, *from, count);
        return;
    }
    uint32_t n = 0;
    if (distance >= 8) {
        for (; n + 8 <= count; n += 8) std::memcpy(to + n, from + n, 8);
    }
    for (; n < count; ++n) to[n] = from[n];
}

}  // namespace

void CreateBitReader(BitReader& reader, const uint8_t* data, size_t size) {
    reader.data = data;
    reader.size = size;
    reader.next = 0;
    reader.buffer = 0;
    reader.bitsLeft = 0;
    reader.bitsTotal = size * 8;
    reader.bitsRead = 0;
    reader.overrun = false;
}

uint32_t ReadBits(BitReader& r, int count) {
    if (count <= 0) return 0;
    if (count > 32) count = 32;
    const uint32_t v = TakeBits(r, count);
    const size_t avail = r.bitsTotal - r.bitsRead;
    if (static_cast<size_t>(count) > avail) {
        r.overrun = true;
        r.bitsRead = r.bitsTotal;
    } else {
        r.bitsRead += static_cast<size_t>(count);
    }
    return v;
}

uint32_t ReadBit(BitReader& r) { return ReadBits(r, 1); }

void FreeBitReader(BitReader& reader) {
    reader.data = nullptr;
    reader.size = 0;
    reader.bitsTotal = 0;
}

void ResetHuffmanModel(HuffmanModel& m) {
    m.nodeCount = 3;
    m.nodes[0] = {2, -1, 1};
    m.nodes[1] = {1, 0, LeafValue(kUnusedSymbol)};
    m.nodes[2] = {1, 0, LeafValue(kHuffmanEscape)};
    for (int16_t& leaf : m.leafOf) leaf = -1;
    m.leafOf[kUnusedSymbol] = 1;
    m.leafOf[kHuffmanEscape] = 2;
    IndexWeights(m);
}

HuffmanModel* AllocHuffmanModel() {
    for (HuffmanModel& m : g_decoder.pool) {
        if (!m.inUse) {
            m.inUse = 1;
            ResetHuffmanModel(m);
            return &m;
        }
    }
    return nullptr;
}

void FreeHuffmanModel(HuffmanModel* model) {
    if (model) model->inUse = 0;
}

bool AddHuffmanLeaf(HuffmanModel& m, int32_t symbol) {
    const int32_t n = m.nodeCount;
    if (symbol < 0 || symbol >= kHuffmanSymbols || n < 1 || n + 2 > kHuffmanMaxNodes) return false;
    const int32_t last = n - 1;
    m.nodes[n] = m.nodes[last];
    m.nodes[n].parent = static_cast<int16_t>(last);
    SetNodeLinks(m, n);
    m.nodes[last].value = static_cast<int16_t>(n);
    HuffmanNode& added = m.nodes[n + 1];
    added = {0, static_cast<int16_t>(last), LeafValue(symbol)};
    // The copy weighs what its original did and follows it; the new leaf
    // opens the run of weight 0 unless the copy already did.
    if (m.nodes[n].weight != 0) m.firstOfWeight[0] = static_cast<int16_t>(n + 1);
    m.leafOf[symbol] = static_cast<int16_t>(n + 1);
    m.nodeCount = n + 2;
    return true;
}

void RebuildHuffmanModel(HuffmanModel& m) {
    const int32_t count = m.nodeCount;
    // Leaves to the end of the array, in their order, with halved weights.
    int32_t dest = count - 1;
    for (int32_t i = count - 1; i >= 0; --i) {
        if (m.nodes[i].IsLeaf()) {
            HuffmanNode leaf = m.nodes[i];
            leaf.weight = (leaf.weight + 1) >> 1;
            m.nodes[dest--] = leaf;
        }
    }
    // Join pairs from the end into internal nodes, kept in weight order.
    int32_t p = count - 2;
    for (int32_t f = dest; f >= 0; --f, p -= 2) {
        const uint32_t w = m.nodes[p].weight + m.nodes[p + 1].weight;
        int32_t k = f + 1;
        while (k < p && m.nodes[k].weight > w) ++k;
        for (int32_t t = f + 1; t < k; ++t) m.nodes[t - 1] = m.nodes[t];
        m.nodes[k - 1] = {w, -1, static_cast<int16_t>(p)};
    }
    for (int16_t& leaf : m.leafOf) leaf = -1;
    for (int32_t i = 0; i < count; ++i) SetNodeLinks(m, i);
    m.nodes[0].parent = -1;
    IndexWeights(m);
}

bool UpdateHuffmanModel(HuffmanModel& m, int32_t symbol) { return UpdateModel(m, symbol); }

int32_t DecodeHuffmanSymbol(HuffmanModel& m, BitReader& reader) {
    const size_t before = BitsTaken(reader);
    const int32_t symbol = DecodeSymbol(m, reader);
    const size_t taken = BitsTaken(reader) - before;
    const size_t avail = reader.bitsTotal - reader.bitsRead;
    if (taken > avail) {
        reader.overrun = true;
        reader.bitsRead = reader.bitsTotal;
    } else {
        reader.bitsRead += taken;
    }
    return symbol;
}

uint32_t ChunkUnpackedSize(const uint8_t* packed) { return ReadU32LE(packed); }

int32_t DecodeChunk(const uint8_t* packed, uint32_t packedSize, uint8_t* output) {
    if (!packed || !output || packedSize < 8) return kChunkDamaged;
    const uint32_t unpacked = ReadU32LE(packed);
    if (unpacked > kChunkSize) return kChunkDamaged;

    HuffmanModel* lengths = AllocHuffmanModel();
    HuffmanModel* literals = AllocHuffmanModel();
    int32_t status = 0;
    if (!lengths || !literals) status = kChunkDamaged;

    // A local reader stays in registers; its overrun is judged from the bits
    // taken, at the same points as a per-bit check would report it.
    BitReader reader;
    CreateBitReader(reader, packed + 8, packedSize - 8);
    uint32_t pos = 0;
    while (status == 0 && pos < unpacked) {
        const int32_t length = DecodeSymbol(*lengths, reader);
        if (length < 0 || length == kUnusedSymbol || !UpdateModel(*lengths, length)) {
            status = kChunkDamaged;
            break;
        }
        const int32_t code = DecodeSymbol(*lengths, reader);
        if (code < 0 || code > kMaxDistanceCode || !UpdateModel(*lengths, code)) {
            status = kChunkDamaged;
            break;
        }
        uint32_t distance = static_cast<uint32_t>(code);
        if (code >= 2) distance = (1u << (code - 1)) | TakeBits(reader, code - 1);
        // Past the end of the packed bytes nothing is real; this also ends
        // any run of empty tokens.
        if (PastEnd(reader)) {
            status = kChunkDamaged;
            break;
        }
        // A last token may pass the chunk's end; what passes is not part of it.
        const uint32_t count = static_cast<uint32_t>(length) < unpacked - pos ? static_cast<uint32_t>(length)
                                                                               : unpacked - pos;
        if (distance == 0) {
            uint8_t* out = output + pos;
            for (uint32_t n = 0; n < count; ++n) {
                const int32_t byte = DecodeSymbol(*literals, reader);
                if (byte < 0 || byte == kUnusedSymbol || !UpdateModel(*literals, byte)) {
                    status = kChunkDamaged;
                    break;
                }
                out[n] = static_cast<uint8_t>(byte);
            }
            pos += count;
            if (PastEnd(reader)) status = kChunkDamaged;
        } else {
            if (distance > pos) {
                status = kChunkDamaged;
                break;
            }
            CopyBack(output + pos, distance, count);
            pos += count;
        }
    }
    FreeBitReader(reader);
    FreeHuffmanModel(lengths);
    FreeHuffmanModel(literals);
    return status;
}
