// The "DYNO" reader, spawning, the free and the drawing of dynamic objects.
#include "world/DynamicObjects.h"

#include <cstdio>
#include <cstring>

#include "platform/SoundObject.h"
#include "render/MeshModel.h"
#include "world/ChunkReader.h"
#include "world/CollisionMesh.h"
#include "world/World.h"

// States point into the records list, so it must not grow or shrink while spawned objects exist.
DynamicObjectsModule DynamicObjects;
PickupRacerHooks PickupRacers;

namespace {

// A finite number minus itself is 0, while infinity and NaN both give NaN, which equals nothing.
bool Finite(float v) { return v - v == 0.0f; }

// Fills a record from fixed byte offsets and skips the gaps between them. The three animation
// arrays start 64 bytes apart, so more than 16 states would make them overlap.
void DecodeRecord(const uint8_t* b, DynamicObject* d) {
    d->id = ReadU32LE(b);
    for (int i = 0; i < 8; ++i) d->params[i] = ReadF32LE(b + 4 + 4 * i);
    d->animationRate = ReadF32LE(b + 40);
    d->word44 = static_cast<int32_t>(ReadU32LE(b + 44));
    d->amount = static_cast<int32_t>(ReadU32LE(b + 48));
    for (int i = 0; i < DYNAMIC_ANIMATION_STATES; ++i) {
        d->firstFrame[i] = static_cast<int32_t>(ReadU32LE(b + 84 + 4 * i));
        d->lastFrame[i] = static_cast<int32_t>(ReadU32LE(b + 148 + 4 * i));
        d->weight[i] = static_cast<int32_t>(ReadU32LE(b + 212 + 4 * i));
    }
    d->kind = static_cast<int32_t>(ReadU32LE(b + 276));
    d->hasPath = static_cast<int32_t>(ReadU32LE(b + 280));
    d->followGround = static_cast<int32_t>(ReadU32LE(b + 284));
    // The four bytes at offset 288 are passed over; the pointer is set later, when the loader
    // reads the path itself.
    d->path = nullptr;
    d->level = static_cast<int32_t>(ReadU32LE(b + 292));
    d->hasSound = static_cast<int32_t>(ReadU32LE(b + 296));
    d->soundMin = ReadF32LE(b + 300);
    d->soundMax = ReadF32LE(b + 304);
    d->soundVolume = ReadF32LE(b + 308);
}

// Frees everything read so far, including paths already attached to records, so a bad chunk leaves
// no objects at all.
int32_t Reject(const char* what) {
    std::printf("Dynamic objects: %s; the chunk is left out\n", what);
    FreeDynamicObjects();
    return DYNAMIC_E_DAMAGED;
}

// A path with fewer than four points counts as none, so with 3 points the object is spawned as one
// that does not move.
bool HasUsablePath(const DynamicObject& d) { return d.hasPath && d.path && d.path->curve.count >= 4; }

ContactCallback CollisionCallback(int32_t kind) {
    return kind == DYNAMIC_PICKUP ? OnPickupContact : nullptr;
}

}  // namespace

// Does nothing if the object already has a sound, so calling it twice makes no second copy. The
// copy belongs to the state, and FreeDynamicObjects deletes it.
void StartDynamicObjectSound(DynamicObjectState* s, SoundObject* shared) {
    if (!s || !shared || s->sound) return;
    const DynamicObject& d = *s->record;
    // Each object sounds from its own place: a shared sound would follow
    // whichever object moved it last.
    s->sound = shared->Duplicate(shared->priority);
    if (!s->sound) return;
    float volume = d.soundVolume;
    // Written as a negated test so that NaN also becomes 0.
    if (!(volume >= 0.0f)) volume = 0.0f;
    if (volume > 1.0f) volume = 1.0f;
    // Maps 0 to 1 onto -10000 to 0: a volume of 1 gives 0, 0.5 gives -5000 and 0 gives -10000.
    s->sound->SetVolume(static_cast<int32_t>(FloatToInt((1.0f - volume) * -10000.0f)));
    // A sounding follower gets its sound set up but not started here.
    if (d.kind != DYNAMIC_SOUNDING_FOLLOWER) s->sound->Play(1);
    s->sound->SetDistances(d.soundMin, d.soundMax);
    const Vec3 at{s->instance.position.x, s->instance.position.y, s->instance.position.z + s->instance.heightOffset};
    s->sound->SetPosition(at);
}

