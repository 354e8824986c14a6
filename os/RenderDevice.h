// The 3D display device: the driver, the display surfaces, the 3D device that
// draws transformed-and-lit triangles into the back buffer, textures, off-screen
// 2D surfaces and read-back. The display framework and the render back-end talk
// only to this interface; the real one draws with OpenGL (os/gl/GlRenderDevice.h),
// tests use os/RecordingRenderDevice.h.
//
// Conventions: every operation that can fail returns a 32-bit status, 0 for
// success, negative for failure (the codes below). Screen coordinates are pixels
// of the back buffer, y down, pixel centres on integer coordinates. Render states
// are passed by their classic 3D-API numbers (RS_* below) with the classic values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

class Window;

// ---------------------------------------------------------------- statuses
inline constexpr int32_t kRenderOk = 0;
inline constexpr int32_t kRenderFail = static_cast<int32_t>(0x80004005u);            // generic failure
inline constexpr int32_t kRenderInvalidArg = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t kRenderOutOfMemory = static_cast<int32_t>(0x8007000Eu);
inline constexpr int32_t kRenderOutOfVideoMemory = static_cast<int32_t>(0x8876017Cu);
inline constexpr int32_t kRenderSurfaceLost = static_cast<int32_t>(0x887601C2u);
inline constexpr int32_t kRenderNotFound = static_cast<int32_t>(0x887600FFu);

// ---------------------------------------------------------------- ids
// 16-byte identifiers of drivers and devices. All zero names the primary driver.
struct Guid {
    std::array<uint8_t, 16> bytes{};
    bool IsZero() const {
        for (uint8_t b : bytes) {
            if (b != 0) return false;
        }
        return true;
    }
    friend bool operator==(const Guid&, const Guid&) = default;
};

// Fixed identifiers of the devices a driver may offer.
extern const Guid kNullDeviceGuid;       // a device that draws nothing (skipped by enumeration)
extern const Guid kRgbDeviceGuid;        // the software RGB rasteriser
extern const Guid kReferenceDeviceGuid;  // the reference rasteriser
extern const Guid kHardwareDeviceGuid;   // the accelerated device (the GL device)

// ---------------------------------------------------------------- vertices
// Transformed-and-lit vertex, 32 bytes, the only layout the device draws.
struct TLVertex {
    float x, y;         // screen position in pixels
    float z;            // depth 0 (near) .. 1 (far)
    float rhw;          // reciprocal of the homogeneous w
    uint32_t diffuse;   // ARGB
    uint32_t specular;  // ARGB; the alpha byte is the vertex fog factor (255 = no fog)
    float u, v;
};
static_assert(sizeof(TLVertex) == 32, "TLVertex must stay 32 bytes");

// Primitive types (classic numbering).
inline constexpr uint32_t PT_TRIANGLELIST = 4;
inline constexpr uint32_t PT_TRIANGLESTRIP = 5;
inline constexpr uint32_t PT_TRIANGLEFAN = 6;

// ---------------------------------------------------------------- render states
// State numbers.
inline constexpr uint32_t RS_TEXTUREADDRESS = 3;
inline constexpr uint32_t RS_TEXTUREPERSPECTIVE = 4;
inline constexpr uint32_t RS_ZENABLE = 7;
inline constexpr uint32_t RS_FILLMODE = 8;
inline constexpr uint32_t RS_SHADEMODE = 9;
inline constexpr uint32_t RS_ZWRITEENABLE = 14;
inline constexpr uint32_t RS_ALPHATESTENABLE = 15;
inline constexpr uint32_t RS_TEXTUREMAG = 17;
inline constexpr uint32_t RS_TEXTUREMIN = 18;
inline constexpr uint32_t RS_SRCBLEND = 19;
inline constexpr uint32_t RS_DESTBLEND = 20;
inline constexpr uint32_t RS_TEXTUREMAPBLEND = 21;
inline constexpr uint32_t RS_CULLMODE = 22;
inline constexpr uint32_t RS_ZFUNC = 23;
inline constexpr uint32_t RS_ALPHAREF = 24;
inline constexpr uint32_t RS_ALPHAFUNC = 25;
inline constexpr uint32_t RS_DITHERENABLE = 26;
inline constexpr uint32_t RS_ALPHABLENDENABLE = 27;
inline constexpr uint32_t RS_FOGENABLE = 28;
inline constexpr uint32_t RS_SPECULARENABLE = 29;
inline constexpr uint32_t RS_FOGCOLOR = 34;
inline constexpr uint32_t RS_COLORKEYENABLE = 41;
inline constexpr uint32_t RS_TEXTUREADDRESSU = 44;
inline constexpr uint32_t RS_TEXTUREADDRESSV = 45;
inline constexpr uint32_t RS_FLUSHBATCH = 50;
inline constexpr uint32_t kRenderStateCount = 256;  // states at or above this are ignored

