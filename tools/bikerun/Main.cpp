// trelk_bikerun: rides one bike body in 5 ms steps, headless, and prints
// what it does once a second.
//
//   trelk_bikerun flat [settings]     settle, top speed, braking, turns, a kicker
//   trelk_bikerun track [world file]  follows the demo track's line for a minute
//   trelk_bikerun --race [world file] [seconds] [key script]
//                                     the player on keys beside three computer riders
//   trelk_bikerun --crash [speed]     a rider bails at the speed on the flat; the ragdoll until rest
//   trelk_bikerun --stunt n [seed]    stunt n (1-24) requested in the air off the kicker: the trick,
//                                     its wobble and points, the award and the landing's score
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "base/Maths.h"
#include "platform/Input.h"
#include "sim/BikeBody.h"
#include "sim/PlayerInput.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
#include "sim/RiderRagdoll.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderModel.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/MeshModel.h"
#include "sim/SimRandom.h"
#include "sim/StuntState.h"
#include "sim/Stunts.h"
#include "world/World.h"
#include "world/WorldList.h"
#include "tools/BikeRide.h"
#include "tools/DemoRace.h"
#include "world/ObjectManager.h"
#include "tools/FlatWorld.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/Terrain.h"

namespace {

using tools::RideInputs;
using tools::Rider;

// Several prints divide step counts by a literal 200, and the landing threshold of 20 steps means
// 0.1 s, so those have to change together with this rate.
constexpr int kStepsPerSecond = 200;

// Tally of one ride, advanced by Step and replaced with a fresh Watch for a new ride. airSteps
// counts the current flight, while longestAir and landings build up over the ride. prevBits holds
// the wheel contacts of the step before; starting it at 3, both wheels down, keeps the first
// grounded step from being taken for a landing.
struct Watch {
    int steps = 0;
    int airSteps = 0;
    int longestAir = 0;
    int landings = 0;
    int prevBits = 3;
};

void PrintLine(const char* phase, const Rider& r, const Watch& w) {
    const BikeBody& b = r.body;
    // Degrees away from +y, positive towards -x: a forward of (1, 0) gives -90 and (-1, 0) gives
    // 90. Capping y at 1 keeps a slightly overlong vector inside the range of the arc cosine.
    const float heading = MathAcos(b.forward.y < 1.0f ? b.forward.y : 1.0f) * 57.29578f * (b.forward.x > 0 ? -1 : 1);
    std::printf("%-9s t=%5.1f s  centre (%8.1f %8.1f %6.1f)  speed %6.1f  heading %7.1f  wheels %c%c  %s\n", phase,
                w.steps / static_cast<float>(kStepsPerSecond), b.centre.x, b.centre.y, b.centre.z, b.speed, heading,
                (b.contactBits & 1) ? 'R' : '-', (b.contactBits & 2) ? 'F' : '-', b.riding ? "riding" : "FALLEN");
}

// Advances the ride by one step. Inputs go into the body first so that this very step uses them,
// then the wheel contacts are compared with those of the step before: a flight ends at the first
// step with a wheel down after one with none.
void Step(Rider* r, Watch* w, const RideInputs& in, const char* phase) {
    tools::ApplyInputs(&r->body, in);
    StepBikeBody(&r->body);
    ++w->steps;
    const int bits = r->body.contactBits;
    if (bits == 0) {
        ++w->airSteps;
    } else if (w->prevBits == 0) {
        // Hops shorter than 20 steps, 0.1 s, are neither printed nor counted as landings, though
        // they still compete for the longest flight below.
        if (w->airSteps >= 20) {
            std::printf("%-9s   landed after %.2f s in the air on %s\n", phase, w->airSteps / 200.0f,
                        bits == 3 ? "both wheels" : bits == 1 ? "the rear wheel" : "the front wheel");
            ++w->landings;
        }
        if (w->airSteps > w->longestAir) w->longestAir = w->airSteps;
        w->airSteps = 0;
    }
    w->prevBits = bits;
    if (w->steps % kStepsPerSecond == 0) PrintLine(phase, *r, *w);
}

void Run(Rider* r, Watch* w, const RideInputs& in, float seconds, const char* phase) {
    const int n = static_cast<int>(seconds * kStepsPerSecond);
    for (int i = 0; i < n; ++i) Step(r, w, in, phase);
}

// Puts a bike through a series of trials on a flat world with a ramp. Settling, full throttle and
// braking are one ride, each going on from where the last left the body; the two turns and the
// kicker each start the rider afresh with a new Watch. Returns 0 once the trials have run, however
// they went, and 1 when the world does not load.
int Flat(float setting) {
    tools::FlatWorldDesc desc;
    desc.kicker = true;
    desc.kickerY = 400.0f;
    if (tools::LoadRideWorld(tools::BuildFlatWorld(desc)) != 0) {
        std::fprintf(stderr, "trelk_bikerun: the flat world does not load\n");
        return 1;
    }
    std::printf("Flat world at height 0, kicker at y = 400 (12 units high); top-speed setting %.2f, top speed %.0f\n",
                setting, 70.0f + 80.0f * setting);
    const HandlingSettings h = tools::DefaultHandling(setting);
    Rider r;
    Watch w;

    std::printf("\n-- settling: 5 s before the start, on the brake\n");
    tools::StartRider(&r, -1000.0f, -1900.0f, {0, 1, 0}, h, BODY_PLAYER, false);
    Run(&r, &w, {}, 5.0f, "settle");
    std::printf("   wheels %.3f and %.3f above the ground (contact height 1.2 - softness)\n",
                tools::WheelHeightAboveGround(r.body, 0), tools::WheelHeightAboveGround(r.body, 1));

    std::printf("\n-- full throttle for 15 s\n");
    // The settling ran as the time before the start; clearing the flag here carries the same body
    // on into the throttle trial without placing it anew.
    r.body.beforeStart = 0;
    RideInputs go;
    go.throttle = true;
    Run(&r, &w, go, 15.0f, "throttle");
    std::printf("   top speed %.1f of a cut-off of %.0f\n", r.body.speed, r.body.driveCutOff);

    std::printf("\n-- braking\n");
    RideInputs brake;
    brake.brake = true;
    int stopSteps = 0;
    while (stopSteps < 20 * kStepsPerSecond && r.body.speed > 0.5f) {
        Step(&r, &w, brake, "brake");
        ++stopSteps;
    }
    std::printf("   stopped (speed %.2f) after %.2f s\n", r.body.speed, stopSteps / 200.0f);

    for (int side = 0; side < 2; ++side) {
        std::printf("\n-- %s turn: throttle to 40 and steer %s for 10 s\n", side ? "right" : "left",
                    side ? "right" : "left");
        tools::StartRider(&r, 1000.0f, -1000.0f, {0, 1, 0}, h);
        w = Watch{};
        float turned = 0.0f;
        Vec3 last = r.body.forward;
        for (int i = 0; i < 10 * kStepsPerSecond; ++i) {
            RideInputs in;
            in.throttle = r.body.speed < 40.0f;
            in.left = side == 0;
            in.right = side == 1;
            Step(&r, &w, in, side ? "right" : "left");
            // The z part of the cross product of the old and new heading is the sine of the angle
            // between them, close to the angle in radians over one step. Adding up the steps
            // counts beyond a full circle: 0.005 a step over 2000 steps makes 10, or 573 degrees.
            // It relies on a heading that stays nearly level, since z is left out.
            const float c = last.x * r.body.forward.y - last.y * r.body.forward.x;
            turned += c;
            last = r.body.forward;
        }
        std::printf("   turned %.0f degrees (%s)\n", turned * 57.29578f,
                    turned > 0 ? "counter-clockwise" : "clockwise");
        tools::StopRider(&r);
    }

    std::printf("\n-- the kicker: throttle from y = 0 up the ramp, then coast\n");
    tools::StartRider(&r, 0.0f, 0.0f, {0, 1, 0}, h);
    w = Watch{};
    while (w.steps < 15 * kStepsPerSecond) {
        RideInputs in;
        in.throttle = r.body.centre.y < desc.kickerY + desc.kickerLength;
        Step(&r, &w, in, "kicker");
    }
    std::printf("   longest time in the air %.2f s, %d landing(s), %s\n", w.longestAir / 200.0f, w.landings,
                r.body.riding ? "still riding" : "fallen");
    tools::StopRider(&r);
    return 0;
}

// Asks FollowDemoLine for new inputs before each step, from the body as the last step left it, and
// prints the surface id when it changes. Returns 1 when the file cannot be read or loaded, else 0,
// even after a fall.
int Track(const std::string& path, float seconds) {
    std::vector<uint8_t> bytes;
    if (!tools::ReadFileBytes(path, &bytes)) {
        std::fprintf(stderr, "trelk_bikerun: cannot read %s (run trelk_gendemo first)\n", path.c_str());
        return 1;
    }
    const int32_t status = tools::LoadRideWorld(bytes);
    if (status != 0) {
        std::fprintf(stderr, "trelk_bikerun: %s does not load (0x%08X)\n", path.c_str(), static_cast<unsigned>(status));
        return 1;
    }
    float x0, y0, x1, y1;
    // Two points a short way apart on the line, at 0 and 0.004, give the place and direction of
    // the start.
    tools::DemoTrackCentre(0.0f, &x0, &y0);
    tools::DemoTrackCentre(0.004f, &x1, &y1);
    std::printf("%s: following the riding line from (%.0f, %.0f) for %.0f s\n", path.c_str(), x0, y0, seconds);
    Rider r;
    Watch w;
    tools::StartRider(&r, x0, y0, {x1 - x0, y1 - y0, 0.0f}, tools::DefaultHandling(0.0f));
    float topSpeed = 0.0f;
    int lastSurface = -1;
    for (int i = 0; i < static_cast<int>(seconds * kStepsPerSecond); ++i) {
        Step(&r, &w, tools::FollowDemoLine(r.body), "track");
        if (r.body.speed > topSpeed) topSpeed = r.body.speed;
        if (r.body.handling.surface.id != lastSurface) {
            lastSurface = r.body.handling.surface.id;
            std::printf("track       surface %d under the rear wheel at s = %.3f\n", lastSurface,
                        tools::DemoLinePosition(r.body.centre.x, r.body.centre.y));
        }
    }
    std::printf("   %d landing(s) after jumps, longest air %.2f s, top speed %.1f, line position s = %.3f, %s\n",
                w.landings, w.longestAir / 200.0f, topSpeed,
                tools::DemoLinePosition(r.body.centre.x, r.body.centre.y), r.body.riding ? "riding" : "fallen");
    tools::StopRider(&r);
    return 0;
}

struct KeyEvent {
    int ms;
    int code;
    bool down;
};

// "time-ms code down|up" per line; # starts a comment.
bool ReadKeyScript(const char* path, std::vector<KeyEvent>* out) {
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '#') continue;
        int ms = 0, code = 0;
        char what[16] = {};
        // A line that lacks one of the three parts, or has a code outside 1 to INPUT_CODE_LAST, is
        // skipped without a message. A third word other than "down" counts as a release. Events
        // keep the order of the file, which Race relies on.
        if (std::sscanf(line, "%d %d %15s", &ms, &code, what) == 3 && code > 0 && code <= INPUT_CODE_LAST)
            out->push_back({ms, code, std::strcmp(what, "down") == 0});
    }
    std::fclose(f);
    return true;
}

