// One world-chunk reader at a time: the first byte picks the reader, the rest
// is the chunk body, read through a data stream as the world file hands it
// over. After a load each module's queries run over what it kept, then it is
// freed (the sky's and flat records' textures on the recording device). A new reader is one more line of the table (keep the order: the seed
// writer picks readers by their place).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "os/AudioFake.h"
#include "os/Rand.h"
#include "os/RecordingRenderDevice.h"
#include "os/Services.h"
#include "os/WindowScripted.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "base/Maths.h"
#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "world/AiTrack.h"
#include "world/CameraZones.h"
#include "world/CollisionMesh.h"
#include "world/DynamicObjects.h"
#include "world/Fences.h"
#include "world/EventSounds.h"
#include "world/FlatRecords.h"
#include "world/LightMaps.h"
#include "world/ObjectManager.h"
#include "world/PickupProfile.h"
#include "world/Sky.h"
#include "world/Terrain.h"
#include "world/World.h"
#include "world/Water.h"
#include "world/WorldObjects.h"


using namespace fuzz;

namespace {

// Started once in LLVMFuzzerInitialize and kept for all later inputs; the audio log inside is
// cleared after each run so that it does not grow from input to input.
FuzzSound gSound{};
// One silent sound for the whole process, made after the sound system and put into the event-sound
// slots.
SoundObject* gHitSound = nullptr;
// x and y run from -400 to 400. The probe points further down, such as 399.9 and 400, sit on and
// around these edges, so they change with the box.
const WorldBoundsRecord kBox = {-400, -400, -50, 400, 400, 300};

// Contact callback of the mesh and world-object tests, also called by BreakAll. A broken rule ends
// in a trap, which the fuzzer reports as a crash with the input that led to it.
int32_t OnContact(int32_t event, ContactInfo* info, void*) {
    if ((event != CONTACT_EVENT_SURFACE && event != CONTACT_EVENT_TRIANGLE) || !info || !info->ownSphere)
        __builtin_trap();
    // The event decides which part of info holds the normal, so it has to be checked before this
    // read.
    const Vec3 n = event == CONTACT_EVENT_SURFACE ? info->surface.normal : info->triangle.normal;
    // Every normal handed on has a length, whatever the shapes were.
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) __builtin_trap();
    return 0;
}

// ---- "COLL" ------------------------------------------------------------------------
void LoadColl(DataStream* stream, uint32_t size) { LoadCollisionMeshes(stream, size); }

// Pushes a body of three spheres through up to 64 loaded meshes at five places each, with
// OnContact judging each contact reported.
void ExerciseColl() {
    CollisionSphere spheres[3] = {};
    spheres[0].radius = 2.0f;
    spheres[1].centre = {0.0f, 0.0f, 1.5f};
    spheres[1].radius = 1.0f;
    spheres[2].centre = {1.0f, -1.0f, 0.0f};
    spheres[2].radius = 0.5f;
    CollisionBody body{};
    body.spheres = spheres;
    body.sphereCount = 3;
    body.contact = OnContact;
    Matrix4 rotation{}, world{};
    // The -1 on the x axis makes this a mirroring, so meshes are tested with their winding turned
    // over.
    rotation.m[0] = -1;
    rotation.m[5] = rotation.m[10] = rotation.m[15] = 1;
    world = rotation;
    // The same mirrored turn scaled by 1.5; m[15] stays 1 from the copy. The factor must agree
    // with the 1.5 passed to CollideSphereWithMesh.
    world.m[0] = -1.5f;
    world.m[5] = world.m[10] = 1.5f;
    // Two stand-in instances, so the sounding shapes switch between them.
    static const float places[2] = {};
    // Only one float lies behind each pointer, so they can be told apart but have no instance
    // fields to read. Even meshes get the first, odd ones the second.
    const WorldObjectInstance* instances[2] = {reinterpret_cast<const WorldObjectInstance*>(&places[0]),
                                               reinterpret_cast<const WorldObjectInstance*>(&places[1])};
    const int32_t count = GetCollisionMeshCount();
    // The cap of 64 meshes bounds the time one input can take.
    for (int32_t m = 0; m < count && m < 64; ++m) {
        const uint32_t v = GetCollisionVertexCount(m);
        // Skips empty meshes and bounds the allocation. The vector has exactly the reported number
        // of elements, so a copy that writes one more leaves its storage.
        if (v > 0 && v < 4096) {
            std::vector<CollisionSphere> copy(v);
            CopyCollisionVertices(copy.data(), m);
        }
        // Places on a line through the origin, on both sides of it: -3 gives (-3, -1.5, -0.75) and
        // 4 gives (4, 2, 1).
        for (float f : {-3.0f, -0.5f, 0.0f, 0.7f, 4.0f}) {
            body.position = {f, f * 0.5f, f * 0.25f};
            CollideSphereWithMesh(&body, m, 1.5f, &world, &rotation, 1, 2, instances[m & 1]);
        }
    }
    // The result is not checked, because an input need not hold a mesh of this name; the search
    // over the loaded names is what gets run.
    FindCollisionMesh("HayBale");
}

