/*
 * Moves a racer's state between the live BikeBody, plain records and little-endian bytes. On the
 * way out the Pack functions scale and saturate values into records and the Write functions lay
 * them out at fixed offsets; on the way in the Read functions restore the records and the Unpack
 * functions put them back on the body. Reading and unpacking check no ranges, so
 * IsRiderNetStateSane has to run between them on a received state. Controls travel in their own
 * record, and the order key is neither packed nor unpacked here, so both are the caller's to
 * handle.
 */
#include "sim/RiderState.h"

#include <cmath>
#include <cstring>

#include "base/ByteOrder.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "sim/Stunts.h"
#include "world/World.h"

namespace {

void WriteVec3(uint8_t* p, const Vec3& v) {
    WriteF32LE(p, v.x);
    WriteF32LE(p + 4, v.y);
    WriteF32LE(p + 8, v.z);
}

Vec3 ReadVec3(const uint8_t* p) { return {ReadF32LE(p), ReadF32LE(p + 4), ReadF32LE(p + 8)}; }

// Infinity minus infinity and NaN minus NaN are both NaN, which equals nothing, so only finite
// values pass. The test depends on strict floating-point rules and fails if the compiler may
// assume finite maths.
bool Finite(float v) { return v - v == 0.0f; }
bool FiniteVec(const Vec3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

}  // namespace

// NaN becomes 0, and the limits are tested before the conversion because an out-of-range value
// would not fit the 16-bit cast. An axis of 1.5 scales to 49050 and is stored as 32767.
int16_t SaturateToI16(float v) {
    if (!(v == v)) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return static_cast<int16_t>(FloatToInt(v));
}

uint16_t SaturateToU16(float v) {
    // Written as a negation so that NaN takes this exit along with zero and negative values.
    if (!(v > 0.0f)) return 0;
    if (v >= 65535.0f) return 65535;
    return static_cast<uint16_t>(FloatToInt(v));
}

void WriteControlRecord(const ControlRecord& c, uint8_t out[CONTROL_RECORD_SIZE]) {
    WriteU16LE(out, c.bits);
    // The cast keeps the two's complement bits: -32700 is written as 0x8044, and the cast in
    // ReadControlRecord turns it back.
    for (int32_t i = 0; i < 4; ++i) WriteU16LE(out + 2 + 2 * i, static_cast<uint16_t>(c.axes[i]));
}

void ReadControlRecord(const uint8_t in[CONTROL_RECORD_SIZE], ControlRecord* c) {
    c->bits = ReadU16LE(in);
    for (int32_t i = 0; i < 4; ++i) c->axes[i] = static_cast<int16_t>(ReadU16LE(in + 2 + 2 * i));
}

void WriteRiderNetState(const RiderNetState& s, uint8_t out[RIDER_NET_STATE_SIZE]) {
    // No field covers bytes 0x7E-0x7F and 0x8A-0x8B. Clearing them first keeps stale memory out of
    // the record and makes equal states give equal bytes.
    std::memset(out, 0, RIDER_NET_STATE_SIZE);
    for (int32_t i = 0; i < 4; ++i) {
        WriteVec3(out + 12 * i, s.position[i]);
        WriteVec3(out + 0x30 + 12 * i, s.velocity[i]);
    }
    WriteVec3(out + NET_STATE_RAGDOLL, s.ragdollPosition);
    WriteVec3(out + NET_STATE_RAGDOLL + 12, s.ragdollVelocity);
    WriteU16LE(out + NET_STATE_SLIDE, s.slideRamp);
    WriteU16LE(out + NET_STATE_STEER, static_cast<uint16_t>(s.steering));
    out[NET_STATE_FLAGS] = s.flags;
    out[NET_STATE_STUNT] = s.stunt;
    WriteControlRecord(s.controls, out + NET_STATE_CONTROLS);
    WriteF32LE(out + NET_STATE_KEY, s.orderKey);
}

void ReadRiderNetState(const uint8_t in[RIDER_NET_STATE_SIZE], RiderNetState* s) {
    for (int32_t i = 0; i < 4; ++i) {
        s->position[i] = ReadVec3(in + 12 * i);
        s->velocity[i] = ReadVec3(in + 0x30 + 12 * i);
    }
    s->ragdollPosition = ReadVec3(in + NET_STATE_RAGDOLL);
    s->ragdollVelocity = ReadVec3(in + NET_STATE_RAGDOLL + 12);
    s->slideRamp = ReadU16LE(in + NET_STATE_SLIDE);
    s->steering = static_cast<int16_t>(ReadU16LE(in + NET_STATE_STEER));
    s->flags = in[NET_STATE_FLAGS];
    s->stunt = in[NET_STATE_STUNT];
    ReadControlRecord(in + NET_STATE_CONTROLS, &s->controls);
    s->orderKey = ReadF32LE(in + NET_STATE_KEY);
}

bool IsRiderNetStateSane(const RiderNetState& s) {
    const WorldBoundsRecord& b = WorldBounds;
    // Each side of the box is moved out by the full width of that axis: a world from 0 to 1000 in
    // x accepts -1000 to 2000.
    const float wx = b.maxX - b.minX, wy = b.maxY - b.minY, wz = b.maxZ - b.minZ;
    auto inside = [&](const Vec3& p) {
        return p.x >= b.minX - wx && p.x <= b.maxX + wx && p.y >= b.minY - wy && p.y <= b.maxY + wy &&
               p.z >= b.minZ - wz && p.z <= b.maxZ + wz;
    };
    constexpr float kMaxSpeedSquared = 10000.0f * 10000.0f;
    for (int32_t i = 0; i < 4; ++i) {
        // This has to come before the speed test, where a NaN sum would compare as not greater and
        // slip through.
        if (!FiniteVec(s.position[i]) || !FiniteVec(s.velocity[i])) return false;
        if (!inside(s.position[i])) return false;
        const Vec3& v = s.velocity[i];
        // Compares squares to avoid a root. A huge finite speed overflows to infinity, which is
        // still above the limit and is refused.
        if (v.x * v.x + v.y * v.y + v.z * v.z > kMaxSpeedSquared) return false;
    }
    // The ragdoll gets no box or speed test, since PackRiderNetState sends zeros for it when there
    // is no crashed rider, and the origin need not lie inside the world.
    if (!FiniteVec(s.ragdollPosition) || !FiniteVec(s.ragdollVelocity)) return false;
    // The four points are one bike: none on top of another, none far apart.
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = i + 1; j < 4; ++j) {
            const float dx = s.position[i].x - s.position[j].x, dy = s.position[i].y - s.position[j].y,
                        dz = s.position[i].z - s.position[j].z;
            // Squared distance of the pair, accepted from 0.25 to 20 units apart: points 0.1 apart
            // give 0.01, below 0.0625, and the state is refused.
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (!(d2 >= 0.25f * 0.25f && d2 <= 20.0f * 20.0f)) return false;
        }
    // The key may be NaN (the lap then stays); anything else must be finite.
    return true;
}