// Sends a press or release to the bindings of a key code; a code with none is ignored. The cast
// drops the const of the looked-up pointer for the two calls.
void FireKey(int code, bool down) {
    auto* first = const_cast<KeyBinding*>(GetKeyBindings(code));
    if (!first) return;
    if (down) {
        FirePressBindings(first);
    } else {
        FireReleaseBindings(first);
    }
}

// The player's keys: a script when given, else the line follower's choice
// pressed as keys, with a bail at 12 s to show a crash and the return.
int Race(const std::string& path, float seconds, const char* keyScript) {
    std::vector<uint8_t> bytes;
    if (!tools::ReadFileBytes(path, &bytes)) {
        std::fprintf(stderr, "trelk_bikerun: cannot read %s (run trelk_gendemo first)\n", path.c_str());
        return 1;
    }
    std::vector<KeyEvent> script;
    if (keyScript && !ReadKeyScript(keyScript, &script)) {
        std::fprintf(stderr, "trelk_bikerun: cannot read the key script %s\n", keyScript);
        return 1;
    }
    tools::DemoRace race;
    Config.eventMode = 1;
    if (!tools::StartDemoRace(&race, bytes, true, 3)) {
        std::fprintf(stderr, "trelk_bikerun: the race does not start on %s\n", path.c_str());
        return 1;
    }
    RacePhase = 8;
    std::printf("%s: the player (racer 0, default keys%s) and three computer riders; event mode 1\n", path.c_str(),
                keyScript ? ", key script" : " pressed by the line follower");
    const int slices = static_cast<int>(seconds * 100.0f);
    size_t next = 0;
    bool held[4] = {};
    // Same order as want below: throttle, brake, left, right. The two arrays are matched by index
    // and must be changed together.
    const int codes[4] = {54, 157, 203, 205};
    int lastRiding = 1;
    for (int i = 0; i < slices; ++i) {
        const int ms = i * 10;
        if (keyScript) {
            // Fires the events due by this slice, in file order, before the world moves. The scan
            // stops at the first one still to come, so the script has to be sorted by time: an
            // event for 500 ms listed after one for 2000 ms waits until 2000.
            while (next < script.size() && script[next].ms <= ms) {
                FireKey(script[next].code, script[next].down);
                ++next;
            }
        } else {
            const tools::RideInputs in = tools::FollowDemoLine(*race.racers[0]->body);
            const bool want[4] = {in.throttle, in.brake, in.left, in.right};
            // Only changes are sent: a held key fires once when it goes down and once when it
            // comes up, with held remembering the last state sent.
            for (int k = 0; k < 4; ++k)
                if (want[k] != held[k]) FireKey(codes[k], held[k] = want[k]);
            // The key stays down for two slices. Testing for equality works because ms advances in
            // exact tens, and 12000 and 12020 are both among them.
            if (ms == 12000) FireKey(201, true);
            if (ms == 12020) FireKey(201, false);
        }
        UpdateSceneObjects(10);
        const BikeBody& p = *race.racers[0]->body;
        if (p.riding != lastRiding) {
            std::printf("  t=%5.2f s  player %s at (%.1f %.1f %.1f)\n", (ms + 10) / 1000.0f,
                        p.riding ? "rides again" : "comes off", p.centre.x, p.centre.y, p.centre.z);
            lastRiding = p.riding;
        }
        if ((i + 1) % 100 == 0) {
            std::printf("t=%4.0f s", (ms + 10) / 1000.0f);
            for (size_t r = 0; r < race.racers.size(); ++r) {
                const BikeBody& b = *race.racers[r]->body;
                std::printf("  | %zu (%7.1f %7.1f %5.1f) %5.1f %s lap %d seq %2d", r, b.centre.x, b.centre.y,
                            b.centre.z, b.speed, b.riding ? "riding" : "DOWN  ", race.racers[r]->lapIndex,
                            b.targetSequence);
            }
            std::printf("  | hash %016llx\n", static_cast<unsigned long long>(tools::HashDemoRace(race)));
        }
    }
    tools::StopDemoRace(&race);
    return 0;
}

