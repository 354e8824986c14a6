/*
 * Creates and destroys racers and turns their collisions into motion, sounds and falls. A racer
 * joins a scene object, an optional rider model and a spring body; its kind selects the behaviour
 * callback, the contact handling and the body kind. The scene object points back to the entity,
 * and its contact callback receives the body, so creation undoes each finished part on failure and
 * destruction follows a set order. Contacts enter through OnRiderContact, which sends surfaces and
 * triangles one way and other objects another. Both paths act on the body's spring particles.
 */
#include "sim/RiderEntity.h"

#include "world/Camera.h"

#include <cstring>
#include <new>

#include "sim/BikeBody.h"
#include "sim/PickupRacer.h"
#include "sim/PlayerInput.h"
#include "platform/LanguageText.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/RaceGlobals.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderModel.h"
#include "sim/SkinSet.h"
#include "sim/RiderControllers.h"
#include "world/AiTrack.h"
#include "world/Terrain.h"

namespace {

// Copied into the body's handling when a wheel takes a contact in SurfaceContact, replacing the
// surface it had before.
constexpr SurfaceParams kObjectSurface = {999, 0.0015f, 0.12f, 0.7f, 0.0f, 0.0f};

// What a racer kind decides at creation: its controller, whether it reacts to contacts, and the
// kind of its body.
struct KindRow {
    SceneObjectBehaviour behaviour;
    bool contact;
    int32_t bodyKind;
};

// An unknown kind returns false and leaves the row unset, so callers must test the result first.
// Showcase racers are the only ones without contacts; empty and remote racers share the passive
// body.
bool KindRowOf(int32_t kind, KindRow* row) {
    switch (kind) {
    case RIDER_KIND_PLAYER: *row = {UpdatePlayerRider, true, BODY_PLAYER}; return true;
    case RIDER_KIND_AI: *row = {UpdateAiRider, true, BODY_COMPUTER}; return true;
    case RIDER_KIND_NONE: *row = {UpdateNoRider, true, BODY_PASSIVE}; return true;
    case RIDER_KIND_REMOTE: *row = {UpdateRemoteRider, true, BODY_PASSIVE}; return true;
    case RIDER_KIND_SHOWCASE: *row = {UpdateShowcaseRider, false, BODY_SHOWCASE}; return true;
    case RIDER_KIND_REPLAY: *row = {UpdateReplayRider, true, BODY_REPLAY}; return true;
    default: return false;
    }
}

// Lays the words out with the low byte first on any machine, so 0x01020304 becomes 04 03 02 01,
// and lets ReadHandlingSettings decode them.
HandlingSettings HandlingFromWords(const int32_t words[12]) {
    uint8_t bytes[HANDLING_BYTES];
    for (int32_t i = 0; i < 12; ++i) {
        const uint32_t w = static_cast<uint32_t>(words[i]);
        bytes[4 * i] = static_cast<uint8_t>(w);
        bytes[4 * i + 1] = static_cast<uint8_t>(w >> 8);
        bytes[4 * i + 2] = static_cast<uint8_t>(w >> 16);
        bytes[4 * i + 3] = static_cast<uint8_t>(w >> 24);
    }
    HandlingSettings h;
    ReadHandlingSettings(bytes, &h);
    return h;
}

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Spheres 0 to 3 belong to the particles with the same index, 4 is ignored, and higher ones are
// extra spheres on the bike. Surface and triangle events carry the same data in different members,
// so it is copied out first.
void SurfaceContact(int32_t event, ContactInfo* info, BikeBody* body) {
    const uint32_t i = info->ownSphereIndex;
    SpringParticle* particles = body->spring.particles;
    const bool kind2 = event == CONTACT_EVENT_SURFACE;
    const Vec3 point = kind2 ? info->surface.point : info->triangle.point;
    const Vec3 normal = kind2 ? info->surface.normal : info->triangle.normal;
    const int32_t hit1 = kind2 ? info->surface.hitSound1 : info->triangle.hitSound1;
    const int32_t hit2 = kind2 ? info->surface.hitSound2 : info->triangle.hitSound2;

    if (i == 4 || i >= RIDER_SPHERES) return;
    // An extra sphere has no particle of its own, so the whole bike is moved until the sphere's
    // centre is 1.6 from the contact point. Equal offsets keep the springs from stretching, and
    // velocities stay as they are.
    if (i >= 5) {
        Vec3 objectPosition = {0.0f, 0.0f, 0.0f};
        if (body->owner && body->owner->object) GetSceneObjectPosition(body->owner->object, &objectPosition);
        const Vec3 target = Add(point, Scale(normal, 1.6f));
        const Vec3 offset = Sub(target, Add(info->ownSphere->centre, objectPosition));
        for (int32_t k = 0; k < BIKE_PARTICLES; ++k) particles[k].position = Add(particles[k].position, offset);
        if (kind2) info->surface.strength = 0.0f;
        return;
    }
    SpringParticle& p = particles[i];
    // Hit faster than its strength, the surface gives way: at strength 30 an approach at 40 zeroes
    // the strength and halves the particle's speed, with no push back.
    if (kind2 && Dot(body->meanVelocity, normal) < -info->surface.strength) {
        info->surface.strength = 0.0f;
        p.velocity = Scale(p.velocity, 0.5f);
        return;
    }
    if (i <= 1) {
        // Landing sounds belong to triangles only and need a wheel that was off the ground, so
        // rolling over many triangles does not repeat them.
        if (!kind2 && p.contactTimer == 0 && body->riding) {
            const float v = -Dot(p.contactNormal, p.velocity);
            if (v > 45.0f) {
                PlayLandingSound(body->soundSet, 1);
            } else if (v > 20.0f) {
                PlayLandingSound(body->soundSet, 0);
            }
        }
        if (kind2) body->handling.surface = kObjectSurface;
        // When several contacts meet one wheel, the normal closest to the bike's up direction wins
        // until the timer runs out.
        if (p.contactTimer == 0 || Dot(body->up, normal) > Dot(body->up, p.contactNormal)) {
            p.contactTimer = kind2 ? 10 : 20;
            p.contactNormal = normal;
            body->handling.surface = kObjectSurface;
            body->wasAirborne = 1;
        }
    } else if (body->up.z < 0.2f || Dot(p.velocity, normal) < -40.0f) {
        body->riding = 0;
    }
    // Lifts the particle out by its radius and then takes the bounce out of the reflected
    // velocity. What remains slides along the surface, and s keeps the impact speed for the sound.
    p.position = Add(point, Scale(normal, p.radius));
    Vec3 reflected;
    ReflectVec3(&p.velocity, &normal, &reflected);
    const float s = Dot(normal, reflected);
    p.velocity = Sub(reflected, Scale(normal, s));
    // Only the player's and the replay's bike make hit and scrape sounds here. Every further
    // contact renews the hold of 5.
    const bool recorded = body->kind == BODY_PLAYER || body->kind == BODY_REPLAY;
    if (recorded && hit1 != -1) {
        if (s > 5.0f) PlayEventHit(GetEventSound(hit1), body->centre);
    }
    if (recorded) {
        body->scrapeWanted = hit2;
        body->scrapeHold = 5;
    } else {
        body->scrapeWanted = -1;
    }
}

// Pushes the bike away from another object with a spring and damper between the two spheres. Only
// this body receives a force.
void ObjectContact(ContactInfo* info, BikeBody* body) {
    const uint32_t i = info->ownSphereIndex;
    if (i == 4 || i >= RIDER_SPHERES) return;
    const ContactObject& c = info->object;
    if (!c.other || !c.otherSphere || !body->owner || !body->owner->object) return;
    const SceneObject* own = body->owner->object;
    const CollisionSphere* mine = info->ownSphere;
    const Vec3 n0 = Sub(Add(own->body.position, mine->centre), Add(c.other->body.position, c.otherSphere->centre));
    const Vec3 n1 = Sub(Add(own->body.previousPosition, mine->previousCentre),
                        Add(c.other->body.previousPosition, c.otherSphere->previousCentre));
    Vec3 n = n0;
    const float length = GetVec3Length(&n);
    const float before = GetVec3Length(&n1);
    // p is the gap, negative on overlap, and d is the change in distance since the previous
    // positions. An overlap of 0.1 closing by 0.02 gives a push of about 150.6 away from the other
    // object.
    const float p = length - (mine->radius + c.otherSphere->radius);
    const float d = length - before;
    // Centres that coincide give no direction; n stays zero and so does the push.
    if (length != 0.0f) n = Scale(n, 1.0f / length);
    Vec3 push = Scale(n, -3.0f * (500.0f * p + 10.0f * d));
    // A crashed rider pushes with a fifth of the force. While its contactFreeTimer runs it does
    // not push the particle spheres at all, nor the extra spheres of its own bike.
    if (c.other->type == CRASH_OBJECT_TYPE) {
        const RiderEntity* other = static_cast<const RiderEntity*>(c.other->behaviourData);
        const RiderRagdoll* ragdoll = other && other->body ? other->body->ragdoll : nullptr;
        const int32_t timer = ragdoll ? ragdoll->contactFreeTimer : 0;
        float factor;
        if (i <= 3) {
            factor = timer == 0 ? 0.2f : 0.0f;
        } else {
            factor = (other == body->owner && timer != 0) ? 0.0f : 0.2f;
        }
        push = Scale(push, factor);
    }
    SpringBody* sb = &body->spring;
    auto add = [&](uint32_t particle, float share) {
        const Vec3 f = Scale(push, share);
        AddParticleForce(sb, particle, &f);
    };
    switch (i) {
    // Spheres 5 to 8 sit between two particles, so the push is split by thirds in favour of the
    // nearer one. The shares add up to 1, which keeps the full force.
    case 5: add(0, 2.0f / 3.0f); add(3, 1.0f / 3.0f); break;
    case 6: add(0, 1.0f / 3.0f); add(3, 2.0f / 3.0f); break;
    case 7: add(1, 2.0f / 3.0f); add(2, 1.0f / 3.0f); break;
    case 8: add(1, 1.0f / 3.0f); add(2, 2.0f / 3.0f); break;
    default: add(i, 1.0f); break;
    }
    if (p < -0.05f) {
        // Overlap is capped at 1.05, which keeps v between 0 and 1. An overlap of 0.55 passes
        // -2750, and the deepest passes 0.
        const float overlap = p > -1.05f ? p : -1.05f;
        float v = overlap + 0.05f;
        v = v + 1.0f;
        PlayCrashSound(body->soundSet, static_cast<int32_t>(FloatToInt(v * -5500.0f)));
    }
}

BikeBody* NewBody() { return new (std::nothrow) BikeBody; }

}  // namespace

