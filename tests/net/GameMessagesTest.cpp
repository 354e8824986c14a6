// Every game message through one session's receive path: who may send it,
// what it changes, and what a damaged or forged copy changes (nothing).
#include "net/NetSession.h"

#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds raw messages byte by byte, hands them to a session that runs in memory, and checks what
// changed. The builders share a header: size in byte 0, type in byte 1 and the sender's claimed
// number in byte 2, with the 32-bit words of Msg starting at byte 4. Start opens the session and
// joins the other riders, and Deliver passes a message on with the slot the transport reports, 0
// being the transport itself. Some messages act at once on flags, the player table, the chat or
// the outbox. Others wait until Queued runs the main thread's part, so a test must call it before
// it looks at their effects.
std::vector<uint8_t> Msg(uint8_t type, uint8_t senderByte, std::vector<uint32_t> words = {}, size_t size = 0) {
    std::vector<uint8_t> m(4 + 4 * words.size(), 0);
    for (size_t i = 0; i < words.size(); ++i) WriteU32LE(m.data() + 4 + 4 * i, words[i]);
    // Applied after the words are written, so a smaller size cuts the message short. The size byte
    // is set afterwards and agrees with the cut length, which makes shortness the only thing wrong
    // with it.
    if (size) m.resize(size, 0);
    m[0] = static_cast<uint8_t>(m.size());
    m[1] = type;
    m[2] = senderByte;
    return m;
}

// The text starts at byte 5, and byte 4 gives its length with the closing zero, so "hi" has 3
// there. A nonzero lengthByte replaces that value to make a message whose inner length is off.
std::vector<uint8_t> Chat(const std::string& text, uint8_t lengthByte = 0) {
    std::vector<uint8_t> m;
    m.reserve(6 + text.size());  // GCC 12 sees a false overflow in inserting after a braced start
    for (uint8_t b : {uint8_t{0}, uint8_t{GM_CHAT}, uint8_t{0}, uint8_t{0},
                      lengthByte ? lengthByte : static_cast<uint8_t>(text.size() + 1)})
        m.push_back(b);
    m.insert(m.end(), text.begin(), text.end());
    m.push_back(0);
    // Patched last, once the whole length is known.
    m[0] = static_cast<uint8_t>(m.size());
    return m;
}

// The settings are filled with one repeated byte, so each player's can be told apart: a fill of 1
// reads back as 0x01010101.
std::vector<uint8_t> Joined(int32_t slot, const char* name, uint8_t fill) {
    std::vector<uint8_t> m(JOINED_PAYLOAD_OFFSET + NET_SETTINGS_BYTES, fill);
    m[0] = static_cast<uint8_t>(m.size());
    m[1] = GM_SYS_PLAYER_JOINED;
    m[2] = m[3] = 0;
    WriteU32LE(m.data() + 4, static_cast<uint32_t>(slot));
    std::memset(m.data() + JOINED_NAME_OFFSET, 0, 16);
    // Nothing limits this copy; a name must be at most 15 characters to stay in its field and keep
    // a closing zero.
    std::memcpy(m.data() + JOINED_NAME_OFFSET, name, std::strlen(name));
    WriteU32LE(m.data() + JOINED_LENGTH_OFFSET, NET_SETTINGS_BYTES);
    return m;
}

std::vector<uint8_t> Grid(uint32_t count, size_t size = GM_START_GRID_BYTES, float bad = 0.0f) {
    std::vector<uint8_t> m(size, 0);
    // The full size does not fit in a byte, so only its low eight bits are stored, and they stay
    // the same when the vector is made shorter.
    m[0] = static_cast<uint8_t>(GM_START_GRID_BYTES & 0xFF);
    m[1] = GM_START_GRID;
    WriteU32LE(m.data() + 4, count);
    // Each float holds its own byte offset, so the first coordinate of the first point is 8.
    for (size_t i = 8; i + 4 <= size; i += 4) WriteF32LE(m.data() + i, static_cast<float>(i));
    // Offset 20 is the first coordinate of the second point, 8 + 12, so a count of 2 or more
    // covers it. Not-a-number compares unequal to 0 and is written too.
    if (bad != 0.0f && size > 20) WriteF32LE(m.data() + 20, bad);
    return m;
}

