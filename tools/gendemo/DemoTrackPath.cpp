#include "tools/gendemo/DemoTrackPath.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/gendemo/DemoTrack.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfWidth = 28.0f;     // of the riding line: the gates span it
constexpr float kAreaReach = 52.0f;     // the track area: the line and its run-off
constexpr int kSamples = 6800;          // about one per unit along the loop
// Jumps of the loop by position; the table-tops first, then the double.
constexpr float kTableTops[] = {0.06f, 0.27f, 0.46f, 0.71f};
constexpr float kDoubleStart = 0.86f, kDoubleEnd = 0.893f;

struct Loop {
    float x[kSamples], y[kSamples];
    float along[kSamples + 1];           // arc length up to each sample
    Loop() {
        for (int i = 0; i < kSamples; ++i) DemoTrackCentre(static_cast<float>(i) / kSamples, &x[i], &y[i]);
        along[0] = 0.0f;
        for (int i = 0; i < kSamples; ++i) {
            const int j = (i + 1) % kSamples;
            along[i + 1] = along[i] + std::hypot(x[j] - x[i], y[j] - y[i]);
        }
    }
    float Length() const { return along[kSamples]; }
    int Wrap(int i) const { return ((i % kSamples) + kSamples) % kSamples; }
    // Direction of travel at a sample.
    void Tangent(int i, float* tx, float* ty) const {
        const int a = Wrap(i - 4), b = Wrap(i + 4);
        const float dx = x[b] - x[a], dy = y[b] - y[a];
        const float len = std::hypot(dx, dy);
        *tx = dx / len;
        *ty = dy / len;
    }
    float Heading(int i) const {
        float tx, ty;
        Tangent(i, &tx, &ty);
        return std::atan2(ty, tx);
    }
    // Turn over the span of samples either side, radians.
    float Turn(int i, int span) const {
        float d = Heading(i + span) - Heading(i - span);
        while (d > kPi) d -= 2 * kPi;
        while (d < -kPi) d += 2 * kPi;
        return std::fabs(d);
    }
    // Sample at an arc length (from sample 0).
    int At(float distance) const {
        const float l = std::fmod(std::fmod(distance, Length()) + Length(), Length());
        const float* p = std::upper_bound(along, along + kSamples + 1, l);
        return Wrap(static_cast<int>(p - along) - 1);
    }
};

float Fraction(float s) { return s - std::floor(s); }

float Distance01(float a, float b) {
    float d = std::fabs(Fraction(a) - Fraction(b));
    return std::min(d, 1.0f - d);
}

bool NearAJump(float s) {
    for (float j : kTableTops)
        if (Distance01(s, j) < 0.04f) return true;
    return Distance01(s, (kDoubleStart + kDoubleEnd) * 0.5f) < 0.05f;
}

AiNodeDesc Node(const Loop& loop, int i, float offset, uint8_t sequence) {
    float tx, ty;
    loop.Tangent(i, &tx, &ty);
    // Left of the direction of travel: the gate runs from left (A) to right
    // (B), so a start place faces along the loop.
    const float lx = -ty, ly = tx;
    AiNodeDesc n;
    const float cx = loop.x[i], cy = loop.y[i];
    n.target[0] = cx + lx * offset;
    n.target[1] = cy + ly * offset;
    n.target[2] = DemoTrackHeight(n.target[0], n.target[1]);
    n.gateA[0] = cx + lx * kHalfWidth;
    n.gateA[1] = cy + ly * kHalfWidth;
    n.gateA[2] = DemoTrackHeight(n.gateA[0], n.gateA[1]);
    n.gateB[0] = cx - lx * kHalfWidth;
    n.gateB[1] = cy - ly * kHalfWidth;
    n.gateB[2] = DemoTrackHeight(n.gateB[0], n.gateB[1]);
    // Side lines get nearly the main line's reach: a computer rider at speed
    // circles a node it cannot turn into.
    n.radius = offset == 0.0f ? 32.0f : 28.0f;
    n.sequence = sequence;
    return n;
}

