#include "tests/platform/ReferenceChunkDecoder.h"

#include "base/ByteOrder.h"

namespace reference {

namespace {

constexpr int32_t kChunkDamaged = static_cast<int32_t>(0x8123F6FDu);
constexpr int kModelPoolSize = 16;
constexpr int32_t kUnusedSymbol = 256;
constexpr int32_t kMaxDistanceCode = 16;
// Nodes the weight update searches first when one of them must move.
constexpr int32_t kShortRun = 16;

// Models and the bit reader are shared: one chunk is decoded at a time, on
// the main thread, and nothing is allocated per chunk.
struct ChunkDecoderState {
    HuffmanModel pool[kModelPoolSize];
};

ChunkDecoderState g_decoder;

void FetchWord(BitReader& r) {
    uint32_t w = 0;
    if (r.next + 4 <= r.size) {
        w = ReadU32LE(r.data + r.next);
    } else {
        for (size_t b = 0; b < 4; ++b)
            if (r.next + b < r.size) w |= static_cast<uint32_t>(r.data[r.next + b]) << (8 * b);
    }
    r.next += 4;
    r.word = w;
    r.bitsLeft = 32;
}

void SetNodeLinks(HuffmanModel& m, int32_t pos) {
    HuffmanNode& n = m.nodes[pos];
    if (n.isLeaf) {
        m.leafOf[n.value] = pos;
    } else {
        m.nodes[n.value].parent = pos;
        m.nodes[n.value + 1].parent = pos;
    }
}

}  // namespace

void CreateBitReader(BitReader& reader, const uint8_t* data, size_t size) {
    reader.data = data;
    reader.size = size;
    reader.next = 0;
    reader.word = 0;
    reader.bitsLeft = 0;
    reader.bitsTotal = size * 8;
    reader.bitsRead = 0;
    reader.overrun = false;
}

uint32_t ReadBit(BitReader& r) {
    if (r.bitsRead >= r.bitsTotal) {
        r.overrun = true;
        return 0;
    }
    if (r.bitsLeft == 0) FetchWord(r);
    --r.bitsLeft;
    ++r.bitsRead;
    return (r.word >> r.bitsLeft) & 1u;
}

uint32_t ReadBits(BitReader& r, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 1) | ReadBit(r);
    return v;
}

void FreeBitReader(BitReader& reader) {
    reader.data = nullptr;
    reader.size = 0;
    reader.bitsTotal = 0;
}

void ResetHuffmanModel(HuffmanModel& m) {
    m.nodeCount = 3;
    m.nodes[0] = {2, -1, 0, 1};
    m.nodes[1] = {1, 0, 1, kUnusedSymbol};
    m.nodes[2] = {1, 0, 1, kHuffmanEscape};
    for (int32_t& leaf : m.leafOf) leaf = -1;
    m.leafOf[kUnusedSymbol] = 1;
    m.leafOf[kHuffmanEscape] = 2;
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
    m.nodes[n].parent = last;
    SetNodeLinks(m, n);
    m.nodes[last].isLeaf = 0;
    m.nodes[last].value = n;
    m.nodes[n + 1] = {0, last, 1, symbol};
    m.leafOf[symbol] = n + 1;
    m.nodeCount = n + 2;
    return true;
}