namespace {

void StartSound(DynamicObjectState* s) {
    if (s->record->hasSound) StartDynamicObjectSound(s, GetWorldObjectMeshSound(static_cast<int32_t>(s->instance.mesh)));
}

}  // namespace

PathFields DynamicPathFields(int32_t kind) {
    if (kind == DYNAMIC_SOUNDING_FOLLOWER) return {0, 1, 4, 5};
    return {0, 1, 2, 3};
}

// Reads in two passes because the paths come after the whole list of records. Whatever was loaded
// before is freed first, even if the new chunk then fails.
int32_t LoadDynamicObjects(DataStream* stream, uint32_t bodySize) {
    FreeDynamicObjects();
    if (!stream) return DYNAMIC_E_DAMAGED;
    ChunkReader r(stream, bodySize);
    uint32_t version = 0, count = 0;
    if (!r.U32(&version) || !r.U32(&count)) return Reject("no record count");
    // Any version other than 1 or 2 is read with the full record size, and only those versions
    // carry bank angles.
    const uint32_t size = version == 1 ? DYNAMIC_RECORD_V1_SIZE : version == 2 ? DYNAMIC_RECORD_V2_SIZE : DYNAMIC_RECORD_SIZE;
    const bool banked = version != 1 && version != 2;
    if (count > DYNAMIC_MAX_RECORDS) return Reject("more records than the object pool can hold");
    // Each banked record needs at least its own size plus 4 bytes for its angle count. Checking
    // this before the resize keeps the list within what the chunk can fill.
    if (uint64_t{count} * (size + (banked ? 4u : 0u)) > r.Left()) return Reject("more records than the chunk holds");
    DynamicObjects.records.resize(count);
    for (DynamicObject& d : DynamicObjects.records) {
        // Starts zeroed for every record, so fields beyond the end of a shorter version read as 0.
        uint8_t b[DYNAMIC_RECORD_SIZE] = {};
        if (!r.Bytes(b, size)) return Reject("a record runs past the chunk");
        DecodeRecord(b, &d);
        for (int i = 0; i < DYNAMIC_ANIMATION_STATES; ++i)
            if (d.weight[i] < 0 || d.weight[i] > DYNAMIC_MAX_WEIGHT) return Reject("an animation weight out of range");
        if (!banked) continue;
        uint32_t k = 0;
        // The 64-bit product matters: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
        // pass the check.
        if (!r.U32(&k) || uint64_t{k} * 4 > r.Left()) return Reject("bank angles run past the chunk");
        d.bank.resize(k);
        for (float& a : d.bank) {
            if (!r.F32(&a)) return Reject("bank angles run past the chunk");
            if (!Finite(a)) a = 0.0f;
        }
    }
    for (DynamicObject& d : DynamicObjects.records) {
        if (!d.hasPath) continue;
        uint32_t used = 0;
        d.path = ReadAnimTrack(stream, r.Left(), &used);
        if (!d.path) return Reject("a path cannot be read");
        const size_t points = static_cast<size_t>(d.path->curve.count);
        if (!banked) {
            // The older versions store no angles, so each point gets 0 and later code finds one
            // per point in every version.
            d.bank.assign(points, 0.0f);
        } else if (d.bank.size() < points) {
            return Reject("a path has fewer bank angles than points");
        }
    }
    return 0;
}

