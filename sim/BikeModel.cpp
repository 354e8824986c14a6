/*
 * Loads one shared set of bike meshes and textures, then poses and skins that same set again for
 * each racer drawn. Loading fills the BikeModel global, which drawing, the name label and freeing
 * all work from. A draw turns the racer's frame and angles into a chain of part matrices, stores
 * the body matrix back in the racer, draws the parts that loaded and finally projects a point
 * above the bike to place the name. Freeing must come while the adapter is still alive, because
 * textures are released through it.
 */
#include "sim/BikeModel.h"

#include <cstdio>
#include <new>

#include "base/AppState.h"
#include "os/Log.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/MeshModel.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
#include "sim/SkinSet.h"

BikeModelState BikeModel;

// The order must match BikeMeshIndex: loading stores file i in mesh slot i, and drawing picks
// slots by those constants.
const char* const BIKE_MESH_FILES[BIKE_MESHES] = {
    "BIKES\\Body125.JM5", "BIKES\\Body250.JM5", "BIKES\\Body500.JM5", "BIKES\\Wheel.JM5",
    "BIKES\\rearfrks.JM5", "BIKES\\handleb.JM5", "BIKES\\forks.JM5",
};

namespace {

constexpr int32_t kMaxLabel = RIDER_NAME_SIZE;

// Returns 0 when the bitmap or the texture cannot be had, and callers treat 0 as no texture. A
// missing alpha bitmap is tolerated: the texture is kept without it. The adapter must not be null.
int32_t LoadTextureWithAlpha(RenderDeviceAdapter* adapter, const char* name, const char* alphaName) {
    ImageBuffer* image = LoadCachedBitmap(name);
    if (!image) return 0;
    int32_t number = 0;
    if (adapter->LoadTexture(name, image, &number, 0) != 0) number = 0;
    if (number != 0 && alphaName) {
        ImageBuffer* alpha = LoadCachedBitmap(alphaName);
        if (alpha) adapter->SetTextureAlpha(number, alpha, 1);
    }
    return number;
}

// Zeroes the caller's number even when there is no adapter, so a second release does nothing.
void ReleaseTexture(int32_t& number) {
    if (number != 0 && BikeModel.adapter) BikeModel.adapter->ReleaseTexture(number);
    number = 0;
}

// [R | t]: the rotation, then the translation.
void Place(Matrix4* m, float x, float y, float z) {
    m->m[12] = x;
    m->m[13] = y;
    m->m[14] = z;
}

// Skips a missing mesh or a material index past the mesh's count, so callers need not know how
// many materials a file holds.
void SetSkinOn(MeshModel* mesh, int32_t material, uint32_t texture) {
    if (!mesh || material >= mesh->materialCount) return;
    // SetMaterialTexture covers the detail levels too.
    mesh->SetMaterialTexture(material, texture);
}

// The pointer alone is not enough: a mesh is stored in its slot before its file is read, so one
// that failed to load has a pointer but no loaded flag.
bool Usable(int32_t part) { return BikeModel.meshes[part] && BikeModel.loaded[part]; }

}  // namespace

int32_t LoadBikeModel(RenderDeviceAdapter* adapter) {
    // Drops the previous set first, so loading again does not leak. It also clears the adapter,
    // which is why the adapter is stored after this call.
    FreeBikeModel();
    BikeModel.adapter = adapter;
    LoadBikeSkinSet(adapter, BikeSkinsFolderOk ? BikeSkinsFolder : nullptr);
    if (adapter) {
        BikeModel.wheelTexture =
            LoadTextureWithAlpha(adapter, "BIKES\\TEXTURES\\FrntWhel.bmp", "BIKES\\TEXTURES\\FrntWhelA.bmp");
        BikeModel.rearWheelTexture =
            LoadTextureWithAlpha(adapter, "BIKES\\TEXTURES\\RearWhel.bmp", "BIKES\\TEXTURES\\RearWhelA.bmp");
    }
    for (int32_t i = 0; i < BIKE_MESHES; ++i) {
        auto* mesh = new (std::nothrow) MeshModel(adapter);
        if (!mesh) return BIKE_OUT_OF_MEMORY;
        // Stored before loading so that FreeBikeModel deletes the mesh even if its file fails.
        BikeModel.meshes[i] = mesh;
        if (mesh->Load(BIKE_MESH_FILES[i], 1) != 1) {
            os::Log(os::LogLevel::Error, "bike", "no mesh %s: only the handlebar and front wheel show",
                    BIKE_MESH_FILES[i]);
            BikeModel.complete = 0;
            return BIKE_LOAD_INCOMPLETE;
        }
        BikeModel.loaded[i] = 1;
    }
    if (adapter)
        BikeModel.fontTexture =
            LoadTextureWithAlpha(adapter, "TEXTURES\\OVERLAY\\Fonts8.BMP", "TEXTURES\\OVERLAY\\Fonts8A.BMP");
    // The font sheet is 128 texels wide, 16 cells of 8 by 10 per row, starting at code 32. The
    // half texel taken off each edge keeps filtering from picking up the neighbouring glyph. Code
    // 65 gives column 1, row 2: u from 8.5/128 to 15.5/128, v from 20.5/128 to 29.5/128.
    for (int32_t c = 32; c < 224; ++c) {
        const int32_t column = (c - 32) % 16, row = (c - 32) / 16;
        float* g = BikeModel.glyphs[c];
        g[0] = (static_cast<float>(column * 8) + 0.5f) / 128.0f;
        g[1] = (static_cast<float>(row * 10) + 0.5f) / 128.0f;
        g[2] = (static_cast<float>((column + 1) * 8) - 0.5f) / 128.0f;
        g[3] = (static_cast<float>((row + 1) * 10) - 0.5f) / 128.0f;
    }
    return 0;
}

