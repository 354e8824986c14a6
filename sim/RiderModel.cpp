/*
 * Keeps the one rider mesh with its skins and vertex groups, and fills its work frame, the extra
 * frame at index frameCount, just before each draw. A seated rider is posed there by
 * PoseRiderModel and drawn through the rider frame; a crashed one has its vertices placed straight
 * into world space from the ragdoll's particles and the bone groups. Joint positions for starting
 * a crash are read back from the same work frame, so they belong to whichever racer was posed
 * last. Loading must come first for the real mesh, but instances and joint lookups also work
 * without it.
 */
#include "sim/RiderModel.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/AppState.h"
#include "os/Log.h"
#include "platform/LoadCache.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/RiderEntity.h"
#include "sim/SkinSet.h"
#include "sim/RiderGroupFiles.h"
#include "sim/RiderRagdoll.h"
#include "sim/RiderSkeleton.h"

RiderModelState RiderModel;

namespace {

// A seated rider in the rider frame (x side, y forward, z up), for crashes
// without the model's joints: pelvis, spine, neck, head, both arms toward
// the handlebar, both legs to the pegs; the last two are the hips.
constexpr Vec3 kSeatedJoints[RIDER_NODE_GROUPS] = {
    {0.0f, 0.0f, 1.1f},    {0.0f, 0.35f, 1.9f},  {0.0f, 0.55f, 2.5f},  {0.0f, 0.7f, 2.95f},
    {-0.45f, 0.6f, 2.3f},  {-0.5f, 1.0f, 1.95f}, {-0.45f, 1.35f, 1.75f},
    {0.45f, 0.6f, 2.3f},   {0.5f, 1.0f, 1.95f},  {0.45f, 1.35f, 1.75f},
    {-0.35f, 0.55f, 0.6f}, {0.35f, 0.55f, 0.6f}, {0.0f, -0.3f, 1.0f},
    {-0.3f, 0.1f, 1.0f},   {0.3f, 0.1f, 1.0f},
};

// Exact comparison suits seam duplicates, which share their coordinates; a tolerance could join
// vertices that are merely close.
bool SamePosition(const MeshVertex& a, const MeshVertex& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

float Distance2(const MeshVertex& a, const MeshVertex& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The vertices and local lists of a bone run in parallel, so they are emptied together. Dropping
// groupsLoaded makes GetJointPosition fall back to the seated joints and DrawRiderFromJoints draw
// nothing.
void ClearGroups() {
    for (auto& n : RiderModel.nodes) n.clear();
    for (auto& b : RiderModel.bones) {
        b.vertices.clear();
        b.local.clear();
    }
    RiderModel.groupsLoaded = 0;
}

// Reads one group file through the load cache; the reader's status, or
// GROUP_FILE_SHORT when the file is missing.
template <typename Reader>
int32_t ReadGroupFile(const char* name, Reader reader, std::vector<int32_t>* groups, int32_t count) {
    uint32_t size = 0;
    void* data = LoadFile(name, nullptr, &size);
    if (!data) return GROUP_FILE_SHORT;
    // The index check needs the vertex count, so RiderModel.mesh must be set before any group file
    // is read.
    const int32_t status =
        reader(static_cast<const uint8_t*>(data), size, RiderModel.mesh->vertexCount, groups, count);
    std::free(data);
    return status;
}

// Seams: vertices past the last listed one join the group of the vertex they
// duplicate. Any vertex still in no group would stay where the work frame
// left it, in mesh space: it takes the bone of the nearest grouped vertex.
void AttachLooseVertices() {
    const MeshModel* mesh = RiderModel.mesh;
    const int32_t count = mesh->vertexCount;
    const MeshVertex* f0 = mesh->Frame(0);
    std::vector<int8_t> boneOf(static_cast<size_t>(count), -1);
    int32_t largest = -1;
    for (int32_t b = 0; b < RIDER_BONE_GROUPS; ++b)
        for (int32_t v : RiderModel.bones[b].vertices) {
            // A vertex listed by several bones keeps the first one here, though it stays in all
            // their lists. -1 marks a vertex with no bone.
            if (boneOf[static_cast<size_t>(v)] < 0) boneOf[static_cast<size_t>(v)] = static_cast<int8_t>(b);
            if (v > largest) largest = v;
        }
    // With 950 vertices and 899 the largest listed, 900 to 949 are matched by position. Gaps below
    // 899 are left to the nearest-vertex search further down.
    for (int32_t v = largest + 1; v < count; ++v) {
        const int32_t b = FindBoneGroupOfVertex(f0, f0[v]);
        if (b < 0) continue;
        RiderModel.bones[b].vertices.push_back(v);
        boneOf[static_cast<size_t>(v)] = static_cast<int8_t>(b);
    }
    std::vector<int32_t> grouped;
    // This list is complete before the search starts, so a loose vertex copies only from a
    // properly grouped one and never from another loose one.
    for (int32_t v = 0; v < count; ++v)
        if (boneOf[static_cast<size_t>(v)] >= 0) grouped.push_back(v);
    if (grouped.empty()) return;
    int32_t loose = 0;
    for (int32_t v = 0; v < count; ++v) {
        if (boneOf[static_cast<size_t>(v)] >= 0) continue;
        int32_t best = grouped[0];
        float bestD = Distance2(f0[v], f0[best]);
        for (int32_t g : grouped) {
            const float d = Distance2(f0[v], f0[g]);
            // The strict comparison lets the lowest vertex index win a tie, which keeps the result
            // the same on every load.
            if (d < bestD) {
                bestD = d;
                best = g;
            }
        }
        RiderModel.bones[boneOf[static_cast<size_t>(best)]].vertices.push_back(v);
        ++loose;
    }
    if (loose) os::Log(os::LogLevel::Warning, "rider", "%d vertices in no bone group take their neighbour's", loose);
}

// The two files stand or fall together: the bone file is read only after the node file passed, and
// a failure in either clears both sets. The rest of the model stays usable, since a seated rider
// is drawn without the groups.
void LoadGroups() {
    ClearGroups();
    char name[64];
    std::snprintf(name, sizeof name, "RIDER\\%s", "NODE01.dmp");
    int32_t status = ReadGroupFile(name, ReadNodeGroups, RiderModel.nodes, RIDER_NODE_GROUPS);
    if (status == GROUP_FILE_OK) {
        std::vector<int32_t> bones[RIDER_BONE_GROUPS];
        std::snprintf(name, sizeof name, "RIDER\\%s", "BONE02.dmp");
        status = ReadGroupFile(name, ReadBoneGroups, bones, RIDER_BONE_GROUPS);
        // Runs after a failed read too, where the reader has left the lists empty.
        for (int32_t b = 0; b < RIDER_BONE_GROUPS; ++b) RiderModel.bones[b].vertices = std::move(bones[b]);
    }
    if (status != GROUP_FILE_OK) {
        os::Log(os::LogLevel::Error, "rider", "vertex groups refused (%s): a crashed rider is not drawn",
                DescribeGroupFileError(status));
        ClearGroups();
        return;
    }
    RiderModel.groupsLoaded = 1;
    AttachLooseVertices();
}

}  // namespace

// Translation sits in elements 12 to 14. The mesh point (1, 1, 0) becomes (-1, 0.136, -0.668): x
// and y change sign, then 850/748 and -500/748 are added. The divisor matches RIDER_MODEL_SCALE,
// so a change of that scale has to be made here as well.
void GetRiderLocalMatrix(Matrix4* out) {
    SetIdentityMatrix4(out);
    out->m[0] = -1.0f;
    out->m[5] = -1.0f;
    out->m[13] = 850.0f / 748.0f;
    out->m[14] = -500.0f / 748.0f;
}

// The lowest-numbered group wins when several hold the position. The vertex must come from the
// same frame 0, after the same scaling, or the exact match fails.
int32_t FindBoneGroupOfVertex(const MeshVertex* frame0, const MeshVertex& vertex) {
    for (int32_t b = 0; b < RIDER_BONE_GROUPS; ++b)
        for (int32_t v : RiderModel.bones[b].vertices)
            if (SamePosition(frame0[v], vertex)) return b;
    return -1;
}

// Frees any earlier model first, so it can be called again to reload. Every failure returns
// RIDER_OUT_OF_MEMORY, even a mesh that does not load or has too few frames, and leaves
// RiderModel.mesh null. Refused vertex groups do not fail the load.
int32_t LoadRiderModel(RenderDeviceAdapter* adapter) {
    FreeRiderModel();
    RiderModel.adapter = adapter;
    auto* mesh = new (std::nothrow) MeshModel(adapter);
    if (!mesh) return RIDER_OUT_OF_MEMORY;
    char name[64];
    std::snprintf(name, sizeof name, "RIDER\\%s", "Rider.jm5");
    if (mesh->Load(name, 0) != 1) {
        delete mesh;
        return RIDER_OUT_OF_MEMORY;
    }
    // Posing reads frames up to the last clip's end.
    if (mesh->frameCount < RIDER_FRAMES) {
        os::Log(os::LogLevel::Error, "rider", "%s has %d frames, %d needed", name, mesh->frameCount, RIDER_FRAMES);
        delete mesh;
        return RIDER_OUT_OF_MEMORY;
    }
    // Scaling comes before the work frame is copied and the groups are prepared, so that
    // everything taken from the frames is in the same units.
    mesh->Scale(RIDER_MODEL_SCALE, RIDER_MODEL_SCALE, RIDER_MODEL_SCALE);
    RiderModel.mesh = mesh;
    // Racers made before the model took no copy: the work frame needs frame
    // 0's normals and texture coordinates, which posing keeps.
    MeshVertex* work = mesh->Frame(mesh->frameCount);
    for (int32_t i = 0; i < mesh->vertexCount; ++i) work[i] = mesh->Frame(0)[i];
    LoadRiderSkinSet(adapter, RiderSkinsFolderOk ? RiderSkinsFolder : nullptr);
    InitRiderSkeleton();
    // GetNodeCentre averages over currentFrame, so while the groups are being prepared it gives
    // the centres of frame 0. The work frame is selected again once that is done.
    mesh->currentFrame = mesh->Frame(0);
    LoadGroups();
    PrepareBoneGroups();
    for (auto& s : RiderModel.scratch) s.assign(static_cast<size_t>(mesh->vertexCount), MeshVertex{});
    mesh->currentFrame = mesh->Frame(mesh->frameCount);
    return 0;
}

int32_t FreeRiderModel() {
    if (RiderModel.mesh) {
        // The texture belongs to the skin set, so the material lets go of it before the set is
        // freed below.
        RiderModel.mesh->SetMaterialTexture(0, 0);
        delete RiderModel.mesh;
        RiderModel.mesh = nullptr;
    }
    // Swapping with an empty vector gives the memory back, which clear() would not.
    for (auto& s : RiderModel.scratch) std::vector<MeshVertex>().swap(s);
    FreeSkinSet(RiderSkinSet);
    ClearGroups();
    RiderModel.adapter = nullptr;
    return 0;
}

// The entity owns the instance until FreeRiderModelInstance. Without a loaded mesh the instance is
// still made, with a null workFrame.
int32_t CreateRiderModelInstance(RiderEntity* entity, const RiderEntityDesc* desc) {
    if (!entity) return 0;
    auto* m = new (std::nothrow) RiderModelInstance{};
    if (!m) return RIDER_OUT_OF_MEMORY;
    MeshModel* mesh = RiderModel.mesh;
    if (mesh) {
        m->workFrame = mesh->Frame(mesh->frameCount);
        const MeshVertex* f0 = mesh->Frame(0);
        // This writes into the frame all racers share, so creating a racer between another's
        // posing and drawing would wipe that pose.
        for (int32_t i = 0; i < mesh->vertexCount; ++i) m->workFrame[i] = f0[i];
    }
    if (desc) m->skin = desc->riderSkin;
    entity->model = m;
    return 0;
}

int32_t FreeRiderModelInstance(RiderEntity* entity) {
    if (!entity) return 0;
    delete entity->model;
    entity->model = nullptr;
    return 0;
}

int32_t ReduceRiderSkin(RiderModelInstance* m) {
    const int32_t count = GetSkinCount(RiderSkinSet);
    // Also keeps the modulo below from dividing by zero.
    if (count <= 0) return 0;
    // Modulo rather than repeated subtraction: negative indices come in
    // from the network too.
    m->skin %= count;
    // With 4 skins, index 9 becomes 1, and -1 stays -1 after the modulo and becomes 3 here.
    if (m->skin < 0) m->skin += count;
    return GetSkinTexture(RiderSkinSet, m->skin);
}

namespace {

void SkinAndFrame(RiderModelInstance* m) {
    MeshModel* mesh = RiderModel.mesh;
    const int32_t texture = ReduceRiderSkin(m);
    mesh->SetMaterialTexture(0, static_cast<uint32_t>(texture));
    if (RiderModel.adapter) RiderModel.adapter->SetTexture(texture);
    mesh->currentFrame = mesh->Frame(mesh->frameCount);
    // Taken afresh at each draw, because a reload replaces the mesh and its frames.
    m->workFrame = mesh->Frame(mesh->frameCount);
}

}  // namespace

int32_t DrawRiderModel(RiderModelInstance* m, const Matrix4* matrix, RenderContext* context) {
    MeshModel* mesh = RiderModel.mesh;
    if (!m || !mesh || !matrix) return 0;
    SkinAndFrame(m);
    bool pose = true;
    // The local player is posed at any distance, others only within 100 units of the context's
    // position. At an offset of (60, 80, 0) the squares sum to exactly 10000, so the posing is
    // skipped and the work frame keeps what it last held.
    if (context && !m->localPlayer) {
        const float dx = matrix->m[12] - context->position.x, dy = matrix->m[13] - context->position.y,
                    dz = matrix->m[14] - context->position.z;
        pose = dx * dx + dy * dy + dz * dz < 100.0f * 100.0f;
    }
    if (pose) PoseRiderModel(m);
    if (!context) return 0;
    Matrix4 local, world;
    // The local matrix takes mesh coordinates into the rider frame; the caller's matrix takes them
    // on into the world.
    GetRiderLocalMatrix(&local);
    MultiplyMatrix4(matrix, &local, &world);
    mesh->Draw(context, &world, 1, nullptr);
    return 0;
}

// Needs the vertex groups and the ragdoll's particles, and returns 0 without drawing when either
// is absent. With a null context it still fills the work frame.
int32_t DrawRiderFromJoints(const RiderRagdoll* ragdoll, RiderModelInstance* m, RenderContext* context) {
    MeshModel* mesh = RiderModel.mesh;
    if (!ragdoll || !m || !mesh || !RiderModel.groupsLoaded || !ragdoll->spring.particles) return 0;
    const SpringParticle* p = ragdoll->spring.particles;
    const Vec3 tri[3] = {p[0].position, p[1].position, p[2].position};
    Vec3 ref;
    // The normal of the first three particles' triangle is the one reference direction all bones
    // use to turn their (t, r, theta) back into a position.
    ComputeTriangleNormal(tri, &ref);
    SkinAndFrame(m);
    MeshVertex* work = mesh->Frame(mesh->frameCount);
    for (int32_t b = 0; b < RIDER_BONE_GROUPS; ++b) {
        const RiderBoneGroup& g = RiderModel.bones[b];
        const Vec3& ja = p[RIDER_BONE_TABLE[b].a].position;
        const Vec3& jb = p[RIDER_BONE_TABLE[b].b].position;
        for (size_t i = 0; i < g.vertices.size() && i < g.local.size(); ++i) {
            const Vec3 w = BoneLocalToWorld(ja, jb, ref, g.local[i]);
            MeshVertex& v = work[g.vertices[i]];
            // Only the position is replaced; normals and texture coordinates stay as the work
            // frame had them.
            v.x = w.x;
            v.y = w.y;
            v.z = w.z;
        }
    }
    if (!context) return 0;
    Matrix4 identity;
    // The vertices are already in world space, so any other matrix would move the rider twice.
    SetIdentityMatrix4(&identity);
    mesh->Draw(context, &identity, 1, nullptr);
    return 0;
}

// The result stays in mesh space, unlike that of GetJointPosition, which goes on into the rider
// frame. On an error the output is zero.
int32_t GetNodeCentre(int32_t node, Vec3* out) {
    *out = {0.0f, 0.0f, 0.0f};
    const MeshModel* mesh = RiderModel.mesh;
    if (!mesh || node < 0 || node >= RIDER_NODE_GROUPS || RiderModel.nodes[node].empty()) return -1;
    const MeshVertex* f = mesh->currentFrame ? mesh->currentFrame : mesh->Frame(0);
    for (int32_t v : RiderModel.nodes[node]) {
        out->x += f[v].x;
        out->y += f[v].y;
        out->z += f[v].z;
    }
    const float n = static_cast<float>(RiderModel.nodes[node].size());
    out->x /= n;
    out->y /= n;
    out->z /= n;
    return 0;
}

// Reads the shared work frame, so this racer must have been posed just before, as HandleRiderCrash
// does.
int32_t GetJointPosition(int32_t joint, Vec3* out, const RiderModelInstance* instance) {
    *out = {0.0f, 0.0f, 0.0f};
    if (joint < 0 || joint >= RIDER_NODE_GROUPS) return -1;
    const MeshModel* mesh = RiderModel.mesh;
    // The fallback counts as success, so a crash can start even when no model was loaded.
    if (!mesh || !RiderModel.groupsLoaded || !instance) {
        *out = kSeatedJoints[joint];
        return 0;
    }
    const MeshVertex* f = mesh->Frame(mesh->frameCount);
    Vec3 c = {0.0f, 0.0f, 0.0f};
    for (int32_t v : RiderModel.nodes[joint]) {
        c.x += f[v].x;
        c.y += f[v].y;
        c.z += f[v].z;
    }
    // Never zero here: groupsLoaded is set only when the reader has refused empty node groups.
    const float n = static_cast<float>(RiderModel.nodes[joint].size());
    Matrix4 local;
    GetRiderLocalMatrix(&local);
    const Vec4 in = {c.x / n, c.y / n, c.z / n, 1.0f};
    Vec4 o;
    TransformVec4(&local, &in, &o);
    *out = {o.x, o.y, o.z};
    return 0;
}

int32_t PageInRiderModel() {
    const MeshModel* mesh = RiderModel.mesh;
    if (!mesh) return 0;
    // The volatile sums keep the compiler from dropping the reads, which touch every vertex and
    // the first index of each triangle; the totals are not used.
    volatile float sum = 0.0f;
    for (const MeshVertex& v : mesh->frames) sum = sum + v.x;
    volatile uint32_t first = 0;
    for (size_t t = 0; t < mesh->triangles.size(); t += 3) first = first + mesh->triangles[t];
    return 0;
}