// Turns each record into a scene object that takes over the world object of the same id. Records
// without a match are passed over, so there can be fewer states than records.
void SpawnDynamicObjects() {
    for (DynamicObject& d : DynamicObjects.records) {
        const int32_t found = FindWorldObject(d.id);
        // No instance to take over, or no room in the pool: the record is left out.
        if (found < 0 || !ObjectManager.pool || ObjectManager.count + 1 >= MAXOBJECTS) continue;
        auto* s = new DynamicObjectState();
        s->record = &d;
        const bool moving = HasUsablePath(d);
        // A lift only copies its world object and leaves it in place. A path follower without a
        // usable path copies it and hides it, while the other cases take it out of the world.
        if (d.kind == DYNAMIC_LIFT) {
            GetWorldObjectRecord(d.id, &s->instance, &s->radius);
        } else if (d.kind == DYNAMIC_PATH_FOLLOWER && !moving) {
            GetWorldObjectRecord(d.id, &s->instance, &s->radius);
            SetWorldObjectVisible(d.id, 0);
        } else {
            RemoveWorldObject(d.id, &s->instance, &s->radius);
        }
        const MeshModel* mesh = GetWorldObjectMesh(static_cast<int32_t>(s->instance.mesh));
        // The loader rejected negative weights, so a sum of 0 means that every weight is 0 and
        // there is no animation to choose.
        for (int i = 0; i < DYNAMIC_ANIMATION_STATES; ++i) s->weightSum += d.weight[i];
        s->animated = mesh && mesh->frameCount >= 2 && s->weightSum != 0 ? 1 : 0;
        // The state gets its own copy, since the record's path is freed separately.
        s->path = moving ? CopyAnimTrack(d.path) : nullptr;

        SceneObjectDesc desc{};
        std::snprintf(desc.name, sizeof desc.name, "obj%X", d.id);
        desc.type = 0;
        desc.x = s->instance.position.x;
        desc.y = s->instance.position.y;
        desc.z = s->instance.position.z + s->instance.heightOffset;
        SceneObject* o = nullptr;
        if (CreateSceneObject(&o, &desc) != 0 || !o) {
            // The state is not in the list yet, so FreeDynamicObjects would not find it; it has to
            // be released here.
            FreeAnimTrack(s->path);
            delete s;
            continue;
        }
        s->object = o;
        Matrix4 rotation, world;
        WorldObjectMatrices(s->instance, &rotation, &world);
        SetSceneObjectMatrix(o, rotation.m);
        switch (d.kind) {
            case DYNAMIC_LIFT:
                SetSceneObjectBehaviour(o, UpdatePingPongMover);
                break;
            case DYNAMIC_SCENERY: {
                SetSceneObjectBehaviour(o, UpdateRandomAnimator);
                // Scenery gets a single sphere of the object's whole radius, centred on the body,
                // in place of the spheres of its collision mesh.
                s->spheres.assign(1, CollisionSphere{});
                s->spheres[0].radius = s->radius;
                o->body.spheres = s->spheres.data();
                o->body.sphereCount = 1;
                o->body.contact = IgnoreDynamicObjectContact;
                o->body.contactUser = nullptr;
                break;
            }
            case DYNAMIC_PICKUP:
                SetSceneObjectBehaviour(o, UpdatePickupMover);
                SetupDynamicObjectCollision(s, o, OnPickupContact, SPHERE_NOT_TARGET);
                break;
            case DYNAMIC_SOUNDING_FOLLOWER:
                SetSceneObjectBehaviour(o, UpdatePathFollowerVariant);
                if (moving) SetupDynamicObjectCollision(s, o, nullptr, 0);
                break;
            default:
                SetSceneObjectBehaviour(o, UpdatePathFollower);
                if (moving) SetupDynamicObjectCollision(s, o, CollisionCallback(d.kind), 0);
                break;
        }
        o->draw = DrawDynamicObject;
        // FreeDynamicObjects compares this pointer to tell whether a scene object is still ours,
        // and drawing finds the state through it.
        o->behaviourData = s;
        DynamicObjects.states.push_back(s);
    }
    // Removals shift the world objects: the lifts find theirs once all are done.
    for (DynamicObjectState* s : DynamicObjects.states) {
        if (s->record->kind == DYNAMIC_LIFT) s->liftIndex = FindWorldObject(s->record->id);
        StartSound(s);
    }
}