// Bail is not packed here; PackRiderNetState adds that bit for the network form.
void PackRiderState(const BikeBody* b, ControlRecord* c) {
    if (!c) return;
    uint16_t bits = 0;
    if (b->steerLeft) bits |= CONTROL_STEER_LEFT;
    if (b->steerRight) bits |= CONTROL_STEER_RIGHT;
    if (b->leanBack) bits |= CONTROL_LEAN_BACK;
    if (b->leanForward) bits |= CONTROL_LEAN_FORWARD;
    if (b->throttle) bits |= CONTROL_THROTTLE;
    if (b->brake) bits |= CONTROL_BRAKE;
    if (b->hop) bits |= CONTROL_HOP;
    if (b->analogSteering) bits |= CONTROL_ANALOG_STEER;
    if (b->analogLean) bits |= CONTROL_ANALOG_LEAN;
    c->bits = bits;
    // A full axis of 1.0 becomes 32700, just under the 16-bit limit, and 0.5 becomes 16350.
    c->axes[0] = SaturateToI16(b->axes[AXIS_STEER] * CONTROL_AXIS_SCALE);
    c->axes[1] = SaturateToI16(b->axes[AXIS_LEAN] * CONTROL_AXIS_SCALE);
    c->axes[2] = SaturateToI16(b->axes[AXIS_THIRD] * CONTROL_AXIS_SCALE);
    c->axes[3] = SaturateToI16(b->axes[AXIS_FOURTH] * CONTROL_AXIS_SCALE);
}