void FreeColl() { FreeCollisionMeshes(); }

// ---- "AITK" ------------------------------------------------------------------------
void LoadAitk(DataStream* stream, uint32_t size) {
    LoadAiTrack(stream, size, &kBox);
    BuildAiTrackIndex();
}

// Checks the node table against its own counts, then runs the track's walk, area test and start
// positions.
void ExerciseAitk() {
    const int32_t max = GetAiTrackMaxSequence();
    // Runs one past the last sequence: that index must answer like sequence 0, which the node
    // check below relies on.
    for (int32_t s = 0; s <= AI_TRACK_SEQUENCES; ++s) {
        const int32_t alternatives = GetAiTrackAlternativeCount(s);
        for (int32_t a = 0; a < AI_TRACK_ALTERNATIVES; ++a) {
            const AiTrackNode* node = GetAiTrackNode(s, a);
            // A node must exist exactly for the alternatives below the count, so they fill from 0
            // without gaps. With a count of 2, alternatives 0 and 1 give nodes and the rest give
            // null.
            if ((node != nullptr) != (a < alternatives)) __builtin_trap();
            if (node && (node->sequence != (s == AI_TRACK_SEQUENCES ? 0 : s) || node->sequence > max)) __builtin_trap();
        }
    }
    // The successor walk of the fly-over camera, bounded by the node count.
    const AiTrackNode* node = GetAiTrackStartNode();
    // A closed track never reaches a null link, so the node count is what ends the walk.
    for (int32_t i = 0; node && i < GetAiTrackNodeCount(); ++i) node = GetAiTrackLink(node, 0);
    // Takes in both x edges of kBox, a point just inside and points far outside. Only the form of
    // the answer is checked, not which side it names.
    for (float x : {-1e9f, -400.0f, -1.0f, 0.0f, 123.0f, 399.9f, 400.0f, 1e9f}) {
        for (float y : {-500.0f, 0.0f, 250.0f, 1e9f}) {
            const int32_t in = IsInsideTrackArea(x, y);
            if (in != 0 && in != 1) __builtin_trap();
        }
    }
    Vec3 p, f;
    for (int32_t i = 0; i < 4; ++i) GetStartPosition(i, 4, &p, &f);
    // Config outlives this input, so the mode is set back to 0 after the grid is picked.
    Config.eventMode = 2;
    // Starts at 0, so the check below shows that the call itself wrote the full grid size.
    int32_t count = 0;
    PickRandomStartGrid(&count);
    if (count != START_GRID_SIZE) __builtin_trap();
    Config.eventMode = 0;
}

void FreeAitk() { FreeAiTrack(); }

// ---- "SKY." ------------------------------------------------------------------------
void LoadSkyChunk(DataStream* stream, uint32_t size) {
    // The texture table is global; emptying it first keeps entries of an earlier input out of this
    // load.
    SkyTextures.count = 0;
    LoadSky(stream, size, &gRenderDeviceAdapter, &SkyTextures, &kBox);
}