// A computer rider on the flat world bails at `speed` along +y; prints the
// ragdoll every 100 ms until no particle has moved 0.25 in a second, or 10 s.
int Crash(float speed) {
    if (tools::LoadRideWorld(tools::BuildFlatWorld({})) != 0) {
        std::fprintf(stderr, "trelk_bikerun: the flat world does not load\n");
        return 1;
    }
    // The object manager is started again with the bounds of the world just loaded, so this has to
    // come after LoadRideWorld.
    const WorldBoundsRecord& wb = WorldBounds;
    ShutdownObjectManager();
    InitObjectManager(0, 4, 4, 1, wb.minX, wb.minY, wb.minZ, wb.maxX, wb.maxY, wb.maxZ);
    SeedSimRandom(1);
    RiderEntityDesc d{};
    d.kind = RIDER_KIND_AI;
    d.startY = -600.0f;
    d.facing = {0.0f, 1.0f, 0.0f};
    d.markerColour = 0xFFFFFFFFu;
    uint8_t bytes[HANDLING_BYTES];
    WriteHandlingSettings(tools::DefaultHandling(), bytes);
    // Packs 48 handling bytes into twelve words, lowest byte first: 00 00 80 3F becomes
    // 0x3F800000. The top byte is made unsigned before its shift, because shifting a value of 128
    // or more by 24 would overflow a signed int.
    for (int32_t i = 0; i < 12; ++i)
        d.handling[i] = static_cast<int32_t>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                             static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
    RiderEntity* e = CreateRiderEntity(&d);
    if (!e || !e->body || !e->body->ragdoll) {
        std::fprintf(stderr, "trelk_bikerun: no rider\n");
        return 1;
    }
    BikeBody* b = e->body;
    // The bike's particles all get the same velocity, so it moves as one piece and the sudden
    // speed does not stretch its springs. The mean is set along with them, to agree with the
    // particles before the crash is handled.
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) b->spring.particles[i].velocity = {0.0f, speed, 0.0f};
    b->meanVelocity = {0.0f, speed, 0.0f};
    b->riding = 0;
    HandleRiderCrash(e);
    SceneObject* o = b->crashedRider;
    RiderRagdoll* r = b->ragdoll;
    if (!o) {
        std::fprintf(stderr, "trelk_bikerun: no crashed-rider object\n");
        return 1;
    }
    std::printf("Flat world at height 0: a rider bails at speed %.0f along +y\n", speed);
    Vec3 anchor[RAGDOLL_PARTICLES] = {};
    int calmMs = 0, restMs = -1;
    // Runs in 10 ms slices until rest is found or 10 s have gone by. restMs stays -1 until then
    // and afterwards holds the time at which rest was established, which includes the calm second
    // itself.
    for (int ms = 10; ms <= 10000 && restMs < 0; ms += 10) {
        // Calls the crashed-rider object's behaviour directly instead of going through
        // UpdateSceneObjects as the race and stunt loops do.
        o->behaviour(o, 10, e);
        const SpringParticle* p = r->spring.particles;
        bool calm = true;
        for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
            // At a calm count of 0 the present positions become the reference, so that slice
            // passes as calm and the count goes to 10. Later slices measure drift from that
            // reference, not from the slice before, so slow sliding is noticed too. A particle
            // 0.25 away sets the count back to 0; 100 calm slices in a row mean rest.
            if (calmMs == 0) anchor[i] = p[i].position;
            const Vec3 m = {p[i].position.x - anchor[i].x, p[i].position.y - anchor[i].y, p[i].position.z - anchor[i].z};
            // Written as a negated less-than so that a NaN length also counts as movement.
            if (!(GetVec3Length(&m) < 0.25f)) calm = false;
        }
        calmMs = calm ? calmMs + 10 : 0;
        if (calmMs >= 1000) restMs = ms;
        if (ms % 100 == 0 || restMs > 0) {
            float fastest = 0.0f, worst = 0.0f;
            int32_t which = 0;
            for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
                const float v = GetVec3Length(&p[i].velocity);
                if (v > fastest) fastest = v, which = i;
            }
            for (int32_t i = 0; i < RAGDOLL_BONES; ++i) {
                const Spring& s = r->spring.springs[i];
                const Vec3 bone = {p[s.first].position.x - p[s.second].position.x,
                                   p[s.first].position.y - p[s.second].position.y,
                                   p[s.first].position.z - p[s.second].position.z};
                // Error relative to the standard length: a bone of 0.55 against 0.5 gives 0.1,
                // printed as 10 percent. Too short and too long count alike.
                const float err = (GetVec3Length(&bone) - RagdollStandardBoneLengths[i]) / RagdollStandardBoneLengths[i];
                const float a = err < 0.0f ? -err : err;
                if (a > worst) worst = a;
            }
            const Vec3& pelvis = p[RAGDOLL_PELVIS].position;
            std::printf("t=%5.2f s  pelvis (%7.1f %7.1f) %5.2f above the ground  fastest particle %2d at %5.1f  "
                        "worst bone %4.1f%%\n",
                        ms / 1000.0f, pelvis.x, pelvis.y, pelvis.z - GetTerrainHeight(pelvis.x, pelvis.y), which,
                        fastest, worst * 100.0f);
        }
    }
    if (restMs > 0) {
        std::printf("at rest after %.2f s (no particle moved 0.25 in the last second)\n", restMs / 1000.0f);
    } else {
        std::printf("not at rest after 10 s\n");
    }
    DestroyRiderEntity(e);
    ShutdownObjectManager();
    UnloadWorld();
    return 0;
}

