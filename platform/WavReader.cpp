/*
 * Reads wave sounds from files and from blocks already in memory. For a file, LoadWaveData opens
 * it and gets the format through OpenWaveFile, finds the data chunk with FindWaveChunk, copies it
 * with ReadWaveData and closes the file. WaveFile carries the state between these steps: the
 * handle, the file size that bounds the reads, and the count of data bytes already read.
 * FindWaveInBlock instead searches a memory block and returns a pointer into it.
 */
#include "platform/WavReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/ByteOrder.h"
#include "platform/DataStreamOs.h"

namespace {

// Each read seeks to an absolute offset, so callers need not care where the last one ended. A
// range that passes the end fails as a whole instead of giving part of the bytes.
bool ReadAt(WaveFile* f, uint64_t offset, void* buffer, size_t count) {
    if (offset + count > f->fileSize) return false;
    if (std::fseek(f->file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, count, f->file) == count;
}

// Where a chunk's data ends, never past the end of the file.
uint64_t ChunkEnd(const WaveFile* f, const WaveChunk* c) {
    // The sum is made in 64 bits: offset 44 plus a claimed size of 0xFFFFFFF0 would wrap round to
    // 28 in 32 bits.
    return std::min<uint64_t>(static_cast<uint64_t>(c->dataOffset) + c->size, f->fileSize);
}

}  // namespace

// Reads 18 bytes, which the caller must have. Going field by field avoids depending on struct
// padding or the machine's byte order.
WaveFormat DecodeWaveFormat(const uint8_t* p) {
    WaveFormat f;
    f.formatTag = ReadU16LE(p + 0);
    f.channels = ReadU16LE(p + 2);
    f.samplesPerSec = ReadU32LE(p + 4);
    f.avgBytesPerSec = ReadU32LE(p + 8);
    f.blockAlign = ReadU16LE(p + 12);
    f.bitsPerSample = ReadU16LE(p + 14);
    f.extraSize = ReadU16LE(p + 16);
    return f;
}

// The inverse of DecodeWaveFormat: writes 18 bytes, and none of the extra bytes that extraSize may
// announce.
void EncodeWaveFormat(const WaveFormat& f, uint8_t* p) {
    WriteU16LE(p + 0, f.formatTag);
    WriteU16LE(p + 2, f.channels);
    WriteU32LE(p + 4, f.samplesPerSec);
    WriteU32LE(p + 8, f.avgBytesPerSec);
    WriteU16LE(p + 12, f.blockAlign);
    WriteU16LE(p + 14, f.bitsPerSample);
    WriteU16LE(p + 16, f.extraSize);
}

void CloseWaveFile(WaveFile* file) {
    if (file && file->file) std::fclose(file->file);
    // Resetting the record drops the closed handle, so closing twice does no harm.
    if (file) *file = WaveFile{};
}

// Looks at the chunks directly inside parent and takes the first match. The size returned is the
// one the file claims, not cut to the file's end, so callers must check it. On failure out is left
// as it was.
int32_t FindWaveChunk(WaveFile* file, const WaveChunk* parent, uint32_t id, WaveChunk* out) {
    // A RIFF chunk's data starts with its form type.
    uint64_t at = static_cast<uint64_t>(parent->dataOffset) + (parent->id == WaveFourCC('R', 'I', 'F', 'F') ? 4 : 0);
    const uint64_t end = ChunkEnd(file, parent);
    // A header must fit whole before the parent's end. For a RIFF chunk with its data at 8 the
    // walk starts at 12; a 16-byte chunk there puts the next header at 36.
    while (at + 8 <= end) {
        uint8_t header[8];
        if (!ReadAt(file, at, header, sizeof header)) return WAVE_ERR_SHORT_READ;
        const uint32_t chunkId = ReadU32LE(header);
        const uint32_t size = ReadU32LE(header + 4);
        if (chunkId == id) {
            out->id = chunkId;
            out->size = size;
            out->form = 0;
            out->dataOffset = static_cast<uint32_t>(at + 8);
            return 0;
        }
        // Chunks are padded to an even size.
        at += 8 + static_cast<uint64_t>(size) + (size & 1u);
    }
    return WAVE_ERR_CHUNK_NOT_FOUND;
}

// On success the file stays open and the caller must close it; on failure it is closed here and
// format is empty. The format record is 18 bytes plus any extra bytes.
int32_t OpenWaveFile(const char* path, WaveFile* file, std::vector<uint8_t>* format, WaveChunk* riff) {
    *file = WaveFile{};
    format->clear();
    if (!path) return WAVE_ERR_CANNOT_OPEN;
    file->file = OpenStreamFile(path, "rb");
    if (!file->file) return WAVE_ERR_CANNOT_OPEN;

    int32_t result = 0;
    long length = -1;
    if (std::fseek(file->file, 0, SEEK_END) == 0) length = std::ftell(file->file);
    uint8_t header[12];
    WaveChunk fmt;
    uint8_t record[16];
    // The upper bound keeps later offsets within what fseek takes where long has 32 bits.
    if (length < 0 || length > 0x7FFFFFFF) {
        result = WAVE_ERR_CANNOT_OPEN;
        goto fail;
    }
    file->fileSize = static_cast<uint32_t>(length);
    if (!ReadAt(file, 0, header, sizeof header) || ReadU32LE(header) != WaveFourCC('R', 'I', 'F', 'F') ||
        ReadU32LE(header + 8) != WaveFourCC('W', 'A', 'V', 'E')) {
        result = WAVE_ERR_NOT_WAVE;
        goto fail;
    }
    riff->id = ReadU32LE(header);
    riff->size = ReadU32LE(header + 4);
    riff->form = ReadU32LE(header + 8);
    // The data begins right after the id and size, so it includes the form type, which
    // FindWaveChunk skips.
    riff->dataOffset = 8;

    result = FindWaveChunk(file, riff, WaveFourCC('f', 'm', 't', ' '), &fmt);
    if (result != 0) goto fail;
    if (fmt.size < 16 || ChunkEnd(file, &fmt) < static_cast<uint64_t>(fmt.dataOffset) + 16) {
        result = WAVE_ERR_NOT_WAVE;
        goto fail;
    }
    if (!ReadAt(file, fmt.dataOffset, record, sizeof record)) {
        result = WAVE_ERR_SHORT_READ;
        goto fail;
    }
    {
        // The enclosing block keeps this initialised variable out of the way of the earlier gotos,
        // which C++ does not let jump past it.
        uint16_t extra = 0;
        // For PCM an extra size in the file is ignored and stored as 0. Other formats must have
        // the word: with 32 extra bytes the chunk needs at least 50.
        if (ReadU16LE(record) != WAVE_FORMAT_PCM) {
            uint8_t extraWord[2];
            if (fmt.size < 18 || !ReadAt(file, static_cast<uint64_t>(fmt.dataOffset) + 16, extraWord, 2)) {
                result = WAVE_ERR_SHORT_READ;
                goto fail;
            }
            extra = ReadU16LE(extraWord);
            // The extra bytes must lie inside the format chunk.
            if (18u + extra > fmt.size || static_cast<uint64_t>(fmt.dataOffset) + 18 + extra > ChunkEnd(file, &fmt)) {
                result = WAVE_ERR_NOT_WAVE;
                goto fail;
            }
        }
        try {
            format->assign(WAVE_FORMAT_RECORD_SIZE + extra, 0);
        } catch (const std::bad_alloc&) {
            result = WAVE_ERR_NO_MEMORY;
            goto fail;
        }
        std::copy(record, record + 16, format->begin());
        WriteU16LE(format->data() + 16, extra);
        if (extra > 0 && !ReadAt(file, static_cast<uint64_t>(fmt.dataOffset) + 18, format->data() + 18, extra)) {
            result = WAVE_ERR_NOT_WAVE;
            goto fail;
        }
    }
    return 0;

fail:
    format->clear();
    CloseWaveFile(file);
    return result;
}

// Reads on from where the last call stopped: from a 10-byte chunk, requests of 6 give 6, then 4,
// then 0, and the end is not an error. The position is kept in the file, not the chunk, and a
// failed read does not advance it.
int32_t ReadWaveData(WaveFile* file, uint32_t count, uint8_t* buffer, const WaveChunk* data, uint32_t* countRead) {
    *countRead = 0;
    if (!file || !file->file || !data) return WAVE_ERR_CANNOT_OPEN;
    const uint32_t left = data->size > file->dataRead ? data->size - file->dataRead : 0;
    const uint32_t n = std::min(count, left);
    if (n == 0) return 0;
    if (!buffer) return WAVE_ERR_SHORT_READ;
    if (!ReadAt(file, static_cast<uint64_t>(data->dataOffset) + file->dataRead, buffer, n)) return WAVE_ERR_DATA_ENDED;
    file->dataRead += n;
    *countRead = n;
    return 0;
}

int32_t LoadWaveData(const char* path, std::vector<uint8_t>* data, std::vector<uint8_t>* format) {
    data->clear();
    WaveFile file;
    WaveChunk riff;
    int32_t result = OpenWaveFile(path, &file, format, &riff);
    // OpenWaveFile has already closed the file and cleared format.
    if (result != 0) return result;
    WaveChunk chunk;
    uint32_t got = 0;
    result = FindWaveChunk(&file, &riff, WaveFourCC('d', 'a', 't', 'a'), &chunk);
    if (result != 0) goto fail;
    // The size a file claims is checked against the file before anything is allocated.
    if (static_cast<uint64_t>(chunk.dataOffset) + chunk.size > file.fileSize) {
        result = WAVE_ERR_DATA_ENDED;
        goto fail;
    }
    try {
        data->assign(chunk.size, 0);
    } catch (const std::bad_alloc&) {
        result = WAVE_ERR_NO_MEMORY;
        goto fail;
    }
    // An empty data chunk succeeds with no bytes, because a count of 0 returns before the buffer
    // is looked at.
    result = ReadWaveData(&file, chunk.size, data->data(), &chunk, &got);
    if (result == 0 && got != chunk.size) result = WAVE_ERR_DATA_ENDED;
    if (result != 0) goto fail;
    CloseWaveFile(&file);
    return 0;

fail:
    data->clear();
    format->clear();
    CloseWaveFile(&file);
    return result;
}

int32_t FindWaveInBlock(const uint8_t* block, uint32_t size, WaveFormat* format, const uint8_t** data,
                        uint32_t* dataSize) {
    *data = nullptr;
    *dataSize = 0;
    // This is a plain byte search, not a chunk walk, so the block need not start with a RIFF
    // header. The data pointer stays valid only as long as the block does.
    if (!block) return WAVE_ERR_NOT_WAVE;
    const uint8_t* fmt = nullptr;
    // Both searches stop where fewer than 4 bytes remain; a match counts only
    // when what must follow it is inside the block.
    for (uint32_t i = 0; i + 4 <= size; ++i) {
        if (std::memcmp(block + i, "fmt ", 4) == 0) {
            if (static_cast<uint64_t>(i) + 8 + 16 <= size && ReadU32LE(block + i + 4) >= 16) fmt = block + i + 8;
            // The first match decides: if it is cut short or too small, no later one is tried.
            break;
        }
    }
    if (!fmt) return WAVE_ERR_NOT_WAVE;
    for (uint32_t j = 0; j + 4 <= size; ++j) {
        if (std::memcmp(block + j, "data", 4) == 0) {
            if (static_cast<uint64_t>(j) + 8 > size) break;
            const uint32_t n = ReadU32LE(block + j + 4);
            // The test above ensures j + 8 is within size, so the subtraction cannot wrap: with
            // size 100 and j 36, up to 56 bytes are accepted.
            if (n > size - (j + 8)) return WAVE_ERR_DATA_ENDED;
            *data = block + j + 8;
            *dataSize = n;
            break;
        }
    }
    if (!*data) return WAVE_ERR_CHUNK_NOT_FOUND;
    // The format is written only once both parts are found. Just 16 bytes of it were checked, so
    // extraSize is set to 0 and not read.
    format->formatTag = ReadU16LE(fmt + 0);
    format->channels = ReadU16LE(fmt + 2);
    format->samplesPerSec = ReadU32LE(fmt + 4);
    format->avgBytesPerSec = ReadU32LE(fmt + 8);
    format->blockAlign = ReadU16LE(fmt + 12);
    format->bitsPerSample = ReadU16LE(fmt + 14);
    format->extraSize = 0;
    return 0;
}
