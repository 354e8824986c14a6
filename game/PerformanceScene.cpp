/*
 * Supplies the performance test with callbacks that build, draw and tear down one turning preview
 * rider under an ambient light. Creating resets the shared record, then fills in the light and the
 * rider; each advance turns the stored rotation, places the rider with it and draws; destroying
 * releases both and nulls the pointers. Installing fills the hook table and creates nothing
 * itself.
 */
#include "game/PerformanceScene.h"

#include "game/FrontEnd.h"
#include "game/Menu.h"
#include "game/PerformanceTest.h"
#include "game/PreviewRider.h"
#include "platform/LanguageText.h"
#include "render/DynamicLights.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/RiderEntity.h"

PerformanceSceneState PerformanceSceneRecord;

namespace {

constexpr int32_t kTextId = 171;
constexpr int32_t kTextFont = 3;
constexpr int32_t kTextX = 320, kTextY = 370;

void SetRow(Matrix4* m, int32_t r, const Vec3& v) {
    m->m[4 * r] = v.x;
    m->m[4 * r + 1] = v.y;
    m->m[4 * r + 2] = v.z;
}

Vec3 Row(const Matrix4& m, int32_t r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

void DrawBackground(RenderContext* context) {
    SurfaceImage* image = CurrentLoadingScreen();
    if (image && context && context->adapter) context->adapter->BlitSurfaceImageScaled(image, nullptr, nullptr);
}

void DrawText(RenderContext* context) { DrawFontText(context, kTextX, kTextY, GetText(kTextId), kTextFont, 1, 60); }

void AdvanceRider(RenderContext* context) {
    PerformanceSceneState& s = PerformanceSceneRecord;
    if (!s.rider) return;
    ++s.frames;
    Matrix4 step, turned;
    SetRotationMatrixZ(&step, PERFORMANCE_TURN_PER_FRAME);
    // Both turns are about z, so their order does not matter and the angles simply add: after 100
    // frames the turntable stands near 2.2 + 1.047 = 3.247 radians.
    MultiplyMatrix4(&step, &s.turn, &turned);
    OrthonormaliseRotation(&turned);
    s.turn = turned;
    // A copy, so the position set below never gets into the stored rotation.
    Matrix4 placement = s.turn;
    placement.m[12] = 0.0f;
    placement.m[13] = PERFORMANCE_RIDER_DISTANCE;
    placement.m[14] = PERFORMANCE_RIDER_HEIGHT;
    AdvancePreviewRider(s.rider, 10, placement);
    DrawPreviewRider(s.rider, context);
}

}  // namespace

void OrthonormaliseRotation(Matrix4* m) {
    Vec3 x = Row(*m, 0), y = Row(*m, 1), z;
    NormalizeVec3(&x);
    // Taking out y's part along x leaves it perpendicular: x = (1,0,0) and y = (0.1,1,0) give d =
    // 0.1 and y = (0,1,0). Row 0 keeps its direction.
    const float d = DotVec3(&x, &y);
    y = {y.x - x.x * d, y.y - x.y * d, y.z - x.z * d};
    NormalizeVec3(&y);
    CrossVec3(&x, &y, &z);
    SetRow(m, 0, x);
    SetRow(m, 1, y);
    SetRow(m, 2, z);
}

void CreatePerformanceScene() {
    PerformanceSceneState& s = PerformanceSceneRecord;
    s = PerformanceSceneState{};
    SetRotationMatrixZ(&s.turn, PERFORMANCE_START_TURN);
    LightDesc light{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 255.0f, 255.0f, 255.0f, 1.0f, LIGHT_AMBIENT, 100.0f, 100.0f,
                    "Ambient Light", nullptr};
    // A null light makes the destroy hook skip RemoveLight; the rider alone decides whether the
    // scene is measurable.
    if (AddLight(&light, &s.light) != 0) s.light = nullptr;
    s.rider = CreatePreviewRider(0, 0);
}

void DestroyPerformanceScene() {
    PerformanceSceneState& s = PerformanceSceneRecord;
    DestroyPreviewRider(s.rider);
    s.rider = nullptr;
    if (s.light) RemoveLight(s.light);
    s.light = nullptr;
}

void InstallPerformanceScene() {
    PerformanceScene& hooks = PerformanceTestScene;
    hooks.create = CreatePerformanceScene;
    hooks.drawBackground = DrawBackground;
    hooks.drawText = DrawText;
    hooks.advanceRider = AdvanceRider;
    hooks.destroy = DestroyPerformanceScene;
    hooks.measurable = [] { return PerformanceSceneRecord.rider != nullptr; };
}