// Views all round, up and down, through three fields of view; the phase
// driven by long and negative steps.
void ExerciseSky() {
    const float pitches[] = {-1.5707964f, -0.6f, 0.0f, 0.3f, 1.5707964f};
    const float fovs[] = {0.17f, 1.2f, 2.9f};
    for (int32_t ms : {16, 100000, -7}) AnimateSky(ms);
    // Written as a negated range so that a NaN phase traps too; a plain test for being outside the
    // range would let it through.
    if (!(Sky.phase >= -512.0f && Sky.phase <= 512.0f)) __builtin_trap();
    // One frame holds all 60 views: 5 pitches times 3 fields of view times 4 yaws.
    gRenderDeviceAdapter.BeginFrame();
    for (float pitch : pitches) {
        for (float fov : fovs) {
            for (int h = 0; h < 4; ++h) {
                // Steps of 1.7 radians, about 97 degrees, so the four views look to different
                // sides and the later ones are off the axes.
                const float yaw = 1.7f * static_cast<float>(h);
                RenderContext c{};
                c.adapter = &gRenderDeviceAdapter;
                c.viewportWidth = 640;
                c.viewportHeight = 480;
                c.farDistance = 2000.0f;
                c.fovVertical = fov;
                // A unit vector: yaw 0 and pitch 0 look along (0, 1, 0). At the first and last
                // pitch x and y nearly vanish, which leaves a view straight down or up.
                c.viewDirection = {-std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch),
                                   std::sin(pitch), 0.0f};
                RenderSky(&c, &gRenderDeviceAdapter);
            }
        }
    }
    gRenderDeviceAdapter.EndFrame();
}

void FreeSkyChunk() { FreeSky(&gRenderDeviceAdapter); }

// ---- "LMAP" ------------------------------------------------------------------------
void LoadLmap(DataStream* stream, uint32_t size) {
    // The loader may report only 0 or -1, and after -1 neither map may be left present: a load
    // that fails on the second map has to drop the first.
    const int32_t status = LoadLightMaps(stream, size, &kBox);
    if (status != 0 && status != -1) __builtin_trap();
    if (status == -1 && (LightMaps.first.Present() || LightMaps.second.Present())) __builtin_trap();
}

void ExerciseLmap() {
    // Each value is used as x and as y: edges of the box, points outside, numbers too large for an
    // integer, NaN and infinity. The samplers must still answer within 0 to 255.
    const float xs[] = {-400.0f, 0.0f, 399.9f, 400.0f, -1e6f, 1e30f, -1e30f, NAN, INFINITY};
    for (float x : xs) {
        for (float y : xs) {
            const int32_t a = SampleLightMap(x, y), b = SampleTerrainLightMap(x, y);
            if (a < 0 || a > 255 || b < 0 || b > 255) __builtin_trap();
        }
    }
    // A box without any extent, so there is no width to map a position onto. Both samplers must
    // then answer 255, the same value as with no maps loaded.
    const WorldBoundsRecord flat = {0, 0, 0, 0, 0, 0};
    ScaleLightMapsToWorld(&flat);
    if (SampleLightMap(0, 0) != 255 || SampleTerrainLightMap(0, 0) != 255) __builtin_trap();
    // Back to the box the maps were loaded with.
    ScaleLightMapsToWorld(&kBox);
}

void FreeLmap() {
    // Freeing must leave the version number as it was, and sampling must still work afterwards and
    // give 255.
    const uint32_t version = GetLightMapVersion();
    FreeLightMaps();
    if (GetLightMapVersion() != version || SampleLightMap(1, 1) != 255) __builtin_trap();
}

// ---- "FLAT" ------------------------------------------------------------------------
void LoadFlat(DataStream* stream, uint32_t size) {
    FlatTextures.count = 0;
    LoadFlatRecords(stream, size, &gRenderDeviceAdapter, &FlatTextures);
}

void ExerciseFlat() {
    // Records must be sorted by falling key, with equal keys allowed: 5, 5, 3 passes and 3, 5
    // traps. Starting at 1 lets an empty or one-record list pass.
    const auto& r = FlatRecords.records;
    for (size_t i = 1; i < r.size(); ++i) {
        if (r[i - 1].key < r[i].key) __builtin_trap();
    }
}

void FreeFlat() {
    FreeFlatRecords(&gRenderDeviceAdapter);
    if (FlatTextures.count != 0) __builtin_trap();
}