class GameMessages : public ::testing::Test {
protected:
    // State 1 is a client and 2 the host. It can be called again within a test: the session's
    // flags, outbox and track number start over, while config keeps its values.
    void Start(int32_t state, int32_t own) {
        session.StartInMemory(state, NET_TICK_LAN_MS, own);
        for (int32_t s = 1; s <= 4; ++s) {
            if (s == own) continue;
            const std::string name = "Rider" + std::to_string(s);
            Deliver(Joined(s, name.c_str(), static_cast<uint8_t>(s)), 0);
        }
    }
    // The slot is what the transport says about the sender and may differ from byte 2 of the
    // message; many tests rest on that difference.
    void Deliver(const std::vector<uint8_t>& m, int32_t slot) {
        session.HandleGameMessage(m.data(), static_cast<uint32_t>(m.size()), slot);
    }
    // Copies the entry while the table is locked, so that the checks run without the lock. Slots
    // count from 1, table entries from 0.
    NetPlayerInfo Player(int32_t slot) {
        NetPlayerInfo* t = session.LockPlayerTable();
        NetPlayerInfo p = t[slot - 1];
        session.UnlockPlayerTable();
        return p;
    }
    // Runs the main thread's share of the work and returns the messages that reached the two race
    // handlers, in order. Messages the session deals with itself, such as race settings, take
    // effect here but are not in the list.
    std::vector<std::vector<uint8_t>> Queued() {
        std::vector<std::vector<uint8_t>> out;
        Seen = &out;
        SetRaceMessageHandler([](const uint8_t* m, size_t n) { Seen->emplace_back(m, m + n); });
        SetRacerMessageHandler([](const uint8_t* m, size_t n) { Seen->emplace_back(m, m + n); });
        session.RunQueuedNetMessages();
        // The handlers write through Seen into a local list, so they are removed before it goes
        // out of reach.
        SetRaceMessageHandler(nullptr);
        SetRacerMessageHandler(nullptr);
        return out;
    }
    // Static because the handlers capture nothing and have no other way to the list.
    static inline std::vector<std::vector<uint8_t>>* Seen = nullptr;
    ConfigRecord config{};
    // Declared after config, whose address it takes, so it is also destroyed first.
    NetGameSession session{nullptr, &config};
};

}  // namespace

TEST_F(GameMessages, JoinedLeftAndDataKeepTheTableWithTheOwnEntryUntouched) {
    Start(1, 2);
    EXPECT_EQ(Player(1).inUse, 1);
    EXPECT_STREQ(Player(1).name, "Rider1");
    EXPECT_EQ(Player(1).settings.bikeSkinId, 0x01010101u);
    EXPECT_EQ(Player(2).inUse, 0) << "the own entry stays out of the loops";
    Deliver(Joined(2, "Impostor", 9), 0);
    EXPECT_EQ(Player(2).inUse, 0);
    // A peer sending the transport's own event types forges nothing.
    Deliver(Joined(6, "Forged", 9), 3);
    EXPECT_EQ(Player(6).inUse, 0);

    std::vector<uint8_t> data(DATA_PAYLOAD_OFFSET + 4, 0);
    data[0] = static_cast<uint8_t>(data.size());
    data[1] = GM_SYS_PLAYER_DATA;
    WriteU32LE(data.data() + 4, 3);
    // Claims 400 bytes but brings 4. The word that came is taken and the rest is set to zero, so
    // nothing is read past the message and no setting from the join lingers.
    WriteU32LE(data.data() + DATA_LENGTH_OFFSET, 400);  // claims more than it holds
    WriteU32LE(data.data() + DATA_PAYLOAD_OFFSET, 77);
    Deliver(data, 0);
    EXPECT_EQ(Player(3).settings.bikeSkinId, 77u);
    EXPECT_EQ(Player(3).settings.riderSkinId, 0u) << "beyond the payload counts as zero";

    NetPlayerInfo* t = session.LockPlayerTable();
    // Marks slot 4 as racing, so that its leaving is seen to clear this flag as well as inUse.
    t[3].inRace = 1;
    session.UnlockPlayerTable();
    Deliver(Msg(GM_SYS_PLAYER_LEFT, 0, {4}), 0);
    EXPECT_EQ(Player(4).inUse, 0);
    EXPECT_EQ(Player(4).inRace, 0);
}

