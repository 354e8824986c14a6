// One 10 ms step with a full pool of objects crowded into one sector.

#include <benchmark/benchmark.h>

#include <vector>

#include "world/ObjectManager.h"

namespace {

int32_t Idle(SceneObject*, uint32_t, void*) { return 0; }
int32_t CountContact(int32_t, ContactInfo*, void* user) {
    ++*static_cast<int64_t*>(user);
    return 1;
}

// The pool, the spheres and the contact counter are all set up before the loop, so only
// UpdateSceneObjects is timed.
void BM_UpdateSceneObjects199(benchmark::State& state) {
    BuildMathTables();
    InitObjectManager(0, 1, 1, 1, -4100, -4100, -2000, 8100, 8100, 7000);
    std::vector<std::vector<CollisionSphere>> bodies(199);
    int64_t contacts = 0;
    for (uint32_t i = 0; i < 199; ++i) {
        SceneObjectDesc desc{};
        // Twenty objects to a row: i = 47 gives column 7, row 2, so x = 17.5 and y = 5. The 2.5
        // spacing is less than two radii of 1.5, so neighbours overlap and make contacts.
        desc.x = static_cast<float>(i % 20) * 2.5f;
        desc.y = static_cast<float>(i / 20) * 2.5f;
        SceneObject* o = nullptr;
        CreateSceneObject(&o, &desc);
        const uint32_t n = 1 + i % 9;
        for (uint32_t s = 0; s < n; ++s)
            bodies[i].push_back({{0, 0, 0}, {0, 0, static_cast<float>(s)}, 1.5f, 0});
        // The object gets a bare pointer, so its sphere list must be complete by now and must
        // outlive ShutdownObjectManager.
        o->body.spheres = bodies[i].data();
        o->body.sphereCount = n;
        o->body.contact = &CountContact;
        o->body.contactUser = &contacts;
        SetSceneObjectBehaviour(o, &Idle);
    }
    EnterFastFpu();
    for (auto _ : state) UpdateSceneObjects(10);
    LeaveFastFpu();
    state.counters["contacts_per_step"] =
        benchmark::Counter(static_cast<double>(contacts) / static_cast<double>(state.iterations()));
    ShutdownObjectManager();
}

} // namespace

BENCHMARK(BM_UpdateSceneObjects199);
