/*
 * Loads a world from bytes in memory, puts a bike body into it, and turns the body's state into
 * steering choices and hash values. LoadRideWorld comes first, because StartRider takes the start
 * height from the terrain; StopRider undoes the body StartRider built. In between, the result of
 * FollowDemoLine can go to ApplyInputs, which writes it into the body; stepping the simulation is
 * left to the caller. The hash functions only read the body.
 */
#include "tools/BikeRide.h"

#include <functional>

#include <cstdio>
#include <cstring>

#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace tools {

namespace {

// Invariant: pos_ stays within 0..bytes_.size(), so the unsigned subtraction in Read can't wrap.
class BytesStream : public DataStream {
public:
    explicit BytesStream(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    int32_t IsOpen() override { return 1; }
    int32_t Read(void* buffer, uint32_t count) override {
        // A short read copies nothing and jumps to the end, so later non-empty reads fail too
        // until a Seek.
        if (count > bytes_.size() - pos_) {
            pos_ = bytes_.size();
            return kStreamReadError;
        }
        std::memcpy(buffer, bytes_.data() + pos_, count);
        pos_ += count;
        return kStreamOk;
    }
    int32_t Size() override { return static_cast<int32_t>(bytes_.size()); }
    int32_t Tell() override { return static_cast<int32_t>(pos_); }
    int32_t Seek(int32_t offset, int32_t whence) override {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(pos_)
                                                                          : static_cast<int64_t>(bytes_.size());
        const int64_t to = base + offset;
        // The end itself is a valid target: with 100 bytes, -10 from the end gives 90 and 0 gives
        // 100, while 101 from the start is refused and the cursor stays put.
        if (to < 0 || to > static_cast<int64_t>(bytes_.size())) return kStreamSeekError;
        pos_ = static_cast<size_t>(to);
        return kStreamOk;
    }
    int32_t Close() override { return kStreamOk; }

private:
    // Borrowed, not copied: the vector must outlive the stream.
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

bool sTablesBuilt = false;

// Folds raw bytes into a running hash, so the order of calls matters, and floats count by their
// bits: 0.0 and -0.0 hash differently.
void Mix(uint64_t* h, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        *h ^= p[i];
        *h *= 1099511628211ull;
    }
}

}  // namespace

int32_t LoadRideWorld(const std::vector<uint8_t>& bytes, RenderDeviceAdapter* adapter) {
    if (!sTablesBuilt) {
        BuildMathTables();
        sTablesBuilt = true;
    }
    // Each time: a display that came and went since takes the heap with it.
    CreateImageHeap();
    // The old world goes before the new one is read, so a failed load doesn't bring it back.
    UnloadWorld();
    BytesStream stream(bytes);
    return LoadWorldFromStream(&stream, adapter, nullptr);
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Cleared only once the file is open, so a path that can't be opened leaves the caller's bytes
    // alone.
    out->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

HandlingSettings DefaultHandling(float topSpeedSetting) {
    HandlingSettings h{};
    h.controlScheme = 2;
    h.independence = 0.0f;
    h.engineMix = 0.5f;
    h.topSpeed = topSpeedSetting;
    h.airControl = 0.5f;
    h.landingAssist = 0;
    GetSurfaceParams(0, &h.surface);
    return h;
}

// The owner is reset first, since that would wipe its model link, and filled in before
// ConstructBikeBody receives it. That link points into the same Rider, so a copied Rider's owner
// would still refer to the first one's model.
void StartRider(Rider* rider, float x, float y, Vec3 facing, const HandlingSettings& handling, int32_t kind,
                bool released) {
    rider->owner = RiderEntity{};
    rider->model = RiderModelInstance{};
    rider->owner.model = &rider->model;
    rider->owner.facing = {0.0f, 1.0f, 0.0f};
    rider->owner.startPosition = {x, y, GetTerrainHeight(x, y)};
    rider->owner.facing = facing;
    ConstructBikeBody(&rider->body, &rider->owner, &handling, kind);
    if (released) rider->body.beforeStart = 0;
}

void StopRider(Rider* rider) { DestroyBikeBody(&rider->body); }

void ApplyInputs(BikeBody* b, const RideInputs& in) {
    b->throttle = in.throttle;
    b->brake = in.brake;
    b->steerLeft = in.left;
    // Left wins when both are held: steerLeft is set and steerRight cleared.
    b->steerRight = in.right && !in.left;
    b->leanBack = in.leanBack;
    b->leanForward = in.leanForward;
    b->hop = in.hop;
}

// Searches 720 fixed samples by squared distance, so the answer is a multiple of 1/720: sample 180
// gives 0.25, and the largest result, 719/720, stays below 1. The lower index wins a tie.
float DemoLinePosition(float x, float y) {
    // The line sampled once; a search over it costs no trigonometry.
    constexpr int kSamples = 720;
    static float cx[kSamples], cy[kSamples];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < kSamples; ++i) DemoTrackCentre(static_cast<float>(i) / kSamples, &cx[i], &cy[i]);
        built = true;
    }
    float best = 1e30f;
    int bestI = 0;
    for (int i = 0; i < kSamples; ++i) {
        const float d = (cx[i] - x) * (cx[i] - x) + (cy[i] - y) * (cy[i] - y);
        if (d < best) best = d, bestI = i;
    }
    return static_cast<float>(bestI) / kSamples;
}

