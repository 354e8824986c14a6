// The demo track's objects: one bike-sized body against the instances of the
// densest grid cell, and a frame of object drawing (the adapter's own vertex
// transform on the processor, the triangle calls dropped). Baselines of the
// same run: the body against one hay bale's collision mesh, and one hay bale
// drawn.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "platform/DataStream.h"

#include "render/MeshModel.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "tools/CollisionWriter.h"
#include "tools/WorldObjectWriter.h"
#include "tools/gendemo/DemoObjects.h"
#include "tools/gendemo/DemoTrackPath.h"
#include "world/CollisionMesh.h"
#include "world/ObjectManager.h"
#include "world/WorldObjects.h"

namespace {

// Transforms on the processor; the triangles go nowhere.
class CpuAdapter : public RenderDeviceAdapter {
public:
    int32_t DrawIndexedTriangles(int32_t, int32_t, const TLVertex*, int32_t, const uint16_t*, uint32_t) override {
        return 0;
    }
    int32_t SetRenderState(int32_t, int32_t) override { return 0; }
    int32_t SetTableTexture(TextureTable*, int32_t) override { return 0; }
};

// Contact callback that adds one to the counter behind user, which must point at an int64_t; the
// rig passes its contacts member.
int32_t Count(int32_t, ContactInfo*, void* user) {
    ++*static_cast<int64_t*>(user);
    return 0;
}

// Loads the demo's collision meshes and objects straight from generated bytes, without a world
// file or terrain. The adapter and the body hold pointers to its members, so it has to stay where
// it was built.
struct Rig {
    CpuAdapter adapter;
    Matrix4 identity{};
    CollisionSphere spheres[8] = {};
    CollisionBody body{};
    int64_t contacts = 0;
    Vec3 densest{};
    int32_t densestCount = 0;
    Rig() {
        BuildMathTables();
        SetIdentityMatrix4(&identity);
        adapter.viewProjection = &identity;
        const auto coll = tools::CollisionBody(tools::DemoCollisionMeshes());
        LoadCollisionMeshesFromBytes(coll.data(), static_cast<uint32_t>(coll.size()));
        tools::WorldObjectsDesc d = tools::DemoWorldObjects();
        // Leaves the textures out: the chunks are dropped and every mesh texture index becomes 0.
        // The number of indices per mesh stays the same.
        d.textureChunks.clear();
        for (auto& m : d.meshes) m.textures.assign(m.textures.size(), 0);
        // This local hides the member of the same name, hence the this-> further down.
        const auto body = tools::WorldObjectsBody(d);
        LoadWorldObjectsFromMemory(body);
        BuildWorldObjects();
        for (int i = 0; i < 8; ++i) {
            spheres[i].centre = {0.0f, -1.5f + 0.45f * static_cast<float>(i), 0.6f + 0.3f * static_cast<float>(i % 3)};
            spheres[i].radius = 0.6f;
        }
        this->body.spheres = spheres;
        this->body.sphereCount = 8;
        this->body.boundingRadius = 2.5f;
        this->body.contact = Count;
        this->body.contactUser = &contacts;
        // The cell with the most instances.
        const WorldObjectGrid& g = WorldObjects.grid;
        // Each cell's head is an index into entries, where its instances follow one another until
        // a negative value. With a head of 10 and entries 4, 7, -1 from there, the cell holds two.
        for (int32_t c = 0; c < g.columns * g.rows; ++c) {
            int32_t n = 0;
            for (int32_t e = g.heads[static_cast<size_t>(c)]; g.entries[static_cast<size_t>(e)] >= 0; ++e) ++n;
            // Strictly greater, so the first of equally full cells wins and an empty cell never
            // does. The first entry read below is therefore a real instance index and not the end
            // mark.
            if (n > densestCount) {
                densestCount = n;
                const WorldObjectInstance& first =
                    WorldObjects.instances[static_cast<size_t>(g.entries[static_cast<size_t>(g.heads[static_cast<size_t>(c)])])];
                // Beside the first of them, touching what stands there.
                densest = {first.file.position.x + 0.5f, first.file.position.y + 1.0f, first.file.position.z + 1.0f};
            }
        }
    }
    // Defined further down, because its body needs the complete BytesStream type.
    void LoadWorldObjectsFromMemory(const std::vector<uint8_t>& bytes);
};

// A data stream over bytes in memory, for the reader.
class BytesStream : public DataStream {
public:
    // Keeps a reference to the bytes, so they must outlive the stream.
    explicit BytesStream(const std::vector<uint8_t>& b) : bytes_(b) {}
    int32_t IsOpen() override { return 1; }
    int32_t Read(void* out, uint32_t n) override {
        // Checks against the bytes left, so the sum cannot overflow. Reading exactly up to the end
        // is allowed; asking for more copies nothing and leaves the position alone.
        if (n > bytes_.size() - pos_) return kStreamReadError;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, static_cast<uint8_t*>(out));
        pos_ += n;
        return kStreamOk;
    }
    int32_t Size() override { return static_cast<int32_t>(bytes_.size()); }
    int32_t Tell() override { return static_cast<int32_t>(pos_); }
    int32_t Seek(int32_t offset, int32_t whence) override {
        // The base is signed so that a negative offset can move back from the current position or
        // the end.
        pos_ = static_cast<size_t>((whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(pos_) : static_cast<int64_t>(bytes_.size())) + offset);
        return kStreamOk;
    }
    int32_t Close() override { return kStreamOk; }

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

// The stream lives for this call alone, and the whole vector counts as one chunk's data.
void Rig::LoadWorldObjectsFromMemory(const std::vector<uint8_t>& bytes) {
    BytesStream stream(bytes);
    LoadWorldObjects(&stream, static_cast<uint32_t>(bytes.size()), &adapter, nullptr);
}

Rig& TheRig() {
    static Rig rig;
    return rig;
}

void BM_ObjectsCollideBaselineOneBale(benchmark::State& state) {
    // Has to come first: building the rig is what fills WorldObjects, which the search below goes
    // through.
    Rig& rig = TheRig();
    const WorldObjectInstance* bale = nullptr;
    // Takes the first bale in instance order; the test on bale keeps later ones from replacing it.
    for (const WorldObjectInstance& i : WorldObjects.instances)
        if (i.file.mesh == tools::DEMO_OBJECT_HAY_BALE && !bale) bale = &i;
    rig.body.position = {bale->file.position.x, bale->file.position.y + 2.2f, bale->file.position.z + 1.0f};
    for (auto _ : state) {
        // Calls the mesh test directly for one instance, without the grid lookup, which makes it
        // the floor to hold the densest cell against.
        CollideSphereWithMesh(&rig.body, bale->collisionMesh, 1.0f, &bale->world, &bale->rotation, 0, 1, bale);
        benchmark::ClobberMemory();
    }
}

void BM_CollideWithWorldObjectsDensestCell(benchmark::State& state) {
    Rig& rig = TheRig();
    rig.body.position = rig.densest;
    // The baseline reports its contacts through the same callback and counter, so the count starts
    // afresh here.
    rig.contacts = 0;
    for (auto _ : state) {
        CollideWithWorldObjects(&rig.body);
        benchmark::ClobberMemory();
    }
    state.counters["instances_in_cell"] = rig.densestCount;
    // An average over the run. The body doesn't move between calls, so the same collision is
    // repeated each time.
    state.counters["contacts_per_call"] = static_cast<double>(rig.contacts) / static_cast<double>(state.iterations());
}

void BM_ObjectsDrawBaselineOneBale(benchmark::State& state) {
    Rig& rig = TheRig();
    // Looked up by mesh and not by instance, so no placement is involved. The rig must exist by
    // now, since its constructor loads the meshes.
    MeshModel* bale = GetWorldObjectMesh(tools::DEMO_OBJECT_HAY_BALE);
    RenderContext context{};
    context.adapter = &rig.adapter;
    // The identity matrix draws the bale at the origin in its own coordinates.
    Matrix4 m = rig.identity;
    for (auto _ : state) {
        bale->Draw(&context, &m, 0, nullptr);
        benchmark::ClobberMemory();
    }
}

// The fly-over's view: a 2000-unit square of ground round the start, where
// every kind of object stands.
void BM_RenderWorldObjectsFrame(benchmark::State& state) {
    Rig& rig = TheRig();
    // Kept in a local because start refers to a node inside it.
    const tools::AiTrackDesc path = tools::DemoTrackPath();
    const tools::AiNodeDesc& start = path.nodes[static_cast<size_t>(path.startNode)];
    RenderContext context{};
    context.adapter = &rig.adapter;
    context.cameraMatrix = &rig.identity;
    // The eye is 5 units above the start node, in the middle of the ground square set below.
    context.position = {start.target[0], start.target[1], start.target[2] + 5.0f};
    context.groundMinX = start.target[0] - 1000.0f;
    context.groundMaxX = start.target[0] + 1000.0f;
    context.groundMinY = start.target[1] - 1000.0f;
    context.groundMaxY = start.target[1] + 1000.0f;
    for (auto _ : state) {
        RenderWorldObjects(&context);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_ObjectsCollideBaselineOneBale);
BENCHMARK(BM_CollideWithWorldObjectsDensestCell);
BENCHMARK(BM_ObjectsDrawBaselineOneBale);
BENCHMARK(BM_RenderWorldObjectsFrame);

}  // namespace