// Builds the body's spheres from the collision mesh that shares the drawn mesh's name. Only its
// sphere shapes are used, so a mesh made of capsules and boxes alone gives the body none.
void SetupDynamicObjectCollision(DynamicObjectState* s, SceneObject* o, ContactCallback contact, uint32_t flags) {
    if (!s || !o) return;
    s->base.clear();
    s->spheres.clear();
    // The lists were just cleared, so the body must let go of them before any early return below.
    o->body.spheres = nullptr;
    o->body.sphereCount = 0;
    const MeshModel* mesh = GetWorldObjectMesh(static_cast<int32_t>(s->instance.mesh));
    const int32_t index = mesh ? FindCollisionMesh(mesh->name) : -1;
    const uint32_t count = index >= 0 ? GetCollisionVertexCount(index) : 0;
    if (count == 0) return;
    s->base.assign(count, CollisionSphere{});
    CopyCollisionVertices(s->base.data(), index);
    const float scale = s->instance.scale;
    Matrix4 rotation, world;
    WorldObjectMatrices(s->instance, &rotation, &world);
    s->spheres.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        CollisionSphere& b = s->base[k];
        // Scale goes into the base spheres once, so later moves need only a rotation.
        b.centre = {b.centre.x * scale, b.centre.y * scale, b.centre.z * scale};
        b.radius *= scale;
        b.flags = flags;
        CollisionSphere& out = s->spheres[k];
        out = b;
        const float* m = rotation.m;
        // Centres stay relative to the body, because collision tests add the body's position
        // themselves; so the translation is left out. If the matrix's first row is (0, 1, 0), a
        // centre at (2, 0, 0) turns to (0, 2, 0).
        out.centre = {b.centre.x * m[0] + b.centre.y * m[4] + b.centre.z * m[8],
                      b.centre.x * m[1] + b.centre.y * m[5] + b.centre.z * m[9],
                      b.centre.x * m[2] + b.centre.y * m[6] + b.centre.z * m[10]};
        // Without this the first step would see the sphere sweep in from a zeroed centre.
        out.previousCentre = out.centre;
    }
    // The body borrows this storage, so the list must not be resized without setting the pointer
    // again.
    o->body.spheres = s->spheres.data();
    o->body.sphereCount = count;
    const Vec3 at{s->instance.position.x, s->instance.position.y, s->instance.position.z};
    o->body.previousPosition = at;
    o->body.contact = contact;
    o->body.contactUser = s;
}

// Turns the spheres afresh from the base set each time, so rounding errors do not build up over
// many moves. The matrix should carry no scale, since the base already has it and the radii are
// not touched here.
void TransformObjectSpheres(DynamicObjectState* s, SceneObject* o, const Vec3& position, const Matrix4& matrix) {
    if (!s || !o) return;
    const float* m = matrix.m;
    for (size_t k = 0; k < s->spheres.size() && k < s->base.size(); ++k) {
        CollisionSphere& out = s->spheres[k];
        const Vec3 c = s->base[k].centre;
        out.previousCentre = out.centre;
        out.centre = {c.x * m[0] + c.y * m[4] + c.z * m[8], c.x * m[1] + c.y * m[5] + c.z * m[9],
                      c.x * m[2] + c.y * m[6] + c.z * m[10]};
    }
    // Has to come before the new position is set, or the old one would be lost and the step would
    // look like no movement.
    o->body.previousPosition = o->body.position;
    SetSceneObjectPosition(o, position.x, position.y, position.z);
}