TEST_F(GameMessages, NamesAndChatKeepOnlyDrawableGlyphs) {
    Start(2, 1);
    Deliver(Joined(5, "Bad\x01Name\xF0", 5), 0);
    EXPECT_STREQ(Player(5).name, "Bad Name ");
    // 0x7F is drawable and stays; 0x1F and 0xC8 each become one space, so the text keeps its
    // length.
    Deliver(Chat("hi\x7F\x1Fthere\xC8"), 5);
    ChatLines lines;
    session.CopyChatLines(&lines);
    EXPECT_STREQ(lines.lines[CHAT_LINES - 1], "hi\x7F there ");
    EXPECT_EQ(static_cast<uint8_t>(lines.lines[CHAT_LINES - 2][0]), CHAT_HEADER_MARK);
    // One of the two spaces is the replaced last character of the name, the other belongs to the
    // header's frame.
    EXPECT_STREQ(lines.lines[CHAT_LINES - 2] + 1, "- Bad Name  -");
}

TEST_F(GameMessages, ChatScrollsByTwoCutsLongTextAndNeverReadsPastTheMessage) {
    Start(2, 1);
    // Each message takes two lines, a header and its text, with the newest at the bottom. Ten
    // messages make 20 lines for 17 places, so the first three go: both lines of message 1 and the
    // header of message 2.
    for (int i = 1; i <= 10; ++i) Deliver(Chat("line " + std::to_string(i)), 2);
    ChatLines lines;
    session.CopyChatLines(&lines);
    EXPECT_STREQ(lines.lines[0], "line 2") << "the oldest shown is the ninth-newest's text";
    EXPECT_STREQ(lines.lines[16], "line 10");
    EXPECT_STREQ(lines.lines[15] + 1, "- Rider2 -");

    Deliver(Chat(std::string(200, 'x'), 201), 2);
    session.CopyChatLines(&lines);
    EXPECT_EQ(std::strlen(lines.lines[16]), CHAT_TEXT_MAX);

    // A length byte that claims more than arrived: only what arrived is read.
    std::vector<uint8_t> cut = {7, GM_CHAT, 0, 0, 120, 'o', 'k'};
    Deliver(cut, 2);
    session.CopyChatLines(&lines);
    EXPECT_STREQ(lines.lines[16], "ok");

    // In turn: no sender, a slot outside the table, a message that ends before its text, and a
    // size byte of 40 on 7 bytes. The last differs from the cut message above, whose size byte was
    // true: a wrong inner length is tolerated, a wrong outer size drops the message.
    struct Bad {
        std::vector<uint8_t> m;
        int32_t slot;
    } bad[] = {{Chat("from nobody"), 0}, {Chat("from slot 9"), 9}, {{5, GM_CHAT, 0, 0, 1}, 2}, {{40, GM_CHAT, 0, 0, 2, 'a', 0}, 2}};
    for (const Bad& b : bad) Deliver(b.m, b.slot);
    ChatLines after;
    session.CopyChatLines(&after);
    EXPECT_EQ(std::memcmp(&lines, &after, sizeof lines), 0);
}

