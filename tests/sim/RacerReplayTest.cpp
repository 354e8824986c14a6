// Drawing the racers poses the shared rider mesh and reads the model's
// clips; none of it may reach the simulation. The same run with a crash,
// drawn every slice and never drawn, gives the same bodies, ragdolls and
// model instances bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "os/PathsTempFolder.h"
#include "platform/LoadCache.h"
#include "sim/BikeBody.h"
#include "base/ConfigRecord.h"
#include "sim/RaceGlobals.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderModel.h"
#include "sim/RiderSkeleton.h"
#include "tests/render/MeshTestSupport.h"
#include "tests/support/StateHash.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/ObjectManager.h"
#include "world/World.h"

namespace {

// Steps a scripted race 700 times and hashes the simulated state after each step, once with
// drawing and once without, then compares the two lists. RunRace builds the race from global
// state, and HashSimulated walks its racers, with AddParticles feeding in positions and
// velocities. The hash is taken after the drawing, so a write made there shows in that step or a
// later one. Both runs share the same process, so RunRace takes down the race, world, assets and
// cache and restores the event mode before it returns.
void AddParticles(testsupport::StateHash& h, const SpringBody& s, int32_t count) {
    if (!s.particles) return;
    for (int32_t i = 0; i < count; ++i) {
        const SpringParticle& p = s.particles[i];
        for (float f : {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z})
            h.Add(f);
    }
}

uint64_t HashSimulated(const tools::DemoRace& race) {
    testsupport::StateHash h;
    for (const RiderEntity* e : race.racers) {
        AddParticles(h, e->body->spring, BIKE_PARTICLES);
        h.Add(static_cast<uint32_t>(e->body->riding));
        // The flag itself is hashed, so a rider thrown off in one run alone differs at once. The
        // ragdoll is read just while the flag is set.
        h.Add(static_cast<uint32_t>(e->body->crashedRiderPresent));
        if (e->body->crashedRiderPresent) AddParticles(h, e->body->ragdoll->spring, RAGDOLL_PARTICLES);
        const RiderModelInstance* m = e->model;
        h.Add(static_cast<uint32_t>(m->clipNumber));
        h.Add(static_cast<uint32_t>(m->clipTime));
        h.Add(m->clipProgress);
        for (float f : m->pose) h.Add(f);
    }
    return h.Value();
}

std::vector<uint64_t> RunRace(bool draw, const std::string& dataFile) {
    meshtest::RecordingAdapter adapter;
    // Free riding: a crashed player stays down until reset.
    const int32_t savedMode = Config.eventMode;
    Config.eventMode = 0;
    EXPECT_EQ(MakeLoadCache(dataFile.c_str()), 1);
    EXPECT_EQ(LoadSharedRacerAssets(&adapter), 0);
    tools::DemoRace race;
    EXPECT_TRUE(tools::StartDemoRace(&race, tools::BuildDemoTrackWorld(), true, 2));
    RenderContext context{};
    // With a zero normal, a plane's value doesn't depend on position, so culling can't vary with
    // where a racer is.
    for (FrustumPlane& p : context.planes) p = {{0.0f, 0.0f, 0.0f}, 1.0f};
    Matrix4 screen;
    SetIdentityMatrix4(&screen);
    context.screenMatrix = &screen;
    context.viewportWidth = 640;
    context.viewportHeight = 480;
    context.adapter = &adapter;
    std::vector<uint64_t> hashes;
    EnterFastFpu();
    RacePhase = 8;
    race.input->actions[0] = 1;
    for (int i = 0; i < 700; ++i) {
        // The input is held for a single step, number 250, and released at the next.
        if (i == 250) race.input->actions[13] = 1;  // bail
        if (i == 251) race.input->actions[13] = 0;
        // A clip on a computer rider, ended by the steps alone.
        if (i == 100) StartRiderClip(race.racers[1]->model, 3);
        UpdateSceneObjects(10);
        if (draw) {
            // The adapter records its calls, and without clearing them the list would grow over
            // 700 drawn steps.
            adapter.calls.clear();
            DrawSceneObjects(&context);
        }
        hashes.push_back(HashSimulated(race));
    }
    LeaveFastFpu();
    // Without a crash the ragdoll would never be hashed, and equal hashes would prove less.
    EXPECT_FALSE(race.racers[0]->body->riding) << "the bail crashed the player";
    tools::StopDemoRace(&race);
    ShutdownObjectManager();
    UnloadWorld();
    FreeSharedRacerAssets();
    FreeLoadCache();
    Config.eventMode = savedMode;
    return hashes;
}

TEST(RacerReplay, DrawingLeavesTheSimulationAlone) {
    os::TempFolder folder;
    tools::DemoDataFile data;
    tools::AddDemoSkins(data);
    tools::AddDemoMenuArt(data);
    tools::AddDemoBike(data);
    tools::AddDemoRider(data);
    ASSERT_TRUE(tools::WriteDemoDataFile(folder.Path(), data));
    const std::string file = folder.Path() + tools::kDemoDataFileName;
    const std::vector<uint64_t> drawn = RunRace(true, file);
    const std::vector<uint64_t> undrawn = RunRace(false, file);
    ASSERT_EQ(drawn.size(), undrawn.size());
    // Stops at the first unequal step, since the later ones follow from it.
    for (size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], undrawn[i]) << "slice " << i;
}

}  // namespace