// The player rides up the kicker on the keyboard mapping with no keys but the
// throttle; the stunt is requested as the wheels leave the lip. Prints every
// 100 ms until the score is booked, the ragdoll lies still or 20 s pass.
int Stunt(int32_t stunt, uint32_t seed) {
    tools::FlatWorldDesc desc;
    desc.kicker = true;
    desc.kickerY = 400.0f;
    if (tools::LoadRideWorld(tools::BuildFlatWorld(desc)) != 0) {
        std::fprintf(stderr, "trelk_bikerun: the flat world does not load\n");
        return 1;
    }
    const WorldBoundsRecord& wb = WorldBounds;
    ShutdownObjectManager();
    InitObjectManager(0, 4, 4, 1, wb.minX, wb.minY, wb.minZ, wb.maxX, wb.maxY, wb.maxZ);
    SeedSimRandom(seed);
    ResetStuntState();
    ResetPlayerInput();
    ControlScheme = 0;
    // The loop below writes the throttle into this record and the rider's description points at
    // it, so it has to outlive the rider; DestroyRiderEntity runs before the function returns.
    PlayerInputRecord input{};
    RiderEntityDesc d{};
    d.kind = RIDER_KIND_PLAYER;
    d.facing = {0.0f, 1.0f, 0.0f};
    d.markerColour = 0xFFFF0000u;
    d.input = &input;
    HandlingSettings h = tools::DefaultHandling();
    h.controlScheme = 2;   // two-axis stunts need the keys-only scheme
    h.landingAssist = 0;
    uint8_t bytes[HANDLING_BYTES];
    WriteHandlingSettings(h, bytes);
    for (int32_t i = 0; i < 12; ++i)
        d.handling[i] = static_cast<int32_t>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                             static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
    RiderEntity* e = CreateRiderEntity(&d);
    if (!e || !e->body) {
        std::fprintf(stderr, "trelk_bikerun: no rider\n");
        return 1;
    }
    BikeBody* b = e->body;
    b->beforeStart = 0;
    RacePhase = 8;
    const StuntPose pose = LookUpStuntPose(stunt, 0);
    std::printf("Flat world, kicker at y = 400 (12 units high); seed %u\n", seed);
    std::printf("stunt %d: trick %d, place rule %d, wobble %s on %d %s\n", stunt, pose.trick, pose.placeRule,
                pose.wobbleActive ? "active" : "off", pose.wobbleAxes, pose.wobbleAxes == 2 ? "axes" : "axis");
    int takeOffMs = -1, restMs = 0, lastScore = 0;
    Vec3 anchor[RAGDOLL_PARTICLES] = {};
    bool requested = false, awarded = false, wasRiding = true;
    float lastPending = 0.0f;
    for (int ms = 10; ms <= 30000; ms += 10) {
        input.actions[ACTION_THROTTLE] = b->centre.y < desc.kickerY + desc.kickerLength && b->riding ? 1 : 0;
        UpdateSceneObjects(10);
        // The request waits until the centre is beyond the start of the ramp and both wheels are
        // off the ground. The requested flag makes it happen once, and takeOffMs becomes the zero
        // point for the later timing.
        if (!requested && b->centre.y > desc.kickerY && b->contactBits == 0) {
            requested = true;
            takeOffMs = ms;
            RequestStunt(b, stunt);
            std::printf("t=%5.2f s  off the lip at speed %.1f, %.1f above the ground: stunt %d requested\n",
                        ms / 1000.0f, b->speed, b->centre.z - GetTerrainHeight(b->centre.x, b->centre.y), stunt);
        }
        // Nothing below matters before the take-off. If there is none, the loop runs out its 30 s
        // and the closing message says so.
        if (!requested) continue;
        if (b->riding != wasRiding) {
            wasRiding = b->riding;
            std::printf("t=%5.2f s  %s\n", ms / 1000.0f,
                        b->riding ? "rides again" : "FALLS: the wobble left its range, or the landing threw the rider");
        }
        // The first rise in the pending points is taken as the award; later rises are not printed
        // here. lastPending is updated after this test, so the comparison is with the slice
        // before.
        if (b->pendingPoints > lastPending && !awarded) {
            awarded = true;
            std::printf("t=%5.2f s  award: %.1f stunt points pending%s\n", ms / 1000.0f, b->pendingPoints,
                        pose.wobbleActive ? " (the wobble's balance points)" : " (a trick without wobble)");
        }
        lastPending = b->pendingPoints;
        // Lines come every 100 ms counted from the take-off, not from the start. A fallen rider
        // with a ragdoll gets the ragdoll line; in other cases the trick and wobble are shown.
        if ((ms - takeOffMs) % 100 == 0 && !b->riding && b->crashedRider && b->ragdoll) {
            const SpringParticle* p = b->ragdoll->spring.particles;
            float fastest = 0.0f;
            for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
                const float v = GetVec3Length(&p[i].velocity);
                if (v > fastest) fastest = v;
            }
            const Vec3& pelvis = p[RAGDOLL_PELVIS].position;
            std::printf("t=%5.2f s  ragdoll: pelvis %5.2f above the ground, fastest particle %5.1f, trick %d\n",
                        ms / 1000.0f, pelvis.z - GetTerrainHeight(pelvis.x, pelvis.y), fastest, b->trick);
        } else if ((ms - takeOffMs) % 100 == 0) {
            const BalanceWobble& w = b->wobble;
            std::printf("t=%5.2f s  trick %2d  wobble (%6.3f %6.3f) %s  points %6.1f  %s  %5.1f above the ground  %s\n",
                        ms / 1000.0f, b->trick, w.offset.x, w.offset.y,
                        w.axes == 2 ? "|r|" : "|x|", w.points, b->contactBits ? "wheels down" : "in the air ",
                        b->centre.z - GetTerrainHeight(b->centre.x, b->centre.y), b->riding ? "riding" : "down");
        }
        if (static_cast<int>(b->score) != lastScore) {
            lastScore = static_cast<int>(b->score);
            std::printf("t=%5.2f s  landing score: %d points x %.2f = %d, score %d\n", ms / 1000.0f, e->stuntPoints,
                        e->stuntMultiplier, e->stuntTotal, lastScore);
            break;
        }
        // The same rest test as in Crash, except that restMs here is the calm count itself and not
        // a time. The run ends once it reaches 1000.
        if (!b->riding && b->ragdoll && b->crashedRider) {
            bool calm = true;
            for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
                const Vec3& at = b->ragdoll->spring.particles[i].position;
                if (restMs == 0) anchor[i] = at;
                const Vec3 m = {at.x - anchor[i].x, at.y - anchor[i].y, at.z - anchor[i].z};
                if (!(GetVec3Length(&m) < 0.25f)) calm = false;
            }
            restMs = calm ? restMs + 10 : 0;
            if (restMs >= 1000) {
                std::printf("t=%5.2f s  the rider lies at rest (no particle moved 0.25 in a second); no stunt points\n",
                            ms / 1000.0f);
                break;
            }
        }
        // Counts from the take-off, while the loop's own 30 s count from the start: a take-off at
        // 6 s ends the run just after 26 s, one at 12 s is cut off at 30 s.
        if (ms - takeOffMs > 20000) {
            std::printf("t=%5.2f s  20 s after the take-off\n", ms / 1000.0f);
            break;
        }
    }
    if (!requested) std::printf("the bike never left the kicker\n");
    DestroyRiderEntity(e);
    ShutdownObjectManager();
    UnloadWorld();
    return 0;
}