// ---- "OBJT" ------------------------------------------------------------------------
void LoadObjt(DataStream* stream, uint32_t size) {
    // Loading, building and prelighting run in this order, each working on what the step before
    // left in WorldObjects.
    WorldObjectTextures.count = 0;
    LoadWorldObjects(stream, size, &gRenderDeviceAdapter, nullptr);
    BuildWorldObjects();
    PrelightWorldObjects();
}

void ExerciseObjt() {
    CollisionSphere spheres[2] = {};
    spheres[0].radius = 1.5f;
    spheres[1].centre = {0.0f, 0.0f, 1.0f};
    spheres[1].radius = 0.7f;
    CollisionBody body{};
    body.spheres = spheres;
    body.sphereCount = 2;
    body.contact = OnContact;
    // Has to enclose both spheres: the first reaches 1.5 from the centre and the second 1.0 + 0.7
    // = 1.7.
    body.boundingRadius = 2.0f;
    const size_t count = WorldObjects.instances.size();
    for (size_t i = 0; i < count && i < 64; ++i) {
        // Puts the body right on each instance, wherever the input placed it, so the test does not
        // depend on the objects lying near the origin.
        body.position = WorldObjects.instances[i].file.position;
        CollideWithWorldObjects(&body);
    }
    Matrix4 identity;
    SetIdentityMatrix4(&identity);
    gRenderDeviceAdapter.viewProjection = &identity;
    RenderContext context{};
    context.adapter = &gRenderDeviceAdapter;
    context.cameraMatrix = &identity;
    // A plain 100 by 100 area, one that takes in nearly everything, and one with NaN as its lowest
    // x and highest y.
    const float views[3][4] = {{-50, 50, -50, 50}, {-1e30f, 1e30f, -1e30f, 1e30f}, {std::nanf(""), 0, 0, std::nanf("")}};
    for (const auto& v : views) {
        context.groundMinX = v[0], context.groundMaxX = v[1], context.groundMinY = v[2], context.groundMaxY = v[3];
        RenderWorldObjects(&context);
    }
    // The input decides whether these ids exist, so the calls run for known and unknown ids alike.
    // What FindWorldObject returns is passed on unchecked.
    for (uint32_t id : {0u, 1u, 7u}) {
        SetWorldObjectVisible(id, 0);
        WorldObjectRecord r;
        float radius;
        GetWorldObjectRecord(id, &r, &radius);
        SetWorldObjectHeight(FindWorldObject(id), 3.0f);
    }
    // Begins below the first mesh, and with few meshes loaded it also runs past the last.
    for (int32_t m = -1; m < 3; ++m) {
        GetWorldObjectMesh(m);
        GetWorldObjectMeshSound(m);
    }
    // Removal comes last, so the collisions and drawing above see the complete list.
    RemoveWorldObject(1, nullptr, nullptr);
}

void FreeObjt() {
    FreeWorldObjects(&gRenderDeviceAdapter);
}
// ---- "CAMR" ------------------------------------------------------------------------
void LoadCamr(DataStream* stream, uint32_t size) { LoadCameraZones(stream, size); }

void ExerciseCamr() {
    const int32_t count = CameraZones.count;
    if (count != static_cast<int32_t>(CameraZones.zones.size())) __builtin_trap();
    // The zone found last, offered as the hint for the next point as a caller following a moving
    // position would do; -1 means none yet.
    int32_t last = -1;
    for (float x : {-1e9f, -100.0f, 0.0f, 0.5f, 37.0f, 1e9f}) {
        for (float y : {-100.0f, 0.0f, 12.5f, 1e9f}) {
            const Vec3 p = {x, y, 0.0f};
            Vec3 out = {};
            // Hints may be stale or plain wrong: one past the end, far past it, or negative. The
            // list takes its copy of last before the inner loop starts, so a zone found here
            // serves as hint only from the next point on.
            for (int32_t hint : {last, -1, count, count + 7, -5}) {
                const int32_t i = FindCameraZone(&p, hint, &out);
                // The answer is -1 or a valid index, and GetCameraZone must give null for -1 and a
                // zone for the others.
                if (i < -1 || i >= count || (i >= 0) != (GetCameraZone(i) != nullptr)) __builtin_trap();
                if (i >= 0) {
                    const float fov = GetCameraZone(i)->fov;
                    // Negated so that a NaN field of view traps as well.
                    if (!(fov >= CAMERA_ZONE_MIN_FOV && fov <= CAMERA_ZONE_MAX_FOV)) __builtin_trap();
                    last = i;
                }
            }
        }
    }
}

