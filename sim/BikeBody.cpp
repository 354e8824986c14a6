/*
 * Builds, places and takes down the four-particle spring body of a bike, along with the response
 * curves and handling settings. ConstructBikeBody clears the record, attaches ragdoll, voices,
 * target and sounds, and ends in PlaceBikeBody, which can also run alone to put an existing body
 * somewhere new. Placement lays out particles and springs, turns them to the facing, lifts them
 * clear of the terrain and resets riding state while keeping the score. The curves are globals
 * shared by the bodies: they are filled once and stay until FreeResponseCurves.
 */
#include "base/ConfigRecord.h"
#include "sim/BikeBody.h"

#include <cstring>
#include <new>

#include "sim/ComboTracker.h"
#include "sim/RiderVoices.h"
#include "sim/SimRandom.h"
#include "world/AiTrack.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/WorldList.h"

ResponseCurve TurnRateCurve;
ResponseCurve DriveCurveHigh;
ResponseCurve DriveCurveLow;
ResponseCurve DriveCurveLowCat1;
ResponseCurve DriveCurveHighCat1;

namespace {

// Eleven samples cut the input range 0 to 1 into steps of 0.1.
constexpr float kTurnRate[11] = {0, 1.8f, 1.7f, 1.5f, 1.3f, 1.1f, 0.9f, 0.7f, 0.6f, 0.5f, 0.3f};
constexpr float kDriveHigh[11] = {150, 150, 100, 80, 70, 70, 70, 70, 60, 60, 60};
constexpr float kDriveLow[11] = {100, 80, 80, 60, 60, 50, 50, 50, 50, 40, 30};
constexpr float kDriveLowCat1[11] = {100, 60, 45, 40, 25, 25, 15, 10, 0, 0, 0};
constexpr float kDriveHighCat1[11] = {100, 80, 80, 60, 60, 50, 50, 50, 50, 40, 30};

// The layout before scaling: particles 0 and 1 lie low, 10 apart along y, and 2 and 3 sit 7 above
// them.
constexpr Vec3 kLayout[BIKE_PARTICLES] = {{0, 0, 0}, {0, 10, 0}, {0, 0, 7}, {0, 10, 7}};
constexpr float kMass[BIKE_PARTICLES] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kRadius[BIKE_PARTICLES] = {1.2f, 1.2f, 0.5f, 0.5f};

struct SpringLayout {
    uint32_t first, second, type;
    bool limit;
};
// Columns are the two particles, the index into kTypes and the limit flag. The first six springs
// join each pair of the four particles once, which holds the shape in every direction; the last
// two repeat the upright pairs as limit springs.
constexpr SpringLayout kSprings[BIKE_SPRINGS] = {
    {0, 1, 0, false}, {2, 3, 0, false}, {0, 2, 1, false}, {1, 3, 4, false},
    {0, 3, 2, false}, {1, 2, 2, false}, {0, 2, 3, true},  {1, 3, 3, true},
};
constexpr SpringType kTypes[5] = {{1000, 25, 1}, {40, 10, 1}, {1000, 25, 1}, {1000, 25, 1}, {40, 5, 1}};

// Written byte by byte, so the stored order does not depend on the machine.
void WriteLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint32_t FloatBits(float f) {
    uint32_t u;
    // Copying the bytes keeps the exact bit pattern and avoids reading a float through an integer
    // pointer, which the language does not allow.
    std::memcpy(&u, &f, 4);
    return u;
}
float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

float Unit(float v) {
    if (!(v >= 0.0f)) return 0.0f;   // NaN too
    return v > 1.0f ? 1.0f : v;
}
int32_t Choice(int32_t v) { return v < 0 ? 0 : v > 2 ? 2 : v; }

void FreeCurve(ResponseCurve* c) {
    // Resetting the record afterwards lets SetCurveSamples fill the curve again; until then
    // EvaluateCurve gives 0 for it.
    delete[] c->samples;
    *c = ResponseCurve{};
}

float TerrainHeightAt(const Vec3& p) { return GetTerrainHeight(p.x, p.y); }

}  // namespace

