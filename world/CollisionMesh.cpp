/*
 * Reads simplified collision shapes from a chunk, keeps them in one global table and tests a
 * body's spheres against a chosen entry. Loading checks the sizes, fills the shape lists and then
 * has each mesh prepared, which gives the query its capsule ends and box normals. A query stores
 * its two hit sounds in the shared state and runs one test per kind of shape. Those tests pass
 * contacts to two reporting functions, which play a sound or call the body's callback; the return
 * value tells nothing about hits. Loading and freeing both empty the table, so an index found
 * earlier must be looked up again.
 */
#include "world/CollisionMesh.h"
#include "os/Log.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "world/ChunkBody.h"
#include "platform/SoundObject.h"
#include "world/EventSounds.h"
#include "world/ObjectManager.h"

CollisionMeshState CollisionMeshes;

namespace {

// Stands in where a zero length leaves no direction to work out. It has unit length itself, so the
// code after it needs no special case.
constexpr Vec3 kUp = {0.0f, 0.0f, 1.0f};

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(Vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) {
    Vec3 out;
    CrossVec3(&a, &b, &out);
    return out;
}

// A direction of unit length, or straight up when it has none to give.
Vec3 UnitOrUp(Vec3 v) {
    if (Dot(v, v) == 0.0f) return kUp;
    NormalizeVec3(&v);
    return v;
}

// The w of 0 keeps the matrix's translation out, so a direction is turned and scaled but not
// moved.
Vec3 TurnDirection(const Matrix4& m, Vec3 v) {
    const Vec4 in = {v.x, v.y, v.z, 0.0f};
    Vec4 out;
    TransformVec4(&m, &in, &out);
    return {out.x, out.y, out.z};
}

// The w of 1 lets the translation in, unlike TurnDirection; positions go through here, directions
// must not.
Vec3 PlacePoint(const Matrix4* m, Vec3 v) {
    const Vec4 in = {v.x, v.y, v.z, 1.0f};
    Vec4 out;
    TransformVec4(m, &in, &out);
    return {out.x, out.y, out.z};
}

// The order of the three points decides which side the normal faces. The box code lists them so
// that each face looks outwards.
Vec3 Normal(Vec3 p0, Vec3 p1, Vec3 p2) {
    const Vec3 p[3] = {p0, p1, p2};
    Vec3 n;
    ComputeTriangleNormal(p, &n);
    return n;
}

// Each read moves the reader on, so x, y and z have to be taken in this order.
Vec3 ReadVec3(ByteReader& r) {
    const float x = r.F32();
    const float y = r.F32();
    const float z = r.F32();
    return {x, y, z};
}

// The response is tested before the callback, so a sound-only shape is heard even if the body has
// no callback, and its contact is not passed on. Any other response value leads to the callback,
// which is not told the value.
void ReportSurface(CollisionBody* body, uint32_t sphereIndex, Vec3 point, Vec3 normal, float response,
                   const WorldObjectInstance* instance) {
    if (response == COLLISION_SOUND_ONLY) {
        SoundObject* sound = GetEventSound(CollisionMeshes.hitSound2);
        if (!sound) return;
        // Touching the same instance again keeps its sound going; another
        // instance starts it over.
        if (instance != CollisionMeshes.soundingInstance) {
            // Zero is the loud end of this scale: StartDynamicObjectSound maps its volume 1 to 0
            // as well. Rewinding and stopping here makes the Play below begin at the start of the
            // sound.
            sound->SetVolume(0);
            sound->SetPlayPosition(0);
            sound->Stop();
            CollisionMeshes.soundingInstance = instance;
        }
        sound->SetPosition(point);
        sound->Play(0);
        return;
    }
    if (!body->contact) return;
    // The record lives only for the length of this call, so a callback that wants to keep a
    // contact has to copy it.
    ContactInfo info{};
    info.ownSphereIndex = sphereIndex;
    info.ownSphere = &body->spheres[sphereIndex];
    info.surface.point = point;
    info.surface.normal = normal;
    info.surface.planeValue = 0.0f;
    info.surface.strength = FLT_MAX;   // a mesh never gives way
    info.surface.hitSound1 = CollisionMeshes.hitSound1;
    info.surface.hitSound2 = CollisionMeshes.hitSound2;
    body->contact(CONTACT_EVENT_SURFACE, &info, body->contactUser);
}

// Boxes carry no response value, so their contacts have no sound-only case and depend wholly on
// the callback.
void ReportBoxFace(CollisionBody* body, uint32_t sphereIndex, Vec3 point, Vec3 normal) {
    if (!body->contact) return;
    ContactInfo info{};
    info.ownSphereIndex = sphereIndex;
    info.ownSphere = &body->spheres[sphereIndex];
    info.triangle.point = point;
    info.triangle.normal = normal;
    info.triangle.hitSound1 = CollisionMeshes.hitSound1;
    info.triangle.hitSound2 = CollisionMeshes.hitSound2;
    body->contact(CONTACT_EVENT_TRIANGLE, &info, body->contactUser);
}

// Tests each mesh sphere against each body sphere. One body sphere can report several contacts in
// a query, one for every shape it touches.
void CollideVertices(CollisionBody* body, const CollisionMesh& mesh, float scale, const Matrix4* world,
                     const WorldObjectInstance* instance) {
    for (const CollisionVertex& v : mesh.vertices) {
        const Vec3 p = PlacePoint(world, v.centre);
        // The centre gets its scale from the world matrix, but the radius is a bare number and has
        // to be scaled by hand.
        const float reach = scale * v.radius;
        for (uint32_t i = 0; i < body->sphereCount; ++i) {
            const CollisionSphere& s = body->spheres[i];
            const Vec3 c = Add(body->position, s.centre);
            const Vec3 d = Sub(c, p);
            const float limit = s.radius + reach;
            // Comparing squares saves a root, and the negated test also drops NaN. With a body
            // radius of 1 and a reach of 2 the limit is 3, so centres 2.5 apart touch (6.25 < 9)
            // while centres exactly 3 apart do not.
            if (!(Dot(d, d) < limit * limit)) continue;
            const Vec3 n = UnitOrUp(d);
            ReportSurface(body, i, Add(p, Scale(n, v.radius * scale)), n, v.response, instance);
        }
    }
}

// The rim point of an end disc at `centre` towards the sphere centre c,
// whose nearest axis point is `axisPoint` at distance d from it.
void CollideRim(CollisionBody* body, uint32_t i, Vec3 centre, Vec3 c, Vec3 axisPoint, float d, float rho,
                float r, float response, const WorldObjectInstance* instance) {
    // Only a capsule of radius 0 can arrive here with d at 0, since callers come this way when d
    // is at least rho; the rim then shrinks to the disc's centre.
    const Vec3 out = d > 0.0f ? Scale(Sub(c, axisPoint), rho / d) : Vec3{0.0f, 0.0f, 0.0f};
    const Vec3 q = Add(centre, out);
    const Vec3 toSphere = Sub(c, q);
    const float qd = GetVec3Length(&toSphere);
    // The caller's limits form a box round the rim, so the true distance decides. With rho 2, r 1,
    // d 2.6 and the centre 0.9 beyond the end, both limits pass, yet the rim point is about 1.08
    // away and there is no contact.
    if (!(qd < r)) return;
    const Vec3 n = qd > 0.0f ? Scale(toSphere, 1.0f / qd) : kUp;
    ReportSurface(body, i, q, n, response, instance);
}

// Splits space along the axis into before the start, between the ends and past the end. Beyond an
// end the sphere meets either the flat disc or its rim; between the ends it meets the curved side.
void CollideCapsules(CollisionBody* body, const CollisionMesh& mesh, float scale, const Matrix4* world,
                     const WorldObjectInstance* instance) {
    for (const CollisionCapsule& e : mesh.capsules) {
        const Vec3 a = PlacePoint(world, e.start);
        const Vec3 b = PlacePoint(world, e.end);
        const float rho = scale * e.radius;
        const Vec3 axis = Sub(b, a);
        const float length = GetVec3Length(&axis);
        // A capsule of no length stands upright, so its discs still face somewhere.
        const Vec3 u = length > 0.0f ? Scale(axis, 1.0f / length) : kUp;
        for (uint32_t i = 0; i < body->sphereCount; ++i) {
            const CollisionSphere& s = body->spheres[i];
            const float r = s.radius;
            const Vec3 c = Add(body->position, s.centre);
            // Since u has unit length, t is the distance along the axis from the start: negative
            // before it, greater than length past the end.
            const float t = Dot(Sub(c, a), u);
            const Vec3 p = Add(a, Scale(u, t));
            const Vec3 side = Sub(c, p);
            const float d = GetVec3Length(&side);
            if (t < 0.0f) {
                if (!(-t < r && d < rho + r)) continue;
                if (d < rho) {
                    // This is -t again, the height of the centre over the start disc. Moving c by
                    // h along u lands on the disc, whose outward normal is -u.
                    const float h = Dot(u, a) - Dot(u, c);
                    if (h < r) ReportSurface(body, i, Add(c, Scale(u, h)), Scale(u, -1.0f), e.response, instance);
                } else {
                    CollideRim(body, i, a, c, p, d, rho, r, e.response, instance);
                }
            } else if (t <= length) {
                if (d < rho + r) {
                    const Vec3 m = d > 0.0f ? Scale(side, 1.0f / d) : kUp;
                    ReportSurface(body, i, Add(p, Scale(m, rho)), m, e.response, instance);
                }
            } else {
                if (!(t - length < r && d < rho + r)) continue;
                if (d < rho) {
                    // The same height over the end disc, measured from b; here the way out is
                    // along u, so c moves back by h.
                    const float h = Dot(u, c) - Dot(u, b);
                    if (h < r) ReportSurface(body, i, Sub(c, Scale(u, h)), u, e.response, instance);
                } else {
                    CollideRim(body, i, b, c, p, d, rho, r, e.response, instance);
                }
            }
        }
    }
}

// Rebuilds each box in world space from its prepared unit normals, then tests the body's spheres
// against the six faces. Face order is shared with PrepareCollisionMesh: the even faces meet at
// the corner p0 and the odd ones at the opposite corner f.
void CollideBoxes(CollisionBody* body, const CollisionMesh& mesh, float scale, const Matrix4* world,
                  const Matrix3& turn) {
    for (const CollisionBox& box : mesh.boxes) {
        if (!box.usable) continue;
        Vec3 n[6];
        for (int k = 0; k < 6; ++k) TransformVec3(&turn, &box.normals[k], &n[k]);
        const Vec3 p0 = PlacePoint(world, box.corner);
        // Normals 3, 5 and 1 point along the box's x, y and z sides, so they serve as side
        // directions. They come through the turn without scale, which is why it is multiplied in
        // here.
        const Vec3 a1 = Scale(n[3], box.size.x * scale);
        const Vec3 a2 = Scale(n[5], box.size.y * scale);
        const Vec3 a3 = Scale(n[1], box.size.z * scale);
        const Vec3 f = Add(Add(p0, a1), Add(a2, a3));
        float planeD[6];
        // One point on a face fixes its plane: p0 lies on all the even faces and f on all the odd
        // ones.
        for (int k = 0; k < 6; ++k) planeD[k] = -Dot(n[k], (k % 2) == 0 ? p0 : f);
        // Corners C0, C1, C2, C3 of each face; the inside test walks C0, C2, C3, C1.
        const Vec3 corners[6][4] = {
            {p0, Add(p0, a2), Add(p0, a1), Add(Add(p0, a1), a2)},
            {Add(Add(p0, a2), a3), Add(p0, a3), f, Add(Add(p0, a1), a3)},
            {p0, Add(p0, a3), Add(p0, a2), Add(Add(p0, a2), a3)},
            {Add(Add(p0, a1), a3), Add(p0, a1), f, Add(Add(p0, a1), a2)},
            {p0, Add(p0, a1), Add(p0, a3), Add(Add(p0, a1), a3)},
            {Add(Add(p0, a1), a2), Add(p0, a2), f, Add(Add(p0, a2), a3)},
        };
        for (uint32_t i = 0; i < body->sphereCount; ++i) {
            const CollisionSphere& s = body->spheres[i];
            const float r = s.radius;
            const Vec3 c = Add(body->position, s.centre);
            float dist[6] = {};
            bool outside = false;
            for (int k = 0; k < 6 && !outside; ++k) {
                dist[k] = Dot(n[k], c) + planeD[k];
                // Being further than r in front of a single face is enough to rule out contact
                // with the whole box.
                outside = dist[k] > r;
            }
            if (outside) continue;
            for (int k = 0; k < 6; ++k) {
                // Only faces whose plane cuts the sphere count, from either side. A centre deeper
                // inside than r from every face reports nothing, and a sphere at an edge can
                // report two faces.
                if (!(dist[k] < r && dist[k] > -r)) continue;
                const Vec3 q = Sub(c, Scale(n[k], dist[k]));
                const Vec3 loop[5] = {corners[k][0], corners[k][2], corners[k][3], corners[k][1], corners[k][0]};
                bool inside = true;
                for (int j = 0; j < 4 && inside; ++j) {
                    // The product is the edge's length times the distance of q from that edge, so
                    // the slack shrinks as edges grow: 0.3 allows 0.1 outside an edge of length 3,
                    // but 0.03 outside one of length 10. The corner walk agrees with the outward
                    // normal because the rotation mirrors.
                    inside = Dot(n[k], Cross(Sub(loop[j + 1], loop[j]), Sub(q, loop[j]))) >= -0.3f;
                }
                if (inside) ReportBoxFace(body, i, q, n[k]);
            }
        }
    }
}

}  // namespace