void FreeCamr() { FreeCameraZones(); }

// ---- "FENC" ------------------------------------------------------------------------
int32_t BreakAll(int32_t event, ContactInfo* info, void* user) {
    // Traps when info is missing, so the lines below may read it.
    OnContact(event, info, user);
    const Vec3 n = info->surface.normal;
    // This is the squared length: 0.98 to 1.02 allows a normal between about 0.99 and 1.01 long.
    const float len = n.x * n.x + n.y * n.y + n.z * n.z;
    if (!(len > 0.98f && len < 1.02f)) __builtin_trap();
    // Goes back to the collision code through info, so the second pass over the same segment in
    // ExerciseFenc meets what a contact of no strength left behind.
    info->surface.strength = 0.0f;
    return 0;
}

void LoadFenc(DataStream* stream, uint32_t size) {
    // Empties the global table before the load; BuildFences then works on the records just read.
    FenceTextures.count = 0;
    LoadFences(stream, size, &gRenderDeviceAdapter);
    BuildFences();
}

void ExerciseFenc() {
    CollisionSphere spheres[2] = {};
    spheres[0].radius = 1.0f;
    spheres[1].centre = {1.5f, 0.0f, 0.5f};
    spheres[1].radius = 0.6f;
    CollisionBody body{};
    body.spheres = spheres;
    body.sphereCount = 2;
    body.contact = BreakAll;
    // Encloses both spheres: the second lies about 1.58 from the centre and reaches 2.18.
    body.boundingRadius = 3.0f;
    for (size_t b = 0; b < Fences.batches.size() && b < 64; ++b) {
        // The loop holds a position inside segments, so CollideWithFences may change a segment but
        // must not add or remove any while this runs.
        for (const FenceSegment& s : Fences.batches[b].segments) {
            // Halfway between corners 0 and 3, so the body sits on the segment itself.
            body.position = {(s.v[0].x + s.v[3].x) * 0.5f, (s.v[0].y + s.v[3].y) * 0.5f, (s.v[0].z + s.v[3].z) * 0.5f};
            // Called twice on purpose of state: the first call can change the segment, the second
            // runs against the changed one.
            CollideWithFences(&body);
            CollideWithFences(&body);
        }
    }
    Matrix4 identity;
    SetIdentityMatrix4(&identity);
    gRenderDeviceAdapter.viewProjection = &identity;
    RenderContext context{};
    context.adapter = &gRenderDeviceAdapter;
    const float views[2][4] = {{-50, 50, -50, 50}, {-1e30f, 1e30f, -1e30f, 1e30f}};
    for (const auto& v : views) {
        context.groundMinX = v[0], context.groundMaxX = v[1], context.groundMinY = v[2], context.groundMaxY = v[3];
        RenderFences(&context, &gRenderDeviceAdapter);
    }
}

void FreeFenc() {
    FreeFences(&gRenderDeviceAdapter);
    // Both lists must be empty after freeing, or the next input would start with old fences.
    if (!Fences.batches.empty() || !Fences.sounds.empty()) __builtin_trap();
}

// ---- "DYNO" ------------------------------------------------------------------------
// Instances of ids 0 to 15 without meshes stand for the world objects taken over.
void LoadDyno(DataStream* stream, uint32_t size) {
    LoadDynamicObjects(stream, size);
    WorldObjects.instances.resize(16);
    // Ids equal the list index. The instances stand 10 apart along x with radius 2, so neighbours
    // do not overlap: instance 3 is at (30, -5, 1).
    for (uint32_t i = 0; i < 16; ++i) {
        WorldObjectInstance& w = WorldObjects.instances[i];
        w.file.id = i;
        w.file.position = {10.0f * static_cast<float>(i), -5.0f, 1.0f};
        w.file.scale = 1.0f;
        w.radius = 2.0f;
    }
    // Comes last, because spawning needs both the loaded records and the instances above.
    SpawnDynamicObjects();
}

