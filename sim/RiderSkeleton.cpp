/*
 * Poses the shared rider mesh by blending its stored frames into one work frame, and converts
 * vertices to and from coordinates relative to a bone. PoseRiderModel chooses the source: a
 * running clip first, then one of two three-frame sequences, then a live blend of key poses
 * weighted by FindRiderPoseCell. The work frame and scratch buffers are shared by all instances,
 * so a pose must be used before the next one is made. Clip time is moved on by AdvanceRiderClip,
 * apart from drawing. InitRiderSkeleton has to fill the key poses before live blending can give
 * meaningful weights.
 */
#include "sim/RiderSkeleton.h"

#include "sim/RiderEntity.h"
#include "sim/RiderModel.h"

// Inclusive first and last frames, indexed by clip number; entry 0 stands for no clip. The {390,
// 390} entry ends on its first playback, before its zero span could be used as a divisor.
const RiderClipRange RIDER_CLIP_TABLE[RIDER_CLIPS + 1] = {
    {0, 0},     {40, 52},   {54, 68},   {70, 88},   {90, 106},  {108, 126}, {128, 152}, {154, 180},
    {182, 200}, {200, 214}, {216, 238}, {240, 256}, {258, 270}, {272, 284}, {286, 300}, {302, 324},
    {326, 336}, {338, 348}, {350, 360}, {362, 388}, {390, 390}, {392, 414}, {416, 428}, {430, 466},
    {468, 498}, {500, 526}, {528, 558}, {560, 586}, {588, 598}, {600, 622}, {624, 634}, {636, 646},
    {648, 662}, {664, 676}, {678, 690}, {692, 706}, {708, 722},
};

// Joint pairs by node number, one per vertex group. Repeated pairs let two groups follow the same
// two joints.
const RiderBone RIDER_BONE_TABLE[12] = {
    {11, 2}, {11, 12}, {0, 3}, {3, 4}, {3, 4}, {1, 5}, {5, 6}, {5, 6}, {2, 7}, {7, 8}, {2, 9}, {9, 10},
};

// Seven triangles that fan out from key frame 35 and together cover the square of key poses. The
// numbers are mesh frames and also indices into RiderKeyPoses.
const int32_t RIDER_POSE_CELL_TABLE[RIDER_POSE_CELLS][3] = {
    {35, 20, 23}, {35, 23, 32}, {35, 11, 20}, {35, 17, 32}, {35, 2, 14}, {35, 11, 2}, {35, 14, 17},
};

Vec3 RiderKeyPoses[RIDER_KEY_FRAMES] = {};

namespace {

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Mul(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    Vec3 out;
    CrossVec3(&a, &b, &out);
    return out;
}
float Dot(const Vec3& a, const Vec3& b) { return DotVec3(&a, &b); }
float Length(const Vec3& a) { return GetVec3Length(&a); }
Vec3 Unit(Vec3 a) {
    NormalizeVec3(&a);
    return a;
}

constexpr float kTwoPi = 6.2831855f;
constexpr float kTiny = 1e-6f;

// The zero direction round the bone: n x ref, or n x (0, 1, 0) (then
// n x (1, 0, 0)) when the bone runs along the reference.
Vec3 BoneZeroDirection(const Vec3& n, const Vec3& ref) {
    Vec3 w = Cross(n, ref);
    if (Length(w) < kTiny) w = Cross(n, Vec3{0.0f, 1.0f, 0.0f});
    if (Length(w) < kTiny) w = Cross(n, Vec3{1.0f, 0.0f, 0.0f});
    return Unit(w);
}

// NaN to 0, then into [lo, hi].
float Sane(float v, float lo, float hi) {
    if (!(v == v)) return 0.0f;
    return v < lo ? lo : (v > hi ? hi : v);
}

float Abs(float v) { return v < 0.0f ? -v : v; }

// The absolute value makes corner order irrelevant, which the inside test in FindRiderPoseCell
// depends on.
float TetraVolume(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    const Vec3 e1 = Sub(b, a), e2 = Sub(c, a), e3 = Sub(d, a);
    return Abs(Dot(e1, Cross(e2, e3))) / 6.0f;
}

struct PoseFrames {
    MeshModel* mesh;
    MeshVertex* work;
    int32_t count;
    const MeshVertex* Frame(int32_t f) const { return mesh->Frame(f); }
};

// out = a x wa + b x wb, positions only.
void Mix2(MeshVertex* out, const MeshVertex* a, float wa, const MeshVertex* b, float wb, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        out[i].x = a[i].x * wa + b[i].x * wb;
        out[i].y = a[i].y * wa + b[i].y * wb;
        out[i].z = a[i].z * wa + b[i].z * wb;
    }
}

