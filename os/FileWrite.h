// Whole files written so that no reader ever sees half of one: the bytes go
// to a temporary file beside the name, are flushed to disk, and only then
// take the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

enum class FileWriteStatus { Written, Exists, Failed };

// Creates a file under a name that must not exist yet; an existing file is
// left as it is (Exists). Nothing is left behind on failure.
FileWriteStatus WriteNewFileAtomic(const std::string& path, const uint8_t* data, size_t size);
// Writes a file, replacing what the name held before in one step.
FileWriteStatus WriteFileAtomic(const std::string& path, const uint8_t* data, size_t size);

}  // namespace os
