// One collision body of eight spheres against the demo track's collision
// meshes, per shape kind. The baseline is the same body against a mesh far
// away: the hay bale's one capsule placed, with no contact to report.

#include <benchmark/benchmark.h>

#include <vector>

#include "tools/CollisionWriter.h"
#include "tools/gendemo/DemoTrackPath.h"
#include "world/CollisionMesh.h"
#include "world/ObjectManager.h"

namespace {

int32_t Count(int32_t, ContactInfo*, void* user) {
    ++*static_cast<int64_t*>(user);
    return 0;
}

struct Rig {
    CollisionSphere spheres[8] = {};
    CollisionBody body{};
    Matrix4 world{}, rotation{};
    int64_t contacts = 0;
    Rig() {
        BuildMathTables();
        const auto bytes = tools::CollisionBody(tools::DemoCollisionMeshes());
        LoadCollisionMeshesFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // A bike's spheres: wheels, frame and rider.
        for (int i = 0; i < 8; ++i) {
            spheres[i].centre = {0.0f, -1.5f + 0.45f * static_cast<float>(i), 0.6f + 0.3f * static_cast<float>(i % 3)};
            spheres[i].radius = 0.6f;
        }
        body.spheres = spheres;
        body.sphereCount = 8;
        body.contact = Count;
        body.contactUser = &contacts;
        // The mirror frame of an upright instance, at the origin.
        rotation.m[0] = -1;
        rotation.m[5] = rotation.m[10] = rotation.m[15] = 1;
        world = rotation;
    }
};

void RunAgainst(benchmark::State& state, const char* mesh, Vec3 at) {
    static Rig rig;
    const int32_t index = FindCollisionMesh(mesh);
    if (index < 0) {
        state.SkipWithError("no such collision mesh");
        return;
    }
    rig.body.position = at;
    rig.contacts = 0;
    for (auto _ : state) {
        CollideSphereWithMesh(&rig.body, index, 1.0f, &rig.world, &rig.rotation, 0, 1, nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["contacts_per_call"] = static_cast<double>(rig.contacts) / static_cast<double>(state.iterations());
}

void BM_CollideMeshBaselineFar(benchmark::State& state) { RunAgainst(state, "HayBale", {500, 500, 0}); }
void BM_CollideMeshCapsule(benchmark::State& state) { RunAgainst(state, "HayBale", {0, 2.2f, 1}); }
void BM_CollideMeshSphereAndCapsule(benchmark::State& state) { RunAgainst(state, "Tree", {0, 0.9f, 0.5f}); }
void BM_CollideMeshBoxes(benchmark::State& state) { RunAgainst(state, "StartGate", {31.5f, 0, 2}); }
void BM_CollideMeshBanner(benchmark::State& state) { RunAgainst(state, "Banner", {0, 0.8f, 2}); }

BENCHMARK(BM_CollideMeshBaselineFar);
BENCHMARK(BM_CollideMeshCapsule);
BENCHMARK(BM_CollideMeshSphereAndCapsule);
BENCHMARK(BM_CollideMeshBoxes);
BENCHMARK(BM_CollideMeshBanner);

}  // namespace