// Takes the folder from the path the program was started with: build/trelk_bikerun looks in
// build/Tracks, and a bare name without a slash looks under the current folder.
std::string DefaultTrackPath(const char* argv0) {
    std::string self = argv0;
    const size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    return folder + "/Tracks/" + tools::kDemoTrackFileName;
}

// The bike and rider models from the data file beside the program, when it
// is there: posing and the crashed rider's joints then come from the rider
// model instead of the seated stand-in. No device: meshes only.
void LoadRacerModels(const char* argv0) {
    std::string self = argv0;
    const size_t slash = self.rfind('/');
    const std::string data = (slash == std::string::npos ? "." : self.substr(0, slash)) + "/Trelk2000.dat";
    // A result other than 1 ends this quietly, and the chosen mode then runs without the loaded
    // models.
    if (MakeLoadCache(data.c_str()) != 1) return;
    LoadSharedRacerAssets(nullptr);
    if (RiderModel.mesh)
        std::printf("Rider model: %d vertices, %d frames, vertex groups %s\n", RiderModel.mesh->vertexCount,
                    RiderModel.mesh->frameCount, RiderModel.groupsLoaded ? "read" : "refused");
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    BuildMathTables();
    CreateImageHeap();
    LoadRacerModels(argv[0]);
    // The chosen mode runs between EnterFastFpu and LeaveFastFpu, while the models are loaded
    // before that stretch and freed after it. Modes return here instead of exiting, so the
    // clean-up at the end is reached after failures too.
    EnterFastFpu();
    // Exit code 2 remains when no mode matches and the usage is printed, as for --stunt without a
    // number; the modes return 0 or 1.
    int result = 2;
    if (std::strcmp(mode, "flat") == 0) {
        result = Flat(argc > 2 ? static_cast<float>(std::atof(argv[2])) : 0.0f);
    } else if (std::strcmp(mode, "track") == 0) {
        result = Track(argc > 2 ? argv[2] : DefaultTrackPath(argv[0]), argc > 3 ? static_cast<float>(std::atof(argv[3])) : 60.0f);
    } else if (std::strcmp(mode, "race") == 0 || std::strcmp(mode, "--race") == 0) {
        result = Race(argc > 2 ? argv[2] : DefaultTrackPath(argv[0]), argc > 3 ? static_cast<float>(std::atof(argv[3])) : 30.0f,
                      argc > 4 ? argv[4] : nullptr);
    } else if (std::strcmp(mode, "--crash") == 0) {
        result = Crash(argc > 2 ? static_cast<float>(std::atof(argv[2])) : 40.0f);
    } else if (std::strcmp(mode, "--stunt") == 0 && argc > 2) {
        result = Stunt(std::atoi(argv[2]), argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1u);
    } else {
        std::fprintf(stderr,
                     "usage: trelk_bikerun flat [top-speed setting 0-1]\n"
                     "       trelk_bikerun track [world file] [seconds]\n"
                     "       trelk_bikerun --race [world file] [seconds] [key script: ms code down|up]\n"
                     "       trelk_bikerun --crash [speed]\n"
                     "       trelk_bikerun --stunt n [seed]   (n 1-24)\n");
    }
    LeaveFastFpu();
    FreeSharedRacerAssets();
    FreeLoadCache();
    return result;
}