// Values.
inline constexpr uint32_t CMP_NEVER = 1, CMP_LESS = 2, CMP_EQUAL = 3, CMP_LESSEQUAL = 4,
                          CMP_GREATER = 5, CMP_NOTEQUAL = 6, CMP_GREATEREQUAL = 7, CMP_ALWAYS = 8;
inline constexpr uint32_t BLEND_ZERO = 1, BLEND_ONE = 2, BLEND_SRCCOLOR = 3, BLEND_INVSRCCOLOR = 4,
                          BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6, BLEND_DESTALPHA = 7,
                          BLEND_INVDESTALPHA = 8, BLEND_DESTCOLOR = 9, BLEND_INVDESTCOLOR = 10;
inline constexpr uint32_t CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3;
inline constexpr uint32_t FILTER_NEAREST = 1, FILTER_LINEAR = 2, FILTER_MIPNEAREST = 3,
                          FILTER_MIPLINEAR = 4, FILTER_LINEARMIPNEAREST = 5, FILTER_LINEARMIPLINEAR = 6;
inline constexpr uint32_t TBLEND_DECAL = 1, TBLEND_MODULATE = 2, TBLEND_DECALALPHA = 3,
                          TBLEND_MODULATEALPHA = 4;
inline constexpr uint32_t TADDRESS_WRAP = 1, TADDRESS_MIRROR = 2, TADDRESS_CLAMP = 3;
inline constexpr uint32_t SHADE_FLAT = 1, SHADE_GOURAUD = 2;
inline constexpr uint32_t FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3;

// The state every device starts a display with.
uint32_t DefaultRenderState(uint32_t state);

// ---------------------------------------------------------------- descriptions
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A display mode: size, refresh rate (0 = default) and bits per pixel.
struct DisplayModeDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    uint32_t bitsPerPixel = 0;
    friend bool operator==(const DisplayModeDesc&, const DisplayModeDesc&) = default;
};

// What a driver's display hardware (or its emulation layer) can do.
struct DriverCaps {
    bool has3D = false;              // 3D acceleration
    bool canRenderWindowed = false;  // can render into a window on the desktop
    uint64_t totalVideoMemory = 0;   // bytes
    uint64_t freeVideoMemory = 0;    // bytes
};

// What a driver that does not say how much video memory it has reports.
inline constexpr uint64_t kUnreportedVideoMemory = 256ull << 20;

// Bits of DeviceDesc::renderDepths and zBufferDepths.
inline constexpr uint32_t kDepth8 = 1u << 0, kDepth16 = 1u << 1, kDepth24 = 1u << 2, kDepth32 = 1u << 3;
// Bits of DeviceDesc::filterCaps (one per FILTER_* value).
inline constexpr uint32_t FilterCapBit(uint32_t filter) { return 1u << filter; }
inline constexpr uint32_t kAllFilterCaps = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6);
// DeviceDesc::colourModel.
inline constexpr uint32_t kColourModelMono = 1, kColourModelRgb = 2;
// DeviceDesc::flags: non-zero when the description is filled in; bit 0 marks
// the description of accelerated hardware.
inline constexpr uint32_t kDeviceDescHardware = 1u << 0;
inline constexpr uint32_t kDeviceDescFilled = 1u << 1;

// What a 3D device can do (one description for the hardware, one for software).
struct DeviceDesc {
    uint32_t flags = 0;            // 0: the description is empty
    uint32_t colourModel = 0;
    uint32_t renderDepths = 0;     // kDepth* bits of the display depths it renders to
    uint32_t zBufferDepths = 0;    // kDepth* bits
    bool hiddenSurfaceRemoval = false;  // removes hidden surfaces without a Z-buffer
    bool vertexFog = false;
    uint32_t alphaCompareCaps = 0;  // bit (1 << CMP_x) per supported alpha function
    uint32_t zCompareCaps = 0;      // bit (1 << CMP_x) per supported depth function
    uint32_t filterCaps = 0;        // FilterCapBit(FILTER_x)
    bool powerOfTwoTextures = false;
    bool squareTextures = false;
    bool perspectiveCorrect = false;
    uint32_t maxTextureSize = 0;
    uint32_t deviceIdentifier = 0;  // chip identifier of the display adapter (0 = none known)
};

