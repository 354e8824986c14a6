/*
 * Serves one logical byte stream from a file that is either raw or split into packed chunks of up
 * to 64 KB. For a compressed stream, position_ is the offset in the unpacked data, chunkBuffer_
 * holds one decoded chunk, bufferPosition_ is the place inside it, and nextChunk_ numbers the
 * chunk whose header lies at the file position. Read drains the buffer and calls LoadChunk for
 * more; Seek jumps through chunkOffsets_ or walks chunk headers. The file position and nextChunk_
 * must move together, since LoadChunk trusts the pair. UnpackMemoryImage applies the same format
 * to a file already in memory.
 */
#include "platform/DataStream.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/ByteOrder.h"
#include "platform/ChunkDecoder.h"
#include "platform/DataStreamOs.h"

namespace {

// Shared by all streams: one chunk is read and decoded at a time.
struct StreamScratch {
    uint8_t packed[kMaxPackedChunk];
    uint8_t unpacked[kChunkSize];
};

StreamScratch g_scratch;

CbedHeader ParseHeader(const uint8_t* b) {
    // The values are listed in the field order of CbedHeader, so the two must change together; b
    // must hold all 24 bytes.
    return {ReadU32LE(b), ReadU32LE(b + 4), ReadU32LE(b + 8), ReadU32LE(b + 12), ReadU32LE(b + 16), ReadU32LE(b + 20)};
}

// A chunk count and a total that agree: every chunk but the last is full.
bool ChunkCountFits(uint32_t chunks, uint32_t total) {
    if (chunks == 0) return total == 0;
    // Computed in 64 bits so that a huge chunk count cannot wrap. With 3 chunks, full is 131072
    // and totals from 131073 to 196608 pass.
    const uint64_t full = static_cast<uint64_t>(chunks - 1) * kChunkSize;
    return total > full && total <= full + kChunkSize;
}

// Needs a header that passed ChunkCountFits, or the subtraction could wrap. A total of 150000 in 3
// chunks gives 65536, 65536 and 18928.
uint32_t ExpectedChunkSize(const CbedHeader& h, uint32_t index) {
    if (index + 1 < h.chunkCount) return kChunkSize;
    return h.totalSize - (h.chunkCount - 1) * kChunkSize;
}

}  // namespace

DataStream::DataStream() = default;

DataStream::DataStream(const char* name, const char* mode, int32_t compressed) { Open(name, mode, compressed, 0, -1); }

DataStream::~DataStream() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    ReleaseBuffers();
}

// The pointers are cleared so that a second call does nothing, as when the destructor runs after
// Close.
void DataStream::ReleaseBuffers() {
    delete[] chunkBuffer_;
    chunkBuffer_ = nullptr;
    delete[] chunkOffsets_;
    chunkOffsets_ = nullptr;
}

int32_t DataStream::IsOpen() { return file_ != nullptr ? 1 : 0; }

int32_t DataStream::Open(const char* name, const char* mode, int32_t compressed, uint32_t baseOffset, int32_t size) {
    // An open stream is refused before any field changes, so it goes on working.
    if (file_) return kStreamAlreadyOpen;
    if (!name || !mode) return kStreamCannotOpen;
    FILE* f = OpenStreamFile(name, mode);
    if (!f) return kStreamCannotOpen;
    file_ = f;
    baseOffset_ = baseOffset;
    size_ = size;
    compressed_ = compressed;
    position_ = 0;
    bufferPosition_ = 0;
    nextChunk_ = 0;
    header_ = {};
    chunkHeader_ = {};
    if (std::strchr(mode, 'r')) {
        // For reading, the caller's flag is dropped: the file's own header decides, and
        // DetectFormat sets 1 only once the table and buffer exist.
        compressed_ = 0;
        const int32_t status = DetectFormat();
        if (status != kStreamOk) {
            // Closing here leaves the object as if never opened, so Open can be tried again;
            // buffers that DetectFormat already allocated are freed too.
            std::fclose(file_);
            file_ = nullptr;
            ReleaseBuffers();
            compressed_ = 0;
            size_ = -1;
            return status;
        }
    }
    return kStreamOk;
}

