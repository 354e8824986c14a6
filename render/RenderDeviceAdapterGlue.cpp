// The display glue of start-up and the frame loops, and the fixed render
// states of every frame.
#include <string>

#include "os/Paths.h"
#include "os/Services.h"
#include "os/Window.h"
#include "render/DynamicLights.h"
#include "render/Projection.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackendDisplay.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Screenshot.h"
#include "base/AppState.h"
#include "base/ConfigRecord.h"

int32_t ScreenshotRequested = 0;
DisplayGlue gDisplayGlue;

static ViewSizeListener gViewSizeListener = nullptr;

ViewSizeListener SetViewSizeListener(ViewSizeListener listener) {
    const ViewSizeListener previous = gViewSizeListener;
    gViewSizeListener = listener;
    // The stored size starts at 640 x 480, so a listener registered before StartDisplay is called
    // at once too, with those values.
    if (listener && gDisplayGlue.viewWidth > 0 && gDisplayGlue.viewHeight > 0)
        listener(gDisplayGlue.viewWidth, gDisplayGlue.viewHeight);
    return previous;
}

static void TellViewSize(int32_t width, int32_t height) {
    if (gViewSizeListener) gViewSizeListener(width, height);
}

int32_t StartDisplay() {
    const int32_t status =
        StartRenderDevice(AppState.displayDriver, AppState.displayDevice, 640, 480, 16, AppState.window, 0);
    // On failure the error is shown and nothing further is set up: no quad batch, no light pool,
    // and the listener is not told a size.
    if (status != 0) {
        BackendShowDisplayError(status);
        return status;
    }
    SetCurrentViewportRect(0, 0, 640, 480);
    gDisplayGlue.viewportSlot = 0;
    TellViewSize(640, 480);
    gDisplayGlue.viewWidth = 640;
    gDisplayGlue.viewHeight = 480;
    InitQuadBatch(&gRenderDeviceAdapter, 256);
    SetQuadBatchScreenSize(640, 480);
    CreateLightPool(LIGHT_POOL_VERTICES, LIGHT_POOL_LIGHTS);
    return 0;
}

int32_t StopDisplay() {
    // Undoes StartDisplay's last steps in reverse order; the render device itself is not stopped
    // here.
    FreeLightPool();
    FreeQuadBatch();
    return 0;
}

int32_t ResizeDisplay(int32_t width, int32_t height) {
    SetQuadBatchScreenSize(width, height);
    // The listener runs before the stored size changes, so it must use its arguments: gDisplayGlue
    // still holds the old size during the call. The device and the viewport are not resized here.
    TellViewSize(width, height);
    gDisplayGlue.viewWidth = width;
    gDisplayGlue.viewHeight = height;
    return 0;
}

void MoveDisplay(int32_t x, int32_t y) { MoveDisplayWindow(x, y); }

// Without an active camera the view is a camera at the origin looking along
// +y with the default projection (90 degrees, near 1, far 2000), so that a
// frame can still be drawn.
static void FillDefaultContext(RenderContext* context) {
    // Static because the context keeps pointers to these matrices after the return. Contexts
    // filled here share them, and the next call rewrites them.
    static Matrix4 camera, view, projection, viewport, viewProjection, screen;
    const int32_t w = gDisplayGlue.viewWidth > 0 ? gDisplayGlue.viewWidth : 640;
    const int32_t h = gDisplayGlue.viewHeight > 0 ? gDisplayGlue.viewHeight : 480;
    const float fov = CAMERA_DEFAULT_FOV, n = CAMERA_DEFAULT_NEAR, f = CAMERA_DEFAULT_FAR;
    SetIdentityMatrix4(&camera);
    SetIdentityMatrix4(&view);
    Matrix4 pv;
    BuildProjectionMatrices(fov, n, f, w, h, &projection, &viewport, &pv);
    MultiplyMatrix4(&projection, &view, &viewProjection);
    // This product, made from pv, is the matrix that SetRenderCamera hands to the adapter for its
    // vertex transforms.
    MultiplyMatrix4(&pv, &view, &screen);
    context->cameraMatrix = &camera;
    context->viewMatrix = &view;
    context->projectionMatrix = &projection;
    context->viewportMatrix = &viewport;
    context->viewProjectionMatrix = &viewProjection;
    context->screenMatrix = &screen;
    context->position = Vec3{0, 0, 0};
    context->viewDirection = Vec4{0, 1, 0, 0};
    context->viewportWidth = w;
    context->viewportHeight = h;
    context->nearDistance = n;
    context->farDistance = f;
    context->fovHorizontal = fov;
}