struct DeviceInfo {
    Guid guid;
    std::string description;
    std::string name;
    DeviceDesc hardware;  // flags 0 when the device has no hardware description
    DeviceDesc software;
};

struct DriverInfo {
    Guid guid;              // all zero for the primary display driver
    std::string description;
    std::string name;
    DriverCaps hardwareCaps;
    DriverCaps emulationCaps;
    uintptr_t monitor = 0;
    std::vector<DeviceInfo> devices;
    std::vector<DisplayModeDesc> modes;  // the display modes of the driver, in order
};

// A Z-buffer format a device offers.
struct ZBufferFormat {
    bool isZBuffer = true;
    uint32_t depthBits = 16;
};

// Texture pixel formats (16 bits per texel). Masks give the bit layout of a texel.
enum class TextureFormat : uint32_t { RGB565 = 0, ARGB1555 = 1, ARGB4444 = 2 };

struct TextureFormatInfo {
    TextureFormat format;
    uint32_t bitsPerTexel;
    uint32_t redMask, greenMask, blueMask, alphaMask;
};
// The formats of the three texture types, in the order a device offers them.
const std::vector<TextureFormatInfo>& TextureFormats();
const TextureFormatInfo& GetTextureFormatInfo(TextureFormat format);

// Texture and surface names; 0 is none.
using TextureId = uint32_t;
using SurfaceId = uint32_t;

struct TextureDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    TextureFormat format = TextureFormat::RGB565;
    uint32_t mipLevels = 1;  // levels of the chain, each half the size of the last (at least 1x1)
};

// A locked texture level: 16-bit texels, pitch in bytes.
struct TextureLock {
    uint16_t* texels = nullptr;
    uint32_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// A locked 2D surface: 32-bit pixels 0xAARRGGBB (alpha ignored), pitch in bytes.
struct SurfaceLock {
    uint32_t* pixels = nullptr;
    uint32_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Bits of Clear's flags.
inline constexpr uint32_t kClearTarget = 1u << 0;
inline constexpr uint32_t kClearZBuffer = 1u << 1;

// Bits of DrawIndexed's flags.
inline constexpr uint32_t kDrawNoClip = 1u << 4;

// The device's own drivers, devices, modes and desktop (the GL device and the
// recording device's default).
const std::vector<DriverInfo>& DefaultDisplayDrivers();
DeviceDesc DefaultHardwareDeviceDesc();

// ---------------------------------------------------------------- the device
class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    // ---- enumeration
    // The drivers of the machine with their devices and modes. False when the
    // display library is not available at all.
    virtual bool EnumerateDrivers(std::vector<DriverInfo>& out) = 0;
    // The desktop's current mode (bits per pixel of the desktop).
    virtual DisplayModeDesc GetDesktopMode() = 0;

    // ---- creation, in the order the display framework calls them
    // Opens the driver (nullptr or all zero = primary).
    virtual int32_t OpenDriver(const Guid* driverGuid) = 0;
    // Binds the driver to the window: full screen takes the whole screen, else
    // the display runs in the window. A null window is allowed for tests: the
    // device then uses a hidden window of its own.
    virtual int32_t SetCooperativeLevel(Window* window, bool fullScreen) = 0;
    // Finds a 3D device of the open driver.
    virtual int32_t FindDevice(const Guid& deviceGuid, DeviceInfo& out) = 0;
    // Z-buffer formats of a device, in the order offered.
    virtual std::vector<ZBufferFormat> EnumZBufferFormats(const Guid& deviceGuid) = 0;
    // Full screen only: the display mode to show.
    virtual int32_t SetDisplayMode(const DisplayModeDesc& mode) = 0;
    // The mode the display runs in now (desktop mode when windowed).
    virtual DisplayModeDesc GetDisplayMode() = 0;
    // The size of the window's drawable area in pixels.
    virtual void GetWindowClientSize(uint32_t& width, uint32_t& height) = 0;
    // The front surface; flipping = full-screen page flipping.
    virtual int32_t CreatePrimarySurface(bool flipping) = 0;
    virtual int32_t CreateClipper() = 0;
    // The back buffer (render target) of the given size.
    virtual int32_t CreateBackBuffer(uint32_t width, uint32_t height) = 0;
    virtual int32_t CreateDepthBuffer(const ZBufferFormat& format) = 0;
    virtual int32_t CreateDevice3D(const Guid& deviceGuid) = 0;
    virtual int32_t CreateViewport() = 0;
    // Releases, each only when present; ReleaseDevice3D returns the references left (0).
    virtual void ReleaseViewport() = 0;
    virtual uint32_t ReleaseDevice3D() = 0;
    virtual void ReleaseBackBuffer() = 0;
    virtual void ReleaseDepthBuffer() = 0;
    virtual void ReleasePrimarySurface() = 0;
    virtual void ReleaseClipper() = 0;
    virtual void ReleaseDriver() = 0;  // also returns the screen to the desktop
    virtual bool HasDepthBuffer() = 0;