// Can be replaced to supply bodies or to make creation fail. The result is released with delete,
// so it must come from new; null is handled.
BikeBody* (*RiderBodyAllocator)() = NewBody;

SceneObjectBehaviour RiderBehaviourOfKind(int32_t kind) {
    KindRow row;
    return KindRowOf(kind, &row) ? row.behaviour : nullptr;
}

int32_t LoadRacerResources(const char*) {
    // Once: the front end may start again without a release in between.
    if (!SharedRacerAssets.adapter) LoadSharedRacerAssets(&gRenderDeviceAdapter);
    return 0;
}
int32_t FreeRacerResources() { return FreeSharedRacerAssets(); }

// Returns null on a bad description or a failed allocation, with the parts built so far released
// again. On success the caller owns the entity and gives it back through DestroyRiderEntity.
RiderEntity* CreateRiderEntity(const RiderEntityDesc* desc) {
    KindRow row;
    if (!desc || !KindRowOf(desc->kind, &row)) return nullptr;
    LinkPickupsToRacers();
    // Remote racers need a valid network slot; for other kinds the slot is stored unchecked.
    if (desc->kind == RIDER_KIND_REMOTE && (desc->netSlot < 0 || desc->netSlot >= MAX_NET_SLOTS)) return nullptr;
    auto* e = new (std::nothrow) RiderEntity{};
    if (!e) return nullptr;
    e->riderId = desc->riderId;
    e->netSlot = desc->netSlot;
    e->markerColour = desc->markerColour;
    const float groundZ = GetTerrainHeightExact(desc->startX, desc->startY) + 2.0f;
    SceneObjectDesc od{};
    od.type = BIKE_OBJECT_TYPE;
    od.x = desc->startX;
    od.y = desc->startY;
    od.z = groundZ;
    if (CreateSceneObject(&e->object, &od) != 0 || !e->object) {
        delete e;
        return nullptr;
    }
    if (desc->kind == RIDER_KIND_REMOTE && desc->name) {
        int32_t n = 0;
        // Cuts long names to leave room for the closing zero. The cast to uint8_t keeps characters
        // above 127 from turning negative before the glyph lookup.
        for (; n < RIDER_NAME_SIZE - 1 && desc->name[n]; ++n) {
            const uint8_t c = static_cast<uint8_t>(desc->name[n]);
            e->nameBuffer[n] = static_cast<char>(MapAnsiToFontGlyph(c));
        }
        e->nameBuffer[n] = 0;
        e->name = e->nameBuffer;
    }
    AttachRiderModel(desc, e);
    if (e->model && desc->kind == RIDER_KIND_PLAYER) e->model->localPlayer = 1;
    e->startPosition = {desc->startX, desc->startY, groundZ};
    e->facing = desc->facing;
    e->input = desc->input;
    const HandlingSettings handling = HandlingFromWords(desc->handling);
    BikeBody* body = RiderBodyAllocator();
    if (body) ConstructBikeBody(body, e, &handling, row.bodyKind);
    // A body can exist without its particles or springs, so both are tested before anything uses
    // them.
    if (!body || !body->spring.particles || !body->spring.springs) {
        if (body) {
            DestroyBikeBody(body);
            delete body;
        }
        DetachRiderModel(e);
        DeleteSceneObject(e->object);
        delete e;
        return nullptr;
    }
    e->body = body;
    SetSceneObjectBehaviour(e->object, row.behaviour);
    e->object->behaviourData = e;
    e->object->draw = DrawRiderEntity;
    e->object->body.contact = row.contact ? OnRiderContact : nullptr;
    e->object->body.contactUser = body;
    e->bikeSkin = desc->bikeSkin;
    if (row.bodyKind == BODY_SHOWCASE) body->beforeStart = 0;
    // All three snapshots start equal, so blending before the first physics step shows the start
    // pose. This needs e->body, which is why it comes after the assignment above.
    SnapshotBikePose(e, &body->poseSnapshots[SNAPSHOT_BEFORE]);
    body->poseSnapshots[SNAPSHOT_AFTER] = body->poseSnapshots[SNAPSHOT_SHOWN] = body->poseSnapshots[SNAPSHOT_BEFORE];
    PoseBikeParts(e);
    ComputeBikeFrame(e, &body->poseSnapshots[SNAPSHOT_SHOWN]);
    // Both skins' textures exist before the first frame draws the racer.
    GetSkinTexture(BikeSkinSet, e->bikeSkin);
    GetSkinTexture(RiderSkinSet, e->model ? e->model->skin : desc->riderSkin);
    return e;
}

