// A render device for headless tests: it records every call, keeps the state a
// real device would (render states, viewport, textures, surfaces, lost flags),
// fills its colour and depth buffers for clears and blits (triangles are only
// recorded, not drawn) and can be told to fail any call with a chosen status.
#pragma once

#include "os/RenderDevice.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace os {

class RecordingRenderDevice final : public RenderDevice {
public:
    struct Call {
        std::string name;
        std::vector<int64_t> args;
    };
    struct Draw {
        uint32_t primitiveType = 0;
        std::vector<TLVertex> vertices;
        std::vector<uint16_t> indices;
        uint32_t flags = 0;
        TextureId texture = 0;
        std::vector<uint32_t> states;  // every render state at the time of the draw
    };

    RecordingRenderDevice();

    // ---- configuration (set before use)
    std::vector<DriverInfo> drivers;          // DefaultDisplayDrivers() at first
    bool libraryPresent = true;               // false: EnumerateDrivers fails
    DisplayModeDesc desktopMode{1024, 768, 60, 32};
    std::vector<ZBufferFormat> zBufferFormats{{true, 16}, {true, 24}};
    uint32_t windowClientWidth = 640;
    uint32_t windowClientHeight = 480;
    uint32_t device3DReferencesLeft = 0;      // what ReleaseDevice3D reports
    // Calls named here return the status instead of succeeding (once per entry
    // when failOnce is set, else every time).
    std::map<std::string, int32_t> failures;
    bool failOnce = false;

    // ---- what happened
    std::vector<Call> calls;
    std::vector<Draw> draws;
    int Count(const std::string& name) const;
    std::vector<std::string> Names() const;  // call names in order
    void ClearLog() {
        calls.clear();
        draws.clear();
    }

    // ---- state visible to tests
    bool driverOpen = false;
    bool fullScreen = false;
    Window* window = nullptr;
    bool primary = false;
    bool flipping = false;
    bool clipper = false;
    bool device3D = false;
    bool viewportMade = false;
    bool inScene = false;
    uint32_t backWidth = 0, backHeight = 0;
    bool depthBuffer = false;
    ZBufferFormat depthFormat;
    DisplayModeDesc displayMode{};   // set by SetDisplayMode
    bool displayModeSet = false;
    bool lostSwitch = false;
    bool primaryLost = false;
    bool depthLost = false;
    TextureId boundTexture = 0;
    uint32_t framesPresented = 0;
    bool lastPresentVsync = false;
    Rect lastPresentRect{};
    std::vector<uint32_t> colour;   // back buffer 0xFFRRGGBB, backWidth x backHeight
    std::vector<float> depth;
    std::vector<uint32_t> front;    // the last frame shown
    uint32_t frontWidth = 0, frontHeight = 0;

    struct Texture {
        TextureDesc desc;
        std::vector<std::vector<uint16_t>> levels;
        std::vector<bool> locked;
        bool lost = false;
        uint32_t uploads = 0;
    };
    struct Surface {
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> pixels;
        bool locked = false;
        bool lost = false;
    };
    std::map<TextureId, Texture> textures;
    std::map<SurfaceId, Surface> surfaces;

    // ---- RenderDevice
    bool EnumerateDrivers(std::vector<DriverInfo>& out) override;
    DisplayModeDesc GetDesktopMode() override;
    int32_t OpenDriver(const Guid* driverGuid) override;
    int32_t SetCooperativeLevel(Window* window, bool fullScreen) override;
    int32_t FindDevice(const Guid& deviceGuid, DeviceInfo& out) override;
    std::vector<ZBufferFormat> EnumZBufferFormats(const Guid& deviceGuid) override;
    int32_t SetDisplayMode(const DisplayModeDesc& mode) override;
    DisplayModeDesc GetDisplayMode() override;
    void GetWindowClientSize(uint32_t& width, uint32_t& height) override;
    int32_t CreatePrimarySurface(bool flipping) override;
    int32_t CreateClipper() override;
    int32_t CreateBackBuffer(uint32_t width, uint32_t height) override;
    int32_t CreateDepthBuffer(const ZBufferFormat& format) override;
    int32_t CreateDevice3D(const Guid& deviceGuid) override;
    int32_t CreateViewport() override;
    void ReleaseViewport() override;
    uint32_t ReleaseDevice3D() override;
    void ReleaseBackBuffer() override;
    void ReleaseDepthBuffer() override;
    void ReleasePrimarySurface() override;
    void ReleaseClipper() override;
    void ReleaseDriver() override;
    bool HasDepthBuffer() override { return depthBuffer; }
    int32_t Present(const Rect& sourceRect, bool waitVsync) override;
    void SetLostSwitch(bool on) override;
    bool IsPrimaryLost() override { return primaryLost; }
    int32_t RestorePrimary() override;
    bool IsDepthBufferLost() override { return depthBuffer && depthLost; }
    int32_t RestoreDepthBuffer() override;
    int32_t BeginScene() override;
    int32_t EndScene() override;
    int32_t SetViewport(const Rect& rect) override;
    Rect GetViewport() override { return viewport_; }
    int32_t Clear(const Rect& rect, uint32_t flags, uint32_t argb, float z) override;
    int32_t SetRenderState(uint32_t state, uint32_t value) override;
    uint32_t GetRenderState(uint32_t state) override;
    int32_t DrawIndexed(uint32_t primitiveType, const TLVertex* vertices, uint32_t vertexCount,
                        const uint16_t* indices, uint32_t indexCount, uint32_t flags) override;
    const std::vector<TextureFormatInfo>& EnumTextureFormats() override;
    TextureId CreateTexture(const TextureDesc& desc) override;
    void DestroyTexture(TextureId id) override;
    int32_t LockTexture(TextureId id, uint32_t level, TextureLock& out) override;
    int32_t UnlockTexture(TextureId id, uint32_t level) override;
    int32_t UploadTexture(TextureId id, uint32_t level, const uint16_t* texels, uint32_t pitch) override;
    int32_t SetTexture(uint32_t stage, TextureId id) override;
    bool IsTextureLost(TextureId id) override;
    SurfaceId CreateSurface(uint32_t width, uint32_t height) override;
    void DestroySurface(SurfaceId id) override;
    int32_t LockSurface(SurfaceId id, SurfaceLock& out) override;
    int32_t UnlockSurface(SurfaceId id) override;
    bool IsSurfaceLost(SurfaceId id) override;
    int32_t RestoreSurface(SurfaceId id) override;
    int32_t BlitSurface(SurfaceId source, const Rect* sourceRect, SurfaceId destination,
                        const Rect* destRect) override;
    int32_t CaptureFrontToSurface(SurfaceId destination) override;
    int32_t ReadColour(const Rect& rect, uint32_t* out) override;
    int32_t ReadDepth(const Rect& rect, float* out) override;
    int32_t CaptureFrame(std::vector<uint32_t>& out, uint32_t& width, uint32_t& height) override;
    uint32_t FramesPresented() override { return framesPresented; }

private:
    void Log(const char* name, std::vector<int64_t> args = {});
    // The injected status of a call, or 0.
    int32_t Injected(const char* name);

    std::vector<uint32_t> states_;
    Rect viewport_{};
    TextureId nextTexture_ = 1;
    SurfaceId nextSurface_ = 1;
};

}  // namespace os