// A header that doesn't match means a raw file and is no error; a header that matches but
// contradicts the file makes the open fail.
int32_t DataStream::DetectFormat() {
    if (std::fseek(file_, static_cast<long>(baseOffset_), SEEK_SET) != 0) return kStreamCannotOpen;
    uint8_t raw[kCbedHeaderSize];
    const size_t got = std::fread(raw, 1, sizeof raw, file_);
    const CbedHeader h = got == sizeof raw ? ParseHeader(raw) : CbedHeader{};
    if (got != sizeof raw || h.magic != kCbedMagic || h.chunkSize != kChunkSize) {
        // A file shorter than the header has hit its end by now. Flags and position are reset so
        // that the first raw Read starts at the base offset.
        std::clearerr(file_);
        if (std::fseek(file_, static_cast<long>(baseOffset_), SEEK_SET) != 0) return kStreamCannotOpen;
        return kStreamOk;
    }
    // The table must fit the file before it is allocated.
    const int64_t length = FileLength();
    // Three chunks at base 0 put the end of the table at 24 + 12 = 36, where the first chunk
    // header begins.
    const uint64_t tableEnd = static_cast<uint64_t>(baseOffset_) + kCbedHeaderSize + 4ull * h.chunkCount;
    // The cap on totalSize keeps offsets within the int32_t that Size and Tell return.
    if (length < 0 || tableEnd > static_cast<uint64_t>(length) || !ChunkCountFits(h.chunkCount, h.totalSize) ||
        h.totalSize > 0x7FFFFFFFu)
        return kStreamReadError;
    header_ = h;
    chunkOffsets_ = new (std::nothrow) uint32_t[h.chunkCount ? h.chunkCount : 1];
    chunkBuffer_ = new (std::nothrow) uint8_t[kChunkSize];
    if (!chunkOffsets_ || !chunkBuffer_) return kStreamReadError;
    for (uint32_t i = 0; i < h.chunkCount; ++i) {
        uint8_t word[4];
        if (std::fread(word, 1, 4, file_) != 4) return kStreamReadError;
        const uint64_t at = ReadU32LE(word);
        // Stored offsets count from the base. Zero marks an unknown place and must stay zero, or
        // adding the base would turn it into a false offset.
        const uint64_t absolute = at == 0 ? 0 : at + baseOffset_;
        if (absolute > 0xFFFFFFFFull) return kStreamReadError;
        chunkOffsets_[i] = static_cast<uint32_t>(absolute);
    }
    compressed_ = 1;
    position_ = 0;
    bufferPosition_ = 0;
    nextChunk_ = 0;
    // The table has just been read, so the file stands at chunk 0. The result can be ignored:
    // after a failure chunkHeader_ still says 0 bytes, so the first Read tries again and reports
    // the error.
    LoadChunk();
    return kStreamOk;
}

// Measures the whole file, including what lies before the base offset, then goes back to where it
// was. Returns -1 on failure or when the length exceeds an int32_t.
int32_t DataStream::FileLength() {
    if (!file_) return 0;
    const long here = std::ftell(file_);
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file_);
    std::fseek(file_, here, SEEK_SET);
    if (end < 0 || end > 0x7FFFFFFFL) return -1;
    return static_cast<int32_t>(end);
}

// Loads the chunk whose header is at the current file position. On failure
// the stream, the file position included, stays at the last good chunk.
int32_t DataStream::LoadChunk() {
    const long p = std::ftell(file_);
    if (p < 0) return kStreamReadError;
    auto fail = [&] {
        std::clearerr(file_);
        std::fseek(file_, p, SEEK_SET);
        return kStreamReadError;
    };
    const uint32_t index = nextChunk_;
    // Also catches the chunkCount + 1 that Seek leaves after a move to the end.
    if (index >= header_.chunkCount) return fail();
    uint8_t raw[kCbedChunkHeaderSize];
    if (std::fread(raw, 1, sizeof raw, file_) != sizeof raw) return fail();
    const CbedChunkHeader ch{ReadU32LE(raw), ReadU32LE(raw + 4), ReadU32LE(raw + 8)};
    // The lower limit covers the two repeated sizes read below, the upper one is the room in
    // g_scratch.packed. The exact unpacked size matters because Seek finds a chunk by dividing the
    // offset by 65536.
    if (ch.packedSize < 8 || ch.packedSize > kMaxPackedChunk || ch.unpackedSize != ExpectedChunkSize(header_, index))
        return fail();
    if (std::fread(g_scratch.packed, 1, ch.packedSize, file_) != ch.packedSize) return fail();
    if (ReadU32LE(g_scratch.packed) != ch.unpackedSize || ReadU32LE(g_scratch.packed + 4) != ch.packedSize) return fail();
    if (DecodeChunk(g_scratch.packed, ch.packedSize, g_scratch.unpacked) != 0) return fail();
    // Copied only after a successful decode, so a damaged chunk leaves the previous one intact in
    // chunkBuffer_.
    std::memcpy(chunkBuffer_, g_scratch.unpacked, ch.unpackedSize);

    const uint32_t at = static_cast<uint32_t>(p);
    // A table entry that disagrees is only reported; the place the chunk was really read from
    // replaces it.
    if (chunkOffsets_[index] != 0 && chunkOffsets_[index] != at)
        Winprintf("pos was %X now %X", chunkOffsets_[index], at);
    chunkOffsets_[index] = at;
    // From here the buffer holds chunk nextChunk_ - 1, which Seek relies on.
    ++nextChunk_;
    bufferPosition_ = 0;
    chunkHeader_ = ch;
    return kStreamOk;
}

