// The mesh record, its file readers and its geometry passes.
#include "render/MeshModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "platform/LoadCache.h"

namespace {

// Batch counts and triangle indices are stored in 16 bits.
constexpr uint32_t MAX_BATCH_ITEMS = 65535;

// The order of the reads is the order in the file, 32 bytes per vertex.
MeshVertex ReadVertex(ByteReader& r) {
    MeshVertex v;
    v.x = r.F32();
    v.y = r.F32();
    v.z = r.F32();
    v.nx = r.F32();
    v.ny = r.F32();
    v.nz = r.F32();
    v.u = r.F32();
    v.v = r.F32();
    return v;
}

// Consumes the tag's bytes. The length is compared first, so a file that ends early is never
// compared past its end.
bool Tag(ByteReader& r, const char* tag) {
    const size_t n = std::strlen(tag);
    const std::span<const uint8_t> bytes = r.Bytes(n);
    return bytes.size() == n && std::memcmp(bytes.data(), tag, n) == 0;
}

// Whether count records of `size` bytes fit in what is left.
bool Fits(const ByteReader& r, uint64_t count, uint64_t size) {
    // Dividing what is left, instead of multiplying the count, keeps a huge count from
    // overflowing.
    return count <= r.Remaining() / size;
}

Vec3 Position(const MeshVertex& v) { return {v.x, v.y, v.z}; }

}  // namespace

// Takes the part between the last backslash and the last dot: "A\CAR.JM5" and "CAR.JM5" both give
// "CAR". A name with neither a backslash nor a dot gives an empty string, and longer names are cut
// to fit the buffer.
void MeshNameFromFileName(const char* fileName, char* out) {
    out[0] = 0;
    if (!fileName) return;
    const char* slash = std::strrchr(fileName, '\\');
    const char* dot = std::strrchr(fileName, '.');
    // A dot before the last backslash belongs to a folder: "A.B\CAR" gives "CAR".
    if (slash && dot && dot < slash) dot = nullptr;
    const char* begin = nullptr;
    const char* end = nullptr;
    if (slash) {
        begin = slash + 1;
        end = dot ? dot : fileName + std::strlen(fileName);
    } else if (dot) {
        begin = fileName;
        end = dot;
    } else {
        return;
    }
    const size_t n = std::min<size_t>(static_cast<size_t>(end - begin), MESH_NAME_SIZE - 1);
    std::memcpy(out, begin, n);
    out[n] = 0;
}

MeshModel::MeshModel(RenderDeviceAdapter* adapter_) : adapter(adapter_) {}

MeshModel::~MeshModel() = default;

// Returns the mesh to its empty state but keeps the adapter. currentFrame points into frames, so
// it has to be dropped along with them.
void MeshModel::Clear() {
    RenderDeviceAdapter* keep = adapter;
    std::memset(bounds, 0, sizeof bounds);
    triangles.clear();
    currentFrame = nullptr;
    transformed.clear();
    frames.clear();
    vertexCount = triangleCount = materialCount = frameCount = batchCount = 0;
    triangleMaterials.clear();
    materialWords.clear();
    batches.clear();
    hasLod = 0;
    lodCount = 0;
    std::fill(std::begin(lodThresholds), std::end(lodThresholds), 0.0f);
    for (auto& child : lodChildren) child.reset();
    faceNormals.clear();
    radius = 0.0f;
    name[0] = 0;
    coincident.clear();
    adapter = keep;
}

void MeshModel::Update(int32_t) {}

float* MeshModel::GetBounds(float* out) {
    std::memcpy(out, bounds, sizeof bounds);
    return out;
}

void MeshModel::SetBounds(const float* in) { std::memcpy(bounds, in, sizeof bounds); }