    // ---- presentation
    // Shows sourceRect of the back buffer in the window (scaled, keeping the
    // aspect) and keeps a copy as the front buffer.
    virtual int32_t Present(const Rect& sourceRect, bool waitVsync) = 0;

    // ---- lost surfaces (never happen on their own; injected for tests)
    // On: every surface reports lost and restores fail. Off: restores succeed
    // again; each surface stays lost until restored (content then undefined).
    virtual void SetLostSwitch(bool on) = 0;
    virtual bool IsPrimaryLost() = 0;
    virtual int32_t RestorePrimary() = 0;
    virtual bool IsDepthBufferLost() = 0;
    virtual int32_t RestoreDepthBuffer() = 0;

    // ---- the scene
    virtual int32_t BeginScene() = 0;   // kRenderSurfaceLost while the back buffer is lost
    virtual int32_t EndScene() = 0;
    // The viewport rectangle: drawing and clears are clipped to it.
    virtual int32_t SetViewport(const Rect& rect) = 0;
    virtual Rect GetViewport() = 0;
    // Clears rect (clipped to the viewport) of the colour and/or depth buffer.
    virtual int32_t Clear(const Rect& rect, uint32_t flags, uint32_t argb, float z) = 0;
    virtual int32_t SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual uint32_t GetRenderState(uint32_t state) = 0;
    // Indexed triangles (PT_*) of TLVertex with 16-bit indices. Indices outside
    // the vertex array and vertices with a zero or non-finite rhw drop their
    // triangle; a negative rhw is behind the eye and is clipped.
    virtual int32_t DrawIndexed(uint32_t primitiveType, const TLVertex* vertices, uint32_t vertexCount,
                                const uint16_t* indices, uint32_t indexCount, uint32_t flags) = 0;

    // ---- textures (stage 0 only)
    virtual const std::vector<TextureFormatInfo>& EnumTextureFormats() = 0;
    // 0 on failure (bad size or format).
    virtual TextureId CreateTexture(const TextureDesc& desc) = 0;
    virtual void DestroyTexture(TextureId id) = 0;
    virtual int32_t LockTexture(TextureId id, uint32_t level, TextureLock& out) = 0;
    virtual int32_t UnlockTexture(TextureId id, uint32_t level) = 0;
    // Copies a whole level from texels with the given pitch in bytes.
    virtual int32_t UploadTexture(TextureId id, uint32_t level, const uint16_t* texels, uint32_t pitch) = 0;
    // 0 = no texture. kRenderSurfaceLost when the texture was lost (it must be made again).
    virtual int32_t SetTexture(uint32_t stage, TextureId id) = 0;
    virtual bool IsTextureLost(TextureId id) = 0;

    // ---- off-screen 2D surfaces
    virtual SurfaceId CreateSurface(uint32_t width, uint32_t height) = 0;  // 0 on failure
    virtual void DestroySurface(SurfaceId id) = 0;
    virtual int32_t LockSurface(SurfaceId id, SurfaceLock& out) = 0;
    virtual int32_t UnlockSurface(SurfaceId id) = 0;
    virtual bool IsSurfaceLost(SurfaceId id) = 0;
    virtual int32_t RestoreSurface(SurfaceId id) = 0;
    // Stretched copies; a null rectangle means the whole surface. Destination 0
    // is the back buffer: the copy bypasses depth, blending and the viewport.
    virtual int32_t BlitSurface(SurfaceId source, const Rect* sourceRect, SurfaceId destination,
                                const Rect* destRect) = 0;
    // Copies the front buffer (the last frame shown) into a surface, scaled to its size.
    virtual int32_t CaptureFrontToSurface(SurfaceId destination) = 0;

    // ---- read-back (rows top first)
    // Colour of the back buffer as 0xFFRRGGBB.
    virtual int32_t ReadColour(const Rect& rect, uint32_t* out) = 0;
    // Depth 0..1 of the depth buffer.
    virtual int32_t ReadDepth(const Rect& rect, float* out) = 0;
    // The last frame shown (the front buffer), 0xFFRRGGBB.
    virtual int32_t CaptureFrame(std::vector<uint32_t>& out, uint32_t& width, uint32_t& height) = 0;

    // ---- counters
    virtual uint32_t FramesPresented() = 0;
};

}  // namespace os
