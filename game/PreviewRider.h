// The front end's preview rider: one showcase racer that rides on the menu
// world out of sight while its bike and rider are drawn at a fixed placement
// (the profile screens and the performance test show it).
#pragma once

#include <cstdint>

#include "base/Maths.h"

struct RiderEntity;
struct RenderContext;

// Null when the racer cannot be made (no object slot, no memory).
RiderEntity* CreatePreviewRider(int32_t bikeSkin, int32_t riderSkin);
void DestroyPreviewRider(RiderEntity* rider);
// Shows other skins on it.
void SetPreviewRiderSkins(RiderEntity* rider, int32_t bikeSkin, int32_t riderSkin);
// Its drawn frame followed by the placement (row vectors: a point is turned
// and moved by the bike frame first).
void PlacePreviewRider(RiderEntity* rider, const Matrix4& placement);
// One slice of its controller, then the placement.
void AdvancePreviewRider(RiderEntity* rider, uint32_t sliceMs, const Matrix4& placement);
// Its scene object's draw callback with the context.
void DrawPreviewRider(RiderEntity* rider, RenderContext* context);