// The start on the straightest stretch away from the jumps.
int StartSample(const Loop& loop) {
    int start = 0;
    float straightest = 1e9f;
    for (int i = 0; i < kSamples; i += 10) {
        const float s = static_cast<float>(i) / kSamples;
        if (NearAJump(s)) continue;
        const float turn = loop.Turn(i, 150);
        if (turn < straightest) straightest = turn, start = i;
    }
    return start;
}

// A zone over the loop from sample `from` to sample `to` (forwards), its
// camera beside the middle of it, `lift` above the ground there.
CameraZoneDesc ZoneOver(const Loop& loop, int from, int to, float side, float lift) {
    CameraZoneDesc z;
    const float margin = kHalfWidth + 12.0f;
    z.minX = z.minY = 1e9f;
    z.maxX = z.maxY = -1e9f;
    const int count = loop.Wrap(to - from);
    for (int k = 0; k <= count; ++k) {
        const int i = loop.Wrap(from + k);
        z.minX = std::min(z.minX, loop.x[i] - margin);
        z.minY = std::min(z.minY, loop.y[i] - margin);
        z.maxX = std::max(z.maxX, loop.x[i] + margin);
        z.maxY = std::max(z.maxY, loop.y[i] + margin);
    }
    const int middle = loop.Wrap(from + count / 2);
    float tx, ty;
    loop.Tangent(middle, &tx, &ty);
    z.cameraX = loop.x[middle] - ty * side;
    z.cameraY = loop.y[middle] + tx * side;
    z.baseHeight = DemoTrackHeight(z.cameraX, z.cameraY);
    z.heightOffset = lift;
    return z;
}

int SampleAt(float s) { return static_cast<int>(Fraction(s) * kSamples) % kSamples; }

}  // namespace

std::vector<CameraZoneDesc> DemoCameraZones() {
    static const Loop loop;
    const int reach = 110;   // samples either side of a feature: about as many units
    std::vector<CameraZoneDesc> zones;

    // The start straight: a fixed distance behind the rider.
    const int start = StartSample(loop);
    CameraZoneDesc straight = ZoneOver(loop, start - 40, start + 2 * reach, 70.0f, 30.0f);
    straight.fixedDistance = 40.0f;
    straight.fixedDistanceFlag = 1;
    straight.fov = 60.0f;
    zones.push_back(straight);

    // The double, both jumps in view.
    CameraZoneDesc twin = ZoneOver(loop, SampleAt(kDoubleStart) - reach, SampleAt(kDoubleEnd) + reach, -80.0f, 40.0f);
    twin.minDistance = 25.0f;
    twin.minDistanceFlag = 1;
    twin.maxDistance = 80.0f;
    twin.maxDistanceFlag = 1;
    twin.lookIn = 0.5f;
    twin.fov = 45.0f;
    zones.push_back(twin);

    // Two table-tops from their lips, the camera kept off the rider.
    for (float lip : {kTableTops[1], kTableTops[3]}) {
        CameraZoneDesc top = ZoneOver(loop, SampleAt(lip) - reach, SampleAt(lip) + reach, 60.0f, 20.0f);
        top.minDistance = lip == kTableTops[1] ? 20.0f : 30.0f;
        top.minDistanceFlag = 1;
        top.fov = 55.0f;
        zones.push_back(top);
    }

    // The tightest turn clear of the jumps and the start: close in, wide lens.
    int corner = -1;
    float sharpest = -1.0f;
    for (int i = 0; i < kSamples; i += 10) {
        const float s = static_cast<float>(i) / kSamples;
        bool clear = Distance01(s, static_cast<float>(start) / kSamples) >= 0.08f &&
                     Distance01(s, (kDoubleStart + kDoubleEnd) * 0.5f) >= 0.08f;
        for (float lip : kTableTops) clear = clear && Distance01(s, lip) >= 0.06f;
        if (!clear) continue;
        const float turn = loop.Turn(i, 40);
        if (turn > sharpest) sharpest = turn, corner = i;
    }
    CameraZoneDesc turn = ZoneOver(loop, corner - reach, corner + reach, 55.0f, 15.0f);
    turn.maxDistance = 35.0f;
    turn.maxDistanceFlag = 1;
    turn.fov = 70.0f;
    zones.push_back(turn);

    // The first table-top seen from far up the landing: the camera looks
    // almost all the way in to the rider.
    CameraZoneDesc lookIn = ZoneOver(loop, SampleAt(kTableTops[2]) - reach, SampleAt(kTableTops[2]) + reach, -65.0f, 25.0f);
    lookIn.lookIn = 0.95f;
    lookIn.fov = 60.0f;
    zones.push_back(lookIn);
    return zones;
}

