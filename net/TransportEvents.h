// Game-message types the transport itself uses, and the local events it
// hands the handler in place of the session's system reports. Local events
// never travel on the wire; their layout is this program's own.
#pragma once

#include <cstdint>

constexpr uint8_t GM_SYS_PLAYER_CREATED = 144;
constexpr uint8_t GM_SLOT_REVOKED = 145;
constexpr uint8_t GM_SYS_SESSION_LOST = 146;
constexpr uint8_t GM_SYS_PLAYER_DATA = 147;
constexpr uint8_t GM_SYS_PLAYER_JOINED = 152;
constexpr uint8_t GM_SYS_PLAYER_LEFT = 153;
constexpr uint8_t GM_PING = 161;

constexpr uint32_t TRANSPORT_BUFFER_BYTES = 512;
constexpr uint32_t TRANSPORT_NAME_BYTES = 16;
constexpr int32_t TRANSPORT_MAX_SLOTS = 8;

// Local events: the header (size, type, 0, 0), the slot as a 32-bit word at 4, then
//   GM_SYS_PLAYER_JOINED: name (16 bytes) at 8, payload length at 24, payload at 28;
//   GM_SYS_PLAYER_DATA:   payload length at 8, payload at 12.
// The size byte holds the low 8 bits of the whole length.
constexpr uint32_t JOINED_NAME_OFFSET = 8;
constexpr uint32_t JOINED_LENGTH_OFFSET = 24;
constexpr uint32_t JOINED_PAYLOAD_OFFSET = 28;
constexpr uint32_t DATA_LENGTH_OFFSET = 8;
constexpr uint32_t DATA_PAYLOAD_OFFSET = 12;