// Builds a frame whose rows are right, forward and up. Looking from the origin to (0, 5, 0) with
// up (0, 0, 1) gives rows (1, 0, 0), (0, 1, 0) and (0, 0, 1), the identity. On failure it returns
// false before writing to out, so the caller's matrix keeps its old value.
bool BuildLookMatrix(const Vec3& from, const Vec3& to, const Vec3& up, Matrix4* out) {
    Vec3 f{to.x - from.x, to.y - from.y, to.z - from.z};
    if (!(DotVec3(&f, &f) > 1e-12f)) return false;
    NormalizeVec3(&f);
    Vec3 r;
    CrossVec3(&f, &up, &r);
    // The cross product vanishes when the view runs along up, which leaves no right direction to
    // choose.
    if (!(DotVec3(&r, &r) > 1e-12f)) return false;
    NormalizeVec3(&r);
    Vec3 u;
    CrossVec3(&r, &f, &u);
    NormalizeVec3(&u);
    if (!(Finite(r.x) && Finite(r.y) && Finite(r.z) && Finite(u.x) && Finite(u.y) && Finite(u.z))) return false;
    SetIdentityMatrix4(out);
    const Vec3 rows[3] = {r, f, u};
    for (int k = 0; k < 3; ++k) {
        out->m[k * 4 + 0] = rows[k].x;
        out->m[k * 4 + 1] = rows[k].y;
        out->m[k * 4 + 2] = rows[k].z;
    }
    return true;
}

void BuildDirectionFrame(const Vec3& direction, Matrix4* out) { WorldObjectDirectionFrame(direction, out); }

int32_t IgnoreDynamicObjectContact(int32_t, ContactInfo*, void*) { return 0; }

// Lifts are skipped because spawning left their world object in place.
int32_t DrawDynamicObject(SceneObject* object, RenderContext* context) {
    auto* s = object ? static_cast<DynamicObjectState*>(object->behaviourData) : nullptr;
    if (!s || !context || s->record->kind == DYNAMIC_LIFT) return 0;
    MeshModel* mesh = GetWorldObjectMesh(static_cast<int32_t>(s->instance.mesh));
    if (!mesh || mesh->Empty()) return 0;
    Matrix4 m;
    GetSceneObjectMatrix(object, m.m);
    // The object's matrix supplies the rotation, and the position is written into the last row
    // here.
    m.m[12] = object->body.position.x;
    m.m[13] = object->body.position.y;
    m.m[14] = object->body.position.z;
    m.m[15] = 1.0f;
    Matrix4 mirror, world;
    SetIdentityMatrix4(&mirror);
    mirror.m[0] = -1.0f;
    MultiplyMatrix4(&m, &mirror, &world);
    if (s->animated) {
        float frame = s->frame;
        const float last = static_cast<float>(mesh->frameCount - 1);
        // Keeps the frame within the mesh: with 10 frames, 9.6 becomes 9, and a negative or NaN
        // frame becomes 0.
        if (!(frame >= 0.0f)) frame = 0.0f;
        if (frame > last) frame = last;
        // Meshes are looked up by index and can be shared, so the blend is done right before this
        // object's own draw.
        mesh->BlendFrames(frame);
    }
    // Point lights come with the light pool.
    mesh->Draw(context, &world, 0, nullptr);
    return 0;
}

// Scene objects go first, as their bodies point into the states, and records go last, as the
// states point to them. The final reset empties both lists, so a second call finds nothing left to
// free.
void FreeDynamicObjects() {
    for (DynamicObjectState* s : DynamicObjects.states) {
        // Only our own: after the pool was shut down and started again the
        // record may belong to someone else.
        if (IsLiveSceneObject(s->object) && s->object->behaviourData == s) DeleteSceneObject(s->object);
        if (s->sound) {
            s->sound->Stop();
            delete s->sound;
        }
        FreeAnimTrack(s->path);
        delete s;
    }
    for (DynamicObject& d : DynamicObjects.records) FreeAnimTrack(d.path);
    DynamicObjects = DynamicObjectsModule{};
}
