/*
 * Builds demo recordings as byte vectors: a 24-byte header, then a stream of records tagged 1 for
 * a keyframe and 2 for controls with a repeat count. SampleDemo joins the Append functions into a
 * small well-formed demo, and DamagedDemo spoils that at fixed offsets, so a change to the record
 * layout has to reach its constants too. RiddenDemo instead simulates a rider and records each
 * step before it is taken.
 */
#include "tools/DemoWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ByteOrder.h"
#include "sim/BikeBody.h"
#include "sim/KeyframeState.h"
#include "tools/BikeRide.h"
#include "tools/gendemo/DemoTrack.h"

namespace tools {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    WriteU32LE(b, v);
    out.insert(out.end(), b, b + 4);
}

void PutF(std::vector<uint8_t>& out, float v) { Put32(out, std::bit_cast<uint32_t>(v)); }

ControlRecord Throttle() {
    ControlRecord c{};
    c.bits = CONTROL_THROTTLE;
    c.axes[0] = c.axes[1] = c.axes[2] = c.axes[3] = 32700;
    return c;
}

}  // namespace

void AppendDemoHeader(std::vector<uint8_t>& out, uint32_t worldId) {
    const uint32_t words[6] = {0, worldId, 1, 0, 0, 125};
    for (uint32_t w : words) Put32(out, w);
}

// Writes 279 bytes: the tag, 8 of skins, 48 of handling, 212 of state and 10 of controls.
// DamagedDemo counts on this size.
void AppendDemoKeyframe(std::vector<uint8_t>& out, float x, float y, float z, int32_t riderSkin, int32_t bikeSkin,
                        uint8_t stunt) {
    out.push_back(1);
    Put32(out, static_cast<uint32_t>(riderSkin));
    Put32(out, static_cast<uint32_t>(bikeSkin));
    uint8_t handling[HANDLING_BYTES];
    WriteHandlingSettings(DefaultHandling(), handling);
    out.insert(out.end(), handling, handling + HANDLING_BYTES);
    // Rear, front, seat, bar of a bike facing +y.
    const float layout[4][3] = {{0.0f, -1.4f, 0.5f}, {0.0f, 1.4f, 0.5f}, {0.0f, -0.3f, 1.6f}, {0.0f, 0.8f, 1.7f}};
    for (const auto& p : layout) {
        PutF(out, x + p[0]);
        PutF(out, y + p[1]);
        PutF(out, z + p[2]);
    }
    // Four x, y, z triples with 5 in each y, the way the bike faces.
    for (int i = 0; i < 12; ++i) PutF(out, i % 3 == 1 ? 5.0f : 0.0f);
    for (int i = 0; i < 16; ++i) PutF(out, 0.0f);
    for (int i = 0; i < 8; ++i) PutF(out, 2.0f);
    out.push_back(0);
    out.push_back(0);      // wobble
    out.push_back(0);
    out.push_back(0);      // trick blend
    out.push_back(1);      // riding
    out.push_back(stunt);
    out.push_back(0);
    out.push_back(0);
    PutF(out, x);
    PutF(out, y + 20.0f);
    PutF(out, z);
    uint8_t c[CONTROL_RECORD_SIZE];
    WriteControlRecord(Throttle(), c);
    out.insert(out.end(), c, c + CONTROL_RECORD_SIZE);
}

void AppendDemoControls(std::vector<uint8_t>& out, const ControlRecord& controls, uint8_t repeat) {
    out.push_back(2);
    uint8_t c[CONTROL_RECORD_SIZE];
    WriteControlRecord(controls, c);
    out.insert(out.end(), c, c + CONTROL_RECORD_SIZE);
    out.push_back(repeat);
}

std::vector<uint8_t> SampleDemo(uint32_t worldId, int32_t keyframes) {
    std::vector<uint8_t> out;
    AppendDemoHeader(out, worldId);
    for (int32_t k = 0; k < keyframes; ++k) {
        // Keyframes lie 3 units apart, and with the 24 repeats each block covers 25 steps, the
        // cadence RiddenDemo keeps.
        AppendDemoKeyframe(out, 0.0f, 3.0f * static_cast<float>(k), 2.0f);
        AppendDemoControls(out, Throttle(), 24);
    }
    return out;
}

std::vector<uint8_t> DamagedDemo(DemoDamage damage, uint32_t worldId) {
    std::vector<uint8_t> d = SampleDemo(worldId, 3);
    // One keyframe and one 12-byte control record; with three blocks the whole demo is 24 + 3 *
    // 291 = 897 bytes.
    constexpr size_t kBlock = 279 + 12, kStream = 24;
    switch (damage) {
    case DemoDamage::Short: d.resize(23); break;
    case DemoDamage::OtherWorld: WriteU32LE(d.data() + 4, 1001); break;
    case DemoDamage::HeaderWord0: d[0] = 1; break;
    case DemoDamage::CutInKeyframe: d.resize(kStream + kBlock + 100); break;
    case DemoDamage::CutInControls: d.resize(kStream + kBlock + 279 + 5); break;
    case DemoDamage::UnknownTag: d[kStream + kBlock + 279] = 3; break;
    // The repeat count is the last of the record's 12 bytes, here at offset 24 + 279 + 11 = 314.
    case DemoDamage::RepeatZero: d[kStream + 279 + 11] = 0; break;
    case DemoDamage::TooManyKeyframes:
        d.resize(kStream);
        for (int i = 0; i < 2501; ++i) AppendDemoKeyframe(d, 0.0f, 0.0f, 2.0f);
        break;
    case DemoDamage::NoKeyframeFirst:
        // Without the first keyframe the stream opens with a control record.
        d.erase(d.begin() + kStream, d.begin() + kStream + 279);
        break;
    case DemoDamage::NotFinite: {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // 57 skips the tag, skins and handling; 16 more skips the first point and the x of the
        // second, so the NaN lands in the front point's y.
        WriteU32LE(d.data() + kStream + kBlock + 57 + 16, std::bit_cast<uint32_t>(nan));
        break;
    }
    case DemoDamage::Empty: d.resize(kStream); break;
    }
    return d;
}