// ---- Curves ---------------------------------------------------------------------------

void SetCurveSamples(ResponseCurve* curve, int32_t count, const float* samples) {
    // A filled curve is left alone, so ConstructBikeBody can call FillResponseCurves for each new
    // bike without leaking the earlier samples.
    if (curve->samples || count <= 0 || !samples) return;
    curve->samples = new float[static_cast<size_t>(count)];
    std::memcpy(curve->samples, samples, sizeof(float) * static_cast<size_t>(count));
    curve->sampleCount = count;
    curve->stepCount = static_cast<float>(count - 1);
}

float EvaluateCurve(const ResponseCurve* curve, float x) {
    if (!curve->samples || curve->sampleCount <= 0) return 0.0f;
    // NaN would index with "integer indefinite": it reads the first sample.
    if (!(x > 0.0f)) return curve->samples[0];
    if (x >= 1.0f) return curve->samples[curve->sampleCount - 1];
    // With 11 samples, x = 0.25 gives t = 2.5, halfway between samples 2 and 3; on TurnRateCurve
    // that is 1.6.
    const float t = x * curve->stepCount;
    int64_t i = FloatToInt(t);
    if (i < 0) i = 0;
    // Keeps i + 1 inside the array. A curve with a single sample ends up at -1 here and is
    // answered by the next line.
    if (i > curve->sampleCount - 2) i = curve->sampleCount - 2;
    if (i < 0) return curve->samples[0];
    const float f = t - static_cast<float>(i);
    return (1.0f - f) * curve->samples[i] + f * curve->samples[i + 1];
}

void FillResponseCurves() {
    SetCurveSamples(&TurnRateCurve, 11, kTurnRate);
    SetCurveSamples(&DriveCurveHigh, 11, kDriveHigh);
    SetCurveSamples(&DriveCurveLow, 11, kDriveLow);
    SetCurveSamples(&DriveCurveLowCat1, 11, kDriveLowCat1);
    SetCurveSamples(&DriveCurveHighCat1, 11, kDriveHighCat1);
}

// Bodies still alive read 0 from these curves afterwards, so this belongs after their last update.
void FreeResponseCurves() {
    FreeCurve(&TurnRateCurve);
    FreeCurve(&DriveCurveHigh);
    FreeCurve(&DriveCurveLow);
    FreeCurve(&DriveCurveLowCat1);
    FreeCurve(&DriveCurveHighCat1);
}

// ---- Handling -------------------------------------------------------------------------

void WriteHandlingSettings(const HandlingSettings& h, uint8_t out[HANDLING_BYTES]) {
    // The order of the words is the stored format. ReadHandlingSettings takes them from the same
    // offsets, so both must change together.
    const uint32_t words[HANDLING_WORDS] = {
        static_cast<uint32_t>(h.controlScheme), FloatBits(h.independence), FloatBits(h.engineMix),
        FloatBits(h.topSpeed), FloatBits(h.airControl), static_cast<uint32_t>(h.landingAssist),
        static_cast<uint32_t>(h.surface.id), FloatBits(h.surface.rolling), FloatBits(h.surface.sideGrip),
        FloatBits(h.surface.word3), FloatBits(h.surface.bumpiness), FloatBits(h.surface.softness)};
    for (int32_t i = 0; i < HANDLING_WORDS; ++i) WriteLe32(out + 4 * i, words[i]);
}