void RebuildHuffmanModel(HuffmanModel& m) {
    const int32_t count = m.nodeCount;
    // Leaves to the end of the array, in their order, with halved weights.
    int32_t dest = count - 1;
    for (int32_t i = count - 1; i >= 0; --i) {
        if (m.nodes[i].isLeaf) {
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
        m.nodes[k - 1] = {w, -1, 0, p};
    }
    for (int32_t& leaf : m.leafOf) leaf = -1;
    for (int32_t i = 0; i < count; ++i) SetNodeLinks(m, i);
    m.nodes[0].parent = -1;
}

bool UpdateHuffmanModel(HuffmanModel& m, int32_t symbol) {
    if (m.nodes[0].weight == kHuffmanRebuildWeight) RebuildHuffmanModel(m);
    if (symbol < 0 || symbol >= kHuffmanSymbols) return false;
    const int32_t count = m.nodeCount;
    int32_t i = m.leafOf[symbol];
    int guard = 0;
    while (i != -1) {
        if (++guard > kHuffmanMaxNodes || i >= count) return false;
        const uint32_t w = ++m.nodes[i].weight;
        // Nodes 0..i-1 do not rise in weight: find the first one lighter than w.
        // Mostly the node before is heavy enough and nothing moves.
        int32_t j = i;
        if (i > 0 && m.nodes[i - 1].weight < w) {
            // A branch-free lower bound (the answer is at most i - 1). The
            // lighter nodes mostly form a short run just before i, so the
            // search covers the last 16 nodes when the one before them is
            // heavy enough, and all of 0..i-1 otherwise.
            int32_t len = i;
            j = 0;
            if (i > kShortRun && m.nodes[i - kShortRun - 1].weight >= w) {
                len = kShortRun;
                j = i - kShortRun;
            }
            while (len > 1) {
                const int32_t half = len >> 1;
                j = m.nodes[j + half - 1].weight >= w ? j + half : j;
                len -= half;
            }
        }
        if (j != i) {
            HuffmanNode& a = m.nodes[i];
            HuffmanNode& b = m.nodes[j];
            const HuffmanNode t = a;
            a.weight = b.weight;
            a.isLeaf = b.isLeaf;
            a.value = b.value;
            b.weight = t.weight;
            b.isLeaf = t.isLeaf;
            b.value = t.value;
            SetNodeLinks(m, i);
            SetNodeLinks(m, j);
            i = j;
        }
        i = m.nodes[i].parent;
    }
    return true;
}

int32_t DecodeHuffmanSymbol(HuffmanModel& m, BitReader& reader) {
    int32_t i = 0;
    while (!m.nodes[i].isLeaf) {
        const int32_t c = m.nodes[i].value + static_cast<int32_t>(ReadBit(reader));
        if (c <= i || c >= m.nodeCount) return -1;
        i = c;
    }
    const int32_t symbol = m.nodes[i].value;
    if (symbol != kHuffmanEscape) return symbol;
    const int32_t v = static_cast<int32_t>(ReadBits(reader, 8));
    if (!AddHuffmanLeaf(m, v)) return -1;
    return v;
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

    BitReader reader;
    CreateBitReader(reader, packed + 8, packedSize - 8);
    uint32_t pos = 0;
    while (status == 0 && pos < unpacked) {
        const int32_t length = DecodeHuffmanSymbol(*lengths, reader);
        if (length < 0 || length == kUnusedSymbol || !UpdateHuffmanModel(*lengths, length)) {
            status = kChunkDamaged;
            break;
        }
        const int32_t code = DecodeHuffmanSymbol(*lengths, reader);
        if (code < 0 || code > kMaxDistanceCode || !UpdateHuffmanModel(*lengths, code)) {
            status = kChunkDamaged;
            break;
        }
        uint32_t distance = static_cast<uint32_t>(code);
        if (code >= 2) distance = (1u << (code - 1)) | ReadBits(reader, code - 1);
        // Past the end of the packed bytes nothing is real; this also ends
        // any run of empty tokens.
        if (reader.overrun) {
            status = kChunkDamaged;
            break;
        }
        // A last token may pass the chunk's end; what passes is not part of it.
        const uint32_t count = static_cast<uint32_t>(length) < unpacked - pos ? static_cast<uint32_t>(length)
                                                                               : unpacked - pos;
        if (distance == 0) {
            for (uint32_t n = 0; n < count; ++n) {
                const int32_t byte = DecodeHuffmanSymbol(*literals, reader);
                if (byte < 0 || byte == kUnusedSymbol || !UpdateHuffmanModel(*literals, byte)) {
                    status = kChunkDamaged;
                    break;
                }
                output[pos++] = static_cast<uint8_t>(byte);
            }
            if (reader.overrun) status = kChunkDamaged;
        } else {
            if (distance > pos) {
                status = kChunkDamaged;
                break;
            }
            const uint8_t* from = output + pos - distance;
            uint8_t* to = output + pos;
            for (uint32_t n = 0; n < count; ++n) to[n] = from[n];
            pos += count;
        }
    }
    FreeBitReader(reader);
    FreeHuffmanModel(lengths);
    FreeHuffmanModel(literals);
    return status;
}

}  // namespace reference