// Triangle indices count from the start of their own batch, so this sum has to be added to reach a
// vertex in a frame. With batches of 10 and 20 vertices, batch 2 starts at 30. The batch number
// must not exceed batchCount.
int32_t MeshModel::BatchVertexBase(int32_t batch) const {
    int32_t base = 0;
    for (int32_t b = 0; b < batch; ++b) base += batches[b].vertexCount;
    return base;
}

int32_t MeshModel::BatchTriangleBase(int32_t batch) const {
    int32_t base = 0;
    for (int32_t b = 0; b < batch; ++b) base += batches[b].triangleCount;
    return base;
}

// Returns 1 on success and 0 on failure, which leaves the mesh cleared. Tries LoadFile first and
// opens the file as a stream when that yields nothing.
int32_t MeshModel::Load(const char* fileName, int32_t buildLods) {
    Clear();
    if (!fileName) return 0;
    uint32_t size = 0;
    uint8_t* data = static_cast<uint8_t*>(LoadFile(fileName, nullptr, &size));
    if (!data) {
        DataStream stream;
        if (stream.Open(fileName, "rb", 1, 0, -1) != kStreamOk) return 0;
        const int32_t length = stream.Size();
        if (length < 0) return 0;
        size = static_cast<uint32_t>(length);
        // malloc may return null for 0 bytes, which would look like a lack of memory.
        data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
        if (!data) return 0;
        if (size && stream.Read(data, size) != kStreamOk) {
            std::free(data);
            return 0;
        }
    }
    int32_t ok = 0;
    try {
        ok = ReadJm5(data, size, buildLods);
    } catch (const std::bad_alloc&) {
        ok = 0;
    }
    std::free(data);
    if (!ok) {
        // ReadJm5 may already have filled some members before it gave up.
        Clear();
        return 0;
    }
    MeshNameFromFileName(fileName, name);
    return 1;
}

