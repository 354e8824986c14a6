/*
 * Compresses a buffer chunk by chunk and wraps the results in a file image. WriteCbed cuts the
 * input, PackChunk picks a packing for each piece, and the packers turn it into tokens that
 * ChunkTokenWriter codes as bits. The Huffman models start afresh with each ChunkTokenWriter and
 * adapt as symbols are sent, so token order matters within a chunk and no chunk depends on
 * another. An empty vector from PackChunk or WriteCbed means failure.
 */
#include "tools/CbedWriter.h"

#include <algorithm>

#include "platform/ChunkDecoder.h"
#include "platform/DataStream.h"
#include "tools/ByteWriter.h"

namespace tools {

namespace {

constexpr uint32_t kMaxRun = 255;
constexpr uint32_t kMaxDistance = 65535;
constexpr int kHashBits = 15;
constexpr int kMaxChain = 48;

uint32_t Hash3(const uint8_t* p) {
    const uint32_t v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Splits a long run to fit the 255 limit: 600 bytes become runs of 255, 255 and 90. A count of 0
// emits nothing.
void EmitLiterals(ChunkTokenWriter& w, const uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        const uint32_t n = std::min(count, kMaxRun);
        w.LiteralRun(bytes, n);
        bytes += n;
        count -= n;
    }
}

std::vector<uint8_t> PackLiterals(const uint8_t* data, uint32_t size) {
    ChunkTokenWriter w;
    EmitLiterals(w, data, size);
    return w.Finish(size);
}

// Greedy matching over hash chains: head holds the newest position for each hash and prev links it
// to older ones, with -1 as the end. Bytes that find no match wait between literalStart and pos
// until a copy or the end flushes them.
std::vector<uint8_t> PackWithCopies(const uint8_t* data, uint32_t size) {
    ChunkTokenWriter w;
    std::vector<int32_t> head(size_t{1} << kHashBits, -1);
    std::vector<int32_t> prev(size, -1);
    uint32_t literalStart = 0;
    uint32_t pos = 0;
    auto insert = [&](uint32_t at) {
        // The hash needs three bytes, so the last two positions are not indexed.
        if (at + 3 > size) return;
        const uint32_t h = Hash3(data + at);
        prev[at] = head[h];
        head[h] = static_cast<int32_t>(at);
    };
    while (pos < size) {
        uint32_t bestLength = 0, bestDistance = 0;
        if (pos + 3 <= size) {
            const uint32_t limit = std::min(kMaxRun, size - pos);
            int32_t candidate = head[Hash3(data + pos)];
            for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain) {
                const uint32_t distance = pos - static_cast<uint32_t>(candidate);
                if (distance > kMaxDistance) break;
                const uint8_t* a = data + candidate;
                const uint8_t* b = data + pos;
                uint32_t n = 0;
                while (n < limit && a[n] == b[n]) ++n;
                // Strictly longer, so the nearest of equally long matches wins. A match may run
                // past pos and overlap itself: a run of one byte matches at distance 1.
                if (n > bestLength) {
                    bestLength = n;
                    bestDistance = distance;
                    if (n == limit) break;
                }
                candidate = prev[candidate];
            }
        }
        // Far copies pay for their raw distance bits.
        const uint32_t minLength = bestDistance < 256 ? 3 : 4;
        if (bestLength >= minLength) {
            EmitLiterals(w, data + literalStart, pos - literalStart);
            w.Copy(bestLength, bestDistance);
            for (uint32_t n = 0; n < bestLength; ++n) insert(pos + n);
            pos += bestLength;
            literalStart = pos;
        } else {
            insert(pos);
            ++pos;
        }
    }
    EmitLiterals(w, data + literalStart, pos - literalStart);
    return w.Finish(size);
}

}  // namespace

uint32_t DistanceCode(uint32_t distance) {
    uint32_t code = 0;
    while (distance >> code) ++code;
    return code;
}

ChunkTokenWriter::ChunkTokenWriter() {
    for (auto& m : models_) {
        m = std::make_unique<HuffmanModel>();
        ResetHuffmanModel(*m);
    }
}

ChunkTokenWriter::~ChunkTokenWriter() = default;

void ChunkTokenWriter::Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        current_ = (current_ << 1) | ((value >> i) & 1u);
        if (++bitCount_ == 32) {
            words_.push_back(current_);
            current_ = 0;
            bitCount_ = 0;
        }
    }
}

