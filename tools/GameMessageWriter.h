// Game messages of the network session, every type well formed and in the
// damaged forms a peer could send (short, long, mislabelled), for tests and
// fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct GameMessageSample {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t slot;          // the transport slot it arrives from (0: the transport's own event)
    bool refused = false;  // damaged or forged: a receiver must keep nothing of it
};

// One message: header (size byte = the low 8 bits of the whole size), then the words.
std::vector<uint8_t> WriteGameMessage(uint8_t type, uint8_t senderByte, const std::vector<uint32_t>& words,
                                      uint8_t extra = 0);
std::vector<uint8_t> WriteChatMessage(const std::string& text, uint8_t senderByte);
std::vector<uint8_t> WriteStartGridMessage(uint32_t count, float step);
std::vector<uint8_t> WriteRiderStateMessage(uint8_t senderByte, uint32_t clock, uint8_t fill);
std::vector<uint8_t> WritePlayerJoinedEvent(int32_t slot, const std::string& name, uint8_t fill);

std::vector<GameMessageSample> WriteGameMessageSamples();

// The fuzz target's input: per message the slot, a session byte (bit 0:
// the client's receive path, else the host's), a 16-bit little-endian length, the bytes.
std::vector<uint8_t> JoinGameMessages(const std::vector<GameMessageSample>& samples, uint8_t session);

}  // namespace tools
