// Gives the light pool its scene objects: each light becomes a named object
// of the object manager whose node carries the light's position.
#pragma once

// Registers the object calls with the light pool (idempotent).
void UseSceneObjectLights();