TEST_F(GameMessages, HostMessagesCountOnlyFromSlotOneAndClientMessagesOnlyAtTheHost) {
    struct Case {
        const char* what;
        int32_t state, own, from;
        std::vector<uint8_t> m;
        bool takes;
    };
    // A start or a grid must come from slot 1 and reach a client; a ready must come from a
    // player's slot and reach the host. The refused cases also rely on Start having cleared the
    // flag set by the case before.
    const Case cases[] = {
        {"start from the host", 1, 2, 1, Msg(GM_START_RACE, 1), true},
        {"start from a client", 1, 2, 3, Msg(GM_START_RACE, 1), false},
        {"start at the host", 2, 1, 2, Msg(GM_START_RACE, 1), false},
        {"ready at the host", 2, 1, 3, Msg(GM_READY, 3), true},
        {"ready at a client", 1, 2, 3, Msg(GM_READY, 3), false},
        {"ready from slot 0", 2, 1, 0, Msg(GM_READY, 3), false},
        {"grid from the host", 1, 2, 1, Grid(40), true},
        {"grid from a client", 1, 2, 3, Grid(40), false},
    };
    for (const Case& c : cases) {
        Start(c.state, c.own);
        Deliver(c.m, c.from);
        // Each type has its own flag; readyFlags[2] belongs to slot 3, as the array counts from 0.
        const bool took = c.m[1] == GM_START_RACE ? session.startRequested.load() != 0
                          : c.m[1] == GM_READY    ? session.readyFlags[2].load() != 0
                                                  : session.gridReceived.load() != 0;
        EXPECT_EQ(took, c.takes) << c.what;
    }
}

TEST_F(GameMessages, RacePhaseSettingsLapsAndScoresWaitForTheMainThread) {
    Start(1, 2);
    Deliver(Msg(GM_RACE_PHASE, 0, {4}), 1);
    Deliver(Msg(GM_RACE_PHASE, 0, {4}), 3);    // not the host
    Deliver(Msg(GM_RACE_PHASE, 0, {12}), 1);   // no such phase
    Deliver(Msg(GM_LAP_TIME, 7, {0, 50000, 50000, 2}), 3);  // sender byte says 7: the transport says 3
    Deliver(Msg(GM_LAP_TIME, 3, {0, 50000, 50000, 9}), 3);  // place 9
    Deliver(Msg(GM_LAP_TIME, 3, {0, 50000, 50000, 0}), 3);  // place 0
    Deliver(Msg(GM_STUNT_SCORE, 4, {1234}), 4);
    Deliver(Msg(GM_STUNT_SCORE, 4, {1234}), 0);   // no sender
    // The words are time limit 5, laps 4, event mode 2, race running 1, one more word, and track
    // 1001.
    Deliver(Msg(GM_RACE_SETTINGS, 1, {5, 4, 2, 1, 1, 1001}), 1);
    EXPECT_EQ(config.laps, 0) << "nothing changes on the receive thread";
    const auto seen = Queued();
    // Of nine messages five are dropped. The settings are the tenth: they change config but go to
    // neither handler, which leaves three.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0][1], GM_RACE_PHASE);
    EXPECT_EQ(seen[1][1], GM_LAP_TIME);
    EXPECT_EQ(seen[1][2], 3) << "the sender is the transport's slot";
    EXPECT_EQ(seen[2][1], GM_STUNT_SCORE);
    EXPECT_EQ(config.timeLimit, 5);
    EXPECT_EQ(config.laps, 4);
    EXPECT_EQ(config.eventMode, 2);
    EXPECT_EQ(session.hostRaceRunning.load(), 1);
    EXPECT_EQ(session.netTrackId.load(), 1001u);
}

TEST_F(GameMessages, RaceSettingsOutOfRangeAreDroppedWhole) {
    // One value per row is out of range: laps of 2 and 9, a time limit of 0 and 21, an event mode
    // of 3 and -1. The other values must not be taken over either.
    const std::vector<uint32_t> bad[] = {{5, 2, 1, 0, 1, 7}, {5, 9, 1, 0, 1, 7}, {0, 4, 1, 0, 1, 7},
                                         {21, 4, 1, 0, 1, 7}, {5, 4, 3, 0, 1, 7}, {5, 4, 0xFFFFFFFF, 0, 1, 7}};
    for (const auto& words : bad) {
        Start(1, 2);
        // Start leaves config alone, so a known value is set for each row; 6 occurs in none of
        // them.
        config.laps = 6;
        Deliver(Msg(GM_RACE_SETTINGS, 1, words), 1);
        Queued();
        EXPECT_EQ(config.laps, 6);
        EXPECT_EQ(session.netTrackId.load(), 0u);
    }
    Start(1, 2);
    // Twenty bytes hold the header and four words. All of those are in range, but the track number
    // is missing, so the message is refused.
    Deliver(Msg(GM_RACE_SETTINGS, 1, {5, 4, 1, 0, 1, 7}, 20), 1);  // short
    Queued();
    EXPECT_EQ(session.netTrackId.load(), 0u);
}