void ReadHandlingSettings(const uint8_t in[HANDLING_BYTES], HandlingSettings* h) {
    h->controlScheme = static_cast<int32_t>(ReadLe32(in));
    h->independence = BitsFloat(ReadLe32(in + 4));
    h->engineMix = BitsFloat(ReadLe32(in + 8));
    h->topSpeed = BitsFloat(ReadLe32(in + 12));
    h->airControl = BitsFloat(ReadLe32(in + 16));
    h->landingAssist = static_cast<int32_t>(ReadLe32(in + 20));
    h->surface.id = static_cast<int32_t>(ReadLe32(in + 24));
    h->surface.rolling = BitsFloat(ReadLe32(in + 28));
    h->surface.sideGrip = BitsFloat(ReadLe32(in + 32));
    h->surface.word3 = BitsFloat(ReadLe32(in + 36));
    h->surface.bumpiness = BitsFloat(ReadLe32(in + 40));
    h->surface.softness = BitsFloat(ReadLe32(in + 44));
    // Stored bytes can hold any value, so the choices and fractions are brought into range before
    // a caller sees them.
    SanitizeHandlingSettings(h);
}

// Brings the two choices into 0 to 2 and the four fractions into 0 to 1, with NaN becoming 0. The
// surface values are passed through, and a second run changes nothing.
void SanitizeHandlingSettings(HandlingSettings* h) {
    h->controlScheme = Choice(h->controlScheme);
    h->landingAssist = Choice(h->landingAssist);
    h->independence = Unit(h->independence);
    h->engineMix = Unit(h->engineMix);
    h->topSpeed = Unit(h->topSpeed);
    h->airControl = Unit(h->airControl);
}

// ---- Body -----------------------------------------------------------------------------

void ComputeBikeFrame(BikeBody* body) {
    // The line from rear to seat is just a rough up, because the springs let the body skew.
    // Crossing it with forward gives the side, and crossing side with forward gives an up at right
    // angles to both.
    const SpringParticle* p = body->spring.particles;
    Vec3 f, u, s, up;
    SubtractVec3(&p[BIKE_FRONT].position, &p[BIKE_REAR].position, &f);
    NormalizeVec3(&f);
    SubtractVec3(&p[BIKE_SEAT].position, &p[BIKE_REAR].position, &u);
    NormalizeVec3(&u);
    CrossVec3(&f, &u, &s);
    NormalizeVec3(&s);
    CrossVec3(&s, &f, &up);
    NormalizeVec3(&up);
    body->forward = f;
    body->side = s;
    body->up = up;
}

// Turns the particle positions about body->centre, which must be current. Velocities and the
// forward, side and up vectors keep their old values, so a caller that needs the new frame runs
// ComputeBikeFrame afterwards.
void RotateBikeBody(BikeBody* body, const Vec3* axis, float angle) {
    SpringParticle* p = body->spring.particles;
    if (!p) return;
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        Vec3 rel, turned;
        SubtractVec3(&p[i].position, &body->centre, &rel);
        RotateVec3AboutAxis(axis, &rel, angle, &turned);
        AddVec3(&body->centre, &turned, &p[i].position);
    }
}

// Works on each particle's velocity relative to meanVelocity, so the body's overall motion is
// kept. A negative limit switches the cap off, and a factor of 0 means no scaling, not a
// standstill. With a limit of 5, a relative speed of 10 is cut to 5 before the factor applies.
void LimitRelativeVelocities(BikeBody* body, float limit, float factor) {
    SpringParticle* p = body->spring.particles;
    if (!p) return;
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        Vec3 r;
        SubtractVec3(&p[i].velocity, &body->meanVelocity, &r);
        if (limit >= 0.0f) {
            const float length = GetVec3Length(&r);
            if (length > limit) {
                ScaleVec3(&r, &r, limit);
                DivideVec3(&r, &r, length);
            }
        }
        if (factor != 0.0f) ScaleVec3(&r, &r, factor);
        AddVec3(&body->meanVelocity, &r, &p[i].velocity);
    }
}