// Reads the whole file into local arrays, checking each count against the bytes left before
// allocating. It then regroups triangles and vertices into one batch per material number. It may
// fail halfway through the regrouping, so the caller has to clear the mesh.
int32_t MeshModel::ReadJm5(const uint8_t* data, size_t size, int32_t buildLods) {
    ByteReader r(data, size);
    if (!Tag(r, JM5_MAGIC) || !Tag(r, "<TL>")) return 0;
    const uint32_t t = r.U32();
    if (!Fits(r, t, 6)) return 0;
    std::vector<uint16_t> fileTriangles(static_cast<size_t>(t) * 3);
    for (uint16_t& i : fileTriangles) i = r.U16();
    if (!Tag(r, "<ML>")) return 0;
    const uint32_t m = r.U32();
    if (m == 0 || !Fits(r, t, 2)) return 0;
    std::vector<uint16_t> fileMaterials(t);
    for (uint16_t& i : fileMaterials) {
        i = r.U16();
        // The material number later selects entries of values, flags and materialWords, so it must
        // lie below the material count.
        if (i >= m) return 0;
    }
    if (!Fits(r, m, JM5_MATERIAL_RECORD)) return 0;
    std::vector<uint32_t> values(m);
    std::vector<uint16_t> flags(m);
    for (uint32_t k = 0; k < m; ++k) {
        const std::span<const uint8_t> record = r.Bytes(JM5_MATERIAL_RECORD);
        values[k] = ReadU32LE(record.data() + JM5_MATERIAL_VALUE_AT);
        flags[k] = ReadU16LE(record.data() + JM5_MATERIAL_FLAGS_AT);
    }
    if (!Tag(r, "<NF>")) return 0;
    uint32_t f = r.U32();
    if (!Tag(r, "<VT>")) return 0;
    const uint32_t v = r.U32();
    if (f == 0 || r.Overrun()) return 0;
    // 32 x F x V in 64 bits, against what is left of the file.
    if (v != 0 && uint64_t{f} > r.Remaining() / 32 / v) return 0;
    // One more frame than the file holds is allocated below, and the count must still fit a signed
    // 32-bit number.
    if (f > static_cast<uint32_t>(INT32_MAX) - 1) return 0;
    // A mesh without vertices has nothing to animate: one empty frame, not
    // billions of them for every per-frame pass to walk.
    if (v == 0) f = 1;
    std::vector<MeshVertex> fileVertices(static_cast<size_t>(f) * v);
    for (MeshVertex& vertex : fileVertices) vertex = ReadVertex(r);
    if (!Tag(r, "<END>")) return 0;
    for (uint16_t i : fileTriangles)
        if (i >= v) return 0;

    // Stored as minimum and maximum for x, y and z in turn, and taken over all frames. The start
    // values are reversed so that the first vertex replaces both ends.
    bounds[0] = bounds[2] = bounds[4] = 10000000.0f;
    bounds[1] = bounds[3] = bounds[5] = -10000000.0f;
    for (const MeshVertex& p : fileVertices) {
        bounds[0] = std::min(bounds[0], p.x);
        bounds[1] = std::max(bounds[1], p.x);
        bounds[2] = std::min(bounds[2], p.y);
        bounds[3] = std::max(bounds[3], p.y);
        bounds[4] = std::min(bounds[4], p.z);
        bounds[5] = std::max(bounds[5], p.z);
    }

    // Triangles in material order, equal materials keeping file order.
    std::vector<uint32_t> order(t);
    for (uint32_t k = 0; k < t; ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return fileMaterials[a] < fileMaterials[b]; });

    materialCount = static_cast<int32_t>(m);
    frameCount = static_cast<int32_t>(f);
    materialWords.assign(m, 0);
    // Runs up to the highest material in use, not to the material count. If triangles use only
    // materials 0 and 2 of 5, there are three batches and batch 1 is empty, so a batch number
    // always equals its material number.
    batchCount = t ? fileMaterials[order[t - 1]] + 1 : 0;
    batches.assign(static_cast<size_t>(batchCount), MeshBatch{});

    // Each batch takes its own copy of every vertex its triangles use, in
    // increasing file index, so a vertex shared across materials never
    // leaves a lower batch's indices outside that batch.
    std::vector<int32_t> slot(v, -1);
    std::vector<uint32_t> sources;  // file index of each new vertex
    triangles.assign(static_cast<size_t>(t) * 3, 0);
    triangleMaterials.assign(t, 0);
    uint32_t at = 0;
    for (int32_t b = 0; b < batchCount; ++b) {
        const uint32_t first = at;
        while (at < t && fileMaterials[order[at]] == b) ++at;
        const uint32_t count = at - first;
        std::vector<uint32_t> used;
        for (uint32_t k = first; k < at; ++k)
            for (int c = 0; c < 3; ++c) used.push_back(fileTriangles[size_t{order[k]} * 3 + c]);
        // Sorted and without duplicates, the position in this list is the vertex's new index in
        // the batch. Triangles 7, 9, 12 and 9, 12, 30 give the list 7, 9, 12, 30, so file vertex
        // 12 becomes index 2.
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        if (count > MAX_BATCH_ITEMS || used.size() > MAX_BATCH_ITEMS) return 0;
        // Entries left by earlier batches do no harm, because every vertex this batch uses is
        // written here before it is read below.
        for (size_t j = 0; j < used.size(); ++j) slot[used[j]] = static_cast<int32_t>(j);
        for (uint32_t k = first; k < at; ++k) {
            for (int c = 0; c < 3; ++c)
                triangles[size_t{k} * 3 + c] = static_cast<uint16_t>(slot[fileTriangles[size_t{order[k]} * 3 + c]]);
            triangleMaterials[k] = static_cast<uint16_t>(b);
        }
        // The lists are joined in batch order, which is what lets BatchVertexBase find a batch's
        // vertices by summing counts.
        sources.insert(sources.end(), used.begin(), used.end());
        MeshBatch& batch = batches[b];
        batch.triangleCount = static_cast<uint16_t>(count);
        batch.vertexCount = static_cast<uint16_t>(used.size());
        // Still 0 at this point; SetMaterialTexture fills it in later.
        batch.texture = materialWords[b];
        batch.materialValue = values[b];
        batch.materialFlags = flags[b];
    }
    // GroupCoincidentVertices stores vertex numbers times 32 as signed 32-bit values, which must
    // not overflow.
    if (sources.size() > static_cast<size_t>(INT32_MAX / 32)) return 0;

    vertexCount = static_cast<int32_t>(sources.size());
    triangleCount = static_cast<int32_t>(t);
    // The extra frame after the stored ones is where BlendFrames writes its result.
    frames.assign(static_cast<size_t>(f + 1) * sources.size(), MeshVertex{});
    for (uint32_t fr = 0; fr < f; ++fr)
        for (size_t j = 0; j < sources.size(); ++j)
            frames[fr * sources.size() + j] = fileVertices[size_t{fr} * v + sources[j]];
    FinishLoad(buildLods);
    return 1;
}