TEST_F(GameMessages, TheHostAnswersAJoinRequestWithItsSettings) {
    Start(2, 1);
    config.timeLimit = 7;
    config.laps = 5;
    config.eventMode = 1;
    session.netTrackId = 1002;
    Deliver(Msg(GM_JOIN_REQUEST, 2), 2);
    EXPECT_TRUE(session.outbox.empty()) << "answered on the main thread";
    Queued();
    ASSERT_EQ(session.outbox.size(), 1u);
    const auto& a = session.outbox[0];
    ASSERT_EQ(a.bytes.size(), GM_RACE_SETTINGS_BYTES);
    EXPECT_EQ(a.bytes[1], GM_RACE_SETTINGS);
    EXPECT_EQ(a.bytes[2], 1);
    // The answer has the layout the clients read, word i at byte 4 + 4 * i: time limit, laps,
    // event mode, race running, and the track at byte 24.
    EXPECT_EQ(ReadU32LE(a.bytes.data() + 4), 7u);
    EXPECT_EQ(ReadU32LE(a.bytes.data() + 8), 5u);
    EXPECT_EQ(ReadU32LE(a.bytes.data() + 12), 1u);
    EXPECT_EQ(ReadU32LE(a.bytes.data() + 16), 0u);
    EXPECT_EQ(ReadU32LE(a.bytes.data() + 24), 1002u);
    // Addressed to slot 0, not to slot 2, which asked.
    EXPECT_EQ(a.slot, 0);
    EXPECT_EQ(a.guaranteed, 1) << "from the lobby";

    // The running flag comes from this hook, which is shared by all sessions and so is taken out
    // again right after use.
    SetRaceRunningSource([] { return 1; });
    Deliver(Msg(GM_JOIN_REQUEST, 2), 2);
    Queued();
    SetRaceRunningSource(nullptr);
    ASSERT_EQ(session.outbox.size(), 2u);
    EXPECT_EQ(session.outbox[1].guaranteed, 0) << "while a race runs";
    EXPECT_EQ(ReadU32LE(session.outbox[1].bytes.data() + 16), 1u);

    Start(1, 2);
    Deliver(Msg(GM_JOIN_REQUEST, 3), 3);
    Queued();
    EXPECT_TRUE(session.outbox.empty()) << "a client does not answer";
}

TEST_F(GameMessages, StartGridNeedsItsPointsFiniteAndIsTakenOncePerRace) {
    struct Case {
        const char* what;
        std::vector<uint8_t> m;
        int32_t count;
    };
    // A grid needs 5 to 40 points, 12 bytes each after an 8-byte head. Five fit exactly into 8 +
    // 60 bytes, so a short message will do if it covers its count; ten need 128 bytes and get 116,
    // so that one is dropped.
    const Case cases[] = {
        {"40 points", Grid(40), 40},
        {"5 points in a short message", Grid(5, 8 + 60), 5},
        {"41 points", Grid(41), 0},
        {"no points", Grid(0), 0},
        {"4 points", Grid(4), 0},
        {"shorter than its count", Grid(10, 8 + 12 * 9), 0},
        {"not a number", Grid(20, GM_START_GRID_BYTES, std::numeric_limits<float>::quiet_NaN()), 0},
        {"infinite", Grid(20, GM_START_GRID_BYTES, std::numeric_limits<float>::infinity()), 0},
    };
    for (const Case& c : cases) {
        Start(1, 2);
        Deliver(c.m, 1);
        float points[3 * GM_START_GRID_POINTS];
        EXPECT_EQ(session.ReceivedStartGrid(points), c.count) << c.what;
        EXPECT_EQ(session.gridReceived.load(), c.count ? 1 : 0) << c.what;
        if (c.count) {
            EXPECT_EQ(points[0], 8.0f) << c.what;
        }
    }
    Start(1, 2);
    Deliver(Grid(40), 1);
    // A different count makes it visible which of the two grids is held.
    auto second = Grid(6);
    Deliver(second, 1);
    // Passing null asks for the count without copying points.
    EXPECT_EQ(session.ReceivedStartGrid(nullptr), 40) << "a later copy changes nothing";
    // The next race's start clears it as it comes, ahead of the next grid.
    const std::vector<uint8_t> start = {4, GM_START_RACE, 1, 0};
    Deliver(start, 1);
    EXPECT_EQ(session.gridReceived.load(), 0);
    Deliver(second, 1);
    EXPECT_EQ(session.ReceivedStartGrid(nullptr), 6);
    // The main thread takes the start (and resets the race's states) only
    // after the grid may have come: the grid stays.
    session.ResetRaceNetState();
    EXPECT_EQ(session.ReceivedStartGrid(nullptr), 6);
    // A start clears the grid only when slot 1 sends it.
    Deliver(start, 2);
    EXPECT_EQ(session.ReceivedStartGrid(nullptr), 6) << "a start from another player";
}

