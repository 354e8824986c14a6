/*
 * Loads fences from a chunk, stands them on the terrain as rows of quads along a spline, draws
 * them and collides bodies with them. LoadFences fills the shared Fences state, and BuildFences
 * then turns the curves into batches, which needs the terrain to be in place. RenderFences and
 * CollideWithFences work on those batches, so neither finds anything before BuildFences has run. A
 * segment that breaks changes its material in the batch, and drawing picks that up by itself.
 * Segment material numbers start at 1, while a material's broken index starts at 0.
 */
#include "world/Fences.h"

#include <cstdio>
#include <cstring>

#include "base/AppState.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "world/AnimTrack.h"
#include "world/ChunkReader.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/World.h"

FenceState Fences;

namespace {

// That is 108 bytes: a record of 20, a curve head of 20, four points of 16 and one material
// number. LoadFences divides the bytes left by it, so a damaged count cannot force a huge
// allocation.
constexpr uint64_t kFenceMinimum = 4 + 16 + 20 + 4 * 16 + 4;   // a fence of 4 points and one segment
constexpr uint64_t kSoundRecordMinimum = 64 + 20 + 18;
// 16383 quads use vertices 0 to 65531, which still fit 16-bit indices.
constexpr int32_t kQuadsPerDraw = 65532 / 4;

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Frees whatever was loaded so far, so a rejected chunk leaves an empty state and not half a set
// of fences.
int32_t Reject(RenderDeviceAdapter* adapter, const char* what) {
    std::printf("Fences: %s; the chunk is left out\n", what);
    FreeFences(adapter);
    return FENCE_E_DAMAGED;
}

// Up to the first zero; a name without one ends with the bytes given.
std::string Terminated(const uint8_t* bytes, size_t size) {
    size_t n = 0;
    while (n < size && bytes[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

void DecodeMaterial(const uint8_t* b, FenceMaterial* m) {
    m->breakable = static_cast<int32_t>(ReadU32LE(b));
    m->strength = ReadF32LE(b + 4);
    m->broken = static_cast<int32_t>(ReadU32LE(b + 8));
    m->name = Terminated(b + 12, FENCE_MATERIAL_NAME_SIZE);
    // The fixed part carries no sound. ReadMaterials replaces this with the name that follows,
    // while materials of the old version keep it.
    m->sound = FENCE_NO_SOUND;
}

bool ReadMaterials(ChunkReader& r, uint32_t count, std::vector<FenceMaterial>* out) {
    // The 5 extra bytes are the length word and at least the name's closing zero.
    if (count > r.Left() / (FENCE_MATERIAL_SIZE + 5)) return false;
    out->resize(count);
    for (FenceMaterial& m : *out) {
        uint8_t b[FENCE_MATERIAL_SIZE];
        uint32_t length = 0;
        if (!r.Bytes(b, sizeof b) || !r.U32(&length)) return false;
        DecodeMaterial(b, &m);
        // The stored length leaves out the closing zero. In 64 bits the largest length plus one
        // does not wrap to 0.
        const uint64_t n = uint64_t{length} + 1;
        if (n > r.Left()) return false;
        std::vector<uint8_t> name(static_cast<size_t>(n));
        if (!r.Bytes(name.data(), n)) return false;
        m.sound = Terminated(name.data(), name.size());
    }
    return true;
}

void PlayBreakSound(const FenceMaterial& m, const Vec3& at) {
    if (m.sound == FENCE_NO_SOUND) return;
    // Compared without the extension: "crash.wav" looks for "crash". A name without a dot is used
    // whole.
    const std::string wanted = m.sound.substr(0, m.sound.find('.'));
    for (SoundObject* s : Fences.sounds) {
        // A wanted name that fills the whole buffer would match on a cut-off prefix, so it is
        // refused. The first match plays and ends the search.
        if (std::strncmp(s->name, wanted.c_str(), sizeof s->name) != 0 || wanted.size() >= sizeof s->name) continue;
        s->SetDistances(100.0f, 200.0f);
        s->SetPosition(at);
        s->Play(0);
        return;
    }
}

// Positive when q lies on the inner side of the edge from a to b, for corners that run
// counterclockwise as seen from the tip of n.
float SideTest(const Vec3& n, const Vec3& a, const Vec3& b, const Vec3& q) {
    const Vec3 edge = Sub(b, a), toQ = Sub(q, a);
    Vec3 c;
    CrossVec3(&edge, &toQ, &c);
    return DotVec3(&n, &c);
}

bool InsideQuad(const FenceSegment& s, const Vec3& n, const Vec3& q) {
    // The vertices are stored as bottom pair, then top pair. The order 0, 2, 3, 1 walks round the
    // outline and agrees with the normal BuildFence takes from 0, 2 and 3; in stored order two
    // edges would be diagonals.
    const Vec3 p[4] = {{s.v[0].x, s.v[0].y, s.v[0].z}, {s.v[2].x, s.v[2].y, s.v[2].z},
                       {s.v[3].x, s.v[3].y, s.v[3].z}, {s.v[1].x, s.v[1].y, s.v[1].z}};
    for (int k = 0; k < 4; ++k)
        if (!(SideTest(n, p[k], p[(k + 1) % 4], q) >= FENCE_SIDE_MARGIN)) return false;
    return true;
}

// Tests one batch; true when a segment reported.
bool CollideBatch(FenceBatch& b, CollisionBody* body) {
    bool reported = false;
    const Vec3 p = body->position;
    const float reach = body->boundingRadius;
    for (size_t j = 0; j < b.segments.size(); ++j) {
        // Torn segments and those without a usable plane are passed by.
        if (b.hit[j] || b.flat[j]) continue;
        const Vec3 n = b.normals[j];
        const float d = b.distances[j];
        // A cheap test of the whole body against the plane before its spheres are tried. Written
        // as a negation, it also skips the segment when a value is NaN.
        const float along = DotVec3(&n, &p) - d;
        if (!(along <= reach && along >= -reach)) continue;
        for (uint32_t k = 0; k < body->sphereCount; ++k) {
            CollisionSphere& sphere = body->spheres[k];
            const Vec3 c = {p.x + sphere.centre.x, p.y + sphere.centre.y, p.z + sphere.centre.z};
            const float s = DotVec3(&n, &c) - d;
            if (!(s < sphere.radius && s > -sphere.radius)) continue;
            // The sphere's centre dropped onto the plane; the contact counts if this point lies
            // inside the quad.
            const Vec3 q = {c.x - s * n.x, c.y - s * n.y, c.z - s * n.z};
            if (!InsideQuad(b.segments[j], n, q)) continue;
            const int32_t number = b.materials[j];
            if (number < 1 || number > static_cast<int32_t>(Fences.materials.size())) break;
            const FenceMaterial& m = Fences.materials[static_cast<size_t>(number - 1)];
            // A breakable material of strength 0 does not hold anything up, so no contact is
            // reported.
            if (m.breakable && m.strength == 0.0f) continue;
            reported = true;
            ContactInfo info{};
            info.ownSphereIndex = k;
            info.ownSphere = &sphere;
            info.surface.point = q;
            // The normal is turned to the side the sphere's centre is on, so it points from the
            // fence to the body.
            info.surface.normal = s <= 0.0f ? Vec3{-n.x, -n.y, -n.z} : n;
            info.surface.planeValue = -d;
            info.surface.strength = m.breakable ? m.strength : FENCE_UNBREAKABLE;
            info.surface.hitSound1 = info.surface.hitSound2 = -1;
            if (body->contact) body->contact(CONTACT_EVENT_SURFACE, &info, body->contactUser);
            // The contact callback breaks the segment by setting the strength to 0. Breakable
            // materials that start at 0 were skipped above, so a zero here comes from the
            // callback.
            if (m.breakable && info.surface.strength == 0.0f) {
                const int32_t broken = m.broken;
                // The broken index counts from 0 and segment numbers from 1: index 2 becomes
                // number 3. LoadFences has checked its range, so it is used here without a test.
                b.materials[j] = broken + 1;
                b.hit[j] = 1;
                PlayBreakSound(Fences.materials[static_cast<size_t>(broken)], q);
                // A torn quad is no wall: the other spheres pass.
                break;
            }
        }
    }
    return reported;
}

// Splits the curve into as many segments as there are material numbers, builds a quad for each,
// then groups neighbours into batches.
void BuildFence(const Fence& f) {
    const int32_t m = static_cast<int32_t>(f.materials.size());
    std::vector<FenceSegment> segs(static_cast<size_t>(m));
    std::vector<Vec3> normals(segs.size());
    std::vector<float> distances(segs.size());
    std::vector<uint8_t> flat(segs.size(), 0);
    for (int32_t j = 0; j < m; ++j) {
        const float t0 = static_cast<float>(j) / static_cast<float>(m);
        // With 4 segments the second runs from 0.25 to 0.5. Rounding can push the last end just
        // past 1, so it is clamped.
        float t1 = 1.0f / static_cast<float>(m) + t0;
        if (t1 > 1.0f) t1 = 1.0f;
        Vec3 p0{}, p1{};
        SampleSpline(f.curve, t0, &p0);
        SampleSpline(f.curve, t1, &p1);
        // The curve gives the course alone; its own height is replaced by the ground's.
        p0.z = GetTerrainHeight(p0.x, p0.y);
        p1.z = GetTerrainHeight(p1.x, p1.y);
        Vec3 n0{0, 0, 1}, n1{0, 0, 1};
        GetTerrainNormal(p0.x, p0.y, p0.z, &n0);
        GetTerrainNormal(p1.x, p1.y, p1.z, &n1);
        const float h = f.height;
        // The upper corners rise along the ground's normal, so on a slope the fence leans with it
        // and does not stand upright.
        const Vec3 pos[4] = {p0, p1, {p0.x + h * n0.x, p0.y + h * n0.y, p0.z + h * n0.z},
                             {p1.x + h * n1.x, p1.y + h * n1.y, p1.z + h * n1.z}};
        const float uv[4][2] = {{1.0f / 256, 255.0f / 256}, {255.0f / 256, 255.0f / 256}, {1.0f / 256, 1.0f / 256},
                                {255.0f / 256, 1.0f / 256}};
        FenceSegment& s = segs[static_cast<size_t>(j)];
        for (int k = 0; k < 4; ++k) s.v[k] = {pos[k].x, pos[k].y, pos[k].z, 0.0f, 0.0f, 1.0f, uv[k][0], uv[k][1]};
        const Vec3 tri[3] = {pos[0], pos[2], pos[3]};
        Vec3 n;
        ComputeTriangleNormal(tri, &n);
        normals[static_cast<size_t>(j)] = n;
        distances[static_cast<size_t>(j)] = DotVec3(&n, &pos[0]);
        // This is the squared length, 1 for a proper normal. A quad with no area, or with a NaN,
        // falls outside the limits.
        const float len = DotVec3(&n, &n);
        // Without a plane every sphere would pass the tests: such a quad never collides.
        if (!(len > 0.5f && len < 1.5f) || !(distances[static_cast<size_t>(j)] - distances[static_cast<size_t>(j)] == 0.0f))
            flat[static_cast<size_t>(j)] = 1;
    }
    // Heading on the map, with the height left out, at unit length so that the dot product below
    // is the cosine of the turn.
    auto direction = [&](int32_t j) {
        const FenceSegment& s = segs[static_cast<size_t>(j)];
        Vec3 d{s.v[1].x - s.v[0].x, s.v[1].y - s.v[0].y, 0.0f};
        NormalizeVec3(&d);
        return d;
    };
    for (int32_t start = 0; start < m;) {
        const Vec3 first = direction(start);
        int32_t end = start + 1;
        while (end < m && end - start < FENCE_BATCH_MAX_SEGMENTS) {
            const Vec3 d = direction(end);
            // Measured against the batch's first segment, not the previous one, so a slow bend is
            // split as well once it has turned far enough.
            if (!(DotVec3(&d, &first) >= FENCE_BATCH_TURN)) break;
            ++end;
        }
        // The batch's arrays run in parallel by segment. The materials are copies, so breaking a
        // segment leaves the fence's own list as loaded.
        FenceBatch b;
        b.segments.assign(segs.begin() + start, segs.begin() + end);
        b.normals.assign(normals.begin() + start, normals.begin() + end);
        b.distances.assign(distances.begin() + start, distances.begin() + end);
        b.materials.assign(f.materials.begin() + start, f.materials.begin() + end);
        b.flat.assign(flat.begin() + start, flat.begin() + end);
        b.hit.assign(b.segments.size(), 0);
        // The bounds take in the four corners of each quad, because a leaning top can reach out
        // beyond the foot.
        b.minX = b.maxX = b.segments[0].v[0].x;
        b.minY = b.maxY = b.segments[0].v[0].y;
        for (const FenceSegment& s : b.segments) {
            for (const MeshVertex& v : s.v) {
                if (v.x < b.minX) b.minX = v.x;
                if (v.x > b.maxX) b.maxX = v.x;
                if (v.y < b.minY) b.minY = v.y;
                if (v.y > b.maxY) b.maxY = v.y;
            }
        }
        Fences.batches.push_back(std::move(b));
        start = end;
    }
}

void Flush(RenderDeviceAdapter* adapter, int32_t quads) {
    if (quads == 0) return;
    adapter->DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, quads * 4, Fences.drawBuffer.data(), quads * 6,
                                  Fences.drawIndices.data(), 0);
}

}  // namespace

// Reads a head of 20 bytes, then the points in one block and the knots in another, 16 bytes per
// point together: 4 points take 84 bytes. On failure it returns null and frees what it made.
SplineCurve* ReadFenceCurve(DataStream* stream, uint64_t available, uint32_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    if (!stream || available < 20) return nullptr;
    uint8_t head[20];
    if (stream->Read(head, sizeof head) != kStreamOk) return nullptr;
    const int32_t n = static_cast<int32_t>(ReadU32LE(head + 4));
    // The sum is made in 64 bits, so a huge count cannot wrap and pass the test.
    if (n < 4 || uint64_t{20} + uint64_t{16} * static_cast<uint64_t>(n) > available) return nullptr;
    AnimTrack* track = CreateAnimTrack(n, 0);
    // The returned curve is part of a track, so it has to be released with FreeAnimTrack and not
    // deleted.
    if (!track) return nullptr;
    SplineCurve* c = &track->curve;
    c->totalLength = ReadF32LE(head + 16);
    uint8_t b[12];
    for (int32_t i = 0; i < n; ++i) {
        if (stream->Read(b, 12) != kStreamOk) {
            FreeAnimTrack(c);
            return nullptr;
        }
        c->points[i] = {ReadF32LE(b), ReadF32LE(b + 4), ReadF32LE(b + 8)};
    }
    for (int32_t i = 0; i < n; ++i) {
        if (stream->Read(b, 4) != kStreamOk) {
            FreeAnimTrack(c);
            return nullptr;
        }
        c->knots[i] = ReadF32LE(b);
    }
    // Stored knots that cannot be used are worked out again from the points.
    if (!AnimTrackTimesUsable(track)) UpdateSplineKnots(c);
    if (bytesRead) *bytesRead = 20 + 16 * static_cast<uint32_t>(n);
    return c;
}

int32_t ReadOldFenceRecord(uint32_t version, DataStream* stream, uint64_t available, uint32_t count,
                           std::vector<FenceMaterial>* out) {
    if (version != FENCE_OLD_VERSION || !stream || !out) return FENCE_E_DAMAGED;
    if (count > available / FENCE_OLD_MATERIAL_SIZE) return FENCE_E_DAMAGED;
    out->resize(count);
    for (FenceMaterial& m : *out) {
        uint8_t b[FENCE_OLD_MATERIAL_SIZE];
        if (stream->Read(b, sizeof b) != kStreamOk) return FENCE_E_DAMAGED;
        DecodeMaterial(b, &m);
    }
    return 0;
}

int32_t LoadFences(DataStream* stream, uint32_t bodySize, RenderDeviceAdapter* adapter) {
    FreeFences(adapter);
    if (!stream) return FENCE_E_DAMAGED;
    ChunkReader r(stream, bodySize);
    const int32_t status = ReadChunkTextures(r, adapter, &FenceTextures, 1, FENCE_MAX_TEXTURES, &Fences.textures);
    if (status == CHUNK_E_DAMAGED) return Reject(adapter, "the texture block does not fit");
    if (status != 0) {
        std::printf("Fences: a texture failed (0x%08X)\n", static_cast<unsigned>(status));
        FreeFences(adapter);
        return status;
    }
    for (int32_t number : Fences.textures) adapter->SetTableTexture(&FenceTextures, number);
    // One material is read per texture, so this count bounds both the segment numbers and the
    // broken indices.
    const uint32_t textures = static_cast<uint32_t>(Fences.textures.size());

    uint32_t version = 0, count = 0;
    if (!r.U32(&version)) return Reject(adapter, "no version");
    if (version != FENCE_VERSION && version != FENCE_OLD_VERSION) return Reject(adapter, "a version this build does not read");
    if (!r.U32(&count) || count > r.Left() / kFenceMinimum) return Reject(adapter, "more fences than the chunk holds");
    Fences.fences.resize(count);
    for (Fence& f : Fences.fences) {
        uint8_t record[20];
        if (!r.Bytes(record, sizeof record)) return Reject(adapter, "a fence runs past the chunk");
        const int32_t segments = static_cast<int32_t>(ReadU32LE(record + 12));
        f.height = ReadF32LE(record + 16);
        uint32_t used = 0;
        f.curve = ReadFenceCurve(stream, r.Left(), &used);
        if (!f.curve) return Reject(adapter, "a fence curve cannot be read");
        if (segments < 1 || uint64_t{4} * static_cast<uint64_t>(segments) > r.Left())
            return Reject(adapter, "a fence has a segment count it cannot have");
        f.materials.resize(static_cast<size_t>(segments));
        for (int32_t& m : f.materials) {
            if (!r.I32(&m)) return Reject(adapter, "a fence runs past the chunk");
            // Checked before the materials are read, since their count is already known from the
            // textures.
            if (m < 1 || static_cast<uint32_t>(m) > textures) return Reject(adapter, "a segment names a material the chunk lacks");
        }
    }
    if (!r.Skip(4)) return Reject(adapter, "no material block");
    if (version == FENCE_VERSION) {
        if (!ReadMaterials(r, textures, &Fences.materials)) return Reject(adapter, "a material runs past the chunk");
    } else if (ReadOldFenceRecord(version, stream, r.Left(), textures, &Fences.materials) != 0) {
        return Reject(adapter, "a material runs past the chunk");
    }
    for (const FenceMaterial& m : Fences.materials)
        if (m.broken < 0 || static_cast<uint32_t>(m.broken) >= textures) return Reject(adapter, "a broken material the chunk lacks");

    // Sounds are optional: a bad block here ends the reading but keeps the fences, unlike the
    // failures above.
    if (version == FENCE_VERSION && GameSound) {
        uint32_t sounds = 0;
        if (r.Skip(8) && r.U32(&sounds) && sounds <= r.Left() / kSoundRecordMinimum) {
            for (uint32_t k = 0; k < sounds; ++k) {
                SoundObject* s = GameSound->LoadSoundFromStream(stream, 0);
                if (!s) break;  // a record that does not read ends the list
                // The sound was read from beyond the chunk's end, so it is dropped and the list
                // ends.
                if (r.Overran()) {
                    delete s;
                    break;
                }
                Fences.sounds.push_back(s);
            }
        }
    }
    return 0;
}

// Starts again from the loaded fences, so broken segments come back whole.
void BuildFences() {
    Fences.batches.clear();
    Fences.visible.clear();
    for (const Fence& f : Fences.fences)
        if (f.curve && !f.materials.empty()) BuildFence(f);
    Fences.visible.reserve(Fences.batches.size());
}

void RenderFences(RenderContext* context, RenderDeviceAdapter* adapter) {
    if (!context || !adapter) return;
    Fences.visible.clear();
    for (size_t i = 0; i < Fences.batches.size(); ++i) {
        const FenceBatch& b = Fences.batches[i];
        // Batches are kept when their map rectangle touches the ground area in view; height plays
        // no part.
        if (b.maxX >= context->groundMinX && b.minX <= context->groundMaxX && b.maxY >= context->groundMinY &&
            b.minY <= context->groundMaxY)
            Fences.visible.push_back(static_cast<int32_t>(i));
    }
    if (Fences.visible.empty()) return;
    // Fences are seen from both sides, so culling is off for them and set back to CCW at the end.
    adapter->SetRenderState(RS_CULLMODE, CULL_NONE);
    if (Fences.drawIndices.empty()) {
        Fences.drawBuffer.resize(static_cast<size_t>(kQuadsPerDraw) * 4);
        Fences.drawIndices.resize(static_cast<size_t>(kQuadsPerDraw) * 6);
        for (int32_t q = 0; q < kQuadsPerDraw; ++q) {
            // Quad 1 gets the indices 4, 6, 7, 4, 7, 5. The pattern does not depend on the fences,
            // so it is filled once and used for later draws too.
            const uint16_t base = static_cast<uint16_t>(q * 4);
            const uint16_t idx[6] = {base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3), base,
                                     static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 1)};
            std::memcpy(&Fences.drawIndices[static_cast<size_t>(q) * 6], idx, sizeof idx);
        }
    }
    // One draw per texture (and per full buffer), not one per quad.
    for (size_t t = 0; t < Fences.textures.size(); ++t) {
        int32_t quads = 0;
        bool selected = false;
        for (int32_t i : Fences.visible) {
            FenceBatch& b = Fences.batches[static_cast<size_t>(i)];
            for (size_t j = 0; j < b.segments.size(); ++j) {
                // Texture 0 belongs to number 1. A torn segment carries its broken material's
                // number, so it is drawn with that texture.
                if (b.materials[j] != static_cast<int32_t>(t) + 1) continue;
                if (!selected) {
                    adapter->SetTableTexture(&FenceTextures, Fences.textures[t]);
                    selected = true;
                }
                adapter->TransformVertices(nullptr, &Fences.drawBuffer[static_cast<size_t>(quads) * 4], 4,
                                           b.segments[j].v, 0);
                if (++quads == kQuadsPerDraw) {
                    Flush(adapter, quads);
                    quads = 0;
                }
            }
        }
        // The remainder must go out before the next texture is selected, or its quads would be
        // drawn with the wrong one.
        Flush(adapter, quads);
    }
    adapter->SetRenderState(RS_CULLMODE, CULL_CCW);
}

int32_t CollideWithFences(CollisionBody* body) {
    if (!body || body->sphereCount == 0 || !body->spheres) return 0;
    const Vec3 p = body->position;
    const float r = body->boundingRadius;
    int32_t result = 0;
    // The search goes on after a hit, because a body can touch several batches at once.
    for (FenceBatch& b : Fences.batches) {
        if (!(b.maxX >= p.x - r && b.minX <= p.x + r && b.maxY >= p.y - r && b.minY <= p.y + r)) continue;
        if (CollideBatch(b, body)) result = 1;
    }
    return result;
}

void FreeFences(RenderDeviceAdapter* adapter) {
    if (adapter)
        for (int32_t number : Fences.textures)
            if (number > 0) adapter->ReleaseTableTexture(&FenceTextures, number);
    for (Fence& f : Fences.fences) FreeAnimTrack(f.curve);
    for (SoundObject* s : Fences.sounds) delete s;
    // Comes last, since it forgets the texture numbers and pointers released above. It also
    // empties the index buffer, which RenderFences fills again when needed.
    Fences = FenceState{};
}
