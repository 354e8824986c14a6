// Writer of the chunked compressed stream format: a 24-byte header, the chunk
// offset table, then 64 KiB chunks packed as literal runs and back copies
// through the same adaptive Huffman models the reader uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct HuffmanModel;

namespace tools {

struct CbedOptions {
    // Fill the offset table; false leaves every entry 0 (unrecorded).
    bool recordOffsets = true;
    // Pack every chunk as literal runs only.
    bool literalsOnly = false;
};

// A whole compressed file image.
std::vector<uint8_t> WriteCbed(const uint8_t* data, size_t size, const CbedOptions& options = {});
inline std::vector<uint8_t> WriteCbed(const std::vector<uint8_t>& data, const CbedOptions& options = {}) {
    return WriteCbed(data.data(), data.size(), options);
}

// The packed bytes of one chunk of at most 65536 bytes: U, P, then the bit
// stream. Falls back to literal runs when the copies would pack larger than a
// chunk may be; empty when even that does not fit.
std::vector<uint8_t> PackChunk(const uint8_t* data, uint32_t size, bool literalsOnly = false);

// Writes tokens one by one, for packing and for building exact test streams.
class ChunkTokenWriter {
public:
    ChunkTokenWriter();
    ~ChunkTokenWriter();
    ChunkTokenWriter(const ChunkTokenWriter&) = delete;
    ChunkTokenWriter& operator=(const ChunkTokenWriter&) = delete;

    enum ModelId { kLengths = 0, kLiterals = 1 };

    // A run of literal bytes (at most 255).
    void LiteralRun(const uint8_t* bytes, uint32_t count);
    // A copy of `length` (at most 255) bytes from `distance` (1 to 65535) back.
    void Copy(uint32_t length, uint32_t distance);

    // Lower level: one symbol through a model, the way the reader decodes it.
    // forceEscape sends the escape and the byte even when the symbol has a leaf.
    void Symbol(ModelId model, int32_t symbol, bool forceEscape = false);
    // A distance for a distance code already sent (the raw low bits).
    void DistanceBits(uint32_t distance, uint32_t code);
    void Bits(uint32_t value, int count);

    // U, P and the stream so far, padded to whole 32-bit words.
    std::vector<uint8_t> Finish(uint32_t unpackedSize);
    // Bytes the stream takes so far, with U and P.
    size_t PackedSizeSoFar() const { return 8 + (words_.size() + (bitCount_ ? 1 : 0)) * 4; }

private:
    std::unique_ptr<HuffmanModel> models_[2];
    std::vector<uint32_t> words_;
    uint32_t current_ = 0;
    int bitCount_ = 0;
};

// The distance code for a distance: 0, 1, or the bit length of the distance.
uint32_t DistanceCode(uint32_t distance);

}  // namespace tools
