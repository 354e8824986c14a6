// Riding bike bodies outside the game: a world loaded from bytes without a
// display, a racer with its body, scripted inputs, a line follower for the
// demo track and a hash of a body's state. Used by the bike tool, the ride
// tests and the benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/BikeBody.h"

class RenderDeviceAdapter;

namespace tools {

// Builds the maths tables once, unloads any world and loads this one with
// no display. 0 or the world reader's status.
int32_t LoadRideWorld(const std::vector<uint8_t>& bytes, RenderDeviceAdapter* adapter = nullptr);
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out);

struct Rider {
    RiderModelInstance model;
    RiderEntity owner;
    BikeBody body;
};

HandlingSettings DefaultHandling(float topSpeedSetting = 0.0f);
// Constructs the body at (x, y) facing the given way, released from the start.
void StartRider(Rider* rider, float x, float y, Vec3 facing, const HandlingSettings& handling,
                int32_t kind = BODY_PLAYER, bool released = true);
void StopRider(Rider* rider);

struct RideInputs {
    bool throttle = false, brake = false, left = false, right = false;
    bool leanBack = false, leanForward = false, hop = false;
};
void ApplyInputs(BikeBody* body, const RideInputs& in);

// Steers along the demo track's centre line at full throttle.
RideInputs FollowDemoLine(const BikeBody& body);
// Nearest centre-line position s in [0, 1) of a point.
float DemoLinePosition(float x, float y);

// FNV-1a over every particle's position and velocity bits, the frame, the
// steering and lean state and the flags.
uint64_t HashBikeBody(const BikeBody& body);
// Everything of a body that its steps read or write, as a replay re-derives
// it: the race's tallies (score, laps, the respawn places and the crash
// timer), the presentation (pose snapshots, sounds, particles) and links
// stay out.
uint64_t HashReplayedBody(const BikeBody& body);
// The same fields one by one, by name.
void VisitReplayedBody(const BikeBody& body, const std::function<void(const char*, const void*, size_t)>& visit);

// Lowest height of a point above the terrain for both wheels.
float WheelHeightAboveGround(const BikeBody& body, int32_t wheel);

}  // namespace tools