// Blends the two frames around the clip time. On reaching the last frame it clears the clip number
// and holds that frame; in clip 1, frames 40 to 52, frame 46 reports progress 0.5.
void PlayClip(RiderModelInstance* m, const PoseFrames& f) {
    const RiderClipRange r = RIDER_CLIP_TABLE[m->clipNumber];
    const int32_t time = m->clipTime < 0 ? 0 : m->clipTime;
    int32_t k = time / RIDER_CLIP_FRAME_MS + r.first;
    int32_t next = k + 1;
    if (next > r.last) {
        m->clipNumber = 0;
        m->clipProgress = 1.0f;
        k = next = r.last;
    } else {
        m->clipProgress = static_cast<float>(k - r.first) / static_cast<float>(r.last - r.first);
    }
    const float w = static_cast<float>(RIDER_CLIP_FRAME_MS - time % RIDER_CLIP_FRAME_MS) / RIDER_CLIP_FRAME_MS;
    Mix2(f.work, f.Frame(k), w, f.Frame(next), 1.0f - w, f.count);
}

// Spreads three consecutive frames over x from 0 to 1, each mixed with its variant by the size of
// i4. Both scratch buffers must already hold count vertices.
void PlaySequence(const PoseFrames& f, int32_t base, int32_t variant, float x, float i4) {
    // Truncated: 0.75 sits halfway between the second and third frames.
    int32_t k = static_cast<int32_t>(FloatToIntTruncate(2.0f * x));
    k = k < 0 ? 0 : (k > 2 ? 2 : k);
    // At x = 1 both indices are 2, so the blend stays on the third frame instead of reading a
    // fourth. At 0.75, k is 1, k1 is 2 and u is 0.5.
    const int32_t k1 = k + 1 > 2 ? 2 : k + 1;
    const float a = Abs(i4);
    std::vector<MeshVertex>& s1 = RiderModel.scratch[0];
    std::vector<MeshVertex>& s2 = RiderModel.scratch[1];
    Mix2(s1.data(), f.Frame(base + k), 1.0f - a, f.Frame(variant + k), a, f.count);
    Mix2(s2.data(), f.Frame(base + k1), 1.0f - a, f.Frame(variant + k1), a, f.count);
    const float u = 2.0f * x - static_cast<float>(k);
    Mix2(f.work, s2.data(), u, s1.data(), 1.0f - u, f.count);
}

// Mixes three key frames and an apex pose by the cell weights, then leans the result towards
// neighbouring frames by i4. An i4 of -0.3 takes 70 percent from the key frames and 30 percent
// from the frames just before them.
void LiveBlend(const PoseFrames& f, float i1, float i2, float i3, float i4) {
    const Vec3 p = {i1, i3, i2};
    float w[4];
    const int32_t cell = FindRiderPoseCell(p, w);
    const int32_t* k = RIDER_POSE_CELL_TABLE[cell];
    const float m = (i3 + 1.0f) * 0.5f;
    const int32_t s = i4 >= 0.0f ? 1 : -1;
    // The apex pose depends on the sign of i2, matching the apex chosen in FindRiderPoseCell, and
    // slides from low to high as i3 goes from -1 to 1.
    const int32_t low = i2 <= 0.0f ? 26 : 29, high = i2 <= 0.0f ? 8 : 5;
    std::vector<MeshVertex>& s1 = RiderModel.scratch[0];
    std::vector<MeshVertex>& s2 = RiderModel.scratch[1];
    Mix2(s1.data(), f.Frame(low), 1.0f - m, f.Frame(high), m, f.count);
    Mix2(s2.data(), f.Frame(low + s), 1.0f - m, f.Frame(high + s), m, f.count);
    const float a = Abs(i4), b = 1.0f - a;
    const MeshVertex* k1 = f.Frame(k[0]);
    const MeshVertex* k2 = f.Frame(k[1]);
    const MeshVertex* k3 = f.Frame(k[2]);
    const MeshVertex* v1 = f.Frame(k[0] + s);
    const MeshVertex* v2 = f.Frame(k[1] + s);
    const MeshVertex* v3 = f.Frame(k[2] + s);
    const MeshVertex* q1 = s1.data();
    const MeshVertex* q2 = s2.data();
    for (int32_t i = 0; i < f.count; ++i) {
        MeshVertex& o = f.work[i];
        o.x = (w[0] * k1[i].x + w[1] * k2[i].x + w[2] * k3[i].x + w[3] * q1[i].x) * b +
              (w[0] * v1[i].x + w[1] * v2[i].x + w[2] * v3[i].x + w[3] * q2[i].x) * a;
        o.y = (w[0] * k1[i].y + w[1] * k2[i].y + w[2] * k3[i].y + w[3] * q1[i].y) * b +
              (w[0] * v1[i].y + w[1] * v2[i].y + w[2] * v3[i].y + w[3] * q2[i].y) * a;
        o.z = (w[0] * k1[i].z + w[1] * k2[i].z + w[2] * k3[i].z + w[3] * q1[i].z) * b +
              (w[0] * v1[i].z + w[1] * v2[i].z + w[2] * v3[i].z + w[3] * q2[i].z) * a;
    }
}

}  // namespace