// Derives everything that is not read from the file, so frames, triangles, batches and the counts
// must be in place before the call.
void MeshModel::FinishLoad(int32_t buildLods) {
    currentFrame = Frame(0);
    transformed.assign(static_cast<size_t>(vertexCount), TLVertex{});
    ComputeFaceNormals();
    ComputeRadius();
    if (buildLods) BuildLods();
    GroupCoincidentVertices();
}

// Reads a mesh that is already split into batches. Unlike Load it returns 0 on success and -1 on
// failure, and it takes the name from the stream.
int32_t MeshModel::LoadFromStream(DataStream* stream, int32_t buildLods) {
    Clear();
    if (!stream) return -1;
    // What is left of the stream bounds every count before anything is allocated.
    const int32_t size = stream->Size(), position = stream->Tell();
    if (size < 0 || position < 0 || position > size) return -1;
    uint64_t left = static_cast<uint64_t>(size - position);
    // Refuses a read past the bytes known to be left, before the stream is touched.
    auto read = [&](void* out, uint64_t n) {
        if (n > left) return false;
        if (n && stream->Read(out, static_cast<uint32_t>(n)) != kStreamOk) return false;
        left -= n;
        return true;
    };
    uint8_t head[8 + MESH_NAME_SIZE + 20];
    if (!read(head, sizeof head)) return -1;
    // The counts follow 8 bytes and the name, so these fixed offsets hold only while
    // MESH_NAME_SIZE is 128.
    const uint32_t t = ReadU32LE(head + 136), m = ReadU32LE(head + 140), b = ReadU32LE(head + 144);
    const uint32_t v = ReadU32LE(head + 148);
    uint32_t f = ReadU32LE(head + 152);
    // Material indices are 16-bit: more materials than that is no mesh.
    if (f == 0 || f > static_cast<uint32_t>(INT32_MAX) - 1 || m > 65536) return -1;
    if (v != 0 && uint64_t{f} > left / 32 / v) return -1;
    // A triangle takes 8 bytes, three indices and a material of 2 bytes each, and a batch takes
    // 16. One frame of 4 vertices with 2 triangles and 1 batch needs 128 + 16 + 16 = 160 bytes.
    // The check above keeps the vertex product from overflowing.
    const uint64_t need = 32 * uint64_t{f} * v + 8 * uint64_t{t} + 16 * uint64_t{b};
    if (need > left) return -1;

    std::vector<uint8_t> body(need);
    if (!read(body.data(), need)) return -1;
    if (v == 0) f = 1;  // nothing to animate (see Load)
    ByteReader r(body.data(), body.size());
    try {
        frames.assign(static_cast<size_t>(f + 1) * v, MeshVertex{});
        // Fills only the stored frames; the extra one for blending stays zero.
        for (size_t k = 0; k < size_t{f} * v; ++k) frames[k] = ReadVertex(r);
        triangles.resize(size_t{t} * 3);
        for (uint16_t& i : triangles) i = r.U16();
        triangleMaterials.resize(t);
        for (uint16_t& i : triangleMaterials) i = r.U16();
        batches.resize(b);
        for (MeshBatch& batch : batches) {
            batch.triangleCount = r.U16();
            batch.vertexCount = r.U16();
            batch.texture = r.U32();
            batch.materialValue = r.U32();
            batch.materialFlags = r.U16();
            batch.unused = r.U16();
        }
    } catch (const std::bad_alloc&) {
        Clear();
        return -1;
    }
    uint64_t tris = 0, verts = 0;
    bool ok = true;
    for (const MeshBatch& batch : batches) {
        // The batches may claim more triangles than were read, so k is held below t here and the
        // totals are compared afterwards.
        for (uint64_t k = tris; k < tris + batch.triangleCount && k < t; ++k)
            for (int c = 0; c < 3; ++c)
                if (triangles[k * 3 + c] >= batch.vertexCount) ok = false;
        tris += batch.triangleCount;
        verts += batch.vertexCount;
    }
    // The batches must account for exactly the triangles and vertices read, since later passes
    // step through the arrays by batch counts alone.
    if (!ok || tris != t || verts != v || r.Overrun()) {
        Clear();
        return -1;
    }
    std::memcpy(name, head + 8, MESH_NAME_SIZE);
    // Ends a name that fills the whole field.
    name[MESH_NAME_SIZE - 1] = 0;
    triangleCount = static_cast<int32_t>(t);
    materialCount = static_cast<int32_t>(m);
    batchCount = static_cast<int32_t>(b);
    vertexCount = static_cast<int32_t>(v);
    frameCount = static_cast<int32_t>(f);
    materialWords.assign(m, 0);
    FinishLoad(buildLods);
    return 0;
}