static CameraViewSource gCameraViewSource = nullptr;

CameraViewSource SetCameraViewSource(CameraViewSource source) {
    const CameraViewSource previous = gCameraViewSource;
    gCameraViewSource = source;
    return previous;
}

void SetRenderCamera(RenderContext* context) {
    if (!context) return;
    // The source is asked first; the default view steps in when there is no source or it returns
    // nonzero.
    if (!gCameraViewSource || gCameraViewSource(context) != 0) FillDefaultContext(context);
    // The adapter keeps the pointer, not a copy, so the matrix must stay alive for as long as
    // vertices are transformed with it.
    gRenderDeviceAdapter.viewProjection = context->screenMatrix;
}

// Texture filters from the bilinear, trilinear and mip-map settings.
static void FilterStates(int32_t* mag, int32_t* min) {
    // Trilinear counts only when bilinear and mip-mapping are both on: min is then 6 instead of 4.
    // With bilinear off, mag is 1 and min depends on mip-mapping alone.
    const bool bilinear = Config.bilinearFiltering != 0, trilinear = Config.trilinearFiltering != 0;
    const bool mips = Config.mipMapping != 0;
    if (bilinear) {
        *mag = 2;
        *min = mips ? (trilinear ? 6 : 4) : 2;
    } else {
        *mag = 1;
        *min = mips ? 3 : 1;
    }
}

int32_t BeginRender() {
    // On failure the window is minimised and no render state is set, so the caller must not draw
    // this frame.
    if (BeginFrame() != 0) {
        if (AppState.window) AppState.window->Minimise();
        return -1;
    }
    ClearZBuffer();
    // Each frame starts from the same states, whatever the last one left behind: opaque (source
    // one, destination zero, blending off), with depth test and depth writes on.
    SetRenderStateCached(RS_SHADEMODE, 2);
    SetRenderStateCached(RS_DITHERENABLE, 1);
    SetRenderStateCached(RS_COLORKEYENABLE, 0);
    SetRenderStateCached(RS_CULLMODE, CULL_CCW);
    SetRenderStateCached(RS_SRCBLEND, BLEND_ONE);
    SetRenderStateCached(RS_DESTBLEND, BLEND_ZERO);
    SetRenderStateCached(RENDERSTATE_UNSORTEDALPHA, 0);
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    SetRenderStateCached(RS_FILLMODE, 3);
    SetRenderStateCached(RS_TEXTUREMAPBLEND, 2);
    int32_t mag = 1, min = 1;
    FilterStates(&mag, &min);
    SetRenderStateCached(RS_TEXTUREMAG, mag);
    SetRenderStateCached(RS_TEXTUREMIN, min);
    SetRenderStateCached(RS_TEXTUREADDRESS, 1);
    SetRenderStateCached(RS_TEXTUREPERSPECTIVE, Config.perspectiveCorrection);
    SetRenderStateCached(RS_ZENABLE, 1);
    SetRenderStateCached(RS_ZWRITEENABLE, 1);
    SetRenderStateCached(RS_ZFUNC, CMP_LESS);
    SetRenderStateCached(RS_FOGENABLE, 0);
    // Cleared along with RS_FOGENABLE; otherwise the transforms would go on writing fog because an
    // earlier frame had enabled it.
    gRenderDeviceAdapter.fogEnabled = 0;
    return 0;
}

void EndRender() {
    EndFrame();
    // Taken after EndFrame, once the frame's drawing is finished. The request is cleared whether
    // or not a file was written, so a failure is not tried again on each frame.
    if (ScreenshotRequested) {
        SaveScreenshot();
        ScreenshotRequested = 0;
    }
}

void SaveScreenshot() {
    if (!GrabsFolderOk || !gRenderState.device) return;
    // The frame the device keeps: the game's own picture, windowed or not.
    int32_t w = gDisplayGlue.viewWidth, h = gDisplayGlue.viewHeight;
    // Keeps the read inside the device's picture: a 1024 x 768 view on an 800 x 600 display is
    // saved as 800 x 600.
    if (w > gRenderState.displayWidth) w = gRenderState.displayWidth;
    if (h > gRenderState.displayHeight) h = gRenderState.displayHeight;
    // The folder is kept the game's way (backslashes, any letter case): the resolver gives its host name.
    std::string folder = GrabsFolder;
    // Without a resolver, or when it answers with an empty path, the folder is used as it stands.
    if (os::PathResolver* paths = os::GetServices().paths) {
        std::string host = paths->Resolve(GrabsFolder);
        if (!host.empty()) folder = std::move(host);
    }
    WriteScreenshotFromDevice(gRenderState.device, folder, w, h);
}