// Number of frame steps in a clip: 12 for clip 1. Zero can mean an invalid number or a clip of a
// single frame.
int32_t RiderClipFrameSpan(int32_t clip) {
    if (clip < 1 || clip > RIDER_CLIPS) return 0;
    return RIDER_CLIP_TABLE[clip].last - RIDER_CLIP_TABLE[clip].first;
}

// Places the key frames on the plane z = 0, indexed by frame number. Entries not set here stay at
// the origin.
void InitRiderSkeleton() {
    for (Vec3& v : RiderKeyPoses) v = {0.0f, 0.0f, 0.0f};
    RiderKeyPoses[2] = {0.0f, 1.0f, 0.0f};
    RiderKeyPoses[11] = {-1.0f, 1.0f, 0.0f};
    RiderKeyPoses[14] = {0.5f, 1.0f, 0.0f};
    RiderKeyPoses[17] = {1.0f, 1.0f, 0.0f};
    RiderKeyPoses[20] = {-1.0f, -1.0f, 0.0f};
    RiderKeyPoses[23] = {0.0f, -1.0f, 0.0f};
    RiderKeyPoses[32] = {1.0f, -1.0f, 0.0f};
    RiderKeyPoses[35] = {0.0f, 0.0f, 0.0f};
}

// Finds the tetrahedron that holds p, made of a table triangle and an apex at p's own height in y,
// and returns blend weights that add up to 1. The point (0, 0.5, 0) falls in cell 4 and gets half
// of frame 35 and half of frame 2.
int32_t FindRiderPoseCell(const Vec3& p, float weights[4]) {
    const Vec3 apexTest = {0.0f, p.y, p.z >= 0.0f ? 1.0f : -1.0f};
    const Vec3 apex = {0.0f, p.y, p.z <= 0.0f ? -1.0f : 1.0f};
    int32_t cell = 0;
    for (int32_t c = 0; c < RIDER_POSE_CELLS; ++c) {
        const Vec3& a = RiderKeyPoses[RIDER_POSE_CELL_TABLE[c][0]];
        const Vec3& b = RiderKeyPoses[RIDER_POSE_CELL_TABLE[c][1]];
        const Vec3& d = RiderKeyPoses[RIDER_POSE_CELL_TABLE[c][2]];
        const float whole = TetraVolume(a, b, d, apexTest);
        const float parts = TetraVolume(p, b, d, apexTest) + TetraVolume(a, p, d, apexTest) +
                            TetraVolume(a, b, p, apexTest) + TetraVolume(a, b, d, p);
        // Four parts fill the whole exactly when p is inside and exceed it when p is outside. The
        // tolerance absorbs rounding; the first match wins on shared edges, and cell 0 stays if
        // none matches.
        if (Abs(whole - parts) < 0.0099f) {
            cell = c;
            break;
        }
    }
    const Vec3& a = RiderKeyPoses[RIDER_POSE_CELL_TABLE[cell][0]];
    const Vec3& b = RiderKeyPoses[RIDER_POSE_CELL_TABLE[cell][1]];
    const Vec3& d = RiderKeyPoses[RIDER_POSE_CELL_TABLE[cell][2]];
    // Each weight is the volume opposite its corner. For p in the plane z = 0 the apex weight is
    // 0, so the apex side chosen there makes no difference.
    weights[0] = TetraVolume(p, b, d, apex);
    weights[1] = TetraVolume(a, p, d, apex);
    weights[2] = TetraVolume(a, b, p, apex);
    weights[3] = TetraVolume(a, b, d, p);
    const float sum = weights[0] + weights[1] + weights[2] + weights[3];
    // A collapsed cell would divide by zero, so the first corner takes all the weight. The negated
    // test catches a NaN sum as well.
    if (!(sum > kTiny)) {
        weights[0] = 1.0f;
        weights[1] = weights[2] = weights[3] = 0.0f;
        return cell;
    }
    for (int32_t i = 0; i < 4; ++i) weights[i] /= sum;
    return cell;
}