// Uses the first frame only. The indices are local to a batch, so base moves on by each batch's
// vertex count.
void MeshModel::ComputeFaceNormals() {
    faceNormals.assign(static_cast<size_t>(triangleCount), Vec3{0, 0, 0});
    if (frames.empty()) return;
    const MeshVertex* p = Frame(0);
    int32_t tri = 0, base = 0;
    for (const MeshBatch& batch : batches) {
        for (int32_t k = 0; k < batch.triangleCount; ++k, ++tri) {
            const uint16_t* i = &triangles[size_t(tri) * 3];
            const Vec3 a = Position(p[base + i[0]]), b = Position(p[base + i[1]]), c = Position(p[base + i[2]]);
            Vec3 e1, e2, n;
            SubtractVec3(&b, &a, &e1);
            SubtractVec3(&c, &a, &e2);
            CrossVec3(&e1, &e2, &n);
            NormalizeVec3(&n);
            faceNormals[tri] = n;
        }
        base += batch.vertexCount;
    }
}

// The largest distance from the model's origin, not from the middle of its bounds, in the first
// frame.
void MeshModel::ComputeRadius() {
    radius = 0.0f;
    if (frames.empty()) return;
    const MeshVertex* p = Frame(0);
    for (int32_t k = 0; k < vertexCount; ++k) {
        const Vec3 q = Position(p[k]);
        radius = std::max(radius, GetVec3Length(&q));
    }
}