void ChunkTokenWriter::Symbol(ModelId which, int32_t symbol, bool forceEscape) {
    if (symbol < 0 || symbol >= kHuffmanSymbols) return;
    HuffmanModel& m = *models_[which];
    int32_t leaf = m.leafOf[symbol];
    const bool escape = forceEscape || leaf < 0;
    // A symbol without a leaf is sent as the escape's code plus eight raw bits, and then gets a
    // leaf of its own.
    if (escape) leaf = m.leafOf[kHuffmanEscape];
    // The path from the root, gathered from the leaf upwards.
    uint32_t path[kHuffmanMaxNodes];
    int depth = 0;
    // Siblings are adjacent and the parent's value is the index of the first, so the difference is
    // the branch bit.
    for (int32_t i = leaf; m.nodes[i].parent >= 0; i = m.nodes[i].parent)
        path[depth++] = static_cast<uint32_t>(i - m.nodes[m.nodes[i].parent].value);
    while (depth > 0) Bits(path[--depth], 1);
    if (escape) {
        Bits(static_cast<uint32_t>(symbol) & 0xFF, 8);
        AddHuffmanLeaf(m, symbol);
    }
    // Only after the bits are out: a reader can update its model only once it knows the symbol.
    UpdateHuffmanModel(m, symbol);
}

// The code already implies the top bit, so only the bits below it go out: distance 300 has code 9
// and sends 300 & 255 = 44 in 8 bits.
void ChunkTokenWriter::DistanceBits(uint32_t distance, uint32_t code) {
    if (code >= 2) Bits(distance & ((1u << (code - 1)) - 1), static_cast<int>(code - 1));
}

void ChunkTokenWriter::LiteralRun(const uint8_t* bytes, uint32_t count) {
    Symbol(kLengths, static_cast<int32_t>(count));
    // 0 stands where a copy has its distance code; real distances start at 1, so it marks
    // literals.
    Symbol(kLengths, 0);
    for (uint32_t i = 0; i < count; ++i) Symbol(kLiterals, bytes[i]);
}

void ChunkTokenWriter::Copy(uint32_t length, uint32_t distance) {
    const uint32_t code = DistanceCode(distance);
    Symbol(kLengths, static_cast<int32_t>(length));
    Symbol(kLengths, static_cast<int32_t>(code));
    DistanceBits(distance, code);
}

std::vector<uint8_t> ChunkTokenWriter::Finish(uint32_t unpackedSize) {
    std::vector<uint32_t> words = words_;
    // The last bits move to the top of their word. Working on a copy of words_ lets the stream go
    // on after Finish.
    if (bitCount_ > 0) words.push_back(current_ << (32 - bitCount_));
    std::vector<uint8_t> out(8 + words.size() * 4);
    PutLe32(out, 0, unpackedSize);
    PutLe32(out, 4, static_cast<uint32_t>(out.size()));
    for (size_t i = 0; i < words.size(); ++i) PutLe32(out, 8 + 4 * i, words[i]);
    return out;
}

std::vector<uint8_t> PackChunk(const uint8_t* data, uint32_t size, bool literalsOnly) {
    if (size > kChunkSize) return {};
    std::vector<uint8_t> packed;
    if (!literalsOnly) packed = PackWithCopies(data, size);
    if (literalsOnly || packed.size() > kMaxPackedChunk) packed = PackLiterals(data, size);
    if (packed.size() > kMaxPackedChunk) return {};
    return packed;
}

std::vector<uint8_t> WriteCbed(const uint8_t* data, size_t size, const CbedOptions& options) {
    if (size > 0xFFFFFFFFu) return {};
    // Rounds up: 70000 bytes make 2 chunks, the second of 4464; no input makes 0 chunks and a bare
    // header.
    const uint32_t chunks = static_cast<uint32_t>((size + kChunkSize - 1) / kChunkSize);
    ByteWriter w;
    w.U32(0);
    w.U32(static_cast<uint32_t>(size));
    w.Tag("CBED");
    w.U32(chunks);
    w.U32(kChunkSize);
    w.U32(0);
    const size_t table = w.Size();
    w.Pad(4ull * chunks);
    for (uint32_t k = 0; k < chunks; ++k) {
        const size_t at = static_cast<size_t>(k) * kChunkSize;
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kChunkSize, size - at));
        const std::vector<uint8_t> packed = PackChunk(data + at, n, options.literalsOnly);
        if (packed.empty()) return {};
        // The offset counts from the start of the image and points at the chunk's own 12-byte
        // header; with 2 chunks the first is 24 + 8 = 32.
        if (options.recordOffsets) w.PatchU32(table + 4ull * k, static_cast<uint32_t>(w.Size()));
        w.U32(n);
        w.U32(static_cast<uint32_t>(packed.size()));
        w.U32(0);
        w.Bytes(packed);
    }
    return std::move(w.Data());
}

}  // namespace tools