// Works out what the query needs but the chunk does not hold. It uses only the stored fields, so
// it can be run again after one of them changes.
void PrepareCollisionMesh(CollisionMesh* mesh) {
    for (CollisionCapsule& e : mesh->capsules) {
        Matrix4 rx, ry, turn;
        SetRotationMatrixX(&rx, e.angleX);
        SetRotationMatrixY(&ry, e.angleY);
        MultiplyMatrix4(&rx, &ry, &turn);   // about y first, then about x
        e.end = Add(e.start, TurnDirection(turn, {0.0f, 0.0f, e.length}));
    }
    for (CollisionBox& b : mesh->boxes) {
        Matrix4 rx, ry, rz, turn;
        SetRotationMatrixX(&rx, b.angleX);
        SetRotationMatrixY(&ry, b.angleY);
        SetRotationMatrixZ(&rz, b.angleZ);
        MultiplyMatrix4(&rz, &ry, &turn);   // about y, then z
        // The result overwrites one of its own operands, so this relies on MultiplyMatrix4 coping
        // with that.
        MultiplyMatrix4(&rx, &turn, &turn); // then x
        const Vec3 a1 = TurnDirection(turn, {b.size.x, 0.0f, 0.0f});
        const Vec3 a2 = TurnDirection(turn, {0.0f, b.size.y, 0.0f});
        const Vec3 a3 = TurnDirection(turn, {0.0f, 0.0f, b.size.z});
        const Vec3 p0 = b.corner;
        const Vec3 far = Add(Add(p0, a1), Add(a2, a3));
        // Faces come in opposite pairs along z, x and y, the one at p0 first. CollideBoxes depends
        // on this order for its side directions, planes and corners, so the two must change
        // together.
        b.normals[0] = Normal(p0, Add(p0, a2), Add(Add(p0, a1), a2));
        b.normals[1] = Normal(Add(Add(p0, a2), a3), Add(p0, a3), far);
        b.normals[2] = Normal(p0, Add(p0, a3), Add(p0, a2));
        b.normals[3] = Normal(Add(Add(p0, a1), a3), Add(p0, a1), Add(Add(p0, a1), a2));
        b.normals[4] = Normal(p0, Add(p0, a1), Add(Add(p0, a1), a3));
        b.normals[5] = Normal(Add(Add(p0, a1), a2), Add(p0, a2), far);
        // A flat box has faces without a normal; its planes would touch
        // everything near them.
        b.usable = true;
        // A unit normal gives 1 here, and NaN fails the test too. One side of length 0 already
        // spoils four of the six faces, and a single bad face puts the whole box out of use.
        for (const Vec3& n : b.normals) b.usable = b.usable && Dot(n, n) > 0.5f;
    }
}