std::vector<uint8_t> OversizedDemo(uint32_t worldId, size_t capacity) {
    std::vector<uint8_t> d;
    AppendDemoHeader(d, worldId);
    AppendDemoKeyframe(d, 0.0f, 0.0f, 2.0f);
    ControlRecord c{};
    while (d.size() - 24 < capacity + 1) AppendDemoControls(d, c, 1);
    // Records of 12 bytes can overshoot, so the tail is cut. With a capacity of 300 the stream
    // grows 279, 291, 303 and is cut to 301.
    d.resize(24 + capacity + 1);
    return d;
}

}  // namespace tools

namespace tools {

void StartReplayRider(Rider* rider) {
    float x0, y0, x1, y1;
    DemoTrackCentre(0.0f, &x0, &y0);
    DemoTrackCentre(0.004f, &x1, &y1);
    StartRider(rider, x0, y0, {x1 - x0, y1 - y0, 0}, DefaultHandling());
    rider->body.beforeStart = 0;
}

std::vector<uint8_t> RiddenDemo(uint32_t worldId, Rider* rider, int32_t steps) {
    std::vector<uint8_t> out;
    AppendDemoHeader(out, worldId);
    BikeBody* b = &rider->body;
    uint8_t last[CONTROL_RECORD_SIZE] = {};
    size_t open = 0;   // offset of the open record's repeat byte, 0 when none
    // As the recorder keeps them: the cadence, the control steps since the
    // last keyframe and its riding flag (a crash makes the next step one).
    int32_t counter = -1, controlSteps = 0, keyframes = 0, keyframeRiding = 0;
    EnterFastFpu();
    for (int32_t step = 0; step < steps; ++step) {
        ApplyInputs(b, FollowDemoLine(*b));
        // Starting from -1 makes step 0 a keyframe.
        counter = (counter + 1) % 25;
        bool keyframe = counter == 0;
        // A change of the riding flag brings the keyframe forward and restarts the count: after
        // one at step 25, a crash seen at step 30 gives the next at 30, then 55 if the flag stays.
        if (!keyframe && (b->riding != 0) != (keyframeRiding != 0)) {
            keyframe = true;
            counter = 0;
        }
        uint8_t state[KEYFRAME_STATE_SIZE];
        ControlRecord c{};
        bool fresh = false;
        if (keyframe) {
            // Fresh means the keyframe does not follow a full run of 24 control steps; in that
            // example only 4 came before.
            fresh = keyframes == 0 || controlSteps != 24;
            controlSteps = 0;
            if (fresh) PrepareFreshKeyframe(b);
            PackRiderState(b, state, &c);
        } else {
            ++controlSteps;
            PackRiderState(b, nullptr, &c);
        }
        uint8_t controls[CONTROL_RECORD_SIZE];
        WriteControlRecord(c, controls);
        if (keyframe) {
            open = 0;
            out.push_back(1);
            Put32(out, 0);   // the skins of a rider without a model
            Put32(out, 0);
            uint8_t handling[HANDLING_BYTES];
            WriteHandlingSettings(b->handling, handling);
            out.insert(out.end(), handling, handling + HANDLING_BYTES);
            out.insert(out.end(), state, state + KEYFRAME_STATE_SIZE);
            out.insert(out.end(), controls, controls + CONTROL_RECORD_SIZE);
            keyframeRiding = b->riding;
            // The recorder applies each keyframe to the body it records.
            HandlingSettings h{};
            // Read back from the written bytes, so the ride goes on from exactly what the file
            // holds.
            ReadHandlingSettings(handling, &h);
            SanitizeHandlingSettings(&h);
            ApplyKeyframeState(b, state, c, h, fresh, true);
            ++keyframes;
        } else if (open != 0 && out[open] < 255 && std::equal(controls, controls + CONTROL_RECORD_SIZE, last)) {
            // Equal controls extend the open record through its count byte; the 255 test keeps the
            // byte from wrapping.
            ++out[open];
        } else {
            out.push_back(2);
            out.insert(out.end(), controls, controls + CONTROL_RECORD_SIZE);
            out.push_back(1);
            open = out.size() - 1;
            std::copy(controls, controls + CONTROL_RECORD_SIZE, last);
        }
        // Stepping comes last, so each record holds the state and controls the step starts from.
        StepBikeBody(b);
    }
    LeaveFastFpu();
    return out;
}

}  // namespace tools
