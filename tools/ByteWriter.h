// Little-endian byte assembly shared by every format writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v);
    void Bytes(const void* data, size_t size);
    void Bytes(const std::vector<uint8_t>& data) { Bytes(data.data(), data.size()); }
    // Four-character tags are written in the order they read.
    void Tag(std::string_view fourcc);
    // Overwrites a 32-bit word written earlier (sizes known only later).
    void PatchU32(size_t offset, uint32_t v);
    void Pad(size_t count, uint8_t value = 0) { bytes_.insert(bytes_.end(), count, value); }

    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Data() const { return bytes_; }
    std::vector<uint8_t>& Data() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Writes a whole file, creating missing parent folders. Returns false on failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace tools
