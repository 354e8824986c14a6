// A chunk body read whole for a reader that decodes it from memory.
#pragma once

#include <cstdint>
#include <vector>

class DataStream;

// Reads size bytes into body. The buffer grows only with what was read, so a
// size word that promises more than the stream holds costs no more memory
// than the stream has. False when the stream ends or fails first.
bool ReadChunkBody(DataStream* stream, uint32_t size, std::vector<uint8_t>* body);