AiTrackDesc DemoTrackPath() {
    static const Loop loop;   // large: kept off the stack
    const float length = loop.Length();
    const float spacing = length / kDemoPathSequences;

    const int start = StartSample(loop);

    int sample[kDemoPathSequences];
    float s[kDemoPathSequences];
    float bend[kDemoPathSequences];   // turn per unit: 1 / turn radius
    for (int k = 0; k < kDemoPathSequences; ++k) {
        sample[k] = loop.At(loop.along[start] + spacing * static_cast<float>(k));
        s[k] = static_cast<float>(sample[k]) / kSamples;
        bend[k] = loop.Turn(sample[k], 40) / (80.0f * length / kSamples);
    }

    // The tightest turns: a narrow steering band and a speed limit.
    std::vector<int> bySharpness(kDemoPathSequences);
    for (int k = 0; k < kDemoPathSequences; ++k) bySharpness[k] = k;
    std::sort(bySharpness.begin(), bySharpness.end(), [&](int a, int b) { return bend[a] > bend[b]; });
    std::vector<bool> tight(kDemoPathSequences, false);
    for (int n = 0; n < 8; ++n) tight[bySharpness[n]] = true;
    // Three lines through the sharpest corner clear of the double and the start.
    int corner = -1;
    for (int k : bySharpness) {
        if (k < 3 || k > kDemoPathSequences - 3 || Distance01(s[k], kDoubleEnd) < 0.08f) continue;
        corner = k;
        break;
    }

    AiTrackDesc desc;
    desc.currentLayout = true;
    std::vector<std::vector<int32_t>> nodesOf(kDemoPathSequences);
    for (int k = 0; k < kDemoPathSequences; ++k) {
        const uint8_t seq = static_cast<uint8_t>(k);
        std::array<float, 3> offsets = {0.0f, 0.0f, 0.0f};
        size_t lines = 1;
        const float past = Fraction(s[k] - kDoubleEnd);
        if (past > 0.002f && past < 0.04f) {   // two lines past the double
            offsets = {-10.0f, 10.0f, 0.0f};
            lines = 2;
        }
        if (corner >= 0 && std::abs(k - corner) <= 1) {
            offsets = {0.0f, -14.0f, 14.0f};
            lines = 3;
        }
        for (size_t line = 0; line < lines; ++line) {
            const float offset = offsets[line];
            AiNodeDesc n = Node(loop, sample[k], offset, seq);
            if (lines > 1) n.kind = 1;   // alternatives aim at their own line
            if (tight[k]) {
                n.kind = 2;
                const float radius = 1.0f / std::max(bend[k], 1e-4f);
                n.hint2 = static_cast<uint8_t>(std::clamp(30.0f + radius * 0.15f, 45.0f, 90.0f));
            }
            nodesOf[k].push_back(static_cast<int32_t>(desc.nodes.size()));
            desc.nodes.push_back(n);
        }
    }
    // Stunts in the air off each table-top: the first node past its lip.
    for (float lip : kTableTops) {
        int best = -1;
        float nearest = 1.0f;
        for (int k = 0; k < kDemoPathSequences; ++k) {
            const float after = Fraction(s[k] - lip);
            if (after < nearest) nearest = after, best = k;
        }
        for (int32_t i : nodesOf[best]) desc.nodes[static_cast<size_t>(i)].hint1 = 1;
    }
    // Every node leads to all the nodes of the next sequence, the main line first.
    for (int k = 0; k < kDemoPathSequences; ++k) {
        for (int32_t i : nodesOf[k]) desc.nodes[static_cast<size_t>(i)].links = nodesOf[(k + 1) % kDemoPathSequences];
    }
    desc.startNode = nodesOf[0][0];

    // The area map over the world box: the line and its run-off.
    const float cell = (kDemoTrackMax - kDemoTrackMin) / kDemoAreaMapSize;
    desc.hasArea = true;
    desc.areaWidth = kDemoAreaMapSize;
    desc.areaHeight = kDemoAreaMapSize;
    desc.areaMap.assign(static_cast<size_t>(kDemoAreaMapSize / 8) * kDemoAreaMapSize, 0);
    const int reach = static_cast<int>(kAreaReach / cell) + 1;
    for (int i = 0; i < kSamples; i += 4) {
        const int c0 = static_cast<int>((loop.x[i] - kDemoTrackMin) / cell);
        const int r0 = static_cast<int>((loop.y[i] - kDemoTrackMin) / cell);
        for (int r = r0 - reach; r <= r0 + reach; ++r) {
            for (int c = c0 - reach; c <= c0 + reach; ++c) {
                if (c < 0 || r < 0 || c >= kDemoAreaMapSize || r >= kDemoAreaMapSize) continue;
                const float x = kDemoTrackMin + (static_cast<float>(c) + 0.5f) * cell;
                const float y = kDemoTrackMin + (static_cast<float>(r) + 0.5f) * cell;
                if (std::hypot(x - loop.x[i], y - loop.y[i]) < kAreaReach) SetAreaCell(desc.areaMap, kDemoAreaMapSize, c, r, true);
            }
        }
    }
    return desc;
}

