// The GL render device's class, shared by its source files (os/gl only).
#pragma once

#include "os/gl/GlRenderDevice.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace os {

// Implements the render device interface on an SDL window and an OpenGL context. Callers name
// textures and surfaces by ids, which lead through two maps to records that pair the pixels in
// main memory with GL objects. Render states are stored as the caller's values, beside a shadow of
// what GL was last given. The simple getters answer from these members without asking GL. GL names
// belong to their context, so the names held here mean nothing once it is destroyed.
class GlRenderDevice final : public RenderDevice {
public:
    explicit GlRenderDevice(const GlRenderDeviceOptions& options);
    ~GlRenderDevice() override;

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
    // GL never gives out 0 as an object name, so 0 stands for no depth buffer.
    bool HasDepthBuffer() override { return depthRb_ != 0; }
    int32_t Present(const Rect& sourceRect, bool waitVsync) override;
    void SetLostSwitch(bool on) override;
    bool IsPrimaryLost() override { return primaryLost_; }
    int32_t RestorePrimary() override;
    // A depth buffer that doesn't exist is never reported as lost, even if the flag is set.
    bool IsDepthBufferLost() override { return depthRb_ != 0 && depthLost_; }
    int32_t RestoreDepthBuffer() override;
    int32_t BeginScene() override;
    int32_t EndScene() override;
    int32_t SetViewport(const Rect& rect) override;
    Rect GetViewport() override { return viewport_; }
    int32_t Clear(const Rect& rect, uint32_t flags, uint32_t argb, float z) override;
    int32_t SetRenderState(uint32_t state, uint32_t value) override;
    uint32_t GetRenderState(uint32_t state) override;
    // Indices are 16 bits wide, so one call can reach no vertex beyond number 65535.
    int32_t DrawIndexed(uint32_t primitiveType, const TLVertex* vertices, uint32_t vertexCount,
                        const uint16_t* indices, uint32_t indexCount, uint32_t flags) override;
    const std::vector<TextureFormatInfo>& EnumTextureFormats() override { return TextureFormats(); }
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
    // The bare pointer carries no size, so the caller must provide the room; CaptureFrame below
    // takes a vector, which can be resized.
    int32_t ReadColour(const Rect& rect, uint32_t* out) override;
    int32_t ReadDepth(const Rect& rect, float* out) override;
    int32_t CaptureFrame(std::vector<uint32_t>& out, uint32_t& width, uint32_t& height) override;
    uint32_t FramesPresented() override { return framesPresented_; }

private:
    // The record has no destructor, so erasing it from the map does not delete its GL texture;
    // that must be done first, with the context current.
    struct Texture {
        TextureDesc desc;
        GLuint gl = 0;
        // The outer index is the level, and each level holds 16-bit texels, the type that
        // UploadTexture takes.
        std::vector<std::vector<uint16_t>> levels;  // what the texture holds, for locks
        std::vector<bool> locked;
        bool lost = false;
    };
    // Its pixels are 32 bits wide, unlike those of a texture, and it has no levels, so one lock
    // flag is enough. As with Texture, the GL objects must be deleted by hand.
    struct Surface {
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> pixels;
        GLuint gl = 0;         // texture copy used for blits to the back buffer
        GLuint fbo = 0;
        // Starts true because a new surface has no GL copy yet.
        bool glStale = true;   // pixels changed since the last upload
        bool locked = false;
        bool lost = false;
    };

    // Context and window (GlRenderDevice.cpp).
    bool EnsureVideo();
    bool MakeContext(SDL_Window* window);
    // GL objects can be deleted only while their context is current, so this has to come before
    // DestroyContext.
    void DestroyGlObjects();
    void DestroyContext();
    void CoverDesktop(SDL_Window* target);
    void MakeCurrent();
    // The vendors' memory extensions, once, through a hidden context when there is none yet.
    bool ProbeVideoMemory(uint64_t* total, uint64_t* available);
    // Both memory figures start at 0, so a separate flag is needed to tell a probe not yet made
    // from one that found nothing.
    bool memoryProbed_ = false;
    bool memoryTold_ = false;
    uint64_t totalMemory_ = 0, freeMemory_ = 0;
    void ReleaseTargets();
    // Drawing (GlDraw.cpp).
    bool BuildProgram();
    void ResetStates();
    void ApplyStates();
    void ApplyScissor(const Rect& r);
    void SetDepthMask(bool on);
    void SetScissorEnabled(bool on);
    void BindBackBuffer();
    // Textures and surfaces (GlTextures.cpp).
    void UploadLevel(Texture& t, uint32_t level);
    bool UploadSurface(Surface& s);
    int32_t ReadFramebuffer(GLuint fbo, const Rect& rect, uint32_t* out);