// Works on a local list and installs it at the end, so a failure on the way leaves the table empty
// rather than half filled.
int32_t LoadCollisionMeshesFromBytes(const uint8_t* body, uint32_t bodySize) {
    FreeCollisionMeshes();
    ByteReader r(body, bodySize);
    r.Skip(4 + 256);
    const uint32_t count = r.U32();
    if (r.Overrun()) {
        os::Log(os::LogLevel::Error, "collision meshes", "the chunk is too short for its head");
        return COLLISION_E_DAMAGED;
    }
    // Checked before anything is allocated, so a wild count cannot ask for more headers than there
    // are bytes. The product is taken in 64 bits, as it could wrap in 32.
    if (static_cast<uint64_t>(count) * COLLISION_MESH_HEADER_SIZE > r.Remaining()) {
        os::Log(os::LogLevel::Error, "collision meshes", "%u headers do not fit the chunk", count);
        return COLLISION_E_DAMAGED;
    }
    std::vector<CollisionMesh> meshes(count);
    uint64_t arrayBytes = 0;
    std::vector<uint32_t> counts(3 * static_cast<size_t>(count));
    for (uint32_t m = 0; m < count; ++m) {
        CollisionMesh& mesh = meshes[m];
        std::memcpy(mesh.name, r.Bytes(COLLISION_MESH_NAME_SIZE).data(), COLLISION_MESH_NAME_SIZE);
        // FindCollisionMesh compares with strcmp, which needs a terminator even if the stored name
        // fills its field.
        mesh.name[COLLISION_MESH_NAME_SIZE - 1] = 0;
        mesh.unused = r.U32();
        for (int k = 0; k < 3; ++k) {
            counts[3 * m + k] = r.U32();
            r.U32();   // where the array went in memory: meaningless here
        }
        // All shape arrays follow the last header, so their sizes are summed first. The sum cannot
        // wrap: a 32-bit chunk size limits the headers to about 15 million, which keeps it under
        // 6e18.
        arrayBytes += static_cast<uint64_t>(counts[3 * m]) * COLLISION_VERTEX_SIZE +
                      static_cast<uint64_t>(counts[3 * m + 1]) * COLLISION_CAPSULE_SIZE +
                      static_cast<uint64_t>(counts[3 * m + 2]) * COLLISION_BOX_SIZE;
    }
    if (arrayBytes > r.Remaining()) {
        os::Log(os::LogLevel::Error, "collision meshes", "the shapes need %llu bytes, the chunk holds %zu",
                    static_cast<unsigned long long>(arrayBytes), r.Remaining());
        return COLLISION_E_DAMAGED;
    }
    // The total was checked above, so these reads need no checks of their own. Shapes lie mesh by
    // mesh, with vertices, then capsules, then boxes.
    for (uint32_t m = 0; m < count; ++m) {
        CollisionMesh& mesh = meshes[m];
        mesh.vertices.resize(counts[3 * m]);
        for (CollisionVertex& v : mesh.vertices) {
            v.centre = ReadVec3(r);
            v.radius = r.F32();
            v.response = r.F32();
        }
        mesh.capsules.resize(counts[3 * m + 1]);
        for (CollisionCapsule& e : mesh.capsules) {
            e.start = ReadVec3(r);
            e.radius = r.F32();
            e.length = r.F32();
            e.angleX = r.F32();
            e.angleY = r.F32();
            e.response = r.F32();
            e.end = e.start;
        }
        mesh.boxes.resize(counts[3 * m + 2]);
        for (CollisionBox& b : mesh.boxes) {
            b.corner = ReadVec3(r);
            b.size = ReadVec3(r);
            b.angleX = r.F32();
            b.angleY = r.F32();
            b.angleZ = r.F32();
            b.unused = r.U32();
        }
        PrepareCollisionMesh(&mesh);
    }
    CollisionMeshes.meshes = std::move(meshes);
    return 0;
}

