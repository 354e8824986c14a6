// The procedural layer between the render-device adapter and the display
// framework's device: start, stop and mode change, viewport slots, three
// render states cached in a lazily applied flag word, indexed triangle
// drawing with deferred depth-sorted alpha triangles, and frames with
// recovery from lost surfaces.
#pragma once

#include <cstdint>
#include <vector>

#include "os/RenderDevice.h"

struct TextureRecord;

// Number 1..512 of a reference-counted named texture; 0 = none.
using TextureHandle = int32_t;
constexpr int32_t MAX_TEXTURE_HANDLES = 512;

// The one vertex layout the back-end draws (32 bytes): x, y in pixels, z
// 0..1, rhw, diffuse ARGB, specular ARGB whose alpha byte is the fog factor,
// u, v. The device takes it as it is.
using TLVertex = os::TLVertex;

// Render-state numbers the game uses (the classic 3D API's numbering).
constexpr int32_t RS_TEXTUREADDRESS = 3;
constexpr int32_t RS_TEXTUREPERSPECTIVE = 4;
constexpr int32_t RS_ZENABLE = 7;
constexpr int32_t RS_FILLMODE = 8;
constexpr int32_t RS_SHADEMODE = 9;
constexpr int32_t RS_ZWRITEENABLE = 14;
constexpr int32_t RS_ALPHATESTENABLE = 15;
constexpr int32_t RS_TEXTUREMAG = 17;
constexpr int32_t RS_TEXTUREMIN = 18;
constexpr int32_t RS_SRCBLEND = 19;
constexpr int32_t RS_DESTBLEND = 20;
constexpr int32_t RS_TEXTUREMAPBLEND = 21;
constexpr int32_t RS_CULLMODE = 22;
constexpr int32_t RS_ZFUNC = 23;
constexpr int32_t RS_ALPHAREF = 24;
constexpr int32_t RS_ALPHAFUNC = 25;
constexpr int32_t RS_DITHERENABLE = 26;
constexpr int32_t RS_ALPHABLENDENABLE = 27;
constexpr int32_t RS_FOGENABLE = 28;
constexpr int32_t RS_COLORKEYENABLE = 41;
constexpr int32_t RS_FLUSHBATCH = 50;
// Private: alpha blending on the device for the following immediate draws.
constexpr int32_t RENDERSTATE_UNSORTEDALPHA = 666;

// Values of those states.
constexpr int32_t CULL_NONE = 1;
constexpr int32_t CULL_CCW = 3;
constexpr int32_t CMP_LESS = 2;
constexpr int32_t CMP_GREATEREQUAL = 7;
constexpr int32_t CMP_ALWAYS = 8;
constexpr int32_t BLEND_ZERO = 1;
constexpr int32_t BLEND_ONE = 2;
constexpr int32_t BLEND_SRCALPHA = 5;
constexpr int32_t BLEND_INVSRCALPHA = 6;

constexpr int32_t PRIMITIVE_TRIANGLELIST = 4;

// Flag word bits (pending and applied).
constexpr uint32_t RFLAG_CULL_CCW = 1;
constexpr uint32_t RFLAG_COLOUR_KEY = 4;
constexpr uint32_t RFLAG_UNSORTED_ALPHA = 8;

// DrawIndexedTriangles flags bit: the vertices need no clipping.
constexpr uint32_t DRAW_NO_CLIP = 4;

constexpr int32_t VIEWPORT_SLOTS = 256;
// Triangles one flush batch may hold: the pre-built index list covers it.
constexpr int32_t ALPHA_BATCH_TRIANGLES = 10000;
constexpr int32_t ALPHA_BATCH_VERTICES = ALPHA_BATCH_TRIANGLES * 3;

// Platform codes that pass through.
constexpr int32_t E_OUTOFMEMORY_CODE = static_cast<int32_t>(0x8007000E);
constexpr int32_t E_INVALIDARG_CODE = static_cast<int32_t>(0x80070057);
constexpr int32_t E_FAIL_CODE = static_cast<int32_t>(0x80004005);
constexpr int32_t DDERR_NOTFOUND_CODE = static_cast<int32_t>(0x887600FF);
constexpr int32_t DDERR_SURFACELOST_CODE = static_cast<int32_t>(0x887601C2);

