/*
 * Sets up a race on the demo track, takes it down and reduces its state to one number.
 * StartDemoRace loads the sounds, then the world, then the object manager and the riders, in that
 * order; StopDemoRace frees the riders, sounds, input and object manager. Much of the state is
 * global (terrain, object pool, start grid, random seed), so one race can exist at a time.
 * HashDemoRace only reads, and lets two runs be compared.
 */
#include "tools/DemoRace.h"

#include <cstdio>
#include <cstring>

#include "net/NetSession.h"
#include "sim/BikeBody.h"
#include "sim/BikeSounds.h"
#include "sim/RiderVoices.h"
#include "world/EventSounds.h"
#include "sim/RaceCamera.h"
#include "sim/RaceGlobals.h"
#include "world/AiTrack.h"
#include "sim/RiderRagdoll.h"
#include "sim/RiderControllers.h"
#include "sim/SimRandom.h"
#include "sim/StuntState.h"
#include "tools/BikeRide.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/Terrain.h"
#include "world/DynamicObjects.h"
#include "world/World.h"

namespace tools {

namespace {

// Takes in one byte at a time, xor first and then multiply, so the order of the calls counts as
// much as the data.
void Mix(uint64_t* h, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        *h ^= p[i];
        *h *= 1099511628211ull;
    }
}

// Rebuilds the first 48 serialised bytes as 12 little-endian words, the form the rider description
// takes; the top byte is widened to unsigned before its shift.
void HandlingWords(const HandlingSettings& h, int32_t out[12]) {
    uint8_t bytes[HANDLING_BYTES];
    WriteHandlingSettings(h, bytes);
    for (int32_t i = 0; i < 12; ++i)
        out[i] = static_cast<int32_t>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                      static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
}

}  // namespace

void PlaceDemoStartGrid() {
    // Two columns back from the riding line's start, 8 units apart.
    Vec3 grid[START_GRID_SIZE];
    float x0, y0, x1, y1;
    DemoTrackCentre(0.0f, &x0, &y0);
    DemoTrackCentre(0.004f, &x1, &y1);
    float fx = x1 - x0, fy = y1 - y0;
    const float l = FastSqrt(fx * fx + fy * fy);
    fx /= l, fy /= l;
    for (int32_t i = 0; i < START_GRID_SIZE; ++i) {
        // Integer division pairs the places in rows: 0 and 1 stand in front, 2 and 3 are 10 units
        // back. Place 5 is 20 back at side +4, which is left of the heading.
        const float back = 10.0f * static_cast<float>(i / 2);
        const float side = (i % 2 ? 4.0f : -4.0f);
        const float x = x0 - fx * back - fy * side, y = y0 - fy * back + fx * side;
        grid[i] = {x, y, GetTerrainHeight(x, y)};
    }
    SetStartGrid(START_GRID_SIZE, grid);
}

bool StartDemoRace(DemoRace* race, const std::vector<uint8_t>& world, bool player, int32_t computers,
                   RenderDeviceAdapter* adapter) {
    LoadBikeSounds(race->bikeClass);
    LoadEventSounds();
    LoadRiderVoices();
    ShutdownObjectManager();
    if (LoadRideWorld(world, adapter) != 0) return false;
    const WorldBoundsRecord& b = WorldBounds;
    if (InitObjectManager(0, 8, 8, 2, b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ) != 0) return false;
    // The pool is over the world's box, known only now: the moving objects take their places.
    SpawnDynamicObjects();
    // A fixed seed, with the resets below, makes repeated runs start alike.
    SeedSimRandom(2000);
    ResetPlayerInput();
    ResetStuntState();
    ResetRaceCamera();
    ShowcasePrimePending = 1;
    PlaceDemoStartGrid();
    RegisterRacerMessages();
    RacePhase = 1;
    // This only forgets the pointers, so an earlier race has to be ended with StopDemoRace first.
    race->racers.clear();
    race->input = player ? CreateControllerDevice() : nullptr;
    if (player && !race->input) return false;
    const int32_t total = (player ? 1 : 0) + computers;
    for (int32_t i = 0; i < total; ++i) {
        RiderEntityDesc d{};
        // The player, if there is one, takes index 0 and with it start place 0 and rider id 0.
        d.kind = player && i == 0 ? RIDER_KIND_PLAYER : RIDER_KIND_AI;
        Vec3 at, facing;
        GetStartPosition(i, total, &at, &facing);
        d.startX = at.x;
        d.startY = at.y;
        d.facing = facing;
        d.markerColour = d.kind == RIDER_KIND_PLAYER ? 0xFFFF0000u : 0xFFFFFFFFu;
        d.riderId = i;
        d.input = d.kind == RIDER_KIND_PLAYER ? race->input : nullptr;
        // Each rider gets a different value: rider 3 has 3 / 8 = 0.375.
        HandlingSettings h = DefaultHandling(static_cast<float>(i) / 8.0f);
        h.controlScheme = d.kind == RIDER_KIND_PLAYER ? 2 : 0;
        HandlingWords(h, d.handling);
        RiderEntity* e = CreateRiderEntity(&d);
        if (!e) {
            // Also destroys the racers made before this one failed.
            StopDemoRace(race);
            return false;
        }
        e->body->beforeStart = 0;
        race->racers.push_back(e);
    }
    return true;
}