BikeBody* ConstructBikeBody(BikeBody* body, RiderEntity* owner, const HandlingSettings* handling, int32_t kind) {
    // Wipes the record, pointers included, so this is for fresh memory or a destroyed body; on a
    // live one the ragdoll, sounds and particles would be lost.
    std::memset(static_cast<void*>(body), 0, sizeof *body);
    InitSpringBody(&body->spring);
    InitBalanceWobble(&body->wobble);
    body->score = body->displayedScore = body->pendingPoints = 0.0f;
    body->beforeStart = 1;
    body->ragdoll = CreateRiderRagdoll(body);
    AttachRiderVoices(body->ragdoll);
    body->kind = kind;
    FillResponseCurves();
    body->owner = owner;
    body->worldUp = {0.0f, 0.0f, 1.0f};
    body->contactNormal = body->worldUp;
    body->spring.gravity.z = BIKE_GRAVITY_Z;
    body->worldScale = BIKE_WORLD_SCALE;
    body->bodyScale = BIKE_BODY_SCALE;
    body->handling = *handling;
    SanitizeHandlingSettings(&body->handling);
    // Comes after the caller's settings are copied in, or they would overwrite it.
    if (CurrentEvent && CurrentEvent->category == 1 && kind == BODY_COMPUTER) body->handling.independence = 1.0f;
    if (owner && owner->model) {
        for (float& v : owner->model->pose) v = 0.0f;
        owner->model->livePose = 1;
        owner->model->clipProgress = 0.0f;
    }
    // A showcase bike joins at a random sequence from 1 to 10; the others begin at 1.
    body->targetSequence = kind == BODY_SHOWCASE ? SimRand() % 10 + 1 : 1;
    body->startNode = GetAiTrackStartNode();
    // Without a track path there is no node to aim at.
    body->hasTarget = 0;
    if (const AiTrackNode* node = body->startNode ? GetAiTrackNode(body->targetSequence, 0) : nullptr) {
        Vec3 t = node->target;
        if (kind != BODY_PLAYER) {
            // Gives 0.3 to 0.7, a spot in the middle part of the line from gateA to gateB, so the
            // bikes do not all aim at the same point.
            const float f = static_cast<float>(SimRand()) / static_cast<float>(SIM_RAND_LIMIT) * 0.4f + 0.3f;
            t = {node->gateB.x * f + node->gateA.x * (1.0f - f), node->gateB.y * f + node->gateA.y * (1.0f - f),
                 0.0f};
        }
        // Replaces the height for every kind of body: the target floats 2 above the terrain.
        t.z = GetTerrainHeight(t.x, t.y) + 2.0f;
        body->targetPoint = t;
        body->hasTarget = 1;
    }
    // Has to come before the start position is read below, as it changes the owner's copy.
    if (kind == BODY_SHOWCASE && owner) {
        owner->startPosition.x = static_cast<float>(SimRand() % 1000);
        owner->startPosition.y = static_cast<float>(SimRand() % 1000);
    }
    const Vec3 start = owner ? owner->startPosition : Vec3{0.0f, 0.0f, 0.0f};
    body->gatePoint = {start.x, start.y, GetTerrainHeight(start.x, start.y) + 2.0f};
    body->areaPoint = body->gatePoint;
    body->areaSequence = body->gateSequence = body->targetSequence;
    body->soundSet = TakeBikeSoundSet();
    body->soundParameter = 1000;
    body->startPosition = start;
    // Event mode 2 overrides the target chosen above with the first place of the start grid.
    if (Config.eventMode == 2) {
        body->targetSequence = 0;
        body->targetPoint = GetStartGrid()[0];
    }
    const Vec3 facing = owner ? owner->facing : Vec3{0.0f, 1.0f, 0.0f};
    // Passes the body's own handling, not the caller's, so the independence set above survives.
    PlaceBikeBody(body, &start, &facing, &body->handling);
    return body;
}

