// The one object through which all 3D and 2D drawing goes: the back-end,
// the textures numbered in the current texture table, the surface images,
// and the vertex transform with vertex fog. Also the display glue that
// start-up and the frame loops call, and the screenshot file.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Maths.h"
#include "render/RenderBackend.h"

class DataStream;
struct ImageBuffer;
struct RenderContext;
struct SurfaceImage;
struct SurfaceRect;
namespace os {
class Window;
}

// Numbered texture slots of one module: number n is slots[n - 1]; count is
// the number of filled slots.
struct TextureTable {
    int32_t count = 0;
    std::vector<TextureHandle> slots;
    explicit TextureTable(int32_t capacity = 0) : slots(static_cast<size_t>(capacity > 0 ? capacity : 0), 0) {}
    int32_t Capacity() const { return static_cast<int32_t>(slots.size()); }
};

constexpr int32_t ADAPTER_TABLE_SLOTS = 1023;

// TransformVertices flags.
constexpr uint32_t TRANSFORM_LIGHT = 1;       // dynamic lights colour the vertices
constexpr uint32_t TRANSFORM_KEEP_DIFFUSE = 2;  // the caller's diffuse values stay

class RenderDeviceAdapter {
public:
    RenderDeviceAdapter();
    virtual ~RenderDeviceAdapter() = default;

    /* 0 */ virtual int32_t DrawIndexedTriangles(int32_t primitiveType, int32_t vertexCount, const TLVertex* vertices,
                                                 int32_t indexCount, const uint16_t* indices, uint32_t flags);
    // The list: a group count, then per group the byte offset of its first
    // vertex, a count k and k byte offsets of vertices at the same position.
    /* 1 */ virtual int32_t TransformVertexList(const Matrix4* objectMatrix, TLVertex* out, int32_t count,
                                                const void* in, uint32_t flags, const int32_t* list);
    /* 2 */ virtual int32_t TransformVertices(const Matrix4* objectMatrix, TLVertex* out, int32_t count,
                                              const void* in, uint32_t flags);
    /* 3 */ virtual int32_t SetRenderState(int32_t state, int32_t value);
    /* 4 */ virtual int32_t SetTexture(int32_t number);
    /* 5 */ virtual void SetDiffuseColour(uint32_t argb);
    /* 6 */ virtual int32_t DoNothing();
    /* 7 */ virtual int32_t DoNothing7(int32_t);
    /* 8 */ virtual int32_t DoNothing8(int32_t);
    /* 9 */ virtual int32_t CreateTextureFromStream(DataStream* stream, int32_t* number, int32_t noMips,
                                                    int32_t halfSize);
    /* 10 */ virtual int32_t LoadTexture(const char* name, ImageBuffer* image, int32_t* number, int32_t noMips);
    /* 11 */ virtual int32_t InvalidateTexture(int32_t number);
    /* 12 */ virtual int32_t InvalidateAllTextures();
    /* 13 */ virtual int32_t SetTextureAlpha(int32_t number, ImageBuffer* alpha, int32_t smoothAlpha);
    /* 14 */ virtual int32_t ReleaseTexture(int32_t number);
    /* 15 */ virtual void ReleaseAllTextures();
    /* 16 */ virtual int32_t BeginFrame();
    /* 17 */ virtual int32_t ClearZBuffer();
    /* 18 */ virtual int32_t EndFrame();
    /* 19 */ virtual int32_t PresentFrame();
    /* 20 */ virtual int32_t FlushAlphaTriangles();
    /* 21 */ virtual int32_t GetScreenSize(int32_t* width, int32_t* height);
    /* 22 */ virtual int32_t GetBackBufferDC(BackBufferDC** dc);
    /* 23 */ virtual int32_t ReleaseBackBufferDC(BackBufferDC* dc);
    /* 24 */ virtual SurfaceImage* CreateBlankSurfaceImage(int32_t width, int32_t height);
    /* 25 */ virtual SurfaceImage* CreateSurfaceImage(ImageBuffer* image);
    /* 26 */ virtual int32_t ReleaseSurfaceImage(SurfaceImage* image);
    /* 27 */ virtual int32_t BlitSurfaceImage(SurfaceImage* source, const SurfaceRect* sourceRect,
                                             SurfaceImage* destination, const SurfaceRect* destRect);
    // destFractions: left, top, right, bottom in fractions of the screen.
    /* 28 */ virtual int32_t BlitSurfaceImageScaled(SurfaceImage* image, const SurfaceRect* sourceRect,
                                                   const float* destFractions);
    /* 29 */ virtual int32_t EnableFog(int32_t on);
    /* 30 */ virtual int32_t SetFogRange(float start, float end);
    /* 31 */ virtual int32_t DoNothing31(int32_t);
    /* 32 */ virtual int32_t DoNothing32(int32_t, int32_t);
    /* 33 */ virtual int32_t DoNothing33(int32_t);
    /* 34 */ virtual int32_t DoNothing34(int32_t);
    /* 35 */ virtual int32_t DoNothing35(int32_t);