// Returns the fraction along the bone, the distance from its axis and the angle round it. For a
// bone from (0, 0, 0) to (2, 0, 0), the point (1, 3, 0) gives 0.5 and about 3. The fraction may
// leave 0 to 1 for vertices beyond a joint.
Vec3 ComputeBoneLocal(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& ref) {
    const Vec3 e = Sub(b, a), q = Sub(p, a);
    const float le = Length(e), lq = Length(q);
    // Coinciding joints span no bone: the vertex goes with joint a.
    if (!(le > kTiny)) return {0.0f, 0.0f, 0.0f};
    const Vec3 n = Mul(e, 1.0f / le);
    const float c = lq > 0.0f ? Dot(n, q) / lq : 0.0f;
    const float cc = 1.0f - c * c;
    const float s = FastSqrt(cc > 0.0f ? cc : 0.0f);
    const float t = lq * c / le;
    const float r = lq * s;
    Vec3 v = Sub(p, Add(a, Mul(e, t)));
    // A vertex on the axis has no direction round it, so its angle is set to 0.
    if (!(Length(v) > kTiny)) return {t, r, 0.0f};
    v = Unit(v);
    const Vec3 w = BoneZeroDirection(n, ref);
    float k = Dot(w, v);
    // Rounding can push the dot product just past 1, outside the domain of the arc cosine.
    k = k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
    const float angle = MathAcos(k);
    // The arc cosine covers half a turn; the side on which v lies of the zero direction extends it
    // to a full one.
    const float theta = Dot(Unit(Cross(v, w)), n) <= 0.0f ? angle : kTwoPi - angle;
    return {t, r, theta};
}

// Inverse of ComputeBoneLocal for moved joints, with ref playing the same part in both. Length
// follows the bone but distance from the axis doesn't: if the 2-unit bone above becomes 4 long,
// the vertex sits 2 along and still 3 out.
Vec3 BoneLocalToWorld(const Vec3& a, const Vec3& b, const Vec3& ref, const Vec3& local) {
    const Vec3 e = Sub(b, a);
    const float le = Length(e);
    if (!(le > kTiny)) return a;
    const Vec3 n = Mul(e, 1.0f / le);
    const Vec3 w = BoneZeroDirection(n, ref);
    Vec3 turned;
    RotateVec3AboutAxis(&n, &w, local.z, &turned);
    return Add(Add(a, Mul(e, local.x)), Mul(turned, local.y));
}

// Stores bone coordinates for the vertices of each group from the rest frame, so that local[i]
// belongs to vertices[i]. The reference direction is the normal of the triangle of nodes 0, 1 and
// 2. Does nothing until mesh and groups are loaded, and leaves currentFrame on the rest frame.
void PrepareBoneGroups() {
    MeshModel* mesh = RiderModel.mesh;
    if (!mesh || !RiderModel.groupsLoaded) return;
    Vec3 c[3];
    for (int32_t i = 0; i < 3; ++i) GetNodeCentre(i, &c[i]);
    Vec3 ref;
    ComputeTriangleNormal(c, &ref);
    mesh->currentFrame = mesh->Frame(RIDER_REST_FRAME);
    const MeshVertex* rest = mesh->currentFrame;
    for (int32_t bone = 0; bone < RIDER_BONE_GROUPS; ++bone) {
        Vec3 a, b;
        GetNodeCentre(RIDER_BONE_TABLE[bone].a, &a);
        GetNodeCentre(RIDER_BONE_TABLE[bone].b, &b);
        RiderBoneGroup& g = RiderModel.bones[bone];
        g.local.resize(g.vertices.size());
        for (size_t i = 0; i < g.vertices.size(); ++i) {
            const MeshVertex& v = rest[g.vertices[i]];
            g.local[i] = ComputeBoneLocal({v.x, v.y, v.z}, a, b, ref);
        }
    }
}