// Either output may be null. A body without particles leaves the state untouched while the
// controls are still packed; otherwise at least four particles are needed.
void PackRiderNetState(const BikeBody* b, RiderNetState* s, ControlRecord* c) {
    if (s && b->spring.particles) {
        for (int32_t i = 0; i < 4; ++i) {
            s->position[i] = b->spring.particles[i].position;
            s->velocity[i] = b->spring.particles[i].velocity;
        }
        // Cleared first so that a reused state does not carry the point of an earlier crash.
        s->ragdollPosition = s->ragdollVelocity = Vec3{0.0f, 0.0f, 0.0f};
        if (b->crashedRider && b->ragdoll && b->ragdoll->spring.particles) {
            s->ragdollPosition = b->ragdoll->spring.particles[2].position;
            s->ragdollVelocity = b->ragdoll->spring.particles[2].velocity;
        }
        // The scales set the range: a slide ramp above about 2.016 and a steering angle beyond
        // about 32.767 degrees saturate.
        s->slideRamp = SaturateToU16(b->slideRamp * NET_SLIDE_SCALE);
        s->steering = SaturateToI16(b->steeringAngle * NET_STEER_SCALE);
        s->flags = static_cast<uint8_t>((b->riding ? NET_FLAG_RIDING : 0) | (b->gatePassed ? NET_FLAG_GATE : 0));
        s->stunt = static_cast<uint8_t>(b->stuntNumber);
    }
    if (c) {
        PackRiderState(b, c);
        // Must follow PackRiderState, which overwrites the whole bits field.
        if (b->bail) c->bits |= CONTROL_BAIL;
    }
}

// A null record leaves the inputs as they were and also returns 0. Bail is assigned from its bit
// like the others, so a record made by PackRiderState alone clears it.
int32_t UnpackRiderState(BikeBody* b, const ControlRecord* c) {
    if (!c) return 0;
    b->steerLeft = (c->bits & CONTROL_STEER_LEFT) != 0;
    b->steerRight = (c->bits & CONTROL_STEER_RIGHT) != 0;
    b->leanBack = (c->bits & CONTROL_LEAN_BACK) != 0;
    b->leanForward = (c->bits & CONTROL_LEAN_FORWARD) != 0;
    b->throttle = (c->bits & CONTROL_THROTTLE) != 0;
    b->brake = (c->bits & CONTROL_BRAKE) != 0;
    b->hop = (c->bits & CONTROL_HOP) != 0;
    b->analogSteering = (c->bits & CONTROL_ANALOG_STEER) != 0;
    b->analogLean = (c->bits & CONTROL_ANALOG_LEAN) != 0;
    b->bail = (c->bits & CONTROL_BAIL) != 0;
    constexpr float kInverse = 1.0f / CONTROL_AXIS_SCALE;
    b->axes[AXIS_STEER] = c->axes[0] * kInverse;
    b->axes[AXIS_LEAN] = c->axes[1] * kInverse;
    b->axes[AXIS_THIRD] = c->axes[2] * kInverse;
    b->axes[AXIS_FOURTH] = c->axes[3] * kInverse;
    return 0;
}

// Applies neither the controls, the ragdoll point nor the order key.
void UnpackRiderNetState(BikeBody* b, const RiderNetState* s) {
    SpringBody& sb = b->spring;
    if (!s || !sb.particles || !sb.springs) return;
    for (int32_t i = 0; i < 4; ++i) {
        sb.particles[i].position = s->position[i];
        sb.particles[i].velocity = s->velocity[i];
    }
    // Runs after the positions are in place, since each rest length is measured from them. With a
    // body scale of 1 every spring is then at rest, so the jump to the new positions does not make
    // the bike recoil.
    for (uint32_t i = 0; i < sb.springCount; ++i) {
        Spring& sp = sb.springs[i];
        Vec3 d;
        SubtractVec3(&sb.particles[sp.first].position, &sb.particles[sp.second].position, &d);
        sp.restLength = GetVec3Length(&d) * b->bodyScale;
    }
    b->slideRamp = s->slideRamp * (1.0f / NET_SLIDE_SCALE);
    b->steeringAngle = s->steering * (1.0f / NET_STEER_SCALE);
    b->riding = b->receivedRiding = (s->flags & NET_FLAG_RIDING) != 0;
    b->gatePassed = (s->flags & NET_FLAG_GATE) != 0;
    // A stunt number is passed on only while no trick is set, so repeated states do not request it
    // again during one.
    if (s->stunt != 0 && b->trick == 0) RequestStunt(b, s->stunt);
}