// Chooses the geometry for a frame time. A whole number points currentFrame at the stored frame
// without copying. At 2.25, frames 2 and 3 are mixed with weights 0.75 and 0.25 into the extra
// frame, which the next mix overwrites. Normals are mixed without being brought back to length 1,
// and texture coordinates come from the earlier frame.
void MeshModel::BlendFrames(float t) {
    if (frames.empty()) return;
    // Outside the stored frames (or NaN) would read past them.
    if (!(t >= 0.0f)) t = 0.0f;
    const float last = static_cast<float>(frameCount - 1);
    if (t > last) t = last;
    const auto k = static_cast<int32_t>(FloatToInt(t));
    if (t == static_cast<float>(k) || k + 1 >= frameCount) {
        currentFrame = Frame(std::clamp(k, 0, frameCount - 1));
        return;
    }
    const float a = t - static_cast<float>(k), b = 1.0f - a;
    const MeshVertex* p = Frame(k);
    const MeshVertex* q = Frame(k + 1);
    MeshVertex* out = Frame(frameCount);
    for (int32_t i = 0; i < vertexCount; ++i) {
        out[i].x = b * p[i].x + a * q[i].x;
        out[i].y = b * p[i].y + a * q[i].y;
        out[i].z = b * p[i].z + a * q[i].z;
        out[i].nx = b * p[i].nx + a * q[i].nx;
        out[i].ny = b * p[i].ny + a * q[i].ny;
        out[i].nz = b * p[i].nz + a * q[i].nz;
        out[i].u = p[i].u;
        out[i].v = p[i].v;
    }
    currentFrame = out;
}

void MeshModel::Scale(float x, float y, float z) {
    // Covers the extra frame too, so currentFrame shows scaled positions whichever frame it points
    // to.
    for (MeshVertex& p : frames) {
        p.x *= x;
        p.y *= y;
        p.z *= z;
    }
    const float factors[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        float lo = bounds[axis * 2] * factors[axis], hi = bounds[axis * 2 + 1] * factors[axis];
        // A negative factor swaps the ends: -1 to 3 times -2 gives 2 to -6, stored as -6 to 2.
        if (lo > hi) std::swap(lo, hi);
        bounds[axis * 2] = lo;
        bounds[axis * 2 + 1] = hi;
    }
    ComputeFaceNormals();
    ComputeRadius();
    if (hasLod) {
        // The children were made from the unscaled geometry, so they are dropped and built again.
        for (auto& child : lodChildren) child.reset();
        hasLod = 0;
        lodCount = 0;
        BuildLods();
    }
    // A factor of 0 can make vertices meet that were apart before.
    GroupCoincidentVertices();
}