RideInputs FollowDemoLine(const BikeBody& b) {
    RideInputs in;
    const float s = DemoLinePosition(b.centre.x, b.centre.y);
    // Look ahead along the loop (s rises clockwise? the loop runs with s).
    float tx, ty;
    // Aims about 8.6 samples ahead. Near the loop's end the sum passes 1 (719/720 + 0.012 is about
    // 1.0106), so DemoTrackCentre has to take such values.
    DemoTrackCentre(s + 0.012f, &tx, &ty);
    const float dx = tx - b.centre.x, dy = ty - b.centre.y;
    // Positive when the target lies to the left: forward (0, 1) with the target at offset (-1, 0)
    // gives 0*0 - 1*(-1) = 1.
    const float cross = b.forward.x * dy - b.forward.y * dx;
    const float dot = b.forward.x * dx + b.forward.y * dy;
    const float len = FastSqrt(dx * dx + dy * dy) + 1e-6f;
    const float sine = cross / len;
    in.throttle = true;
    // For a level forward of unit length, 0.04 is a dead band of about 2.3 degrees either side,
    // within which neither direction is pressed.
    if (sine > 0.04f) in.left = true;
    if (sine < -0.04f) in.right = true;
    // Beyond about 30 degrees the throttle is held only below speed 40. The dot test is needed
    // because a target behind can still have a small sine.
    if (dot < 0.0f || sine > 0.5f || sine < -0.5f) in.throttle = b.speed < 40.0f;
    return in;
}

// Hashes chosen members rather than whole structs, which keeps padding between them out. Adding,
// dropping or reordering a field changes the result for the same ride. The body must be
// constructed, as its arrays are read without a null test.
uint64_t HashBikeBody(const BikeBody& b) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        const SpringParticle& p = b.spring.particles[i];
        Mix(&h, &p.position, sizeof p.position);
        Mix(&h, &p.velocity, sizeof p.velocity);
        Mix(&h, &p.contactTimer, sizeof p.contactTimer);
        Mix(&h, &p.contactNormal, sizeof p.contactNormal);
    }
    for (uint32_t i = 0; i < b.spring.springCount; ++i) {
        const Spring& s = b.spring.springs[i];
        Mix(&h, &s.force, sizeof s.force);
        Mix(&h, &s.previousForce, sizeof s.previousForce);
        Mix(&h, &s.lastLength, sizeof s.lastLength);
    }
    const float floats[] = {b.speed, b.steeringAngle, b.steeringRate, b.targetLean, b.leanAngle, b.leanError,
                            b.leanErrorRate, b.slideRamp, b.airMultiplier, b.score, b.wheelGains[0],
                            b.wheelGains[1], b.wheelGains[2], b.wheelGains[3], b.poseTargets[0],
                            b.poseTargets[1], b.poseTargets[2], b.poseTargets[3], b.pendingPoints,
                            b.wobble.offset.x, b.wobble.offset.y, b.wobble.drift.x, b.wobble.drift.y,
                            b.wobble.points};
    Mix(&h, floats, sizeof floats);
    const int32_t ints[] = {b.riding, b.contactBits, b.sliding, b.hopTimer, b.airTimer, b.wasAirborne,
                            b.contactThrottle, b.handling.surface.id, b.trick, b.stuntNumber,
                            b.stuntStartDelay, b.stuntAwardDelay, b.wobbleActive, b.stuntPlaceRule};
    Mix(&h, ints, sizeof ints);
    return h;
}

