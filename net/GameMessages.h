// The game messages every player of a session exchanges. Each starts with a
// four-byte header: size of the whole message, type, sender slot, extra
// byte; the fields that follow are little-endian 32-bit words unless said.
#pragma once

#include <cstdint>

#include "net/TransportEvents.h"

constexpr uint32_t GM_HEADER_BYTES = 4;

constexpr uint8_t GM_CHAT = 13;               // 8-bit length (with its zero) at 4, text at 5
constexpr uint8_t GM_START_RACE = 16;         // host
constexpr uint8_t GM_READY = 17;              // client to host
constexpr uint8_t GM_RIDER_STATE = 19;        // clock at 4, state at 8
constexpr uint8_t GM_UNUSED_21 = 21;
constexpr uint8_t GM_RACE_PHASE = 22;         // host: phase 1-11 at 4
constexpr uint8_t GM_JOIN_REQUEST = 23;       // client to host, extra byte 1
constexpr uint8_t GM_RACE_SETTINGS = 24;      // host: minutes, laps, mode, race running, 1, track id
constexpr uint8_t GM_RACE_CLOCK_QUERY = 25;   // echo at 4
constexpr uint8_t GM_RACE_CLOCK_REPLY = 26;   // echo at 4, race clock at 8, extra byte = asker
constexpr uint8_t GM_START_GRID = 27;         // host: count at 4, 40 points of three floats at 8
constexpr uint8_t GM_LAP_TIME = 28;           // lap index, best lap, lap time, place
constexpr uint8_t GM_STUNT_SCORE = 29;        // score at 4
constexpr uint8_t GM_PLAYER_PAUSED = 31;      // 1 entering the pause menu, 0 leaving it
constexpr uint8_t GM_PONG = 162;              // the ping's words; extra byte = the ping's sender byte

constexpr uint32_t GM_CHAT_MIN_BYTES = 6;
constexpr uint32_t GM_SMALL_BYTES = 8;        // 22, 25, 29, 31, 144: one word
constexpr uint32_t GM_RACE_SETTINGS_BYTES = 28;
constexpr uint32_t GM_RACE_CLOCK_REPLY_BYTES = 12;
constexpr uint32_t GM_PING_BYTES = 12;
constexpr uint32_t GM_LAP_TIME_BYTES = 20;
constexpr uint32_t GM_START_GRID_POINTS = 40;
constexpr uint32_t GM_START_GRID_BYTES = 8 + 12 * GM_START_GRID_POINTS;  // 488; the size byte holds 232
constexpr uint32_t NET_RIDER_STATE_BYTES = 144;
constexpr uint32_t GM_RIDER_STATE_BYTES = 8 + NET_RIDER_STATE_BYTES;

// Race settings a host may hand out; others are dropped.
constexpr int32_t NET_LAPS_MIN = 3, NET_LAPS_MAX = 8;
constexpr int32_t NET_MINUTES_MIN = 1, NET_MINUTES_MAX = 20;
constexpr int32_t NET_MODE_MAX = 2;
constexpr int32_t NET_GRID_MIN = 5;
constexpr uint32_t NET_ROUND_TRIP_MAX_MS = 9999;