// Walks over the chunk at the current file position, recording its offset.
int32_t DataStream::SkipChunk() {
    // Only the header is read: chunkBuffer_ and chunkHeader_ keep the chunk decoded last.
    const long p = std::ftell(file_);
    if (p < 0 || nextChunk_ >= header_.chunkCount) return kStreamSeekError;
    uint8_t raw[kCbedChunkHeaderSize];
    if (std::fread(raw, 1, sizeof raw, file_) != sizeof raw) {
        std::clearerr(file_);
        std::fseek(file_, p, SEEK_SET);
        return kStreamSeekError;
    }
    const uint32_t packedSize = ReadU32LE(raw + 4);
    const int64_t end = static_cast<int64_t>(p) + kCbedChunkHeaderSize + packedSize;
    // Seeking past the end of a file can succeed, so the end is compared with the length first. A
    // FileLength of -1 also lands here.
    if (packedSize < 8 || packedSize > kMaxPackedChunk || end > FileLength() ||
        std::fseek(file_, static_cast<long>(end), SEEK_SET) != 0) {
        std::fseek(file_, p, SEEK_SET);
        return kStreamSeekError;
    }
    if (chunkOffsets_[nextChunk_] == 0) chunkOffsets_[nextChunk_] = static_cast<uint32_t>(p);
    ++nextChunk_;
    return kStreamOk;
}

int32_t DataStream::Read(void* buffer, uint32_t count) {
    if (!file_) return kStreamNotOpen;
    if (!compressed_) {
        if (count == 0) return kStreamOk;
        // A short raw read counts as a failure, though the file position has moved past the bytes
        // that were there.
        if (!buffer || std::fread(buffer, 1, count, file_) != count) {
            std::clearerr(file_);
            return kStreamReadError;
        }
        return kStreamOk;
    }
    // A request that runs past the end is refused whole, before any byte is copied. The sum is
    // 64-bit so that a large count cannot wrap.
    if (position_ >= header_.totalSize || static_cast<uint64_t>(position_) + count > header_.totalSize)
        return kStreamReadError;
    if (count > 0 && !buffer) return kStreamReadError;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t left = count;
    while (left > 0) {
        // Reading 1000 bytes from position 65000 takes 536 from chunk 0, then finds 0 available,
        // loads chunk 1 and takes the other 464.
        const uint32_t avail =
            chunkHeader_.unpackedSize > bufferPosition_ ? chunkHeader_.unpackedSize - bufferPosition_ : 0;
        if (avail == 0) {
            if (LoadChunk() != kStreamOk) return kStreamReadError;
            continue;
        }
        const uint32_t take = avail < left ? avail : left;
        std::memcpy(out, chunkBuffer_ + bufferPosition_, take);
        out += take;
        left -= take;
        bufferPosition_ += take;
        position_ += take;
    }
    return kStreamOk;
}

int32_t DataStream::Write(const void* buffer, uint32_t count) {
    if (!file_) return kStreamNotOpen;
    // Forgets the cached length so that the next Size measures the file again.
    size_ = -1;
    if (count == 0) return kStreamOk;
    if (!buffer || std::fwrite(buffer, 1, count, file_) != count) return kStreamWriteError;
    return kStreamOk;
}