// Hands out each field as its source text, address and size. Names repeat for array items: each
// particle reports "p.mass", so a caller comparing two bodies has to match fields by call order.
// The addresses point into the live body or its rider's model.
void VisitReplayedBody(const BikeBody& b, const std::function<void(const char*, const void*, size_t)>& visit) {
#define TRELK_FIELD(f) visit(#f, &(f), sizeof(f))
    for (int32_t i = 0; i < BIKE_PARTICLES && b.spring.particles; ++i) {
        const SpringParticle& p = b.spring.particles[i];
        TRELK_FIELD(p.mass);
        TRELK_FIELD(p.inverseMass);
        TRELK_FIELD(p.radius);
        TRELK_FIELD(p.position);
        TRELK_FIELD(p.velocity);
        TRELK_FIELD(p.force);
        TRELK_FIELD(p.contactNormal);
        TRELK_FIELD(p.pinned);
        TRELK_FIELD(p.contactTimer);
    }
    for (uint32_t i = 0; i < b.spring.springCount && b.spring.springs; ++i) {
        const Spring& s = b.spring.springs[i];
        TRELK_FIELD(s.force);
        TRELK_FIELD(s.previousForce);
        TRELK_FIELD(s.lastLength);
        TRELK_FIELD(s.restLength);
        TRELK_FIELD(s.minLength);
        TRELK_FIELD(s.limit);
        TRELK_FIELD(s.enabled);
        TRELK_FIELD(s.restFromCurrent);
    }
    TRELK_FIELD(b.forward); TRELK_FIELD(b.side); TRELK_FIELD(b.up); TRELK_FIELD(b.topForward);
    TRELK_FIELD(b.topSide); TRELK_FIELD(b.topUp); TRELK_FIELD(b.worldUp); TRELK_FIELD(b.rearSide);
    TRELK_FIELD(b.frontSide); TRELK_FIELD(b.driveDirection); TRELK_FIELD(b.contactNormal); TRELK_FIELD(b.centre);
    TRELK_FIELD(b.meanVelocity); TRELK_FIELD(b.previousMeanVelocity); TRELK_FIELD(b.meanAcceleration);
    TRELK_FIELD(b.rearBeforeStep); TRELK_FIELD(b.targetPoint); TRELK_FIELD(b.hopNormal); TRELK_FIELD(b.oneWheelSide);
    TRELK_FIELD(b.wobble.offset); TRELK_FIELD(b.wobble.drift); TRELK_FIELD(b.airSnapshot);
    TRELK_FIELD(b.airMultiplier); TRELK_FIELD(b.pendingPoints); TRELK_FIELD(b.speed); TRELK_FIELD(b.slideStart);
    TRELK_FIELD(b.speedFraction); TRELK_FIELD(b.topSpeedFraction); TRELK_FIELD(b.absSpeedFraction);
    TRELK_FIELD(b.absTopSpeedFraction); TRELK_FIELD(b.rearClearance); TRELK_FIELD(b.pitchMeasure);
    TRELK_FIELD(b.absPitchMeasure); TRELK_FIELD(b.sideAccumulator); TRELK_FIELD(b.foreAftAccumulator);
    TRELK_FIELD(b.poseTargets); TRELK_FIELD(b.topSpeed); TRELK_FIELD(b.driveCutOff); TRELK_FIELD(b.worldScale);
    TRELK_FIELD(b.bodyScale); TRELK_FIELD(b.leanAngle); TRELK_FIELD(b.steeringAngle); TRELK_FIELD(b.targetLean);
    TRELK_FIELD(b.leanError); TRELK_FIELD(b.leanErrorRate); TRELK_FIELD(b.frontWheelAngle);
    TRELK_FIELD(b.rearWheelAngle); TRELK_FIELD(b.slideRamp); TRELK_FIELD(b.axes); TRELK_FIELD(b.steeringRate);
    TRELK_FIELD(b.previousHeight); TRELK_FIELD(b.rearSpinRate); TRELK_FIELD(b.frontSpinRate);
    TRELK_FIELD(b.assistPreviousHeight); TRELK_FIELD(b.assistRollError); TRELK_FIELD(b.assistPitchError);
    TRELK_FIELD(b.wheelGains); TRELK_FIELD(b.wobble.points); TRELK_FIELD(b.wobble.nudgeStep);
    TRELK_FIELD(b.wobble.axes);
    TRELK_FIELD(b.handling.controlScheme); TRELK_FIELD(b.handling.independence); TRELK_FIELD(b.handling.engineMix);
    TRELK_FIELD(b.handling.topSpeed); TRELK_FIELD(b.handling.airControl); TRELK_FIELD(b.handling.landingAssist);
    TRELK_FIELD(b.handling.surface.id); TRELK_FIELD(b.handling.surface.rolling);
    TRELK_FIELD(b.handling.surface.sideGrip); TRELK_FIELD(b.handling.surface.bumpiness);
    TRELK_FIELD(b.handling.surface.softness);
    // A count of 3 reports three values and a count of 12 only ten, so the number of calls can
    // differ between bodies.
    for (int32_t i = 0; i < b.sideLeanHistory.count && i < 10; ++i) TRELK_FIELD(b.sideLeanHistory.values[i]);
    TRELK_FIELD(b.sideLeanHistory.count); TRELK_FIELD(b.sideLeanHistory.start);
    TRELK_FIELD(b.noLandingAssist); TRELK_FIELD(b.airSteps); TRELK_FIELD(b.airControlArmed);
    TRELK_FIELD(b.stickMoved); TRELK_FIELD(b.beforeStart); TRELK_FIELD(b.trick); TRELK_FIELD(b.stuntStartDelay);
    TRELK_FIELD(b.stuntAwardDelay); TRELK_FIELD(b.stuntStartNow); TRELK_FIELD(b.stuntNumber);
    TRELK_FIELD(b.wobbleActive); TRELK_FIELD(b.airTimer); TRELK_FIELD(b.stuntPlaceRule); TRELK_FIELD(b.contactBits);
    TRELK_FIELD(b.previousContactBits); TRELK_FIELD(b.stepsSinceContactChange); TRELK_FIELD(b.wasAirborne);
    TRELK_FIELD(b.contactThrottle); TRELK_FIELD(b.analogSteering); TRELK_FIELD(b.analogLean);
    TRELK_FIELD(b.hasTarget); TRELK_FIELD(b.targetSequence); TRELK_FIELD(b.chosenAlternative);
    TRELK_FIELD(b.offTrackSteps); TRELK_FIELD(b.insideTrackArea); TRELK_FIELD(b.sliding); TRELK_FIELD(b.hopPending);
    TRELK_FIELD(b.riding); TRELK_FIELD(b.throttle); TRELK_FIELD(b.brake); TRELK_FIELD(b.steerLeft);
    TRELK_FIELD(b.steerRight); TRELK_FIELD(b.leanBack); TRELK_FIELD(b.leanForward); TRELK_FIELD(b.hop);
    TRELK_FIELD(b.spinLeft); TRELK_FIELD(b.spinRight); TRELK_FIELD(b.hopTimer); TRELK_FIELD(b.receivedRiding);
    TRELK_FIELD(b.gatePassed); TRELK_FIELD(b.leanTracking); TRELK_FIELD(b.idleCounter);
    // The pose lives in the rider's model and is left out if either link is null. The pointers
    // themselves aren't reported, since addresses differ between runs.
    if (const RiderModelInstance* m = b.owner ? b.owner->model : nullptr) {
        TRELK_FIELD(m->pose);
        TRELK_FIELD(m->clipProgress);
        TRELK_FIELD(m->livePose);
    }
#undef TRELK_FIELD
}

// Ignores the names, so renaming a field keeps the hash, while moving its line in
// VisitReplayedBody changes it. Unlike HashBikeBody, it covers controls such as throttle and
// leaves out the score.
uint64_t HashReplayedBody(const BikeBody& b) {
    uint64_t h = 1469598103934665603ull;
    VisitReplayedBody(b, [&h](const char*, const void* p, size_t n) { Mix(&h, p, n); });
    return h;
}

float WheelHeightAboveGround(const BikeBody& b, int32_t wheel) {
    const SpringParticle& p = b.spring.particles[wheel];
    return p.position.z - GetTerrainHeight(p.position.x, p.position.y);
}

}  // namespace tools
