/*
 * Hands the pickups two callbacks that find the racer behind a scene object; objects that are not
 * bikes count as no player and get no message.
 */
#include "sim/PickupRacer.h"

#include <cstdio>

#include "sim/BikeBody.h"
#include "sim/RiderEntity.h"
#include "world/DynamicObjects.h"

namespace {

RiderEntity* RacerOf(SceneObject* object) {
    if (!object || object->type != BIKE_OBJECT_TYPE) return nullptr;
    // The type test above is what makes this cast of the untyped pointer valid.
    return static_cast<RiderEntity*>(object->behaviourData);
}

int32_t IsPlayerRacer(SceneObject* object) {
    const RiderEntity* e = RacerOf(object);
    return e && e->body && e->body->kind == BODY_PLAYER ? 1 : 0;
}

void ShowRacerMessage(SceneObject* object, const char* text, int32_t ms) {
    RiderEntity* e = RacerOf(object);
    if (!e || !text) return;
    // The "%s" keeps percent signs in the text literal, and a long text is cut to the buffer.
    std::snprintf(e->messageText, sizeof e->messageText, "%s", text);
    e->messageTime = ms;
}

}  // namespace

void LinkPickupsToRacers() {
    PickupRacers.isPlayer = IsPlayerRacer;
    PickupRacers.showMessage = ShowRacerMessage;
}
