// A recorded ride sent as rider states and fed to a remote racer through a
// network that delays, loses and reorders them; damaged states are refused.
#include "tests/sim/RiderTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "net/NetSession.h"
#include "base/ByteOrder.h"
#include "world/AiTrack.h"

namespace {

using rider_test::RiderWorldTest;

// A state message held between the two halves of the delay test: Record fills it, then the test
// adds the lateness to the stamp and swaps only the bytes. The stamps therefore stay in rising
// order, which the delivery loop needs because it stops at the first one not yet due.
struct Sent {
    uint32_t at;   // our clock when it was sent
    std::vector<uint8_t> bytes;
};

float Distance(Vec3 a, Vec3 b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Skips the 8-byte message header and averages the four particle positions with weight 0.25 each.
// The delay test takes the same mean from the racer's own payload, so the two centres can be
// compared.
Vec3 StateCentre(const std::vector<uint8_t>& message) {
    RiderNetState s;
    ReadRiderNetState(message.data() + 8, &s);
    Vec3 c = {0, 0, 0};
    for (const Vec3& p : s.position) c = {c.x + p.x * 0.25f, c.y + p.y * 0.25f, c.z + p.z * 0.25f};
    return c;
}

class RemoteRiderTest : public RiderWorldTest {
protected:
    // Rides the local player for `slices` slices and keeps what it sent and where it was.
    void Record(int slices) {
        StartFakeNetSession(2, 100, 1);
        PlayerInputRecord input{};
        RiderEntityDesc d = Desc(RIDER_KIND_PLAYER, 0.0f, -1000.0f);
        d.input = &input;
        RiderEntity* p = Make(d);
        p->body->beforeStart = 0;
        for (int i = 0; i < slices; ++i) {
            input.actions[ACTION_THROTTLE] = 1;
            // Steers in blocks of 150 slices: straight for slices 0-149, left for 150-299,
            // straight again, then left. The path bends, so a racer that merely ran straight on
            // would drift from it.
            input.actions[ACTION_LEFT] = (i / 150) % 2;
            AdvanceNetClock(10);
            // The outbox keeps growing, so its size before the slice marks where this slice's
            // messages begin. A slice may send none.
            const size_t before = FakeNetOutbox().size();
            Slices(p, 1);
            truth_.push_back(p->body->centre);
            for (size_t k = before; k < FakeNetOutbox().size(); ++k)
                sent_.push_back({GetNetClock(), FakeNetOutbox()[k].bytes});
        }
        Forget(p);
        DestroyRiderEntity(p);
    }
    std::vector<Sent> sent_;
    // One centre per slice, so index i here is the same moment as slice i of the playback.
    std::vector<Vec3> truth_;
};

TEST_F(RemoteRiderTest, DelayedLostAndReorderedStatesAreHeldAndApproached) {
    Record(600);
    ASSERT_GT(sent_.size(), 50u);
    // The network: 30 ms late, every fifth lost, every seventh pair swapped.
    std::vector<Sent> wire;
    for (size_t i = 0; i < sent_.size(); ++i) {
        // Drops indices 4, 9, 14 and so on. With 51 states sent, the fewest the check above lets
        // through, 41 remain.
        if (i % 5 == 4) continue;
        wire.push_back(sent_[i]);
        wire.back().at += 30;
    }
    for (size_t i = 6; i + 1 < wire.size(); i += 7) std::swap(wire[i].bytes, wire[i + 1].bytes);

    StartFakeNetSession(1, 100, 2);
    RiderEntityDesc d = Desc(RIDER_KIND_REMOTE, 0.0f, -1000.0f);
    // The third byte of a message is the sender's number, one above its slot: the recording ran as
    // number 1, so its states go to slot 0.
    d.netSlot = 0;
    RiderEntity* r = Make(d);
    size_t next = 0;
    int approached = 0, held = 0;
    Vec3 lastState = r->body->centre;
    bool haveState = false;
    for (size_t i = 0; i < truth_.size(); ++i) {
        AdvanceNetClock(10);
        while (next < wire.size() && wire[next].at <= GetNetClock()) {
            // Just before a state lands: the racer is nearer to it than the
            // last state it had.
            if (haveState) {
                // Measured before the message is handed over, since afterwards the racer could
                // already have been pulled towards it and the comparison would prove nothing.
                const Vec3 incoming = StateCentre(wire[next].bytes);
                ++held;
                if (Distance(r->body->centre, incoming) < Distance(lastState, incoming)) ++approached;
            }
            ReceiveGameMessage(wire[next].bytes.data(), wire[next].bytes.size());
            ++next;
        }
        Slices(r, 1);
        RiderNetState s;
        // Read back from the racer, not from the wire, so a state that it did not take up never
        // counts as its last one.
        ReadRiderNetState(r->payload, &s);
        if (s.flags & NET_FLAG_RIDING) {
            Vec3 c = {0, 0, 0};
            for (const Vec3& p : s.position) c = {c.x + p.x * 0.25f, c.y + p.y * 0.25f, c.z + p.z * 0.25f};
            lastState = c;
            haveState = true;
        }
        if (i > 100) {
            EXPECT_LT(Distance(r->body->centre, truth_[i]), 40.0f) << "slice " << i;
        }
    }
    EXPECT_GT(held, 30);
    // Four in five, kept in whole numbers: of 40 states held, at least 32 must have been
    // approached.
    EXPECT_GE(approached * 10, held * 8) << approached << " of " << held;
    EXPECT_TRUE(r->body->riding);
}

TEST_F(RemoteRiderTest, DamagedStatesChangeNothing) {
    StartFakeNetSession(1, 100, 2);
    RiderEntityDesc d = Desc(RIDER_KIND_REMOTE, 100.0f, 100.0f);
    d.netSlot = 6;
    RiderEntity* r = Make(d);
    Slices(r, 5);
    uint8_t payload[RIDER_NET_STATE_SIZE];
    std::memcpy(payload, r->payload, sizeof payload);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int32_t lapBefore = r->lapIndex;
    struct Damage {
        int32_t offset;
        float value;
    };
    const Damage damages[] = {{0x00, nan}, {0x10, inf}, {0x34, 20000.0f}, {0x04, 1e9f}, {0x60, nan}};
    // Gives each message a later stamp than the one before, so that a refusal comes from the
    // damaged float and not from an old clock.
    uint32_t clock = 100;
    for (const Damage& dmg : damages) {
        RiderNetState s{};
        for (int i = 0; i < 4; ++i) s.position[i] = r->body->spring.particles[i].position;
        s.flags = NET_FLAG_RIDING;
        uint8_t m[8 + RIDER_NET_STATE_SIZE];
        m[0] = sizeof m;
        m[1] = GM_RIDER_STATE;
        m[2] = 7;
        m[3] = 0;
        WriteU32LE(m + 4, GetNetClock() + clock++);
        WriteRiderNetState(s, m + 8);
        // The damage goes in after encoding, so the offset counts bytes of the encoded state
        // behind the 8-byte header and the other fields stay plausible.
        WriteF32LE(m + 8 + dmg.offset, dmg.value);
        ReceiveGameMessage(m, sizeof m);
        Slices(r, 1);
        // Compared as bytes, because a NaN that got through would not compare equal even to itself
        // as a float.
        EXPECT_EQ(std::memcmp(payload, r->payload, sizeof payload), 0) << std::hex << dmg.offset;
        for (int i = 0; i < 4; ++i) {
            const Vec3& p = r->body->spring.particles[i].position;
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
    }
    EXPECT_EQ(r->lapIndex, lapBefore);
    // A sane state with a wild key: the lap is clamped, the target bounded.
    RiderNetState s{};
    for (int i = 0; i < 4; ++i) s.position[i] = r->body->spring.particles[i].position;
    s.flags = NET_FLAG_RIDING;
    s.orderKey = 99999.0f;
    uint8_t m[8 + RIDER_NET_STATE_SIZE];
    m[0] = sizeof m;
    m[1] = GM_RIDER_STATE;
    m[2] = 7;
    m[3] = 0;
    WriteU32LE(m + 4, GetNetClock() + 1000);
    WriteRiderNetState(s, m + 8);
    ReceiveGameMessage(m, sizeof m);
    Slices(r, 1);
    EXPECT_EQ(r->lapIndex, MAX_LAPS - 1);
    EXPECT_LE(r->body->targetSequence, GetAiTrackMaxSequence());
}

}  // namespace