int32_t FreeBikeModel() {
    FreeSkinSet(BikeSkinSet);
    ReleaseTexture(BikeModel.wheelTexture);
    ReleaseTexture(BikeModel.rearWheelTexture);
    ReleaseTexture(BikeModel.fontTexture);
    for (int32_t i = 0; i < BIKE_MESHES; ++i) {
        delete BikeModel.meshes[i];
        BikeModel.meshes[i] = nullptr;
        BikeModel.loaded[i] = 0;
    }
    // Cleared last, because the texture releases above go through it.
    BikeModel.adapter = nullptr;
    return 0;
}

// Each part hangs on an earlier one: the wheel at the rear and the swing arm on the bike frame,
// the handlebar on the body, the forks on the handlebar, the front wheel on the forks. The order
// of the products therefore matters, and steering carries the forks and front wheel along.
void ComputeBikePartMatrices(const RiderEntity* v, BikePartMatrices* out) {
    const Matrix4* frame = &v->bikeFrame;
    Matrix4 r;
    SetRotationMatrixX(&r, -v->rearWheelAngle);
    MultiplyMatrix4(frame, &r, &out->rearWheel);
    SetRotationMatrixX(&r, -v->swingArmAngle);
    MultiplyMatrix4(frame, &r, &out->swingArm);
    // The same product as the rider frame the crash code keeps.
    ComputeRiderFrame(frame, v->swingArmAngle, &out->body);
    SetRotationMatrixZ(&r, -v->steeringAngle * 0.5f);
    // Place writes only the translation cells, so it comes after the call that sets up the
    // rotation.
    Place(&r, 0.0f, 2.13199f, 1.70005f);
    MultiplyMatrix4(&out->body, &r, &out->handlebar);
    SetIdentityMatrix4(&r);
    // Fork travel slides the forks along a slanted line: at offset 0 they sit at y 0.7124, z
    // -1.1659, and an offset of 0.1 adds 0.32 to y and takes 0.64 from z.
    Place(&r, 0.0f, (v->forkOffset * 320.0f + 449.0f - 377.76f) * 0.01f,
          (101.99f - v->forkOffset * 640.0f - 218.58f) * 0.01f);
    MultiplyMatrix4(&out->handlebar, &r, &out->forks);
    SetRotationMatrixX(&r, -v->frontWheelAngle);
    Place(&r, 0.0f, 0.51f, -1.0199f);
    MultiplyMatrix4(&out->forks, &r, &out->frontWheel);
}

int32_t ReduceBikeSkin(RiderEntity* v) {
    const int32_t count = GetSkinCount(BikeSkinSet);
    if (count <= 0) return 0;
    v->bikeSkin %= count;
    // The remainder keeps the sign of the skin number, so negatives are wrapped: with 5 skins, -1
    // becomes 4 and 7 becomes 2.
    if (v->bikeSkin < 0) v->bikeSkin += count;
    return GetSkinTexture(BikeSkinSet, v->bikeSkin);
}

int32_t BuildNameLabel(const char* name, float x, float y, float depth, int32_t width, int32_t height,
                       ScreenQuad* quads, int32_t capacity) {
    if (!name || width <= 0 || height <= 0) return 0;
    int32_t length = 0;
    while (name[length] && length < capacity) ++length;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Half the length is rounded down, so odd names sit half a glyph to the right: 5 letters start
    // 16 pixels left of x and end 24 right of it. Coordinates are written as fractions of the
    // viewport.
    const float start = (x - static_cast<float>((length / 2) * NAME_GLYPH_WIDTH)) / w;
    for (int32_t i = 0; i < length; ++i) {
        ScreenQuad& q = quads[i];
        q.x0 = start + static_cast<float>(i * NAME_GLYPH_WIDTH) / w;
        q.x1 = q.x0 + NAME_GLYPH_WIDTH / w;
        q.y1 = y / h;
        q.y0 = q.y1 - NAME_GLYPH_HEIGHT / h;
        q.z = depth;
        // The quad keeps a pointer into the shared glyph table, not a copy.
        q.colour = 0xFFFFFFFFu;
        // Unsigned: codes from 128 up are glyphs too.
        q.texRect = BikeModel.glyphs[static_cast<uint8_t>(name[i])];
    }
    return length;
}