// In each mesh's own units (a wheel's radius is 1.2): the hay bale lies along
// x, the tyre stack stands on the ground, the tree's crown only rustles.
std::vector<CollisionMeshDesc> DemoCollisionMeshes() {
    const float quarter = kPi * 0.5f;
    CollisionMeshDesc bale{"HayBale", {}, {{-1.5f, 0, 1.5f, 1.5f, 3.0f, 0, quarter, 1}}, {}};
    CollisionMeshDesc tyres{"TyreStack", {}, {{0, 0, 0, 1.2f, 3.5f, 0, 0, 1}}, {}};
    CollisionMeshDesc tree{"Tree", {{0, 0, 7.0f, 4.0f, 0}}, {{0, 0, 0, 0.55f, 11.0f, 0, 0, 1}}, {}};
    CollisionMeshDesc banner{"Banner",
                             {},
                             {{-5.0f, 0, 0, 0.12f, 5.0f, 0, 0, 1}, {5.0f, 0, 0, 0.12f, 5.0f, 0, 0, 1}},
                             {{-5.0f, -0.1f, 1.8f, 10.0f, 0.2f, 3.0f, 0, 0, 0}}};
    // Two posts outside the 56-wide dirt and a beam high over it.
    CollisionMeshDesc gate{"StartGate",
                           {},
                           {},
                           {{-32.0f, -0.6f, 0, 1.2f, 1.2f, 9.0f, 0, 0, 0},
                            {30.8f, -0.6f, 0, 1.2f, 1.2f, 9.0f, 0, 0, 0},
                            {-32.0f, -0.6f, 7.5f, 64.0f, 1.2f, 1.5f, 0, 0, 0}}};
    CollisionMeshDesc flag{"Flag", {{0.7f, 0, 3.6f, 0.7f, 1}}, {{0, 0, 0, 0.1f, 4.2f, 0, 0, 1}}, {}};
    return {bale, tyres, tree, banner, gate, flag};
}

}  // namespace tools