int32_t DataStream::Size() {
    if (!file_) return 0;
    // A size passed to Open wins over both the header and the file length; -1 means not known yet.
    if (size_ != -1) return size_;
    if (compressed_) {
        size_ = static_cast<int32_t>(header_.totalSize);
    } else {
        const int32_t length = FileLength();
        // The failure isn't cached, so a later call measures again.
        if (length < 0) return 0;
        size_ = length;
    }
    return size_;
}

int32_t DataStream::Tell() {
    if (!file_) return 0;
    if (compressed_) return static_cast<int32_t>(position_);
    const long at = std::ftell(file_);
    if (at < 0) return 0;
    return static_cast<int32_t>(at - static_cast<long>(baseOffset_));
}

bool DataStream::OffsetsRise() const {
    for (uint32_t i = 1; i < header_.chunkCount; ++i) {
        // Entries from the first unknown one on are not compared.
        if (chunkOffsets_[i] == 0) break;
        if (chunkOffsets_[i] <= chunkOffsets_[i - 1]) return false;
    }
    return true;
}

int32_t DataStream::Seek(int32_t offset, int32_t whence) {
    if (!file_) return kStreamNotOpen;
    if (!compressed_) {
        // Stays 1 for an unknown whence, which makes the call fail.
        int failed = 1;
        if (whence == 0) {
            const int64_t target = static_cast<int64_t>(offset) + baseOffset_;
            failed = target < 0 || target > 0x7FFFFFFF || std::fseek(file_, static_cast<long>(target), SEEK_SET) != 0;
        } else if (whence == 1) {
            failed = std::fseek(file_, offset, SEEK_CUR) != 0;
        } else if (whence == 2) {
            failed = std::fseek(file_, offset, SEEK_END) != 0;
        }
        return failed ? kStreamSeekError : kStreamOk;
    }

    const uint32_t chunks = header_.chunkCount;
    if (chunks >= 2 && !OffsetsRise()) {
        Winprintf("Bad position buffer\n");
        return kStreamSeekError;
    }
    // For whence 2 the offset counts back from the end here: size 1000 and offset 10 give 990.
    int64_t target;
    if (whence == 0)
        target = offset;
    else if (whence == 1)
        target = static_cast<int64_t>(position_) + offset;
    else if (whence == 2)
        target = static_cast<int64_t>(Size()) - offset;
    else
        return kStreamSeekError;
    const int64_t size = Size();
    if (target < 0 || target > size) return kStreamSeekError;

    // On any failure the stream stays where it was.
    const long savedFile = std::ftell(file_);
    // Saved together with the file position, because LoadChunk takes the header found there to be
    // that of chunk nextChunk_.
    const uint32_t savedNext = nextChunk_;
    auto fail = [&] {
        std::clearerr(file_);
        std::fseek(file_, savedFile, SEEK_SET);
        nextChunk_ = savedNext;
        return kStreamSeekError;
    };

    if (target == size) {
        // Walking the remaining chunks records the offsets still missing from the table.
        while (nextChunk_ < chunks)
            if (SkipChunk() != kStreamOk) return fail();
        position_ = static_cast<uint32_t>(target);
        bufferPosition_ = 0;
        // One past the usual end value: skipped chunks were not decoded, so the test for a chunk
        // already in the buffer must not match the last one.
        nextChunk_ = chunks + 1;
        return kStreamOk;
    }

    // Target 140000 gives chunk 2 and, further down, buffer position 140000 - 131072 = 8928.
    const uint32_t k = static_cast<uint32_t>(target >> 16);
    if (k >= chunks) return kStreamSeekError;
    // The wanted chunk is already decoded, so only the two positions change.
    if (nextChunk_ >= 1 && k == nextChunk_ - 1) {
        position_ = static_cast<uint32_t>(target);
        bufferPosition_ = static_cast<uint32_t>(target) - k * kChunkSize;
        return kStreamOk;
    }
    if (chunkOffsets_[k] != 0) {
        if (std::fseek(file_, static_cast<long>(chunkOffsets_[k]), SEEK_SET) != 0) return fail();
        nextChunk_ = k;
        if (LoadChunk() != kStreamOk) return fail();
    } else {
        Winprintf("Shouldn't execute\n");
        // If k lies ahead, the walk can go on from the current chunk; otherwise it has to start
        // further back.
        if (k < nextChunk_ || nextChunk_ > chunks) {
            // Walking starts from the nearest chunk below k whose place is known.
            uint32_t from = 0;
            // With no known chunk below k, the walk starts at chunk 0, right behind the table.
            uint32_t at = baseOffset_ + kCbedHeaderSize + 4 * chunks;
            for (uint32_t j = k; j-- > 0;) {
                if (chunkOffsets_[j] != 0) {
                    from = j;
                    at = chunkOffsets_[j];
                    break;
                }
            }
            if (std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0) return fail();
            nextChunk_ = from;
        }
        // Each step stores an offset, so later seeks to these chunks can jump directly.
        while (nextChunk_ < k)
            if (SkipChunk() != kStreamOk) return fail();
        if (LoadChunk() != kStreamOk) return fail();
    }
    position_ = static_cast<uint32_t>(target);
    bufferPosition_ = static_cast<uint32_t>(target) - k * kChunkSize;
    return kStreamOk;
}