// A profile in memory while the pickups run, so collecting one pays.
float DynoProfileValues[64];
// A single word behind all control indexes: getControl and setControl ignore which one is asked
// for.
uint32_t DynoProfileUnlocks;
int32_t DynoProfileOn;

// Installs callbacks that capture nothing and work on the globals above. Switching off leaves them
// in place and only makes hasProfile answer 0.
void UseDynoProfile(bool on) {
    DynoProfileOn = on ? 1 : 0;
    PickupProfile.hasProfile = [] { return DynoProfileOn; };
    // The index is used as it comes, so it must lie within 0 to 63.
    PickupProfile.getValue = [](int32_t i) { return DynoProfileValues[i]; };
    PickupProfile.setValue = [](int32_t i, float v) { DynoProfileValues[i] = v; };
    PickupProfile.getControl = [](int32_t) { return DynoProfileUnlocks; };
    PickupProfile.setControl = [](int32_t, uint32_t v) { DynoProfileUnlocks = v; };
}

void ExerciseDyno() {
    UseDynoProfile(true);
    // Mixes short and long steps: 8 of the 50 updates take 200 and 42 take 10, together 2020.
    for (int step = 0; step < 50; ++step) UpdateSceneObjects(step % 7 == 0 ? 200u : 10u);
    RenderContext context{};
    context.adapter = &gRenderDeviceAdapter;
    DrawSceneObjects(&context);
    for (const DynamicObjectState* s : DynamicObjects.states) {
        const Vec3 p = s->object->body.position;
        // A value differs from itself only when it is NaN, so this catches a position spoiled
        // during the updates.
        if (p.x != p.x || p.y != p.y || p.z != p.z) __builtin_trap();
    }
    UseDynoProfile(false);
}

void FreeDyno() {
    // Dynamic objects go before the world instances they were spawned from; after both, the object
    // manager must hold nothing.
    FreeDynamicObjects();
    FreeWorldObjects(&gRenderDeviceAdapter);
    if (ObjectManager.count != 0) __builtin_trap();
}

// ---- "WATR" ------------------------------------------------------------------------
void LoadWatr(DataStream* stream, uint32_t size) {
    WaterTextures.count = 0;
    LoadWater(stream, size, &gRenderDeviceAdapter);
}

void ExerciseWatr() {
    // No time, ordinary steps, a very long one and a step backwards.
    for (int32_t ms : {0, 150, 450, 100000, -30}) AnimateWater(ms);
    for (const WaterArea& a : Water.areas) {
        // Texture numbers count from 1: with 3 textures, 1 to 3 are valid and 0 is not.
        if (a.texture < 1 || a.texture > static_cast<int32_t>(Water.textures.size())) __builtin_trap();
        for (uint16_t i : a.triangles)
            if (i >= a.vertices.size()) __builtin_trap();
        float h = 0.0f;
        // The middle of the area's bounds. It need not lie on a triangle, so the result is not
        // checked.
        GetWaterHeight((a.minX + a.maxX) * 0.5f, (a.minY + a.maxY) * 0.5f, &h);
    }
    float h = 0.0f;
    for (float x : {-1e9f, 0.0f, 5.0f, NAN}) GetWaterHeight(x, x, &h);
    Matrix4 identity;
    SetIdentityMatrix4(&identity);
    gRenderDeviceAdapter.viewProjection = &identity;
    RenderContext context{};
    context.adapter = &gRenderDeviceAdapter;
    // Bounds this wide keep water at coordinates up to 1e30 in view, so drawing reaches areas far
    // from the origin.
    context.groundMinX = context.groundMinY = -1e30f;
    context.groundMaxX = context.groundMaxY = 1e30f;
    RenderWater(&context, &gRenderDeviceAdapter);
}

void FreeWatr() { FreeWater(&gRenderDeviceAdapter); }

