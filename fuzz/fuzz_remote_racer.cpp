// Rider states from the network fed to a remote racer on a flat world: the
// input is a run of messages, each one byte of sender, four of clock offset
// (signed, from our network clock) and up to 144 bytes of state; after each
// message the racer runs a 10 ms slice, and its crashed rider, when a state
// without the riding flag has thrown it off, runs too. Whatever arrives, the
// racer's bike and ragdoll stay finite and within reach of the widened world
// box, and its lap in 0-8.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/NetSession.h"
#include "net/NetSession.h"
#include "base/ByteOrder.h"
#include "sim/BikeBody.h"
#include "sim/RiderControllers.h"
#include "sim/RiderRagdoll.h"
#include "sim/RiderEntity.h"
#include "tools/BikeRide.h"
#include "tools/FlatWorld.h"
#include "world/ObjectManager.h"
#include "world/World.h"

namespace {

RiderEntity* Racer = nullptr;

bool Inside(const Vec3& p) {
    const WorldBoundsRecord& b = WorldBounds;
    const float wx = b.maxX - b.minX, wy = b.maxY - b.minY, wz = b.maxZ - b.minZ;
    // A received state may be anywhere in the widened box at up to 10,000 a
    // second; the input's slices can carry it at most that far beyond.
    const float reach = 10000.0f * 0.011f * 64.0f * 1024.0f / 149.0f;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && p.x > b.minX - wx - reach &&
           p.x < b.maxX + wx + reach && p.y > b.minY - wy - reach && p.y < b.maxY + wy + reach &&
           p.z > b.minZ - wz - reach && p.z < b.maxZ + wz + reach;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (tools::LoadRideWorld(tools::BuildFlatWorld({})) != 0) __builtin_trap();
    const WorldBoundsRecord& b = WorldBounds;
    if (InitObjectManager(0, 4, 4, 1, b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ) != 0) __builtin_trap();
    RiderEntityDesc d{};
    d.kind = RIDER_KIND_REMOTE;
    d.netSlot = 2;
    d.facing = {0.0f, 1.0f, 0.0f};
    const HandlingSettings h = tools::DefaultHandling();
    uint8_t words[HANDLING_BYTES];
    WriteHandlingSettings(h, words);
    for (int i = 0; i < 12; ++i) d.handling[i] = static_cast<int32_t>(ReadU32LE(words + 4 * i));
    Racer = CreateRiderEntity(&d);
    if (!Racer) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    StartFakeNetSession(1, (size & 1) ? 150 : 100, 1);
    AdvanceNetClock(100000);
    const Vec3 start = {0.0f, 0.0f, 2.0f}, facing = {0.0f, 1.0f, 0.0f};
    // The last input's crashed rider goes first: placing forgets it.
    Racer->body->riding = 1;
    HandleRiderCrash(Racer);
    const HandlingSettings h = Racer->body->handling;
    PlaceBikeBody(Racer->body, &start, &facing, &h);
    std::memset(Racer->payload, 0, sizeof Racer->payload);
    Racer->timeAccount = 0.0f;
    EnterFastFpu();
    size_t at = 0;
    while (at < size) {
        const size_t n = size - at < 149 ? size - at : 149;
        std::vector<uint8_t> m(8 + 144, 0);
        m[0] = static_cast<uint8_t>(m.size());
        m[1] = GM_RIDER_STATE;
        m[2] = data[at];
        if (n >= 5) WriteU32LE(m.data() + 4, GetNetClock() + ReadU32LE(data + at + 1));
        if (n > 5) std::memcpy(m.data() + 8, data + at + 5, n - 5);
        // Short records go out at their own length, as a damaged message would.
        ReceiveGameMessage(m.data(), n == 149 ? m.size() : n + 3);
        AdvanceNetClock(10);
        Racer->object->behaviour(Racer->object, 10, Racer);
        for (int i = 0; i < BIKE_PARTICLES; ++i)
            if (!Inside(Racer->body->spring.particles[i].position)) __builtin_trap();
        if (SceneObject* crashed = Racer->body->crashedRider) {
            crashed->behaviour(crashed, 10, Racer);
            const RiderRagdoll* r = Racer->body->ragdoll;
            for (uint32_t i = 0; r && i < r->spring.particleCount; ++i) {
                const SpringParticle& p = r->spring.particles[i];
                if (!Inside(p.position) || !std::isfinite(p.velocity.x) || !std::isfinite(p.velocity.y) ||
                    !std::isfinite(p.velocity.z))
                    __builtin_trap();
            }
        }
        if (Racer->lapIndex < 0 || Racer->lapIndex >= MAX_LAPS) __builtin_trap();
        at += n;
    }
    LeaveFastFpu();
    StopFakeNetSession();
    return 0;
}