int32_t DataStream::Close() {
    if (!file_) return kStreamNotOpen;
    std::fclose(file_);
    file_ = nullptr;
    ReleaseBuffers();
    compressed_ = 0;
    size_ = -1;
    return kStreamOk;
}

int32_t DataStream::GetFileDescriptor() { return file_ ? fileno(file_) : -1; }

// Checks only the order of the known offsets; no chunk is read or decoded.
int32_t DataStream::CheckIntegrity() {
    if (!file_) return kStreamNotOpen;
    if (!compressed_) return kStreamOk;
    if (header_.chunkCount >= 2 && !OffsetsRise()) {
        Winprintf("File Integrity Lost\n");
        return kStreamSeekError;
    }
    return kStreamOk;
}

int32_t DataStream::IsCompressed() { return compressed_; }

int32_t DataStream::RawSize() {
    if (!file_ || !compressed_) return 0;
    const int32_t length = FileLength();
    return length < 0 ? 0 : length;
}

// Chunks are taken one after another, and the offset table is skipped unread. The result is the
// complete data or nullptr.
uint8_t* UnpackMemoryImage(const uint8_t* image, uint32_t imageSize, uint32_t* sizeOut) {
    if (sizeOut) *sizeOut = 0;
    if (!image || imageSize < kCbedHeaderSize) return nullptr;
    const CbedHeader h = ParseHeader(image);
    if (h.magic != kCbedMagic || h.chunkSize != kChunkSize || !ChunkCountFits(h.chunkCount, h.totalSize)) return nullptr;
    const uint64_t tableEnd = kCbedHeaderSize + 4ull * h.chunkCount;
    if (tableEnd > imageSize) return nullptr;
    // At least one byte is requested, so an empty image still returns a block and nullptr keeps
    // meaning failure.
    auto* block = static_cast<uint8_t*>(std::malloc(h.totalSize ? h.totalSize : 1));
    if (!block) return nullptr;
    uint64_t at = tableEnd;
    uint32_t out = 0;
    for (uint32_t index = 0; out < h.totalSize; ++index) {
        if (index >= h.chunkCount || at + kCbedChunkHeaderSize > imageSize) break;
        const uint32_t u = ReadU32LE(image + at);
        const uint32_t p = ReadU32LE(image + at + 4);
        const uint64_t packedAt = at + kCbedChunkHeaderSize;
        // The order of the tests matters: p is bounded against the image before the repeated sizes
        // are read, and u is checked before DecodeChunk writes u bytes into the block.
        if (u != ExpectedChunkSize(h, index) || p < 8 || p > kMaxPackedChunk || packedAt + p > imageSize ||
            ReadU32LE(image + packedAt) != u || ReadU32LE(image + packedAt + 4) != p ||
            DecodeChunk(image + packedAt, p, block + out) != 0)
            break;
        out += u;
        at = packedAt + p;
    }
    // Each break above leaves out short of the total, which is how damage is noticed here.
    if (out != h.totalSize) {
        std::free(block);
        return nullptr;
    }
    if (sizeOut) *sizeOut = h.totalSize;
    return block;
}

void Winprintf(const char* format, ...) {
    char text[2080];
    va_list args;
    va_start(args, format);
    // Text beyond 2079 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ShowWinprintfBox(text);
}
