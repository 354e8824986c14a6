/*
 * Builds the rider's animated mesh and adds it to the data with its vertex lists and a skin. A
 * frame number becomes a pose, the pose becomes 15 joint positions with arms and legs solved as
 * two-bone chains, and tubes are laid along the lines between those joints. One vertex layout is
 * fixed first and shared by every frame, so triangles and the node and bone lists are made once
 * and hold for all frames. Joints are worked out in the rider frame and turned into mesh
 * coordinates just before the tubes are placed.
 */
#include "tools/gendemo/DemoRider.h"

#include <cmath>

#include "tools/BmpWriter.h"
#include "tools/MeshWriter.h"
#include "tools/RiderGroupWriter.h"
#include "tools/gendemo/DemoSkins.h"

namespace tools {

namespace {

constexpr float kTurn = 6.2831855f;
// Sides of a tube. Layout, triangles and placing all count vertices by it, so they must use the
// same value.
constexpr int32_t kSides = 7;

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Mul(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Len(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector comes back unchanged instead of as NaN; Bend relies on this when the target lies
// on the root.
Vec3 Unit(Vec3 a) {
    const float l = Len(a);
    return l > 0.0f ? Mul(a, 1.0f / l) : a;
}
Vec3 Lerp(Vec3 a, Vec3 b, float t) { return Add(a, Mul(Sub(b, a), t)); }

// The bike's points in the rider frame.
constexpr Vec3 kSteeringHead = {0.0f, 2.13199f, 1.70005f};
constexpr Vec3 kGrip = {0.9f, -0.3f, 0.55f};  // right grip in the handlebar's frame
// The offsets cancel those in DemoRiderToMesh, which puts the peg at mesh y 0 and z about 90.
constexpr Vec3 kPeg = {0.45f, 850.0f / 748.0f, -500.0f / 748.0f + 0.12f};

// The ragdoll's standard bone lengths.
constexpr float kUpperArmL = 0.766621f, kForearmL = 0.82217f;
constexpr float kUpperArmR = 0.711838f, kForearmR = 0.73918f;
constexpr float kThighL = 1.69039f, kShinL = 1.88072f, kThighR = 1.79497f, kShinR = 1.84097f;
constexpr float kShoulderWidth = 1.1276f;

// Two bones from root toward target, bending toward the pole.
Vec3 Bend(Vec3 root, Vec3 target, float l1, float l2, Vec3 pole) {
    Vec3 d = Sub(target, root);
    float dist = Len(d);
    // Stops just short of a straight limb, so a far target still leaves a slight bend: the left
    // leg's 3.571 becomes about 3.568.
    const float reach = (l1 + l2) * 0.999f;
    if (dist > reach) dist = reach;
    // Keeps the division by dist below from being by zero.
    if (dist < 1e-4f) dist = 1e-4f;
    d = Unit(d);
    // Law of cosines: a is how far along the line to the target the joint lies, h how far off it.
    // With both bones 1 and dist 1.6, a is 0.8 and h 0.6.
    const float a = (l1 * l1 - l2 * l2 + dist * dist) / (2.0f * dist);
    // For a very near target a can be longer than l1; the limit at zero then puts the joint on the
    // line instead of giving NaN.
    const float h = std::sqrt(std::fmax(l1 * l1 - a * a, 0.0f));
    Vec3 perp = Sub(pole, Mul(d, Dot(pole, d)));
    // A pole along the line shows no side to bend to, so a direction square to the line is taken.
    if (Len(perp) < 1e-5f) perp = Cross(d, Vec3{1.0f, 0.0f, 0.0f});
    return Add(Add(root, Mul(d, a)), Mul(Unit(perp), h));
}

// The end of the two bones (the hand or foot where it can reach).
Vec3 Reach(Vec3 root, Vec3 target, float l1, float l2, Vec3 pole, Vec3* joint) {
    *joint = Bend(root, target, l1, l2, pole);
    // Aims at the target as given, not at the shortened distance, and goes exactly l2, so a target
    // out of range leaves the limb short instead of stretched.
    const Vec3 d = Sub(target, *joint);
    return Add(*joint, Mul(Unit(d), l2));
}

Vec3 TurnZ(Vec3 v, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

}  // namespace

// Changing the sign of both x and y is a half turn about z, not a mirror, so handedness is kept.
// The rider frame's origin goes to (0, 850, 500).
Vec3 DemoRiderToMesh(Vec3 p) {
    return {-p.x * 748.0f, -(p.y - 850.0f / 748.0f) * 748.0f, (p.z + 500.0f / 748.0f) * 748.0f};
}

// Ranges are tried in order: live blend, foot-out, clips. A frame that none of them claims, such
// as 0, 37 or 53, keeps the default pose.
DemoRiderPose DemoRiderFramePose(int32_t frame) {
    DemoRiderPose p;
    // Key frames of the live blend: (fore-aft, crouch, side), each with its
    // two steering variants on either side.
    static const struct {
        int32_t frame;
        float x, y, z;
    } keys[] = {
        {2, 0, 1, 0},   {11, -1, 1, 0}, {14, 0.5f, 1, 0}, {17, 1, 1, 0},  {20, -1, -1, 0}, {23, 0, -1, 0},
        {32, 1, -1, 0}, {35, 0, 0, 0},  {5, 0, 1, 1},     {8, 0, 1, -1},  {26, 0, -1, -1}, {29, 0, -1, 1},
    };
    if (frame < 40) {
        // Keys lie three frames apart, so at most one matches. Frame 12 belongs to key 11:
        // fore-aft -1, crouch 1, steer 1.
        for (const auto& k : keys)
            if (frame >= k.frame - 1 && frame <= k.frame + 1) {
                p.foreAft = k.x;
                p.crouch = k.y;
                p.side = k.z;
                p.steer = static_cast<float>(frame - k.frame);
            }
        return p;
    }
    // Foot-out sequences: three frames each, the foot further out in each.
    static const struct {
        int32_t first, foot;
        float steer;
    } feet[] = {{326, 1, -1}, {338, 1, 1}, {350, 1, 0}, {588, 0, 0}, {624, 0, 1}, {636, 0, -1}};
    // These frames are also the first three of clips, so they must be tested before the clips.
    // Frame 327 puts the right foot half out, while 329 falls through to clip 16.
    for (const auto& f : feet)
        if (frame >= f.first && frame < f.first + 3) {
            p.foot = f.foot;
            p.footOut = static_cast<float>(frame - f.first) * 0.5f;
            p.steer = f.steer;
            return p;
        }
    static const int32_t clips[37][2] = {
        {0, 0},     {40, 52},   {54, 68},   {70, 88},   {90, 106},  {108, 126}, {128, 152}, {154, 180},
        {182, 200}, {200, 214}, {216, 238}, {240, 256}, {258, 270}, {272, 284}, {286, 300}, {302, 324},
        {326, 336}, {338, 348}, {350, 360}, {362, 388}, {390, 390}, {392, 414}, {416, 428}, {430, 466},
        {468, 498}, {500, 526}, {528, 558}, {560, 586}, {588, 598}, {600, 622}, {624, 634}, {636, 646},
        {648, 662}, {664, 676}, {678, 690}, {692, 706}, {708, 722},
    };
    for (int32_t c = 1; c <= 36; ++c) {
        // Clip 20 is a single frame and would divide zero by zero. Frame 200 is in clips 8 and 9,
        // and the earlier one takes it.
        if (c == 20 || frame < clips[c][0] || frame > clips[c][1]) continue;
        const float t = static_cast<float>(frame - clips[c][0]) / static_cast<float>(clips[c][1] - clips[c][0]);
        p.trick = c;
        // Half a sine wave, 0 at both ends of the clip and 1 in the middle: frame 46 of clip 1 has
        // t 0.5 and the full trick.
        p.trickAmount = std::sin(3.1415927f * t);
        return p;
    }
    return p;
}

std::array<Vec3, DEMO_RIDER_JOINTS> DemoRiderJoints(const DemoRiderPose& q) {
    std::array<Vec3, DEMO_RIDER_JOINTS> j{};
    // Trick parts: arms (c mod 4), legs ((c / 4) mod 6), lean (c mod 3).
    const int32_t arms = q.trick ? q.trick % 4 : 0;
    const int32_t legs = q.trick ? (q.trick / 4) % 6 : 0;
    const float a = q.trick ? q.trickAmount : 0.0f;
    // Clip 5 has arms 1, legs 1 and a forward lean of 0.4 at its height; clip 13 has arms 1, legs
    // 3 and no lean.
    const float trickLean = q.trick ? static_cast<float>(q.trick % 3 - 1) * 0.4f * a : 0.0f;
    // Legs 4 keeps the feet on the pegs and lifts the pelvis. At full height it is about 3.23 from
    // a peg, within the legs' reach.
    const float stand = legs == 4 ? a : 0.0f;

    Vec3 pelvis = {0.0f, 0.35f, 1.45f};
    pelvis = Add(pelvis, {0.35f * q.side, -0.3f * q.foreAft + 0.2f * q.crouch, 0.35f * q.crouch + 1.1f * stand});
    if (legs == 1) pelvis = Add(pelvis, {0.0f, 0.4f * a, 0.5f * a});
    j[2] = pelvis;
    // Radians forward from upright: 0.52 at rest, 0.97 with fore-aft at 1. The pelvis moves back
    // as the torso tips forward.
    const float lean = 0.52f + 0.45f * q.foreAft + 0.15f * q.crouch * -1.0f + trickLean;
    const Vec3 up = Unit({0.25f * q.side, std::sin(lean), std::cos(lean)});
    const Vec3 mid = Add(pelvis, Mul(up, 1.127f));
    // The shoulder line tilts with the torso, so hanging off toward +x lowers the shoulder on that
    // side.
    const Vec3 across = Unit({1.0f, 0.0f, -0.25f * q.side});
    j[0] = Sub(mid, Mul(across, kShoulderWidth * 0.5f));
    j[1] = Add(mid, Mul(across, kShoulderWidth * 0.5f));
    j[11] = Add(mid, Mul(up, 0.18f));
    j[12] = Add(j[11], Add(Mul(up, 0.75f), {0.0f, 0.12f, 0.0f}));

    // Hands at the grips, the handlebar turned with the steering variant.
    const float turn = -0.5f * q.steer;
    // The grip is turned before the steering head is added, so the bar pivots about the head.
    // Steer 1 takes the right grip's y from -0.3 to about -0.69.
    const Vec3 gripR = Add(kSteeringHead, TurnZ(kGrip, turn));
    const Vec3 gripL = Add(kSteeringHead, TurnZ({-kGrip.x, kGrip.y, kGrip.z}, turn));
    Vec3 handL = gripL, handR = gripR;
    // Each hand is blended away from its grip by the trick amount, so it is back on the bar when
    // the clip ends.
    if (arms == 1 || arms == 2) handL = Lerp(gripL, Add(j[0], {-0.5f, 0.1f, 1.4f}), a);
    if (arms == 2) handR = Lerp(gripR, Add(j[1], {0.5f, 0.1f, 1.4f}), a);
    if (arms == 3) handR = Lerp(gripR, Add(j[1], {1.5f, 0.0f, 0.2f}), a);
    // The poles send the elbows outward, down and a little back.
    j[4] = Reach(j[0], handL, kUpperArmL, kForearmL, {-1.0f, -0.3f, -0.6f}, &j[3]);
    j[6] = Reach(j[1], handR, kUpperArmR, kForearmR, {1.0f, -0.3f, -0.6f}, &j[5]);

    // Feet on the pegs unless a trick or a foot-out takes them.
    Vec3 footL = {-kPeg.x, kPeg.y, kPeg.z}, footR = kPeg;
    if (q.foot == 0) footL = Lerp(footL, Add(footL, {-0.9f, 1.4f, -0.3f}), q.footOut);
    if (q.foot == 1) footR = Lerp(footR, Add(footR, {0.9f, 1.4f, -0.3f}), q.footOut);
    // Trick targets are measured from the pelvis and so follow its shifts. Legs 0 and 4 have no
    // branch and leave the feet where they are.
    if (legs == 1) {
        footL = Lerp(footL, Add(pelvis, {-0.4f, -3.3f, 0.4f}), a);
        footR = Lerp(footR, Add(pelvis, {0.4f, -3.3f, 0.4f}), a);
    } else if (legs == 2 || legs == 3) {
        const float s = legs == 2 ? -1.0f : 1.0f;
        footL = Lerp(footL, Add(pelvis, {3.0f * s - 0.3f, 0.6f, -0.8f}), a);
        footR = Lerp(footR, Add(pelvis, {3.0f * s + 0.3f, 0.3f, -1.0f}), a);
    } else if (legs == 5) {
        footL = Lerp(footL, Add(pelvis, {-0.5f, 3.2f, 0.6f}), a);
        footR = Lerp(footR, Add(pelvis, {0.5f, 3.2f, 0.6f}), a);
    }
    // The hips only give the thigh tubes and their rings a place to start. The legs are solved
    // from the pelvis, so a thigh tube is not exactly the thigh's bone length.
    j[13] = Add(pelvis, {-0.35f, 0.0f, 0.0f});
    j[14] = Add(pelvis, {0.35f, 0.0f, 0.0f});
    j[8] = Reach(pelvis, footL, kThighL, kShinL, {-0.4f, 1.0f, 0.3f}, &j[7]);
    j[10] = Reach(pelvis, footR, kThighR, kShinR, {0.4f, 1.0f, 0.3f}, &j[9]);
    return j;
}

namespace {

// Rings and radii pair up by index, and a part needs at least two rings because PlaceFrame divides
// by rings - 1.
struct Part {
    int32_t bone;
    int32_t a, b;                 // joints the tube runs between
    float t0, t1;                 // along a-b
    std::vector<float> rings;     // fractions 0-1 between t0 and t1
    std::vector<float> radii;
    std::vector<std::pair<int32_t, int32_t>> nodes;  // (node, ring) rings centred on joints
};

// Each of the 15 joints is named by exactly one ring and each of the 12 bones by one part, so no
// node or bone list stays empty.
std::vector<Part> Parts() {
    return {
        {0, 2, 11, 0.0f, 1.0f, {0.0f, 0.5f, 1.0f}, {0.42f, 0.5f, 0.36f}, {{2, 0}, {11, 2}}},
        {1, 11, 12, 0.15f, 1.0f, {0.0f, 0.55f, 1.0f}, {0.28f, 0.42f, 0.22f}, {{12, 2}}},
        {2, 0, 3, 0.0f, 1.0f, {0.0f, 1.0f}, {0.17f, 0.14f}, {{0, 0}, {3, 1}}},
        {3, 3, 4, 0.0f, 0.75f, {0.0f, 1.0f}, {0.14f, 0.12f}, {}},
        {4, 3, 4, 0.75f, 1.0f, {0.0f, 1.0f}, {0.14f, 0.11f}, {{4, 1}}},
        {5, 1, 5, 0.0f, 1.0f, {0.0f, 1.0f}, {0.17f, 0.14f}, {{1, 0}, {5, 1}}},
        {6, 5, 6, 0.0f, 0.75f, {0.0f, 1.0f}, {0.14f, 0.12f}, {}},
        {7, 5, 6, 0.75f, 1.0f, {0.0f, 1.0f}, {0.14f, 0.11f}, {{6, 1}}},
        {8, 13, 7, 0.0f, 1.0f, {0.0f, 1.0f}, {0.25f, 0.17f}, {{13, 0}, {7, 1}}},
        {9, 7, 8, 0.0f, 1.0f, {0.0f, 1.0f}, {0.17f, 0.19f}, {{8, 1}}},
        {10, 14, 9, 0.0f, 1.0f, {0.0f, 1.0f}, {0.25f, 0.17f}, {{14, 0}, {9, 1}}},
        {11, 9, 10, 0.0f, 1.0f, {0.0f, 1.0f}, {0.17f, 0.19f}, {{10, 1}}},
    };
}

// Per part: rings x sides, then the two cap centres; seam copies of each
// ring's first side come after every part.
struct Layout {
    std::vector<int32_t> first;       // first vertex of each part
    std::vector<int32_t> seamFirst;   // first seam copy of each part
    int32_t count = 0;
};

// With seven sides the 26 rings and 24 cap centres take vertices 0 to 205 and the seam copies 206
// to 231. The second part starts at 3 * 7 + 2 = 23.
Layout MakeLayout(const std::vector<Part>& parts) {
    Layout l;
    for (const Part& p : parts) {
        l.first.push_back(l.count);
        l.count += static_cast<int32_t>(p.rings.size()) * kSides + 2;
    }
    for (const Part& p : parts) {
        l.seamFirst.push_back(l.count);
        l.count += static_cast<int32_t>(p.rings.size());
    }
    return l;
}

// The caller sizes out to l.count; every entry is overwritten, so one buffer serves all frames.
void PlaceFrame(const std::vector<Part>& parts, const Layout& l, const std::array<Vec3, DEMO_RIDER_JOINTS>& joints,
                std::vector<MeshVertex>& out) {
    std::vector<Vec3> m(joints.size());
    for (size_t i = 0; i < joints.size(); ++i) m[i] = DemoRiderToMesh(joints[i]);
    for (size_t pi = 0; pi < parts.size(); ++pi) {
        const Part& p = parts[pi];
        const Vec3 a = Lerp(m[p.a], m[p.b], p.t0), b = Lerp(m[p.a], m[p.b], p.t1);
        const Vec3 d = Unit(Sub(b, a));
        // The helper axis must not run along the tube, or the cross product would vanish.
        const Vec3 helper = std::fabs(d.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        // u, v and d form a right-handed set, which makes rising s run anticlockwise about d as
        // the triangles expect.
        const Vec3 u = Unit(Cross(d, helper)), v = Cross(d, u);
        const int32_t rings = static_cast<int32_t>(p.rings.size());
        for (int32_t r = 0; r < rings; ++r) {
            const Vec3 c = Lerp(a, b, p.rings[r]);
            const float radius = p.radii[r] * 748.0f;
            const float tv = static_cast<float>(r) / static_cast<float>(rings - 1);
            for (int32_t s = 0; s < kSides; ++s) {
                const float ang = kTurn * static_cast<float>(s) / kSides;
                const Vec3 n = Add(Mul(u, std::cos(ang)), Mul(v, std::sin(ang)));
                const Vec3 pos = Add(c, Mul(n, radius));
                out[static_cast<size_t>(l.first[pi] + r * kSides + s)] = {
                    pos.x, pos.y, pos.z, n.x, n.y, n.z, static_cast<float>(s) / kSides, tv};
            }
            // Same place and normal as side 0 but with u at 1. Without it the last face would run
            // the texture back from 6/7 to 0.
            MeshVertex seam = out[static_cast<size_t>(l.first[pi] + r * kSides)];
            seam.u = 1.0f;
            out[static_cast<size_t>(l.seamFirst[pi] + r)] = seam;
        }
        const int32_t caps = l.first[pi] + rings * kSides;
        out[static_cast<size_t>(caps)] = {a.x, a.y, a.z, -d.x, -d.y, -d.z, 0.5f, 0.0f};
        out[static_cast<size_t>(caps + 1)] = {b.x, b.y, b.z, d.x, d.y, d.z, 0.5f, 1.0f};
    }
}

}  // namespace

DemoRiderData BuildDemoRider(int32_t frames) {
    const std::vector<Part> parts = Parts();
    const Layout l = MakeLayout(parts);
    DemoRiderData data;
    MeshSource& mesh = data.mesh;
    mesh.materialRecords.push_back({"rider", 0, 0});
    mesh.vertexCount = static_cast<uint32_t>(l.count);
    data.nodes.assign(DEMO_RIDER_JOINTS, {});
    data.bones.assign(12, {});
    auto tri = [&](int32_t x, int32_t y, int32_t z) {
        for (int32_t i : {x, y, z}) mesh.indices.push_back(static_cast<uint16_t>(i));
        mesh.materials.push_back(0);
    };
    for (size_t pi = 0; pi < parts.size(); ++pi) {
        const Part& p = parts[pi];
        const int32_t rings = static_cast<int32_t>(p.rings.size());
        // Side kSides means the seam copy, so the loops can ask for s + 1 without wrapping.
        auto at = [&](int32_t r, int32_t s) {
            return s == kSides ? l.seamFirst[pi] + r : l.first[pi] + r * kSides + s;
        };
        // Faces outward: the ring runs anticlockwise about the tube's axis.
        for (int32_t r = 0; r + 1 < rings; ++r)
            for (int32_t s = 0; s < kSides; ++s) {
                tri(at(r, s), at(r, s + 1), at(r + 1, s + 1));
                tri(at(r, s), at(r + 1, s + 1), at(r + 1, s));
            }
        const int32_t caps = l.first[pi] + rings * kSides;
        for (int32_t s = 0; s < kSides; ++s) {
            // The start cap faces back along the axis, so its order is the reverse of the end
            // cap's.
            tri(caps, at(0, s + 1), at(0, s));
            tri(caps + 1, at(rings - 1, s), at(rings - 1, s + 1));
        }
        // A part's rings and caps are one unbroken run, which is why the layout puts the seam
        // copies elsewhere.
        for (int32_t v = l.first[pi]; v < caps + 2; ++v) data.bones[static_cast<size_t>(p.bone)].push_back(v);
        for (const auto& [node, ring] : p.nodes)
            for (int32_t s = 0; s < kSides; ++s) data.nodes[static_cast<size_t>(node)].push_back(at(ring, s));
    }
    data.seamCopies = l.count - l.seamFirst[0];
    std::vector<MeshVertex> frame(static_cast<size_t>(l.count));
    mesh.vertices.reserve(static_cast<size_t>(frames) * frame.size());
    for (int32_t f = 0; f < frames; ++f) {
        // Frames follow one another in the vertex array, while the indices count within a single
        // frame of 232 vertices.
        PlaceFrame(parts, l, DemoRiderJoints(DemoRiderFramePose(f)), frame);
        mesh.vertices.insert(mesh.vertices.end(), frame.begin(), frame.end());
    }
    return data;
}

void AddDemoRider(DemoDataFile& data) {
    // The node and bone lists hold vertex numbers of this very mesh, so all three must be written
    // from the same build.
    const DemoRiderData rider = BuildDemoRider();
    data.Add("RIDER\\Rider.jm5", WriteJm5(rider.mesh), true);
    data.Add("RIDER\\NODE01.dmp", WriteNodeGroups(rider.nodes), true);
    data.Add("RIDER\\BONE02.dmp", WriteBoneGroups(rider.bones), true);
    data.Add("RIDER\\TEXTURE\\RIDERT03.BMP", WriteBmp(DemoSkinPicture(1, false)), true);
}

}  // namespace tools