// Lists vertices that share a position, so that work on a position can be done once per group. The
// first frame finds candidates through a hash table, and same() then confirms them over all stored
// frames.
void MeshModel::GroupCoincidentVertices() {
    coincident.clear();
    if (frames.empty() || vertexCount == 0) return;
    // A vertex joins a group only when it meets the group's first vertex in
    // every stored frame: vertices that touch in one frame alone stay apart.
    auto same = [&](int32_t a, int32_t b) {
        for (int32_t f = 0; f < frameCount; ++f) {
            const MeshVertex* p = Frame(f);
            // Exact comparison: nearly equal positions stay apart, and a NaN equals nothing, so
            // such a vertex gets a group of its own.
            if (!(p[a].x == p[b].x && p[a].y == p[b].y && p[a].z == p[b].z)) return false;
        }
        return true;
    };
    auto key = [](const MeshVertex& p) {
        // 0.0 and -0.0 compare equal but differ in their bits, so both must give the same key.
        auto bits = [](float v) { return v == 0.0f ? 0u : std::bit_cast<uint32_t>(v); };
        uint64_t h = bits(p.x);
        h = h * 0x9E3779B97F4A7C15ull ^ bits(p.y);
        h = h * 0x9E3779B97F4A7C15ull ^ bits(p.z);
        return h;
    };
    const MeshVertex* p0 = Frame(0);
    // Groups by first appearance; those sharing a key are chained in the
    // order they were made. An open-addressed table of keys heads each chain.
    const size_t n = static_cast<size_t>(vertexCount);
    // A power of two lets the mask replace a division, and at least twice the vertex count
    // guarantees that the probing below meets a free entry. 100 vertices give 256.
    size_t size = 16;
    while (size < 2 * n) size <<= 1;
    const size_t mask = size - 1;
    std::vector<uint64_t> keys(size);
    std::vector<int32_t> heads(size, -1);
    std::vector<uint8_t> used(size, 0);
    std::vector<int32_t> groupFirst, groupSize, nextInBucket;
    std::vector<int32_t> groupOf(n);
    for (int32_t i = 0; i < vertexCount; ++i) {
        const uint64_t k = key(p0[i]);
        size_t slot = static_cast<size_t>(k) & mask;
        while (used[slot] && keys[slot] != k) slot = (slot + 1) & mask;
        if (!used[slot]) {
            used[slot] = 1;
            keys[slot] = k;
        }
        // last ends up as the tail of the chain when no group matches, which is where a new group
        // is attached.
        int32_t found = -1, last = -1;
        for (int32_t g = heads[slot]; g >= 0; last = g, g = nextInBucket[g]) {
            if (same(groupFirst[g], i)) {
                found = g;
                break;
            }
        }
        if (found < 0) {
            found = static_cast<int32_t>(groupFirst.size());
            groupFirst.push_back(i);
            // Starts at 0 because the vertex itself is counted below, like those that join later.
            groupSize.push_back(0);
            nextInBucket.push_back(-1);
            if (last < 0) heads[slot] = found;
            else nextInBucket[last] = found;
        }
        groupOf[i] = found;
        ++groupSize[found];
    }
    const auto g = static_cast<int32_t>(groupFirst.size());
    // With too few repeated vertices the list stays empty.
    if (vertexCount - g < MESH_MIN_COINCIDENT) return;
    // Per group: its first vertex, the count of the others, the others in order.
    coincident.assign(static_cast<size_t>(1 + 2 * g + (vertexCount - g)), 0);
    // Suppose vertices 0 and 3 meet, as do 1 and 4, and 2 stands alone. If that is enough repeats,
    // the list is 3, then 0, 1, 96, then 32, 1, 128, then 64, 0. Vertices appear as byte offsets,
    // 32 for each vertex.
    coincident[0] = g;
    std::vector<size_t> next(static_cast<size_t>(g));
    size_t at = 1;
    for (int32_t k = 0; k < g; ++k) {
        coincident[at] = groupFirst[k] * 32;
        coincident[at + 1] = groupSize[k] - 1;
        // The place where this group's next member goes, just past its two leading values.
        next[k] = at + 2;
        at += 2 + static_cast<size_t>(groupSize[k] - 1);
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        const int32_t k = groupOf[i];
        if (groupFirst[k] != i) coincident[next[k]++] = i * 32;
    }
}

// Materials above the highest one in use have a word but no batch, hence the separate range
// checks. The levels of detail get the same texture, so they match the full mesh.
void MeshModel::SetMaterialTexture(int32_t material, uint32_t texture) {
    if (material < 0) return;
    if (material < static_cast<int32_t>(materialWords.size())) materialWords[material] = texture;
    if (material < batchCount) batches[material].texture = texture;
    for (auto& child : lodChildren)
        if (child) child->SetMaterialTexture(material, texture);
}

// Copies the geometry but not the name, the bounds, the levels of detail or the coincident list; a
// caller that needs these must set or build them.
std::unique_ptr<MeshModel> MeshModel::CopyGeometry() const {
    auto copy = std::make_unique<MeshModel>(adapter);
    copy->vertexCount = vertexCount;
    copy->triangleCount = triangleCount;
    copy->materialCount = materialCount;
    copy->frameCount = frameCount;
    copy->batchCount = batchCount;
    copy->radius = radius;
    copy->frames = frames;
    copy->triangles = triangles;
    copy->triangleMaterials = triangleMaterials;
    copy->materialWords = materialWords;
    copy->batches = batches;
    copy->faceNormals = faceNormals;
    copy->transformed.assign(static_cast<size_t>(vertexCount), TLVertex{});
    // Must point into the copy's own frames; the source's pointer would dangle once the source is
    // gone. The copy therefore starts at the first frame, whatever the source is showing.
    copy->currentFrame = copy->frames.empty() ? nullptr : copy->Frame(0);
    return copy;
}
