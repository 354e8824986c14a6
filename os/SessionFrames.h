// The frames the session service exchanges: join, answers, the player table,
// relayed messages and discovery. Decoding checks every length against the
// frame and refuses anything that does not fill it exactly.
#pragma once

#include "os/SessionService.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

enum class FrameType : uint8_t {
    Join = 'J',         // guid (instance wanted), text (password)
    Accept = 'A',       // players
    Refuse = 'E',       // reason
    Create = 'C',       // a (request token), text (name), data
    CreatedReply = 'I', // a (token), b (id)
    Created = 'c',      // b (id), text (name), data
    Data = 'D',         // b (id), data
    Destroy = 'X',      // b (id)
    Message = 'M',      // a (from), b (to), data
    Query = 'Q',        // guid (application)
    Listing = 'L',      // guid (instance), a (players), b (maximum), reason (password flag), port, text (name)
};

struct FramePlayer {
    SessionPlayerId id = 0;
    std::string name;
    std::vector<uint8_t> data;
};

struct SessionFrame {
    FrameType type = FrameType::Message;
    uint32_t a = 0;
    uint32_t b = 0;
    uint8_t reason = 0;
    uint16_t port = 0;
    SessionGuid guid{};
    std::string text;
    std::vector<uint8_t> data;
    std::vector<FramePlayer> players;
};

constexpr size_t FRAME_MAX_TEXT = 255;
constexpr size_t FRAME_MAX_DATA = SESSION_MAX_MESSAGE;
constexpr size_t FRAME_MAX_PLAYERS = SESSION_MAX_PLAYERS;

std::vector<uint8_t> EncodeFrame(const SessionFrame& frame);
bool DecodeFrame(const uint8_t* bytes, size_t size, SessionFrame* frame);

}  // namespace os