// The pong carries the ping's time word back unchanged at byte 8 and names the answering player,
// 3, in byte 2. It goes only to the slot that asked, without a delivery guarantee.
TEST_F(GameMessages, PingsAreAnsweredToTheirSlotAndPongsSetTheRoundTrip) {
    Start(1, 3);
    Deliver(Msg(GM_PING, 0, {0, 12345}), 1);  // the receive thread's ping
    ASSERT_EQ(session.outbox.size(), 1u);
    const auto& pong = session.outbox[0];
    EXPECT_EQ(pong.slot, 1);
    EXPECT_EQ(pong.guaranteed, 0);
    EXPECT_EQ(pong.bytes[1], GM_PONG);
    EXPECT_EQ(pong.bytes[2], 3);
    EXPECT_EQ(pong.bytes[3], 0);
    EXPECT_EQ(ReadU32LE(pong.bytes.data() + 8), 12345u);
    // Eleven bytes lack the last byte of the time word, so there is nothing whole to send back and
    // the outbox does not grow.
    Deliver(Msg(GM_PING, 2, {0, 1}, 11), 2);
    EXPECT_EQ(session.outbox.size(), 1u) << "short ping";

    // A pong from far in the past shows 9999 at most; the slot is the transport's.
    Deliver(Msg(GM_PONG, 7, {0, 0x80000000u}), 2);
    EXPECT_EQ(Player(2).roundTrip, NET_ROUND_TRIP_MAX_MS);
    EXPECT_EQ(Player(7).roundTrip, 0u);
}

TEST_F(GameMessages, PauseValuesHoldTheRaceOnlyWhileConnected) {
    Start(1, 2);
    EXPECT_EQ(session.IsPlayerPending(), 0);
    Deliver(Msg(GM_PLAYER_PAUSED, 4, {1}), 4);
    EXPECT_EQ(session.IsPlayerPending(), 1);
    Deliver(Msg(GM_PLAYER_PAUSED, 4, {0}), 4);
    EXPECT_EQ(session.IsPlayerPending(), 0);
    // Set pending again, so that the 0 below can come only from the change of the own slot.
    Deliver(Msg(GM_PLAYER_PAUSED, 4, {1}), 4);
    session.rec.localSlot = 0;
    EXPECT_EQ(session.IsPlayerPending(), 0) << "own slot 0";
}

