/*
 * Backs the light pool with scene objects through a table of four calls. Creation stores the light
 * as the object's behaviour data, and the other three calls first check that the object is still
 * live, so a handle to a deleted one is ignored.
 */
#include "world/LightObjects.h"

#include <cstring>

#include "render/DynamicLights.h"
#include "world/ObjectManager.h"
#include "world/SceneNode.h"

namespace {

int32_t CreateLightObject(SceneObject** out, const char* name, float x, float y, float z, DynamicLight* light,
                          LightBehaviour behaviour) {
    SceneObjectDesc desc = {};
    // The zeroed desc keeps the name terminated when all 31 bytes are copied.
    std::strncpy(desc.name, name ? name : "", OBJECT_NAME_SIZE - 1);
    desc.x = x, desc.y = y, desc.z = z;
    SceneObject* object = nullptr;
    const int32_t status = CreateSceneObject(&object, &desc);
    if (status != 0 || !object) return status != 0 ? status : 1;
    object->behaviourData = light;
    SetSceneObjectBehaviour(object, behaviour);
    *out = object;
    return 0;
}

void DestroyLightObject(SceneObject* object) {
    if (IsLiveSceneObject(object)) DeleteSceneObject(object);
}

void OrientLightObject(SceneObject* object, const Matrix4* matrix) {
    if (IsLiveSceneObject(object) && object->node) object->node->SetSceneNodeMatrix(matrix->m);
}

bool LightObjectPosition(SceneObject* object, Vec3* out) {
    if (!IsLiveSceneObject(object) || !object->node) return false;
    // Refreshes the world matrix before the translation is read from elements 12 to 14.
    object->node->UpdateSceneNodeMatrix();
    const float* m = object->node->worldMatrix.m;
    *out = {m[12], m[13], m[14]};
    return true;
}

const LightObjectCalls kCalls = {CreateLightObject, DestroyLightObject, OrientLightObject, LightObjectPosition};

}  // namespace

void UseSceneObjectLights() { SetLightObjectCalls(&kCalls); }
