// The bike: one shared set of seven meshes (three bodies, a wheel for both
// wheels, the swing arm, the handlebar and the forks) placed from a racer's
// bike frame and part angles, skinned with the racer's bike skin; a remote
// racer's name floats above it.
#pragma once

#include <cstdint>

#include "base/Maths.h"

class MeshModel;
class RenderDeviceAdapter;
struct RenderContext;
struct RiderEntity;

constexpr int32_t BIKE_MESHES = 7;
enum BikeMeshIndex : int32_t {
    BIKE_BODY_125 = 0,
    BIKE_BODY_250 = 1,
    BIKE_BODY_500 = 2,
    BIKE_WHEEL = 3,
    BIKE_SWING_ARM = 4,
    BIKE_HANDLEBAR = 5,
    BIKE_FORKS = 6,
};
extern const char* const BIKE_MESH_FILES[BIKE_MESHES];

constexpr int32_t BIKE_LOAD_INCOMPLETE = 1;
constexpr int32_t BIKE_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t NAME_GLYPH_WIDTH = 8;
constexpr int32_t NAME_GLYPH_HEIGHT = 10;

struct BikeModelState {
    RenderDeviceAdapter* adapter = nullptr;
    // The skins are the bike skin set's (sim/SkinSet.h), which loading fills.
    int32_t wheelTexture = 0;      // "WHEEL", the front wheel
    int32_t rearWheelTexture = 0;  // "BWHEEL"
    MeshModel* meshes[BIKE_MESHES] = {};
    int32_t loaded[BIKE_MESHES] = {};
    int32_t complete = 1;          // cleared for good by a failed mesh
    int32_t fontTexture = 0;
    float glyphs[256][4] = {};     // left u, top v, right u, bottom v
};
extern BikeModelState BikeModel;

// The part matrices of one racer's bike.
struct BikePartMatrices {
    Matrix4 rearWheel, swingArm, body, handlebar, forks, frontWheel;
};
void ComputeBikePartMatrices(const RiderEntity* racer, BikePartMatrices* out);

int32_t LoadBikeModel(RenderDeviceAdapter* adapter);
int32_t FreeBikeModel();
// Also stores the body matrix as the racer's rider frame.
int32_t DrawBikeModel(RiderEntity* racer, RenderContext* context, const char* name);
int32_t PageInBikeModel();
// The racer's bike skin reduced below the skin count (kept); its texture, 0
// with no skins.
int32_t ReduceBikeSkin(RiderEntity* racer);
// The label's quads for a name at a projected point (pixels and depth); the
// count written, at most `capacity`.
struct ScreenQuad;
int32_t BuildNameLabel(const char* name, float x, float y, float depth, int32_t width, int32_t height,
                       ScreenQuad* quads, int32_t capacity);
