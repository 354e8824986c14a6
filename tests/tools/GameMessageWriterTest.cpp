// Every written game message into a fresh host and client: the well-formed
// ones change what their receiver keeps, the damaged and forged ones change
// nothing anywhere.
#include "tools/GameMessageWriter.h"

#include "base/ConfigRecord.h"
#include "net/NetSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// All a session keeps that a message may change, as bytes.
std::string Fingerprint(NetGameSession& s, const ConfigRecord& config) {
    // The handlers capture nothing, so the counter has to be static, and it is zeroed here so that
    // one call does not start from the last call's count.
    static int queued;
    queued = 0;
    SetRaceMessageHandler([](const uint8_t*, size_t) { ++queued; });
    SetRacerMessageHandler([](const uint8_t*, size_t) { ++queued; });
    // Running the queue with counting handlers in place turns waiting messages into a number. It
    // also empties the queue, so the fingerprint taken after a message does not count older ones
    // again.
    s.RunQueuedNetMessages();
    SetRaceMessageHandler(nullptr);
    SetRacerMessageHandler(nullptr);
    std::string f;
    auto add = [&](const void* p, size_t n) { f.append(static_cast<const char*>(p), n); };
    NetPlayerInfo* t = s.LockPlayerTable();
    for (int32_t p = 0; p < NET_PLAYERS; ++p) {
        // Fields go in one at a time, so a change to some other part of the player record does not
        // count as an effect.
        add(&t[p].inUse, 4);
        add(t[p].name, sizeof t[p].name);
        add(&t[p].pauseValue, 4);
        add(&t[p].roundTrip, 4);
        add(&t[p].settings.bikeSkinId, 4);
    }
    s.UnlockPlayerTable();
    ChatLines lines;
    s.CopyChatLines(&lines);
    add(&lines, sizeof lines);
    const int32_t flags[] = {s.startRequested.load(), s.gridReceived.load(), s.hostRaceRunning.load(),
                             static_cast<int32_t>(s.netTrackId.load()), queued, static_cast<int32_t>(s.outbox.size()),
                             config.laps, config.timeLimit};
    add(flags, sizeof flags);
    for (auto& r : s.readyFlags) f.push_back(static_cast<char>(r.load()));
    uint8_t state[NET_RIDER_STATE_BYTES];
    // One byte per slot records whether a state could be read; the state's own bytes stay out of
    // the comparison.
    for (int32_t slot = 0; slot < NET_PLAYERS; ++slot) f.push_back(s.ReadRiderState(slot, state, sizeof state) ? 1 : 0);
    return f;
}

}  // namespace

TEST(GameMessageWriter, WellFormedMessagesTakeEffectAndDamagedOnesNone) {
    // Handled below the session or by nobody.
    const std::set<std::string> noEffect = {"unused-21", "clock-reply", "player-created", "slot-revoked", "session-lost"};
    int took = 0;
    for (const tools::GameMessageSample& m : tools::WriteGameMessageSamples()) {
        // New sessions and configs for each sample keep one message's effect from hiding or faking
        // the next one's.
        ConfigRecord hostConfig{}, clientConfig{};
        NetGameSession host(nullptr, &hostConfig), client(nullptr, &clientConfig);
        host.StartInMemory(2, NET_TICK_LAN_MS, 1);
        client.StartInMemory(1, NET_TICK_LAN_MS, 2);
        // Both know slot 2 and 3, so per-slot changes show.
        for (const auto& j : {tools::WritePlayerJoinedEvent(3, "Early3", 9), tools::WritePlayerJoinedEvent(2, "Early2", 9)}) {
            host.HandleGameMessage(j.data(), static_cast<uint32_t>(j.size()), 0);
            client.HandleGameMessage(j.data(), static_cast<uint32_t>(j.size()), 0);
        }
        // Taken after the two joins, so that their own changes are already part of the baseline.
        const std::string hostBefore = Fingerprint(host, hostConfig), clientBefore = Fingerprint(client, clientConfig);
        host.HandleGameMessage(m.bytes.data(), static_cast<uint32_t>(m.bytes.size()), m.slot);
        client.HandleGameMessage(m.bytes.data(), static_cast<uint32_t>(m.bytes.size()), m.slot);
        // Both sessions get the same bytes, and a change in either one counts, since a message may
        // be meant for the host or for the client alone.
        const bool changed = Fingerprint(host, hostConfig) != hostBefore || Fingerprint(client, clientConfig) != clientBefore;
        if (m.refused || noEffect.count(m.name)) {
            EXPECT_FALSE(changed) << m.name;
        } else {
            EXPECT_TRUE(changed) << m.name;
            ++took;
        }
    }
    // Without this an empty or shrunken sample list would pass; at least 16 messages must have had
    // an effect.
    EXPECT_GT(took, 15);
}
