// The per-step pass (behaviours, then contacts) and the per-frame pass
// (node updates, then draw callbacks).
//
// Callbacks may delete or create other objects, so every walk decides its
// next record only after the callback returns, and falls back to the link it
// read beforehand when the current record itself is gone.

#include "world/ObjectManager.h"

#include "render/RenderContext.h"
#include "world/ObjectManagerInternal.h"
#include "world/SceneNode.h"

namespace {

// The live successor of an object after a callback ran on it.
SceneObject* NextLiveAfterCallback(SceneObject* object, SceneObject* savedNext) {
    if (IsLiveSceneObject(object)) return object->liveNext;
    return IsLiveSceneObject(savedNext) ? savedNext : nullptr;
}

void UpdateBoundingRadius(SceneObject* object) {
    float radius = 0.0f;
    const CollisionSphere* spheres = object->body.spheres;
    const uint32_t n = spheres ? object->body.sphereCount : 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (spheres[i].flags & SPHERE_NOT_TARGET) continue;
        const Vec3& c = spheres[i].centre;
        const float r = FastSqrt(c.x * c.x + c.y * c.y + c.z * c.z) + spheres[i].radius;
        if (r > radius) radius = r;
    }
    object->body.boundingRadius = radius;
}

float SquaredDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

Vec3 Offset(const Vec3& base, const Vec3& centre) {
    return {base.x + centre.x, base.y + centre.y, base.z + centre.z};
}

// Whether some sphere of a comes within b's bounding radius.
bool BroadTest(const SceneObject* a, const SceneObject* b) {
    const uint32_t n = a->body.spheres ? a->body.sphereCount : 0;
    for (uint32_t i = 0; i < n; ++i) {
        const CollisionSphere& s = a->body.spheres[i];
        const float reach = b->body.boundingRadius + s.radius;
        if (SquaredDistance(b->cellOffset, Offset(a->cellOffset, s.centre)) <= reach * reach) return true;
    }
    return false;
}

// Reports every touching sphere pair of a against b. False when a callback
// deleted a, which ends a's pass.
bool CollidePair(SceneObject* a, SceneObject* b) {
    for (uint32_t i = 0; a->body.spheres && i < a->body.sphereCount; ++i) {
        CollisionSphere* own = &a->body.spheres[i];
        Vec3 ca = Offset(a->cellOffset, own->centre);
        for (uint32_t j = 0; b->body.spheres && j < b->body.sphereCount; ++j) {
            CollisionSphere* other = &b->body.spheres[j];
            if (other->flags & SPHERE_NOT_TARGET) continue;
            const Vec3 cb = Offset(b->cellOffset, other->centre);
            Vec3 d = {cb.x - ca.x, cb.y - ca.y, cb.z - ca.z};
            const float reach = own->radius + other->radius;
            if (d.x * d.x + d.y * d.y + d.z * d.z > reach * reach) continue;
            if (!a->body.contact) continue;
            NormalizeVec3(&d);
            ContactInfo info{};
            info.ownSphereIndex = i;
            info.ownSphere = own;
            ScaleVec3(&d, &info.object.contactOffset, own->radius);
            info.object.normal = d;
            info.object.other = b;
            info.object.otherSphere = other;
            info.object.otherSphereIndex = j;
            a->body.contact(CONTACT_EVENT_OBJECT, &info, a->body.contactUser);
            if (!IsLiveSceneObject(a)) return false;
            if (!IsLiveSceneObject(b)) return true;
            // The callback may have moved a or changed its spheres.
            if (!a->body.spheres || i >= a->body.sphereCount) return true;
            own = &a->body.spheres[i];
            ca = Offset(a->cellOffset, own->centre);
        }
    }
    return true;
}

} // namespace

int32_t UpdateSceneObjects(uint32_t stepMs, uint32_t /*unused*/) {
    SceneObject* object = ObjectManager.liveHead;
    while (object) {
        SceneObject* savedNext = object->liveNext;
        if (object->behaviour) {
            object->behaviour(object, stepMs, object->behaviourData);
            if (IsLiveSceneObject(object)) UpdateBoundingRadius(object);
        }
        object = NextLiveAfterCallback(object, savedNext);
    }
    object = ObjectManager.liveHead;
    while (object) {
        SceneObject* savedNext = object->liveNext;
        CollideSceneObject(object);
        object = NextLiveAfterCallback(object, savedNext);
    }
    return 0;
}

int32_t CollideSceneObject(SceneObject* a) {
    if (!IsLiveSceneObject(a)) return 0;
    const uint32_t stamp = ++ObjectManager.collisionPass;
    const uint32_t sector = SectorIndexOf(a);
    SceneObject* b = ObjectManager.sectors[sector];
    while (b) {
        // Read the link before any callback: it may delete or move b.
        SceneObject* savedNext = b->sectorNext;
        if (b != a && b->body.spheres && b->body.sphereCount != 0 && b->collisionStamp != stamp) {
            b->collisionStamp = stamp;
            if (b->body.sphereCount == 1 || BroadTest(a, b)) {
                if (!CollidePair(a, b)) return 0;
            }
        }
        if (IsLiveSceneObject(b) && SectorIndexOf(b) == sector) {
            b = b->sectorNext;
        } else if (IsLiveSceneObject(savedNext) && SectorIndexOf(savedNext) == sector) {
            b = savedNext;
        } else {
            b = nullptr;
        }
    }
    return 0;
}

int32_t DrawSceneObjects(RenderContext* context) {
    for (SceneObject* o = ObjectManager.liveHead; o; o = o->liveNext) {
        if (o->node) o->node->UpdateSceneNodeMatrix();
    }
    SceneObject* object = ObjectManager.liveHead;
    while (object) {
        SceneObject* savedNext = object->liveNext;
        if (object->draw) object->draw(object, context);
        object = NextLiveAfterCallback(object, savedNext);
    }
    return 0;
}