// One row per reader. LLVMFuzzerTestOneInput calls load, exercise and release in that order, and
// exercise and release must cope with a load that kept little or nothing.
struct ChunkReader {
    const char* tag;
    void (*load)(DataStream* stream, uint32_t size);
    void (*exercise)();
    void (*release)();
};

const ChunkReader kReaders[] = {
    {"COLL", LoadColl, ExerciseColl, FreeColl},
    {"AITK", LoadAitk, ExerciseAitk, FreeAitk},
    {"SKY.", LoadSkyChunk, ExerciseSky, FreeSkyChunk},
    {"LMAP", LoadLmap, ExerciseLmap, FreeLmap},
    {"FLAT", LoadFlat, ExerciseFlat, FreeFlat},
    {"OBJT", LoadObjt, ExerciseObjt, FreeObjt},
    {"CAMR", LoadCamr, ExerciseCamr, FreeCamr},
    {"FENC", LoadFenc, ExerciseFenc, FreeFenc},
    {"DYNO", LoadDyno, ExerciseDyno, FreeDyno},
    {"WATR", LoadWatr, ExerciseWatr, FreeWatr},
};
// Follows the table by itself, but a new row changes the remainder: byte 13 picks row 3 of 10 and
// would pick row 2 of 11, so saved inputs can move to another reader.
constexpr size_t kReaderCount = sizeof kReaders / sizeof kReaders[0];

}  // namespace

// Runs once before the first input and sets up what all readers share. The recording device has to
// be in the services before the display starts, and the sound system before the hit sound is made.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BuildMathTables();
    // World objects make textures: the display runs on the recording device.
    os::GetServices().render = new os::RecordingRenderDevice();
    CreateImageHeap();
    Config = DefaultConfigRecord();
    InitRenderDeviceAdapter();
    EnumerateDisplayDevices(nullptr);
    uint8_t primary[16] = {};
    StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), 640, 480, 16, new os::ScriptedWindow(), 0);
    // Both globals get the box that the loaders are handed, so bounds agree wherever they are read
    // from.
    Terrain.bounds = kBox;
    WorldBounds = kBox;
    InitObjectManager(0, 8, 8, 2, kBox.minX, kBox.minY, kBox.minZ, kBox.maxX, kBox.maxY, kBox.maxZ);
    gSound = StartFuzzSound(1);
    GameSound = gSound.sound;
    // The fields must agree: one 16-bit channel makes 2 bytes a block, and 22050 blocks a second
    // make 44100 bytes. The 2000 bytes are 1000 samples, about 45 ms.
    SoundDescription d;
    d.format.formatTag = WAVE_FORMAT_PCM;
    d.format.channels = 1;
    d.format.bitsPerSample = 16;
    d.format.samplesPerSec = 22050;
    d.format.blockAlign = 2;
    d.format.avgBytesPerSec = 44100;
    d.dataSize = 2000;
    std::vector<uint8_t> silence(d.dataSize, 0);
    gHitSound = new SoundObject(gSound.sound, 0);
    gHitSound->SetSampleData(d, silence.data());
    // Shapes of response 0 sound through the second hit-sound index.
    EventSounds.slots[2] = gHitSound;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One byte is needed to pick the reader, and a lone byte gives an empty chunk body. The upper
    // limit is 4 MiB.
    if (size < 1 || size > (4u << 20)) return 0;
    const ChunkReader& reader = kReaders[data[0] % kReaderCount];
    const std::string& path = ScratchPath("chunk");
    if (!WriteScratchFile(path, data + 1, size - 1)) return 0;
    DataStream stream;
    if (stream.Open(path.c_str(), "rb", 0) != kStreamOk) return 0;
    // The same seed before each load makes random picks repeat, so an input that crashes once does
    // so again.
    os::SeedRand(1);
    reader.load(&stream, static_cast<uint32_t>(size - 1));
    // Closed before the queries run, so they can use only what the load kept in memory.
    stream.Close();
    reader.exercise();
    reader.release();
    // Lets the sound system work through what the run played before its log is cleared.
    gSound.sound->Update();
    gSound.audio->log.clear();
    // The cast holds because LLVMFuzzerInitialize installed a device of exactly this type.
    static_cast<os::RecordingRenderDevice*>(os::GetServices().render)->ClearLog();
    return 0;
}