int32_t LoadCollisionMeshes(DataStream* stream, uint32_t bodySize) {
    FreeCollisionMeshes();
    std::vector<uint8_t> body;
    if (!ReadChunkBody(stream, bodySize, &body)) {
        os::Log(os::LogLevel::Error, "collision meshes", "the chunk body cannot be read");
        return COLLISION_E_DAMAGED;
    }
    return LoadCollisionMeshesFromBytes(body.data(), bodySize);
}

// Releases the storage as well as the entries, so pointers from MeshAt must not outlive this call.
void FreeCollisionMeshes() {
    CollisionMeshes.meshes.clear();
    CollisionMeshes.meshes.shrink_to_fit();
    // The instance it remembers belongs to the world going away; a new
    // world's instance at the same address must start its sound afresh.
    CollisionMeshes.soundingInstance = nullptr;
}

int32_t GetCollisionMeshCount() { return static_cast<int32_t>(CollisionMeshes.meshes.size()); }

int32_t FindCollisionMesh(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < CollisionMeshes.meshes.size(); ++i) {
        if (std::strcmp(CollisionMeshes.meshes[i].name, name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

// The common range check behind the index functions, so -1 from FindCollisionMesh can be passed on
// to them unchecked.
static const CollisionMesh* MeshAt(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= CollisionMeshes.meshes.size()) return nullptr;
    return &CollisionMeshes.meshes[static_cast<size_t>(index)];
}

uint32_t GetCollisionVertexCount(int32_t index) {
    const CollisionMesh* mesh = MeshAt(index);
    return mesh ? static_cast<uint32_t>(mesh->vertices.size()) : 0;
}

// The caller must provide room for as many records as GetCollisionVertexCount gives for the same
// index.
void CopyCollisionVertices(CollisionSphere* out, int32_t index) {
    const CollisionMesh* mesh = MeshAt(index);
    if (!mesh || !out) return;
    for (const CollisionVertex& v : mesh->vertices) {
        out->centre = v.centre;
        out->radius = v.radius;
        ++out;
    }
}

int32_t CollideSphereWithMesh(CollisionBody* body, int32_t index, float scale, const Matrix4* world,
                              const Matrix4* rotation, int32_t hitSound1, int32_t hitSound2,
                              const WorldObjectInstance* instance) {
    const CollisionMesh* mesh = MeshAt(index);
    if (!mesh || !body || !world || !rotation || (!body->spheres && body->sphereCount > 0)) return 0;
    // The reporting functions read the sounds from here instead of taking them as arguments, so
    // they must be set before the first test.
    CollisionMeshes.hitSound1 = hitSound1;
    CollisionMeshes.hitSound2 = hitSound2;
    Matrix3 turn;
    for (int r = 0; r < 3; ++r) {
        // Takes the upper left 3 by 3 part, leaving out the translation, which must not act on
        // normals.
        for (int c = 0; c < 3; ++c) turn.m[3 * r + c] = rotation->m[4 * r + c];
    }
    CollideVertices(body, *mesh, scale, world, instance);
    if (!mesh->capsules.empty()) CollideCapsules(body, *mesh, scale, world, instance);
    if (!mesh->boxes.empty()) CollideBoxes(body, *mesh, scale, world, turn);
    return 0;
}
