/*
 * Splits values into bytes by shifting, lowest byte first, so the result doesn't depend on the
 * host's byte order, and saves finished buffers to disk.
 */
#include "tools/ByteWriter.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace tools {

void ByteWriter::U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void ByteWriter::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

// Short tags are padded with spaces and longer ones cut to four characters.
void ByteWriter::Tag(std::string_view fourcc) {
    for (size_t i = 0; i < 4; ++i) U8(i < fourcc.size() ? static_cast<uint8_t>(fourcc[i]) : ' ');
}

// The word must already exist: at() throws when the offset reaches past the end.
void ByteWriter::PatchU32(size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    // The error code isn't checked here, because a missing folder makes the open below fail.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace tools
