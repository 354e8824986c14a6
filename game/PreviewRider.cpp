/*
 * Creates a showcase racer with fixed handling and lets callers step, place and draw it through
 * its scene object's callbacks. An advance runs the object's behaviour first and then multiplies
 * the placement into the bike frame, which is what drawing should follow. The functions that take
 * a rider accept null and do nothing.
 */
#include "game/PreviewRider.h"

#include "base/ByteOrder.h"
#include "sim/BikeBody.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
#include "sim/RiderModel.h"
#include "world/ObjectManager.h"

namespace {

// The brain rides (scheme 0) at a middling top speed on dirt.
void FixedHandling(int32_t words[HANDLING_WORDS]) {
    HandlingSettings h{};
    h.controlScheme = 0;
    h.engineMix = 0.5f;
    h.topSpeed = 0.5f;
    h.airControl = 0.5f;
    h.landingAssist = 1;
    GetSurfaceParams(0, &h.surface);
    uint8_t bytes[HANDLING_BYTES];
    WriteHandlingSettings(h, bytes);
    // The entity wants its handling as 32-bit words, so the written bytes are read back
    // little-endian: word 1 comes from bytes 4 to 7.
    for (int32_t i = 0; i < HANDLING_WORDS; ++i) words[i] = ReadI32LE(bytes + 4 * i);
}

}  // namespace

RiderEntity* CreatePreviewRider(int32_t bikeSkin, int32_t riderSkin) {
    RiderEntityDesc d{};
    d.name = nullptr;
    d.kind = RIDER_KIND_SHOWCASE;
    d.bikeSkin = bikeSkin;
    d.riderSkin = riderSkin;
    d.facing = {0.0f, 1.0f, 0.0f};
    d.markerColour = 0xFFFFFFFFu;
    FixedHandling(d.handling);
    return CreateRiderEntity(&d);
}

void DestroyPreviewRider(RiderEntity* rider) {
    if (rider) DestroyRiderEntity(rider);
}

void SetPreviewRiderSkins(RiderEntity* rider, int32_t bikeSkin, int32_t riderSkin) {
    if (!rider) return;
    rider->bikeSkin = bikeSkin;
    // The rider's skin is kept on the model and the bike's on the entity, so without a model just
    // the bike changes.
    if (rider->model) rider->model->skin = riderSkin;
}

void PlacePreviewRider(RiderEntity* rider, const Matrix4& placement) {
    if (!rider) return;
    // Copied because the product is written over the same matrix. The placement is applied to
    // whatever frame is there, so placing twice applies it twice.
    const Matrix4 frame = rider->bikeFrame;
    // Every row of the frame moved by the placement.
    MultiplyMatrix4(&placement, &frame, &rider->bikeFrame);
}

void AdvancePreviewRider(RiderEntity* rider, uint32_t sliceMs, const Matrix4& placement) {
    if (!rider || !rider->object) return;
    SceneObject* o = rider->object;
    if (o->behaviour) o->behaviour(o, sliceMs, o->behaviourData);
    PlacePreviewRider(rider, placement);
}

void DrawPreviewRider(RiderEntity* rider, RenderContext* context) {
    if (!rider || !rider->object || !rider->object->draw) return;
    rider->object->draw(rider->object, context);
}