int32_t DrawBikeModel(RiderEntity* v, RenderContext* context, const char* name) {
    if (!v) return 0;
    BikePartMatrices m;
    ComputeBikePartMatrices(v, &m);
    // Stored before the context checks, so the racer's frame is updated even when nothing can be
    // drawn.
    v->riderFrame = m.body;
    RenderDeviceAdapter* adapter = context ? context->adapter : nullptr;
    if (!adapter) adapter = BikeModel.adapter;
    if (!context || !adapter) return 0;
    const uint32_t skin = static_cast<uint32_t>(ReduceBikeSkin(v));
    adapter->SetTexture(static_cast<int32_t>(skin));
    // The meshes are shared, so the previous racer's skin is still on them and must be replaced
    // before drawing.
    for (int32_t part : {BIKE_BODY_125, BIKE_BODY_250, BIKE_BODY_500, BIKE_SWING_ARM, BIKE_HANDLEBAR, BIKE_FORKS})
        if (Usable(part)) SetSkinOn(BikeModel.meshes[part], 0, skin);
    const bool complete = BikeModel.complete != 0;
    if (Usable(BIKE_HANDLEBAR)) BikeModel.meshes[BIKE_HANDLEBAR]->Draw(context, &m.handlebar, 1, nullptr);
    if (complete) {
        if (Usable(BIKE_FORKS)) BikeModel.meshes[BIKE_FORKS]->Draw(context, &m.forks, 1, nullptr);
        // The body models 0 to 2 are also the first three mesh slots; other values fall back to 0.
        const int32_t body = v->bodyModel >= 0 && v->bodyModel <= 2 ? v->bodyModel : 0;
        if (Usable(body)) BikeModel.meshes[body]->Draw(context, &m.body, 1, nullptr);
        if (Usable(BIKE_SWING_ARM)) BikeModel.meshes[BIKE_SWING_ARM]->Draw(context, &m.swingArm, 1, nullptr);
    }
    if (Usable(BIKE_WHEEL)) {
        MeshModel* wheel = BikeModel.meshes[BIKE_WHEEL];
        SetSkinOn(wheel, 1, skin);
        // One mesh serves both wheels: material 0 gets the front texture, is drawn, then gets the
        // rear texture for the second draw. Material 1 carries the skin for both.
        SetSkinOn(wheel, 0, static_cast<uint32_t>(BikeModel.wheelTexture));
        wheel->Draw(context, &m.frontWheel, 1, nullptr);
        SetSkinOn(wheel, 0, static_cast<uint32_t>(BikeModel.rearWheelTexture));
        if (complete) wheel->Draw(context, &m.rearWheel, 1, nullptr);
    }
    if (!name || !name[0]) return 0;
    const Vec4 point = {0.0f, 2.5f, 6.0f, 1.0f};
    Vec4 world, screen;
    TransformVec4(&v->bikeFrame, &point, &world);
    if (!context->screenMatrix) return 0;
    TransformVec4(context->screenMatrix, &world, &screen);
    // At or behind the eye the division flips or blows up the label.
    if (!(screen.w > 0.0f)) return 0;
    ScreenQuad quads[kMaxLabel];
    // After projection z holds the vertical pixel position and y the depth, hence the swapped
    // arguments.
    const int32_t n = BuildNameLabel(name, screen.x / screen.w, screen.z / screen.w, screen.y / screen.w,
                                     context->viewportWidth, context->viewportHeight, quads, kMaxLabel);
    if (n <= 0) return 0;
    adapter->SetRenderState(RS_COLORKEYENABLE, 1);
    adapter->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 0);
    // The quads run clockwise on the screen: whatever culling the last mesh
    // left must not take them.
    adapter->SetRenderState(RS_CULLMODE, CULL_NONE);
    adapter->SetTexture(BikeModel.fontTexture);
    DrawQuads(quads, n);
    adapter->SetRenderState(RS_CULLMODE, CULL_CCW);
    return 0;
}

// Reads vertex and index data across the meshes to bring their memory in before it is needed for
// drawing. The volatile sums keep the compiler from dropping the reads; their values are not used.
int32_t PageInBikeModel() {
    volatile float sum = 0.0f;
    volatile uint32_t first = 0;
    for (const MeshModel* mesh : BikeModel.meshes) {
        if (!mesh) continue;
        for (const MeshVertex& v : mesh->frames) sum = sum + v.x;
        for (size_t t = 0; t < mesh->triangles.size(); t += 3) first = first + mesh->triangles[t];
    }
    return 0;
}
