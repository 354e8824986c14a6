// The rider-state records carried by replays and the network: the 144-byte
// state of a racer and the 10-byte control record of one step. Both are
// written and read field by field, little-endian.
#pragma once

#include <cstdint>

#include "base/Maths.h"
#include "sim/RiderEntity.h"

struct BikeBody;

// Control bits.
constexpr uint16_t CONTROL_STEER_LEFT = 0x01;
constexpr uint16_t CONTROL_STEER_RIGHT = 0x02;
constexpr uint16_t CONTROL_LEAN_BACK = 0x04;
constexpr uint16_t CONTROL_LEAN_FORWARD = 0x08;
constexpr uint16_t CONTROL_THROTTLE = 0x10;
constexpr uint16_t CONTROL_BRAKE = 0x20;
constexpr uint16_t CONTROL_HOP = 0x40;
constexpr uint16_t CONTROL_ANALOG_STEER = 0x80;
constexpr uint16_t CONTROL_ANALOG_LEAN = 0x100;
constexpr uint16_t CONTROL_BAIL = 0x200;   // network form only

constexpr float CONTROL_AXIS_SCALE = 32700.0f;
constexpr float NET_SLIDE_SCALE = 32500.0f;
constexpr float NET_STEER_SCALE = 1000.0f;

constexpr uint8_t NET_FLAG_RIDING = 0x01;
constexpr uint8_t NET_FLAG_GATE = 0x04;

struct ControlRecord {
    uint16_t bits;
    int16_t axes[4];   // steering, lean, third, fourth x 32700
};

struct RiderNetState {
    Vec3 position[4];
    Vec3 velocity[4];
    Vec3 ragdollPosition;
    Vec3 ragdollVelocity;
    uint16_t slideRamp;     // x 32500
    int16_t steering;       // degrees x 1000
    uint8_t flags;
    uint8_t stunt;
    ControlRecord controls;
    float orderKey;         // lap index x 1000 + track progress
};

// Offsets inside the 144 bytes.
constexpr int32_t NET_STATE_RAGDOLL = 0x60;
constexpr int32_t NET_STATE_SLIDE = 0x78;
constexpr int32_t NET_STATE_STEER = 0x7A;
constexpr int32_t NET_STATE_FLAGS = 0x7C;
constexpr int32_t NET_STATE_STUNT = 0x7D;
constexpr int32_t NET_STATE_CONTROLS = 0x80;
constexpr int32_t NET_STATE_KEY = 0x8C;

void WriteControlRecord(const ControlRecord& c, uint8_t out[CONTROL_RECORD_SIZE]);
void ReadControlRecord(const uint8_t in[CONTROL_RECORD_SIZE], ControlRecord* c);
// Writes every field; the unused bytes are zero.
void WriteRiderNetState(const RiderNetState& s, uint8_t out[RIDER_NET_STATE_SIZE]);
void ReadRiderNetState(const uint8_t in[RIDER_NET_STATE_SIZE], RiderNetState* s);
// Whether a received state may be applied: every float finite, positions
// inside the world box widened by its size, speeds at most 10,000.
bool IsRiderNetStateSane(const RiderNetState& s);

// A float to a 16-bit field, saturating instead of wrapping.
int16_t SaturateToI16(float v);
uint16_t SaturateToU16(float v);

// The game flow's packing calls.
void PackRiderState(const BikeBody* body, ControlRecord* controls);
// The controls as a record carries them: the axes rounded to its steps, the
// flags to 0 or 1. The inputs a record does not carry (bail, the two spins)
// stay as they are.
void RoundControlsToRecord(BikeBody* body);
// Fills positions, velocities, ragdoll point, values, flags and stunt; the
// controls are those of PackRiderState plus bail. Leaves controls and the
// key of `state` alone when `controls` is null.
void PackRiderNetState(const BikeBody* body, RiderNetState* state, ControlRecord* controls);
int32_t UnpackRiderState(BikeBody* body, const ControlRecord* controls);
void UnpackRiderNetState(BikeBody* body, const RiderNetState* state);