TEST_F(GameMessages, RiderStatesTakeTheNewestFromTheTransportSlotAcrossTheWrap) {
    Start(1, 2);
    std::vector<uint8_t> m(GM_RIDER_STATE_BYTES, 0x5A);
    m[0] = static_cast<uint8_t>(GM_RIDER_STATE_BYTES);
    m[1] = GM_RIDER_STATE;
    m[2] = 6;  // the byte is not believed
    uint8_t out[NET_RIDER_STATE_BYTES];
    // The third tick is smaller as a plain number but lies 0x20 after 0xFFFFFFF0 once the counter
    // wraps, so it counts as newer.
    const uint32_t ticks[] = {0xFFFFFF00u, 0xFFFFFFF0u, 0x10u};
    for (uint32_t t : ticks) {
        WriteU32LE(m.data() + 4, t);
        Deliver(m, 3);
        // Index 2 is slot 3, the transport's sender; the return value is the tick of the state
        // read.
        EXPECT_EQ(session.ReadRiderState(2, out, sizeof out), t) << t;
    }
    // Index 5 would be slot 6, which byte 2 claims.
    EXPECT_EQ(session.ReadRiderState(5, out, sizeof out), 0u);
    // 0x08 lies before the 0x10 already taken. The 0 also shows that a state is handed out once:
    // otherwise the read would give 0x10 again.
    WriteU32LE(m.data() + 4, 0x08u);
    Deliver(m, 3);
    EXPECT_EQ(session.ReadRiderState(2, out, sizeof out), 0u) << "older";
    session.ResetRaceNetState();
    // Older than the 0x10 from before, but the reset forgets the last tick, so a new race may
    // begin with a lower one.
    WriteU32LE(m.data() + 4, 0x05u);
    Deliver(m, 3);
    EXPECT_EQ(session.ReadRiderState(2, out, sizeof out), 5u) << "the first after a reset at any tick";
    std::vector<uint8_t> small(8 + 100, 1);
    small[0] = static_cast<uint8_t>(small.size());
    small[1] = GM_RIDER_STATE;
    // Tick 100 is newer than 5, which leaves the size of 108 bytes as the reason for the refusal.
    WriteU32LE(small.data() + 4, 100);
    Deliver(small, 3);
    EXPECT_EQ(session.ReadRiderState(2, out, sizeof out), 0u) << "only whole 144-byte states";
}

TEST_F(GameMessages, UnusedTypesAndShortMessagesChangeNothing) {
    Start(2, 1);
    // The sweep includes the types in use, so it also shows that a size byte that does not match
    // what arrived stops a message before its type matters.
    for (int type = 0; type < 256; ++type) {
        for (size_t size : {2, 4, 7, 30}) {
            // The body is all ones, so a ready or a pause taken by mistake would leave a nonzero
            // value behind.
            std::vector<uint8_t> m(size, 0x01);
            m[0] = static_cast<uint8_t>(size + 1);  // one byte more than arrived
            if (size >= 2) m[1] = static_cast<uint8_t>(type);
            Deliver(m, 2);
        }
    }
    EXPECT_TRUE(Queued().empty());
    EXPECT_TRUE(session.outbox.empty());
    for (int32_t p = 0; p < NET_PLAYERS; ++p) EXPECT_EQ(session.readyFlags[p].load(), 0);
    EXPECT_EQ(Player(2).pauseValue, 0);
}

TEST_F(GameMessages, TheClientSendsOnItsFirstStepTheHostAfterAWholePeriod) {
    struct Case {
        int32_t client;
        std::vector<int32_t> due;  // send-due after each 10 ms step
    } cases[] = {{1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}}, {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}}};
    for (const Case& c : cases) {
        session.StartInMemory(c.client ? 1 : 2, NET_TICK_LAN_MS, c.client ? 2 : 1);
        // A client starts with a full period already on its phase, so the first 10 ms make it due;
        // the host starts from 0 and is due at the tenth step.
        session.rec.tickPhase = c.client ? NET_TICK_LAN_MS : 0;
        for (size_t i = 0; i < c.due.size(); ++i) {
            session.AdvanceNetClock(10);
            // The client is next due at step index 9, not 10: the 10 ms beyond the first period
            // are carried over, and a phase set back to 0 would send one step late.
            EXPECT_EQ(session.IsNetSendDue(), c.due[i]) << "client " << c.client << " step " << i;
        }
        // The clock adds up every step whether or not a send was due: 11 steps make 110.
        EXPECT_EQ(session.GetNetClock(), 10u * c.due.size());
    }
}