// Racers go first, as they were created with the sounds loaded and the player was given
// race->input. The list and the input end up empty, so a second call finds no racer to destroy
// twice.
void StopDemoRace(DemoRace* race) {
    for (RiderEntity* e : race->racers) DestroyRiderEntity(e);
    race->racers.clear();
    FreeEventSounds();
    FreeRiderVoices();
    FreeBikeSounds();
    if (race->input) ReleaseControllerDevice();
    race->input = nullptr;
    SetRacerMessageHandler(nullptr);
    ShutdownObjectManager();
}

// Values are mixed as raw memory, so a difference in a single bit of a float shows. Two hashes
// compare only if both runs list their racers in the same order and mix the same fields.
uint64_t HashDemoRace(const DemoRace& race) {
    uint64_t h = 1469598103934665603ull;
    // The combo matcher and the wobble's shared counter.
    Mix(&h, &StuntGlobals, sizeof StuntGlobals);
    for (const RiderEntity* e : race.racers) {
        const uint64_t body = HashBikeBody(*e->body);
        Mix(&h, &body, sizeof body);
        Mix(&h, e->body->poseSnapshots, sizeof e->body->poseSnapshots);
        Mix(&h, &e->timeAccount, sizeof e->timeAccount);
        Mix(&h, &e->bikeFrame, sizeof e->bikeFrame);
        Mix(&h, &e->body->crashTimer, sizeof e->body->crashTimer);
        Mix(&h, &e->body->targetSequence, sizeof e->body->targetSequence);
        Mix(&h, &e->body->chosenAlternative, sizeof e->body->chosenAlternative);
        Mix(&h, &e->body->targetPoint, sizeof e->body->targetPoint);
        Mix(&h, &e->body->offTrackSteps, sizeof e->body->offTrackSteps);
        Mix(&h, &e->lapIndex, sizeof e->lapIndex);
        Mix(&h, &e->progressLap, sizeof e->progressLap);
        // A crashed rider's fall is simulated too: its particles join the hash.
        if (const RiderRagdoll* r = e->body->ragdoll; r && r->spring.particles) {
            for (uint32_t i = 0; i < r->spring.particleCount; ++i) {
                const SpringParticle& p = r->spring.particles[i];
                Mix(&h, &p.position, sizeof p.position);
                Mix(&h, &p.velocity, sizeof p.velocity);
            }
            Mix(&h, &r->timeAccount, sizeof r->timeAccount);
        }
        // The rider model's clip and pose inputs, which the physics reads back.
        if (const RiderModelInstance* m = e->model) {
            Mix(&h, &m->clipNumber, sizeof m->clipNumber);
            Mix(&h, &m->clipTime, sizeof m->clipTime);
            Mix(&h, &m->clipProgress, sizeof m->clipProgress);
            Mix(&h, m->pose, sizeof m->pose);
            Mix(&h, &m->livePose, sizeof m->livePose);
        }
    }
    return h;
}

}  // namespace tools