void PlaceBikeBody(BikeBody* body, const Vec3* position, const Vec3* facing, const HandlingSettings* handling) {
    body->prime = 1;
    body->crashedRider = nullptr;
    body->crashedRiderPresent = 0;
    body->crashedRiderDust = 0;
    body->handling = *handling;
    SanitizeHandlingSettings(&body->handling);
    body->handlingAtPlacement = body->handling;
    // Maps the fraction to a speed from 70 to 150; 0.5 gives 110.
    body->topSpeed = body->driveCutOff = body->handling.topSpeed * 80.0f + 70.0f;

    SpringBody& sb = body->spring;
    sb.particleCount = BIKE_PARTICLES;
    sb.springCount = BIKE_SPRINGS;
    // The counts are set before this call, and the arrays are made once: later placements reuse
    // them.
    if (!sb.particles) AllocSpringBody(&sb);
    // Without the arrays there is nothing to place, and the code below would write through null.
    if (!sb.particles || !sb.springs) return;
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        SpringParticle& p = sb.particles[i];
        p = SpringParticle{};
        p.mass = kMass[i];
        p.radius = kRadius[i];
        p.position = kLayout[i];
    }
    for (int32_t i = 0; i < BIKE_SPRINGS; ++i) {
        Spring& s = sb.springs[i];
        s = Spring{};
        s.enabled = 1;
        s.restFromCurrent = 1;
        s.first = kSprings[i].first;
        s.second = kSprings[i].second;
        s.type = kSprings[i].type;
        s.limit = kSprings[i].limit ? 1 : 0;
        // The range brackets the 7 units between the upright pairs of the layout. It is stored on
        // every spring, though just the last two carry the limit flag.
        s.minLength = 4.5f;
        s.maxLength = 8.0f;
    }
    for (int32_t i = 0; i < 5; ++i) sb.types[i] = kTypes[i];
    sb.timeStep = BIKE_STEP_SECONDS;
    // Runs on the unscaled layout. The positions are multiplied by worldScale further down, so
    // swapping the two would change the lengths it sees.
    PrepareSpringBody(&sb);

    for (float& g : body->wheelGains) g = 1.0f;
    body->steeringAngle = body->steeringRate = 0.0f;
    body->trick = body->stuntStartDelay = body->stuntAwardDelay = body->stuntStartNow = 0;
    body->stuntNumber = body->wobbleActive = 0;
    body->airTimer = 0;
    body->airMultiplier = 0.0f;
    body->airSteps = 0;
    body->hopTimer = body->hopPending = 0;
    // The score survives a new placement, and the displayed value catches up with it at once.
    body->displayedScore = body->score;
    body->sliding = 0;
    body->slideRamp = body->slideStart = 0.0f;
    body->throttle = body->brake = body->steerLeft = body->steerRight = 0;
    body->leanBack = body->leanForward = body->hop = body->spinLeft = body->spinRight = 0;
    body->scrapeWanted = body->scrapePlayingId = -1;
    body->scrapeHold = 0;
    body->scrapePlaying = nullptr;
    for (float& a : body->axes) a = 1.0f;
    body->sideLeanHistory = SideLeanHistory{};
    body->sideLeanHistory.capacity = 10;
    body->sideAccumulator = body->foreAftAccumulator = 0.0f;
    body->leanError = body->leanErrorRate = 0.0f;
    body->leanTracking = 0;
    body->riding = 1;

    Vec3 centre = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        SpringParticle& p = sb.particles[i];
        ScaleVec3(&p.position, &p.position, body->worldScale);
        p.velocity = {0.0f, 0.0f, 0.0f};
        p.contactTimer = 0;
        p.contactNormal = body->worldUp;
        AddVec3(&centre, &p.position, &centre);
    }
    // One over the number of particles, which turns the sum into their average; it has to change
    // with the particle count.
    ScaleVec3(&centre, &centre, 0.25f);
    Vec3 shift;
    // Moves the average of the particles onto the requested position without changing the shape.
    SubtractVec3(position, &centre, &shift);
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) AddVec3(&sb.particles[i].position, &shift, &sb.particles[i].position);
    // Set before the turn below, because RotateBikeBody turns about this point.
    body->centre = *position;

    // The turn below measures its angle from the forward vector of the unturned layout.
    ComputeBikeFrame(body);

    // Only the ground-plane direction of the facing counts; none keeps the layout's.
    Vec3 d = {facing->x, facing->y, 0.0f};
    const float dl = GetVec3Length(&d);
    // Turns away a zero length, which has no direction, as well as NaN and infinity, which would
    // spread into the positions.
    if (dl > 0.0f && dl < 3.0e38f) {
        DivideVec3(&d, &d, dl);
        float c = DotVec3(&body->forward, &d);
        // Rounding can push the dot product of two unit vectors slightly past 1, where the arc
        // cosine is undefined.
        if (c > 1.0f) c = 1.0f;
        if (c < -1.0f) c = -1.0f;
        float a = MathAcos(c);
        Vec3 cr;
        CrossVec3(&body->forward, &d, &cr);
        // The arc cosine gives the size of the angle but not its side. With forward along +y and a
        // facing along +x the cross product points down, so the turn becomes minus a quarter
        // circle.
        if (DotVec3(&cr, &body->worldUp) < 0.0f) a = -a;
        RotateBikeBody(body, &body->worldUp, a);
    }

    SpringParticle* p = sb.particles;
    // The height each low particle should clear: the terrain under it, its own radius and 3 more.
    const float h0 = TerrainHeightAt(p[0].position) + p[0].radius + 3.0f;
    const float h1 = TerrainHeightAt(p[1].position) + p[1].radius + 3.0f;
    if (!(p[0].position.z > h0 && p[1].position.z > h1)) {
        // A single shift, taken from the particle with the greater required height, is applied to
        // the whole body, so the shape and spring lengths stay as they are.
        const float dz = h0 > h1 ? h0 - p[0].position.z : h1 - p[1].position.z;
        for (int32_t i = 0; i < BIKE_PARTICLES; ++i) p[i].position.z += dz;
    }
    if (body->owner && body->owner->object)
        SetSceneObjectPosition(body->owner->object, position->x, position->y, position->z);

    AddVec3(&p[0].contactNormal, &p[1].contactNormal, &body->contactNormal);
    NormalizeVec3(&body->contactNormal);
    // The turn moved the particles but not the frame vectors, so the frame is worked out again.
    ComputeBikeFrame(body);
    body->previousContactBits = body->contactBits;
    body->stepsSinceContactChange = 0;
    // The combo matcher is the local player's: another racer's respawn leaves it alone.
    if (body->kind == BODY_PLAYER) ResetCombo();
    body->hopTimer = 0;
    body->scoreSound = GetEventSound(FindEventSound("score.wav"));
    if (body->owner && body->owner->model) {
        StopRiderClip(body->owner->model);
        body->owner->model->clipProgress = 0.0f;
        body->owner->model->pose[POSE_FORE_AFT] = 0.0f;
        body->owner->model->pose[POSE_SIDE] = 0.0f;
        body->owner->model->pose[POSE_CROUCH] = 0.0f;
    }
    // These two come last so that they see the final positions, the new frame and the cleared lean
    // state.
    UpdateBodyDynamics(body);
    UpdateLeanControl(body);
}

// Gives back what ConstructBikeBody and PlaceBikeBody took. The record itself is not freed here,
// and the shared curves stay because other bikes may still read them.
void DestroyBikeBody(BikeBody* body) {
    if (body->crashedRider) DeleteSceneObject(body->crashedRider);
    body->crashedRider = nullptr;
    body->crashedRiderPresent = 0;
    body->crashedRiderDust = 0;
    // The voices are attached to the ragdoll, so they are detached while it still exists.
    DetachRiderVoices(body->ragdoll);
    DestroyRiderRagdoll(body->ragdoll);
    body->ragdoll = nullptr;
    ReleaseBikeSoundSet(body->soundSet);
    body->soundSet = nullptr;
    FreeSpringBody(&body->spring);
}

Vec3 ScaleVector(Vec3 v, float factor) { return {v.x * factor, v.y * factor, v.z * factor}; }