    GlRenderDeviceOptions options_;
    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;       // the window the context draws to
    SDL_Window* ownWindow_ = nullptr;    // hidden window made when none was given
    SDL_GLContext context_ = nullptr;
    bool driverOpen_ = false;
    bool fullScreen_ = false;
    bool windowIsShells_ = false;
    int windowedW_ = 0, windowedH_ = 0, windowedX_ = 0, windowedY_ = 0;
    DisplayModeDesc mode_{};
    bool modeSet_ = false;
    // Starts at a value that is neither 0 nor 1, SDL's plain intervals for no wait and for one
    // refresh.
    int swapInterval_ = -1;

    // Buffers.
    bool primary_ = false;
    bool clipper_ = false;
    uint32_t width_ = 0, height_ = 0;
    // In GL, framebuffer 0 is the window's own, so 0 in these members can only mean not created.
    GLuint backFbo_ = 0, backColour_ = 0, depthRb_ = 0;
    GLuint frontFbo_ = 0, frontColour_ = 0;
    bool frontValid_ = false;
    uint32_t depthBits_ = 0;
    bool device3D_ = false;
    Rect viewport_{};

    // Lost surfaces.
    bool lostSwitch_ = false;
    bool primaryLost_ = false;
    bool depthLost_ = false;

    // Program and buffers for triangles.
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0, sampler_ = 0;
    // A location of -1 is what GL returns for a uniform the program doesn't use, and setting it is
    // silently ignored.
    struct Uniforms {
        GLint scale = -1, texMode = -1, texBlend = -1, perspective = -1, alphaFunc = -1, alphaRef = -1,
              fog = -1, fogColour = -1, specular = -1, tex = -1;
    } loc_;
    // Members rather than locals, so that their storage can be reused from one draw to the next.
    std::vector<uint16_t> scratchIndices_;
    std::vector<uint8_t> vertexOk_;

    // Render states: what the caller set, and what GL has.
    std::array<uint32_t, kRenderStateCount> states_{};
    bool statesDirty_ = true;
    // The -1 values match no real setting, so a first comparison with the wanted state finds a
    // difference. A GL call that changes one of these settings must update the shadow too, or a
    // later change could be wrongly skipped.
    struct GlShadow {
        int depthTest = -1, depthFunc = -1, depthMask = -1, blend = -1, blendSrc = -1, blendDst = -1;
        int cull = -1, scissor = -1, viewW = -1, viewH = -1;
        int minFilter = -1, magFilter = -1, wrapS = -1, wrapT = -1;
        float scaleX = -1, scaleY = -1;
        int texMode = -1, texBlend = -1, perspective = -1, alphaFunc = -1, fog = -1, specular = -1;
        float alphaRef = -1, fogR = -1, fogG = -1, fogB = -1;
        Rect scissorBox{-1, -1, -1, -1};
        // These two start at 0 and not at -1 because 0 is what a new context really has bound.
        GLuint boundTexture = 0;
        GLuint drawFbo = 0;
    } gl_;

    // Textures and surfaces.
    std::map<TextureId, Texture> textures_;
    std::map<SurfaceId, Surface> surfaces_;
    // Ids start at 1, which leaves 0 free to mean no texture, as in boundTexture_ below.
    TextureId nextTexture_ = 1;
    SurfaceId nextSurface_ = 1;
    // This is the device's id, while gl_.boundTexture is a GL name; the two are numbered
    // separately and must not be compared.
    TextureId boundTexture_ = 0;

    uint32_t framesPresented_ = 0;
};

}  // namespace os