// Device identifiers with quirks.
constexpr uint32_t DEVICE_ID_PLAIN_TEXTURES = 0x3D07;
constexpr uint32_t DEVICE_ID_NO_ALPHA_KEY = 0x4742;

struct ViewportRect {
    int32_t left, top, right, bottom;
};

struct DeferredAlphaTriangle {
    TLVertex corners[3];
    TextureHandle texture;
};

struct AlphaSortKey {
    float key;
    int32_t index;
};

// Stage 0 holds no known texture (after a device change).
constexpr TextureHandle BOUND_UNKNOWN = -1;

struct RenderState {
    int32_t framework = 0;  // 1 while the display objects exist
    os::RenderDevice* device = nullptr;
    int32_t windowedAllowed = 0;
    os::Window* window = nullptr;
    int32_t displayWidth = 0, displayHeight = 0, displayBits = 0;
    int32_t screenWidth = 0, screenHeight = 0;
    int32_t windowX = 0, windowY = 0;
    ViewportRect viewportSlots[VIEWPORT_SLOTS] = {};
    int32_t currentSlot = 0;
    int32_t trianglesThisFrame = 0;
    uint32_t pendingFlags = 0, appliedFlags = 0;
    int32_t deferAlpha = 0;
    // Deferred triangles: allocated once, grown when a frame needs more.
    std::vector<DeferredAlphaTriangle> deferred;
    std::vector<AlphaSortKey> sortKeys;
    int32_t deferredCount = 0;
    std::vector<TLVertex> batchVertices;
    std::vector<uint16_t> sequentialIndices;
    int32_t alphaTestColourKey = 0;
    int32_t plainTextureWithoutMips = 0;
    int32_t vertexFogSupported = 0;
    int32_t displayGeneration = 0;
};

extern RenderState gRenderState;
// Added to every deferred triangle's depth key (2.0 while water is drawn).
extern float AlphaDepthBias;

// For the texture module, which keeps its own state: the device in use (none
// between displays), whether alpha triangles are being deferred, and a
// released texture dropped from the deferred triangles.
os::RenderDevice* RenderDeviceInUse();
bool AlphaTrianglesDeferred();
void ForgetDeferredTexture(TextureHandle handle);

int32_t StartRenderDevice(const uint8_t* driverGuid, const uint8_t* deviceGuid, int32_t width, int32_t height,
                          int32_t bits, os::Window* window, int32_t unused);
void StopRenderDevice();
int32_t CreateDisplayForWindow(os::Window* window);
int32_t SetDisplayMode(int32_t width, int32_t height, int32_t bits);
int32_t SetScreenSize(int32_t width, int32_t height);
int32_t GetScreenSize(int32_t* width, int32_t* height);
int32_t SetCurrentViewportRect(int32_t x, int32_t y, int32_t width, int32_t height);
int32_t SetViewportSlotRect(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height);
int32_t SelectViewportSlot(int32_t slot);
int32_t SetRenderStateCached(int32_t state, int32_t value);
int32_t DrawIndexedTriangles(int32_t primitiveType, int32_t vertexCount, const TLVertex* vertices,
                             int32_t indexCount, const uint16_t* indices, uint32_t flags);
int32_t ClearZBuffer();
// Fills the whole screen with one colour (a frame with nothing behind it).
int32_t ClearBackBuffer(uint32_t argb);
int32_t BeginFrame();
int32_t EndFrame();
int32_t PresentFrame();
int32_t FlushAlphaTriangles();
// Sort order of deferred triangles: farthest (largest key) first; a total
// order over all float keys, NaN counted as farthest.
bool CompareAlphaKeys(const AlphaSortKey& a, const AlphaSortKey& b);
int32_t MoveDisplayWindow(int32_t x, int32_t y);
// A drawing context on the render target: its pixels (0xFFRRGGBB, rows top
// first) read back at GetBackBufferDC; when the user marks it modified, they
// are written back at ReleaseBackBufferDC.
struct BackBufferDC {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    bool modified = false;
};
int32_t GetBackBufferDC(BackBufferDC** dc);
int32_t ReleaseBackBufferDC(BackBufferDC* dc);

// The vsync setting of the settings record (1 = wait for the vertical blank).
int32_t GetVsyncSetting();
