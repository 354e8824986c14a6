/*
 * Builds game messages as raw byte vectors, sound and damaged, and packs them into one stream for
 * a fuzz target. The writers share a four-byte header of size, type, sender and one extra byte,
 * and differ in what follows it. The sample list calls them for sound messages, then spoils copies
 * or passes odd values, noting for each the slot it arrives from and whether a receiver must
 * refuse it. Joining keeps the slot and bytes but drops the name and the refused mark.
 */
#include "tools/GameMessageWriter.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "net/NetSession.h"

namespace tools {

// The length follows from the word count: six words, as in race-settings, give 4 + 4 * 6 = 28
// bytes, and no words leave a bare header of 4.
std::vector<uint8_t> WriteGameMessage(uint8_t type, uint8_t senderByte, const std::vector<uint32_t>& words,
                                      uint8_t extra) {
    std::vector<uint8_t> m(4 + 4 * words.size(), 0);
    m[0] = static_cast<uint8_t>(m.size());
    m[1] = type;
    m[2] = senderByte;
    m[3] = extra;
    for (size_t i = 0; i < words.size(); ++i) WriteU32LE(m.data() + 4 + 4 * i, words[i]);
    return m;
}

// Text starts at offset 5, after a length byte that counts the closing zero. "hello there" has 11
// characters, so that byte is 12 and the whole message 17 bytes. Text over 254 characters would
// wrap the length byte.
std::vector<uint8_t> WriteChatMessage(const std::string& text, uint8_t senderByte) {
    // Reserved first: GCC 12 sees a false overflow in inserting after a
    // braced start.
    std::vector<uint8_t> m;
    m.reserve(6 + text.size());
    for (uint8_t b : {uint8_t{0}, uint8_t{GM_CHAT}, senderByte, uint8_t{0}, static_cast<uint8_t>(text.size() + 1)})
        m.push_back(b);
    m.insert(m.end(), text.begin(), text.end());
    m.push_back(0);
    // The size byte went in as 0 and can be set only now that the text and its zero are in place.
    m[0] = static_cast<uint8_t>(m.size());
    return m;
}

// The count is written as given and changes neither the buffer size nor the number of floats, so a
// wrong count can be tested in a message of the right length. Floats rise by step: 1.5 gives 0,
// 1.5, 3 and so on.
std::vector<uint8_t> WriteStartGridMessage(uint32_t count, float step) {
    std::vector<uint8_t> m(GM_START_GRID_BYTES, 0);
    m[0] = static_cast<uint8_t>(GM_START_GRID_BYTES & 0xFF);
    m[1] = GM_START_GRID;
    WriteU32LE(m.data() + 4, count);
    for (uint32_t i = 0; i < 3 * GM_START_GRID_POINTS; ++i) WriteF32LE(m.data() + 8 + 4 * i, step * static_cast<float>(i));
    return m;
}

// Everything after the clock keeps the fill byte, so the fields there hold a pattern, not a
// plausible rider.
std::vector<uint8_t> WriteRiderStateMessage(uint8_t senderByte, uint32_t clock, uint8_t fill) {
    std::vector<uint8_t> m(GM_RIDER_STATE_BYTES, fill);
    m[0] = static_cast<uint8_t>(GM_RIDER_STATE_BYTES);
    m[1] = GM_RIDER_STATE;
    m[2] = senderByte;
    m[3] = 0;
    WriteU32LE(m.data() + 4, clock);
    return m;
}

std::vector<uint8_t> WritePlayerJoinedEvent(int32_t slot, const std::string& name, uint8_t fill) {
    std::vector<uint8_t> m(JOINED_PAYLOAD_OFFSET + NET_SETTINGS_BYTES, fill);
    m[0] = static_cast<uint8_t>(m.size());
    m[1] = GM_SYS_PLAYER_JOINED;
    m[2] = m[3] = 0;
    WriteU32LE(m.data() + 4, static_cast<uint32_t>(slot));
    // Clears the fill from the whole name field first. The copy then stops one byte short of its
    // end, so even a name that is too long stays zero-terminated.
    std::memset(m.data() + JOINED_NAME_OFFSET, 0, TRANSPORT_NAME_BYTES);
    std::memcpy(m.data() + JOINED_NAME_OFFSET, name.data(), std::min<size_t>(name.size(), TRANSPORT_NAME_BYTES - 1));
    WriteU32LE(m.data() + JOINED_LENGTH_OFFSET, NET_SETTINGS_BYTES);
    return m;
}

std::vector<GameMessageSample> WriteGameMessageSamples() {
    std::vector<GameMessageSample> s;
    // The slot is where the message arrives from, held apart from the sender byte inside it, so
    // the two can disagree.
    auto add = [&](const char* name, std::vector<uint8_t> bytes, int32_t slot) {
        s.push_back({name, std::move(bytes), slot, false});
    };
    auto refuse = [&](const char* name, std::vector<uint8_t> bytes, int32_t slot) {
        s.push_back({name, std::move(bytes), slot, true});
    };
    add("joined-2", WritePlayerJoinedEvent(2, "Second", 2), 0);
    add("joined-3", WritePlayerJoinedEvent(3, "Third", 3), 0);
    add("chat", WriteChatMessage("hello there", 2), 2);
    add("start-race", WriteGameMessage(GM_START_RACE, 1, {}), 1);
    add("ready", WriteGameMessage(GM_READY, 2, {}), 2);
    add("rider-state", WriteRiderStateMessage(2, 500, 0x3C), 2);
    add("unused-21", WriteGameMessage(GM_UNUSED_21, 2, {1, 2}), 2);
    add("race-phase", WriteGameMessage(GM_RACE_PHASE, 0, {4}), 1);
    add("join-request", WriteGameMessage(GM_JOIN_REQUEST, 2, {}, 1), 2);
    add("race-settings", WriteGameMessage(GM_RACE_SETTINGS, 1, {5, 4, 2, 0, 1, 1001}), 1);
    add("clock-query", WriteGameMessage(GM_RACE_CLOCK_QUERY, 3, {77}), 3);
    add("clock-reply", WriteGameMessage(GM_RACE_CLOCK_REPLY, 0, {77, 1234}, 3), 1);
    add("start-grid", WriteStartGridMessage(40, 1.5f), 1);
    add("lap-time", WriteGameMessage(GM_LAP_TIME, 2, {0, 61000, 61000, 1}), 2);
    add("stunt-score", WriteGameMessage(GM_STUNT_SCORE, 3, {250}), 3);
    add("paused", WriteGameMessage(GM_PLAYER_PAUSED, 2, {1}), 2);
    add("player-created", WriteGameMessage(GM_SYS_PLAYER_CREATED, 1, {4}), 1);
    add("slot-revoked", WriteGameMessage(GM_SLOT_REVOKED, 1, {}), 1);
    add("ping", WriteGameMessage(GM_PING, 0, {0, 1000}), 1);
    add("pong", WriteGameMessage(GM_PONG, 2, {0, 1000}, 1), 2);
    std::vector<uint8_t> data = WriteGameMessage(GM_SYS_PLAYER_DATA, 0, {2, NET_SETTINGS_BYTES});
    // The two words made only 12 bytes; growing the vector adds the payload as sevens and leaves
    // the size byte stale, hence the rewrite after it.
    data.resize(DATA_PAYLOAD_OFFSET + NET_SETTINGS_BYTES, 7);
    data[0] = static_cast<uint8_t>(data.size());
    add("player-data", data, 0);
    add("player-left", WriteGameMessage(GM_SYS_PLAYER_LEFT, 0, {3}), 0);
    add("session-lost", WriteGameMessage(GM_SYS_SESSION_LOST, 0, {}), 0);

    // Damaged: cut short, longer than said, the size byte lying, forged senders.
    auto chatShort = WriteChatMessage("cut", 2);
    // Leaves the header and a length byte promising 4 bytes of text, with none behind it; the size
    // byte still says 9.
    chatShort.resize(5);
    refuse("chat-short", chatShort, 2);
    auto chatLong = WriteChatMessage(std::string(180, 'z'), 2);
    // The length byte claims 250 where 181 bytes follow, while the size byte stays right at 186.
    // This one is not marked refused.
    chatLong[4] = 250;
    add("chat-long", chatLong, 2);
    auto stateShort = WriteRiderStateMessage(2, 600, 1);
    stateShort.resize(100);
    refuse("rider-state-short", stateShort, 2);
    auto stateMislabelled = WriteRiderStateMessage(2, 700, 1);
    stateMislabelled[0] = 60;
    refuse("rider-state-mislabelled", stateMislabelled, 2);
    refuse("grid-41", WriteStartGridMessage(41, 1.0f), 1);
    auto gridShort = WriteStartGridMessage(40, 1.0f);
    gridShort.resize(200);
    refuse("grid-short", gridShort, 1);
    refuse("grid-zero", WriteStartGridMessage(0, 1.0f), 1);
    refuse("settings-laps-9", WriteGameMessage(GM_RACE_SETTINGS, 1, {5, 9, 2, 0, 1, 1001}), 1);
    // Same bytes as the accepted race-settings sample; only the arrival slot differs, 3 instead of
    // 1, so a receiver cannot decide by content or sender byte.
    refuse("settings-from-client", WriteGameMessage(GM_RACE_SETTINGS, 1, {5, 4, 2, 0, 1, 1001}), 3);
    refuse("phase-from-client", WriteGameMessage(GM_RACE_PHASE, 1, {9}), 2);
    refuse("lap-place-9", WriteGameMessage(GM_LAP_TIME, 2, {0, 1, 1, 9}), 2);
    refuse("joined-forged", WritePlayerJoinedEvent(5, "Forged", 5), 2);
    auto pausedShort = WriteGameMessage(GM_PLAYER_PAUSED, 2, {1});
    // The message really has 8 bytes.
    pausedShort[0] = 12;
    refuse("paused-mislabelled", pausedShort, 2);
    refuse("header-only", {4, GM_CHAT, 2, 0}, 2);
    return s;
}

// Each record is four bytes plus the message, so the 17-byte chat from slot 2 becomes 2, session,
// 17, 0 and its bytes. The length comes from the vector, not the message's own size byte, so
// mislabelled samples do not shift the records after them.
std::vector<uint8_t> JoinGameMessages(const std::vector<GameMessageSample>& samples, uint8_t session) {
    std::vector<uint8_t> out;
    for (const GameMessageSample& m : samples) {
        out.push_back(static_cast<uint8_t>(m.slot));
        out.push_back(session);
        out.push_back(static_cast<uint8_t>(m.bytes.size()));
        out.push_back(static_cast<uint8_t>(m.bytes.size() >> 8));
        out.insert(out.end(), m.bytes.begin(), m.bytes.end());
    }
    return out;
}

}  // namespace tools