// Accepts null. Camera targets are cleared first, while the entity they may refer to still exists.
int32_t DestroyRiderEntity(RiderEntity* e) {
    if (!e) return 0;
    ClearCameraTargets(e);
    DetachRiderModel(e);
    // The body first: it removes the crashed-rider object, which points at us.
    if (e->body) {
        DestroyBikeBody(e->body);
        delete e->body;
        e->body = nullptr;
    }
    if (e->object) DeleteSceneObject(e->object);
    delete e;
    return 0;
}

// user is the body set as contactUser at creation. Returns 1 in every case, including contacts it
// ignores.
int32_t OnRiderContact(int32_t event, ContactInfo* info, void* user) {
    auto* body = static_cast<BikeBody*>(user);
    if (!info || !body || !body->spring.particles) return 1;
    if (event == CONTACT_EVENT_SURFACE || event == CONTACT_EVENT_TRIANGLE) {
        SurfaceContact(event, info, body);
    } else if (event == CONTACT_EVENT_OBJECT) {
        ObjectContact(info, body);
    }
    return 1;
}

// Keeps x and y of each start position and replaces its height with 10 below the terrain.
void DropStartGridToGround(const Vec3 positions[START_GRID_POSITIONS]) {
    for (int32_t i = 0; i < START_GRID_POSITIONS; ++i) {
        AiTrack.startGrid[i] = positions[i];
        AiTrack.startGrid[i].z = GetTerrainHeight(positions[i].x, positions[i].y) - 10.0f;
    }
}

// Works in x and y only and expects a convex quad, in either winding. The point is inside when it
// lies on the same side of all four edges: the centre of a unit square gives 0.5 four times. A
// point on an edge gives 0 and counts as outside, as does everything when two neighbouring corners
// coincide.
bool PointInQuad(const Vec3* point, const Vec3* a, const Vec3* b, const Vec3* c, const Vec3* d) {
    const Vec3* corners[5] = {a, b, c, d, a};
    int32_t positive = 0, negative = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const Vec3* p = corners[k];
        const Vec3* q = corners[k + 1];
        const float ex = q->x - p->x, ey = q->y - p->y;
        const float s = ex * (point->y - p->y) - ey * (point->x - p->x);
        if (s > 0.0f) ++positive;
        if (s < 0.0f) ++negative;
    }
    return positive == 4 || negative == 4;
}
