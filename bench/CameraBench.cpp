// The per-frame fill of the RenderContext from the active camera.

#include <benchmark/benchmark.h>

#include "world/Camera.h"
#include "render/RenderContext.h"

namespace {

void BM_UpdateViewMatrix(benchmark::State& state) {
    BuildMathTables();
    InitObjectManager(0, 1, 1, 1, -4100, -4100, -2000, 8100, 8100, 7000);
    CameraObject* cam = nullptr;
    CreateCamera(&cam, "bench camera", nullptr);
    SetActiveCamera(cam);
    Matrix4 turn;
    SetRotationMatrixZ(&turn, 0.4f);
    // The turn and offset give the camera a transform that is not the identity.
    SetSceneObjectMatrix(cam->object, turn.m);
    SetSceneObjectPosition(cam->object, 120, 80, 15);
    RenderContext ctx{};
    // The fast floating-point mode covers the timed loop alone and is left before teardown.
    EnterFastFpu();
    for (auto _ : state) {
        UpdateViewMatrix(&ctx);
        benchmark::DoNotOptimize(ctx);
    }
    LeaveFastFpu();
    // Teardown runs in reverse order of creation: the camera goes while the object manager still
    // exists.
    DestroyCamera(cam);
    ShutdownObjectManager();
}

} // namespace

BENCHMARK(BM_UpdateViewMatrix);