void PoseRiderModel(RiderModelInstance* m) {
    MeshModel* mesh = RiderModel.mesh;
    if (!m || !mesh) return;
    // The work frame sits one past the stored frames, so the mesh storage needs room for that
    // extra frame.
    const PoseFrames f{mesh, mesh->Frame(mesh->frameCount), mesh->vertexCount};
    m->workFrame = f.work;
    if (m->clipNumber != 0) {
        if (m->clipNumber < 0 || m->clipNumber > RIDER_CLIPS) {
            // An invalid clip number is cleared and posing carries on from the live inputs.
            StopRiderClip(m);
        } else {
            PlayClip(m, f);
            return;
        }
    }
    // The inputs come from the network and replays too; the instance keeps
    // them as they came.
    float i1 = Sane(m->pose[0], -1.0f, 1.0f), i2 = Sane(m->pose[1], -1.0f, 1.0f);
    const float i3 = Sane(m->pose[2], -1.0f, 1.0f), i4 = Sane(m->pose[3], -1.0f, 1.0f);
    const float i5 = Sane(m->pose[4], 0.0f, 1.0f), i6 = Sane(m->pose[5], 0.0f, 1.0f);
    const float sum = Abs(i1) + Abs(i2);
    // Keeps the point inside the cells: seen from the apex, i1 lands at i1 / (1 - |i2|) on the key
    // plane, which must stay within 1. Inputs of 1 and 1 become 0.5 and 0.5.
    if (sum > 1.0f) {
        i1 /= sum;
        i2 /= sum;
    }
    // Leaves without writing the work frame, although workFrame already points to it.
    if (!m->livePose) return;
    if (i5 != 0.0f) {
        PlaySequence(f, 588, i4 < 0.0f ? 636 : 624, i5, i4);
        return;
    }
    if (i6 != 0.0f) {
        PlaySequence(f, 350, i4 < 0.0f ? 326 : 338, i6, i4);
        return;
    }
    LiveBlend(f, i1, i2, i3, i4);
}

// Rejects a null instance or a bad clip number with -1 and changes nothing then; otherwise a
// running clip is replaced from its start.
int32_t StartRiderClip(RiderModelInstance* m, int32_t clip) {
    if (!m || clip < 1 || clip > RIDER_CLIPS) return -1;
    m->clipNumber = clip;
    m->clipTime = 0;
    // The physics reads the progress: it must not wait for a drawing.
    m->clipProgress = 0.0f;
    return 0;
}

// Clears the number alone; time and progress keep their last values.
void StopRiderClip(RiderModelInstance* m) {
    if (m) m->clipNumber = 0;
}

// A null instance counts as done, so a caller waiting for the end isn't held up.
bool IsRiderClipDone(const RiderModelInstance* m) { return !m || m->clipNumber == 0; }

// Time also accumulates with no clip running; StartRiderClip resets it.
int32_t AdvanceRiderClip(SceneObject*, uint32_t sliceMs, RiderEntity* e) {
    RiderModelInstance* m = e ? e->model : nullptr;
    if (!m) return 0;
    m->clipTime += static_cast<int32_t>(sliceMs);
    // The clip's end and progress as its playback finds them, so that the
    // simulation sees the same whether the rider is drawn or not.
    if (m->clipNumber >= 1 && m->clipNumber <= RIDER_CLIPS) {
        const RiderClipRange r = RIDER_CLIP_TABLE[m->clipNumber];
        // The end and progress rules must stay the same as in PlayClip. For clip 1, frame 45 gives
        // 5/12, and reaching frame 52 ends the clip with progress 1.
        const int32_t k = (m->clipTime < 0 ? 0 : m->clipTime) / RIDER_CLIP_FRAME_MS + r.first;
        if (k + 1 > r.last) {
            m->clipNumber = 0;
            m->clipProgress = 1.0f;
        } else {
            m->clipProgress = static_cast<float>(k - r.first) / static_cast<float>(r.last - r.first);
        }
    }
    return 0;
}