    // Slots 4, 9, 10, 11, 14 and 15 on a table the caller names: modules
    // that keep their own texture numbers hand their table with each call
    // (none = the adapter's own table, which the slots above use).
    virtual int32_t SetTableTexture(TextureTable* table, int32_t number);
    int32_t CreateTableTextureFromStream(TextureTable* table, DataStream* stream, int32_t* number, int32_t noMips,
                                         int32_t halfSize);
    int32_t LoadTableTexture(TextureTable* table, const char* name, ImageBuffer* image, int32_t* number,
                             int32_t noMips);
    int32_t InvalidateTableTexture(TextureTable* table, int32_t number);
    int32_t ReleaseTableTexture(TextureTable* table, int32_t number);
    void ReleaseAllTableTextures(TextureTable* table);
    TextureTable* TableOrOwn(TextureTable* table) { return table ? table : &ownTable; }

    float fogStart;
    float fogScale;
    int32_t fogEnabled;
    const Matrix4* viewProjection;
    uint32_t diffuseColour;
    TextureTable ownTable;
};

// Vertex lighting by the dynamic lights: set by the light pool while it has
// lights (none = no lights). Writes the diffuse colour of every output vertex.
using LightVerticesFunction = void (*)(const Matrix4* objectMatrix, float objectRadius, const void* in,
                                       TLVertex* out, int32_t count, int32_t alpha);
extern LightVerticesFunction AdapterLightVertices;

// The one adapter of the program.
extern RenderDeviceAdapter gRenderDeviceAdapter;

// Sets the adapter's fields to their initial values.
void InitRenderDeviceAdapter();

// The display words: the adapter handed to the engine, the viewport slot and
// the 3D view size (also the screenshot size). StartDisplay reads the display
// driver and device GUIDs and the window from AppState.
// The adapter is not kept here: draws take it from their RenderContext.
struct DisplayGlue {
    int32_t viewportSlot = 0;
    int32_t viewWidth = 640;
    int32_t viewHeight = 480;
};
extern DisplayGlue gDisplayGlue;

// Set by the screenshot key bindings; EndRender writes a screenshot and clears it.
extern int32_t ScreenshotRequested;

int32_t StartDisplay();
int32_t StopDisplay();
int32_t ResizeDisplay(int32_t width, int32_t height);
void MoveDisplay(int32_t x, int32_t y);
// Fills the context from the view source (the camera module registers one);
// without a source or a live camera, from a default view.
void SetRenderCamera(RenderContext* context);
// The layer above that owns the cameras hands its view update here; nonzero
// from it means no camera to look through. Returns the previous source.
using CameraViewSource = int32_t (*)(RenderContext* context);
CameraViewSource SetCameraViewSource(CameraViewSource source);
// Told the view size whenever the display changes it, and at once when
// registered after the display has a size. Returns the previous listener.
using ViewSizeListener = int32_t (*)(int32_t width, int32_t height);
ViewSizeListener SetViewSizeListener(ViewSizeListener listener);
int32_t BeginRender();
void EndRender();
void SaveScreenshot();
