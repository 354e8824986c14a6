// The GL device's window, context, display buffers, presentation and read-back.
#include "os/gl/GlDevice.h"
#include "os/sdl/SdlLibraries.h"
#include "os/Log.h"

#include "os/RenderDevicePixels.h"
#include "os/sdl/SdlWindow.h"

#include <algorithm>
#include <cstdio>

namespace os {

// Makes no window and no context. Video starts with the first call that reaches EnsureVideo, and
// the context comes with SetCooperativeLevel.
std::unique_ptr<RenderDevice> CreateGlRenderDevice(const GlRenderDeviceOptions& options) {
    return std::make_unique<GlRenderDevice>(options);
}

// The defaults are filled in here so that GetRenderState has answers before a 3D device exists.
GlRenderDevice::GlRenderDevice(const GlRenderDeviceOptions& options) : options_(options) {
    for (uint32_t s = 0; s < kRenderStateCount; ++s) states_[s] = DefaultRenderState(s);
}

// Takes things down in the reverse order of their making: the context, the window it may draw to,
// then video. A window handed in by the caller is not destroyed, since ownWindow_ holds just the
// one made here.
GlRenderDevice::~GlRenderDevice() {
    DestroyContext();
    if (ownWindow_ != nullptr) {
        KeepLoadedLibraries();
        SDL_DestroyWindow(ownWindow_);
    }
    ownWindow_ = nullptr;
    if (videoStarted_) {
        KeepLoadedLibraries();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// Starts SDL's video once. A failure is not remembered, so a later call tries again. The flag also
// tells the destructor that there is a start to balance.
bool GlRenderDevice::EnsureVideo() {
    if (videoStarted_) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        os::Log(os::LogLevel::Error, "render", "no video (%s)", SDL_GetError());
        return false;
    }
    videoStarted_ = true;
    return true;
}

namespace {

// The card's memory from the vendors' extensions of the current context, in
// bytes; false when it says nothing (Mesa's drivers do not).
bool QueryCurrentVideoMemory(uint64_t* total, uint64_t* available) {
    constexpr GLenum kDedicatedNvx = 0x9047, kAvailableNvx = 0x9049, kTextureFreeAti = 0x87FC;
    // The ATI query writes four numbers, hence the array. Both extensions count in KiB: 4194304
    // shifted by 10 gives 4 GiB, which is why the value is widened to 64 bits first. The outputs
    // are written only when the answer is true.
    GLint kb[4] = {0, 0, 0, 0};
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(kDedicatedNvx, &kb[0]);
        glGetIntegerv(kAvailableNvx, &kb[1]);
        if (kb[0] <= 0) return false;
        *total = static_cast<uint64_t>(kb[0]) << 10;
        *available = kb[1] > 0 ? static_cast<uint64_t>(kb[1]) << 10 : 0;
        return true;
    }
    if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
        // The free texture pool; the card's size is not told.
        glGetIntegerv(kTextureFreeAti, kb);
        if (kb[0] <= 0) return false;
        *total = *available = static_cast<uint64_t>(kb[0]) << 10;
        return true;
    }
    return false;
}

}  // namespace

// Asks the device's own context if there is one, otherwise a short-lived one. The outputs keep
// their values when nothing was told.
bool GlRenderDevice::ProbeVideoMemory(uint64_t* total, uint64_t* available) {
    if (context_ != nullptr) {
        MakeCurrent();
        return QueryCurrentVideoMemory(total, available);
    }
    // Before the display starts there is no context to ask: a hidden one for the question.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // SDL reads the GL attributes when it makes the window and the context, so they are set before
    // both.
    SDL_Window* probe = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe == nullptr) return false;
    bool told = false;
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        SDL_GL_MakeCurrent(probe, context);
        told = QueryCurrentVideoMemory(total, available);
        // The context is released before it is deleted, and deleted before its window goes.
        SDL_GL_MakeCurrent(probe, nullptr);
        SDL_GL_DeleteContext(context);
    }
    // The probe may be the process's only GL window so far.
    KeepLoadedLibraries();
    SDL_DestroyWindow(probe);
    return told;
}

bool GlRenderDevice::EnumerateDrivers(std::vector<DriverInfo>& out) {
    if (!EnsureVideo()) return false;
    out = DefaultDisplayDrivers();
    // The flag is set before the probe, so a driver that says nothing is asked, and logged, just
    // once.
    if (!memoryProbed_) {
        memoryProbed_ = true;
        memoryTold_ = ProbeVideoMemory(&totalMemory_, &freeMemory_);
        if (!memoryTold_)
            os::Log(os::LogLevel::Info, "render", "the GL driver does not tell its video memory; counting %u MiB",
                    static_cast<unsigned>(kUnreportedVideoMemory >> 20));
    }
    // The measured sizes go into the first driver alone. If nothing was told, the list keeps the
    // figures it came with.
    if (memoryTold_ && !out.empty()) {
        out[0].hardwareCaps.totalVideoMemory = totalMemory_;
        out[0].hardwareCaps.freeVideoMemory = freeMemory_;
    }
    return true;
}

// Without video, or if SDL cannot tell the mode, the answer is 1024 by 768 at 60 Hz in 32 bits.
DisplayModeDesc GlRenderDevice::GetDesktopMode() {
    DisplayModeDesc d{1024, 768, 60, 32};
    SDL_DisplayMode m;
    if (EnsureVideo() && SDL_GetDesktopDisplayMode(0, &m) == 0) {
        d.width = static_cast<uint32_t>(m.w);
        d.height = static_cast<uint32_t>(m.h);
        d.refreshRate = static_cast<uint32_t>(m.refresh_rate);
        // Pixels stored in four bytes count as 32 bits, as the game expects.
        const uint32_t bytes = SDL_BYTESPERPIXEL(m.format);
        // A format with 24 colour bits in four bytes counts as 32, while RGB565 takes two bytes
        // and counts as 16. An unknown format yields 0 and is replaced by 32 on the next line.
        d.bitsPerPixel = bytes >= 3 ? bytes * 8 : SDL_BITSPERPIXEL(m.format);
        if (d.bitsPerPixel == 0) d.bitsPerPixel = 32;
    }
    return d;
}

// Opening starts video and sets the flag that SetCooperativeLevel and SetDisplayMode ask for. It
// makes no window or context.
int32_t GlRenderDevice::OpenDriver(const Guid* driverGuid) {
    if (driverGuid != nullptr && !driverGuid->IsZero()) return kRenderFail;  // only the primary driver
    if (!EnsureVideo()) return kRenderFail;
    driverOpen_ = true;
    return kRenderOk;
}

// Other code may have made its own context current, so SDL is asked each time and the switch is
// made only when needed. Without a context this does nothing; callers that need one check context_
// themselves.
void GlRenderDevice::MakeCurrent() {
    if (context_ != nullptr && window_ != nullptr && SDL_GL_GetCurrentContext() != context_) {
        SDL_GL_MakeCurrent(window_, context_);
    }
}

// For the window already in use the context and all its objects are kept. For another window the
// old context is destroyed first, and with it the textures, targets and program. On failure the
// device is left without a context.
bool GlRenderDevice::MakeContext(SDL_Window* window) {
    if (context_ != nullptr && window_ == window) {
        MakeCurrent();
        return true;
    }
    DestroyContext();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    context_ = SDL_GL_CreateContext(window);
    if (context_ == nullptr) {
        os::Log(os::LogLevel::Error, "render", "no GL context (%s)", SDL_GetError());
        return false;
    }
    // window_ has to be set before the version check, because DestroyContext hands it to SDL.
    window_ = window;
    SDL_GL_MakeCurrent(window_, context_);
    // The driver is loaded now; destroying the last GL window would unload it.
    KeepLoadedLibraries();
    // epoxy gives the version as ten times the major number plus the minor, so 3.3 is 33.
    if (epoxy_gl_version() < 33) {
        os::Log(os::LogLevel::Error, "render", "GL %d.%d is older than 3.3", epoxy_gl_version() / 10,
                     epoxy_gl_version() % 10);
        DestroyContext();
        return false;
    }
    // A new context starts from GL's defaults, so the shadow of the old one no longer holds. An
    // interval of -1 matches neither 0 nor 1, which makes the first Present set it.
    gl_ = GlShadow{};
    swapInterval_ = -1;
    return true;
}

// Frees what lives in the context, which must still exist. The records of textures and surfaces
// stay in their maps with their GL names zeroed, so that no name from this context is used on the
// next one.
void GlRenderDevice::DestroyGlObjects() {
    if (context_ == nullptr) return;
    MakeCurrent();
    ReleaseTargets();
    for (auto& [id, t] : textures_) {
        if (t.gl != 0) glDeleteTextures(1, &t.gl);
        t.gl = 0;
        t.lost = true;  // made on a context that is going away
    }
    for (auto& [id, s] : surfaces_) {
        if (s.fbo != 0) glDeleteFramebuffers(1, &s.fbo);
        if (s.gl != 0) glDeleteTextures(1, &s.gl);
        s.fbo = s.gl = 0;
        // A surface is marked stale and not lost, because just its GL copy is gone.
        s.glStale = true;
    }
    if (program_ != 0) glDeleteProgram(program_);
    if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
    if (vbo_ != 0) glDeleteBuffers(1, &vbo_);
    if (ebo_ != 0) glDeleteBuffers(1, &ebo_);
    if (sampler_ != 0) glDeleteSamplers(1, &sampler_);
    // A zero program_ tells CreateDevice3D to build everything anew, and with device3D_ false
    // draws are refused until then.
    program_ = vao_ = vbo_ = ebo_ = sampler_ = 0;
    device3D_ = false;
}

// Does nothing without a context, so it may be called repeatedly. GL objects go first, while their
// context can still be made current. The window is only forgotten here, not destroyed.
void GlRenderDevice::DestroyContext() {
    if (context_ == nullptr) return;
    DestroyGlObjects();
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    window_ = nullptr;
}

// Full screen is only a request to a window manager; without one the window
// keeps its size while SDL reports the desktop's, and the picture is cut. So
// the window is moved over the whole display first.
void GlRenderDevice::CoverDesktop(SDL_Window* target) {
    // Size and position are saved before anything moves, so that ReleaseDriver can put them back.
    SDL_GetWindowSize(target, &windowedW_, &windowedH_);
    SDL_GetWindowPosition(target, &windowedX_, &windowedY_);
    // SDL answers with a negative number when it cannot tell the display; the first one is then
    // used. Its bounds give the position too, so a window on a second display stays there.
    const int display = std::max(SDL_GetWindowDisplayIndex(target), 0);
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return;
    SDL_SetWindowPosition(target, bounds.x, bounds.y);
    SDL_SetWindowSize(target, bounds.w, bounds.h);
}

// Chooses the window to draw to, then makes the context on it. The caller's window is used if it
// can carry GL, otherwise one of the device's own, which is made once and used again on later
// calls. Needs OpenDriver first.
int32_t GlRenderDevice::SetCooperativeLevel(Window* window, bool fullScreen) {
    if (!driverOpen_) return kRenderFail;
    SDL_Window* target = window != nullptr ? GetSdlWindowHandle(window) : nullptr;
    if (target != nullptr && (SDL_GetWindowFlags(target) & SDL_WINDOW_OPENGL) == 0) {
        os::Log(os::LogLevel::Warning, "render", "the main window has no GL, drawing into a window of our own");
        target = nullptr;
    }
    // Remembered before the fallback below replaces target. It decides whether full screen changes
    // the window here and whether ReleaseDriver restores it.
    windowIsShells_ = target != nullptr;
    if (target == nullptr) {
        if (ownWindow_ == nullptr) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            // Shown only when a real window was asked for but had no GL.
            const Uint32 shown = window != nullptr ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
            ownWindow_ = SDL_CreateWindow("Trelk 2000", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640,
                                          480, SDL_WINDOW_OPENGL | shown);
            if (ownWindow_ == nullptr) {
                os::Log(os::LogLevel::Error, "render", "no GL window (%s)", SDL_GetError());
                return kRenderFail;
            }
        }
        target = ownWindow_;
    }
    if (!MakeContext(target)) return kRenderFail;
    // Recorded for the device's own window as well, though that window does not change.
    // SetDisplayMode and GetDisplayMode go by this flag.
    fullScreen_ = fullScreen;
    if (windowIsShells_) {
        if (fullScreen) CoverDesktop(target);
        SDL_SetWindowFullscreen(target, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    return kRenderOk;
}

// Searches the default drivers by device GUID and takes the first match. out is left alone when
// there is none.
int32_t GlRenderDevice::FindDevice(const Guid& deviceGuid, DeviceInfo& out) {
    for (const auto& d : DefaultDisplayDrivers()) {
        for (const auto& dev : d.devices) {
            if (dev.guid == deviceGuid) {
                out = dev;
                return kRenderOk;
            }
        }
    }
    return kRenderNotFound;
}

// Another device GUID gets an empty list. CreateDepthBuffer also accepts 32 bits, which is not
// offered here.
std::vector<ZBufferFormat> GlRenderDevice::EnumZBufferFormats(const Guid& deviceGuid) {
    if (deviceGuid != kHardwareDeviceGuid) return {};
    return {{true, 16}, {true, 24}};
}

// Only checks and records the mode, and only in full screen. GetDisplayMode reports it from then
// on, but the back buffer gets its size from CreateBackBuffer.
int32_t GlRenderDevice::SetDisplayMode(const DisplayModeDesc& mode) {
    if (!driverOpen_ || !fullScreen_) return kRenderFail;
    if (mode.width == 0 || mode.height == 0 || mode.width > 4096 || mode.height > 4096) return kRenderFail;
    if (mode.bitsPerPixel != 16 && mode.bitsPerPixel != 32) return kRenderFail;
    // The screen keeps the desktop's mode; the mode's size is the back buffer's,
    // shown scaled.
    mode_ = mode;
    modeSet_ = true;
    return kRenderOk;
}

DisplayModeDesc GlRenderDevice::GetDisplayMode() {
    if (modeSet_ && fullScreen_) return mode_;
    return GetDesktopMode();
}

// The drawable size is in pixels and can be larger than the window's size on high-density
// displays. Neither side is reported below 1, and without a window the answer is 640 by 480.
void GlRenderDevice::GetWindowClientSize(uint32_t& width, uint32_t& height) {
    int w = 640, h = 480;
    if (window_ != nullptr) SDL_GL_GetDrawableSize(window_, &w, &h);
    width = static_cast<uint32_t>(std::max(w, 1));
    height = static_cast<uint32_t>(std::max(h, 1));
}

// There is no GL object behind the primary surface, just a flag that CreateBackBuffer and Present
// ask for. One made while the lost switch is on starts out lost.
int32_t GlRenderDevice::CreatePrimarySurface(bool) {
    if (context_ == nullptr) return kRenderFail;
    primary_ = true;
    primaryLost_ = lostSwitch_;
    return kRenderOk;
}

int32_t GlRenderDevice::CreateClipper() {
    if (context_ == nullptr) return kRenderFail;
    clipper_ = true;
    return kRenderOk;
}

namespace {

// For use after something is known to have failed, so it does not return success. It empties the
// error queue, and an out-of-memory error anywhere in it decides the status.
int32_t GlFailure() {
    GLenum e = glGetError();
    int32_t status = kRenderFail;
    while (e != GL_NO_ERROR) {
        if (e == GL_OUT_OF_MEMORY) status = kRenderOutOfVideoMemory;
        e = glGetError();
    }
    return status;
}

// Clears old errors so that GlFailure reports those of the allocation that follows. Needs a
// current context.
void DrainGlErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

}  // namespace

// Makes two colour buffers of the same size: the back buffer that is drawn to and a front one that
// keeps what Present showed. The old depth buffer is released too, so CreateDepthBuffer has to be
// called again afterwards.
int32_t GlRenderDevice::CreateBackBuffer(uint32_t width, uint32_t height) {
    if (context_ == nullptr || !primary_) return kRenderFail;
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return kRenderInvalidArg;
    MakeCurrent();
    // A depth buffer belongs to the back buffer it was made for.
    ReleaseDepthBuffer();
    ReleaseBackBuffer();
    DrainGlErrors();
    glGenRenderbuffers(1, &backColour_);
    glBindRenderbuffer(GL_RENDERBUFFER, backColour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glGenFramebuffers(1, &backFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColour_);
    const bool backOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenRenderbuffers(1, &frontColour_);
    glBindRenderbuffer(GL_RENDERBUFFER, frontColour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glGenFramebuffers(1, &frontFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, frontFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frontColour_);
    const bool frontOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The shadow has to name the framebuffer bound last, since BindBackBuffer judges by it.
    gl_.drawFbo = frontFbo_;
    if (!backOk || !frontOk) {
        // The errors are read before the release, which makes GL calls of its own.
        const int32_t status = GlFailure();
        ReleaseBackBuffer();
        return status;
    }
    width_ = width;
    height_ = height;
    frontValid_ = false;
    viewport_ = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // A new buffer starts black, as a fresh surface would. Its alpha stays 1
    // for good: the display formats have no alpha, so destination alpha reads 1.
    BindBackBuffer();
    SetScissorEnabled(false);
    // Alpha writing is switched on for this one clear, which sets alpha to 1, and off again after
    // it. The scissor is off so that the clear reaches the whole buffer.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    statesDirty_ = true;
    return kRenderOk;
}

// Must follow CreateBackBuffer: the depth buffer takes its size and is attached to its
// framebuffer. The bit count is checked before the old depth buffer is released, so an unsupported
// one changes nothing.
int32_t GlRenderDevice::CreateDepthBuffer(const ZBufferFormat& format) {
    if (context_ == nullptr || backFbo_ == 0 || !format.isZBuffer) return kRenderFail;
    GLenum internal = 0;
    switch (format.depthBits) {
    case 16: internal = GL_DEPTH_COMPONENT16; break;
    case 24: internal = GL_DEPTH_COMPONENT24; break;
    case 32: internal = GL_DEPTH_COMPONENT32F; break;
    default: return kRenderFail;
    }
    MakeCurrent();
    ReleaseDepthBuffer();
    DrainGlErrors();
    glGenRenderbuffers(1, &depthRb_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
    glRenderbufferStorage(GL_RENDERBUFFER, internal, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
    BindBackBuffer();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    // GL may refuse the pair of colour and depth formats, so the framebuffer is checked again as a
    // whole.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        const int32_t status = GlFailure();
        ReleaseDepthBuffer();
        return status;
    }
    depthBits_ = format.depthBits;
    depthLost_ = lostSwitch_;
    // The whole buffer starts at the far value 1. The clear needs the scissor off and the depth
    // mask on, and the dirty flag lets the next draw restore both to what the states ask for.
    SetScissorEnabled(false);
    SetDepthMask(true);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    statesDirty_ = true;
    return kRenderOk;
}

// The program is built once per context; later calls just reset the render states. Needs the back
// buffer first.
int32_t GlRenderDevice::CreateDevice3D(const Guid& deviceGuid) {
    if (deviceGuid != kHardwareDeviceGuid || context_ == nullptr || backFbo_ == 0) return kRenderFail;
    MakeCurrent();
    if (program_ == 0 && !BuildProgram()) return kRenderFail;
    ResetStates();
    device3D_ = true;
    return kRenderOk;
}

// Resets the viewport to the whole back buffer. It is a plain rectangle, so ReleaseViewport has
// nothing to free.
int32_t GlRenderDevice::CreateViewport() {
    if (!device3D_) return kRenderFail;
    viewport_ = {0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
    statesDirty_ = true;
    return kRenderOk;
}

void GlRenderDevice::ReleaseViewport() {}

// The program, buffers and sampler are kept for the next CreateDevice3D and freed with the
// context.
uint32_t GlRenderDevice::ReleaseDevice3D() {
    device3D_ = false;
    return 0;
}

// Zeroed names tell Clear, DrawIndexed and Present that there is no back buffer. Framebuffer 0 is
// bound explicitly so that GL and the shadow agree.
void GlRenderDevice::ReleaseBackBuffer() {
    if (context_ == nullptr) return;
    MakeCurrent();
    if (backFbo_ != 0) glDeleteFramebuffers(1, &backFbo_);
    if (backColour_ != 0) glDeleteRenderbuffers(1, &backColour_);
    if (frontFbo_ != 0) glDeleteFramebuffers(1, &frontFbo_);
    if (frontColour_ != 0) glDeleteRenderbuffers(1, &frontColour_);
    backFbo_ = backColour_ = frontFbo_ = frontColour_ = 0;
    gl_.drawFbo = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    width_ = height_ = 0;
    frontValid_ = false;
}

void GlRenderDevice::ReleaseDepthBuffer() {
    if (context_ == nullptr || depthRb_ == 0) return;
    MakeCurrent();
    // GL detaches a deleted renderbuffer only from the framebuffer that is bound. The back buffer
    // is therefore bound and the depth buffer detached by hand before it is deleted.
    if (backFbo_ != 0) {
        BindBackBuffer();
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    glDeleteRenderbuffers(1, &depthRb_);
    depthRb_ = 0;
    depthBits_ = 0;
}

void GlRenderDevice::ReleaseTargets() {
    // Depth goes first, because detaching it needs the back buffer's framebuffer.
    ReleaseDepthBuffer();
    ReleaseBackBuffer();
}

// Just clears the flags; the back and front buffers stay until they are released themselves.
void GlRenderDevice::ReleasePrimarySurface() {
    primary_ = false;
    primaryLost_ = false;
}

void GlRenderDevice::ReleaseClipper() { clipper_ = false; }

void GlRenderDevice::ReleaseDriver() {
    // The window is restored before DestroyContext, which forgets window_. Full screen is left
    // first, so that the saved size and position apply to an ordinary window.
    if (windowIsShells_ && window_ != nullptr && fullScreen_) {
        SDL_SetWindowFullscreen(window_, 0);
        if (windowedW_ > 0) {
            SDL_SetWindowSize(window_, windowedW_, windowedH_);
            SDL_SetWindowPosition(window_, windowedX_, windowedY_);
        }
    }
    // The context goes with the driver, so that it never outlives the window
    // it draws to; textures made on it are lost, surfaces keep their pixels.
    DestroyContext();
    windowIsShells_ = false;
    driverOpen_ = false;
    fullScreen_ = false;
    modeSet_ = false;
}

// Copies the back buffer to the front one, then scales sourceRect from there into the window and
// swaps. The back buffer keeps its picture. Without a back buffer there is nothing to show and the
// call succeeds.
int32_t GlRenderDevice::Present(const Rect& sourceRect, bool waitVsync) {
    if (!primary_ || context_ == nullptr) return kRenderFail;
    if (primaryLost_) return kRenderSurfaceLost;
    if (backFbo_ == 0) return kRenderOk;
    MakeCurrent();
    Rect src = sourceRect;
    // A source rectangle that does not fit is replaced by the whole picture instead of failing.
    if (!RectInside(src, width_, height_)) {
        src = {0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
    }
    // The interval is sent to SDL only when it changes. The options can forbid waiting even when
    // the caller asks for it.
    const int interval = (waitVsync && options_.allowVsync) ? 1 : 0;
    if (interval != swapInterval_) {
        SDL_GL_SetSwapInterval(interval);
        swapInterval_ = interval;
    }
    SetScissorEnabled(false);
    const GLint w = static_cast<GLint>(width_), h = static_cast<GLint>(height_);
    // Keep what is shown as the front buffer (captures read it).
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frontFbo_);
    // The whole buffer is copied, not just sourceRect, so that CaptureFrame gets a full frame.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    frontValid_ = true;
    // Scale into the window, keeping the aspect; the rest is black.
    int dw = 1, dh = 1;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    const int64_t sw = src.Width(), sh = src.Height();
    // The width is filled first and the height follows; if that is too tall, the height decides. A
    // picture of 640 by 480 in a window of 1920 by 1080 would need 1440 rows, so it becomes 1440
    // by 1080 with bars of 240 at each side. The products are formed in 64 bits.
    int64_t outW = dw, outH = static_cast<int64_t>(dw) * sh / sw;
    if (outH > dh) {
        outH = dh;
        outW = static_cast<int64_t>(dh) * sw / sh;
    }
    const GLint ox = static_cast<GLint>((dw - outW) / 2), oy = static_cast<GLint>((dh - outH) / 2);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // After a swap the window's buffer may hold anything, so it is cleared in full and not just at
    // the bars.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The back buffer holds the top row first; the window wants it last.
    glBlitFramebuffer(src.left, src.top, src.right, src.bottom, ox, oy + static_cast<GLint>(outH),
                      ox + static_cast<GLint>(outW), oy, GL_COLOR_BUFFER_BIT,
                      (outW == sw && outH == sh) ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window_);
    // The blit left the window's framebuffer bound behind the shadow's back. Without this line
    // BindBackBuffer could skip its call and the next frame would be drawn into the window.
    gl_.drawFbo = 0;
    BindBackBuffer();
    ++framesPresented_;
    return kRenderOk;
}

// Switching on marks what exists as lost, and a primary or depth buffer made meanwhile starts lost
// too. Switching off does not bring them back: RestorePrimary and RestoreDepthBuffer have to be
// called for that, and they refuse while the switch is on.
void GlRenderDevice::SetLostSwitch(bool on) {
    lostSwitch_ = on;
    if (!on) return;
    primaryLost_ = primary_;
    depthLost_ = depthRb_ != 0;
    for (auto& [id, t] : textures_) t.lost = true;
    for (auto& [id, s] : surfaces_) s.lost = true;
}

int32_t GlRenderDevice::RestorePrimary() {
    if (lostSwitch_) return kRenderSurfaceLost;
    primaryLost_ = false;
    return kRenderOk;
}

int32_t GlRenderDevice::RestoreDepthBuffer() {
    if (lostSwitch_) return kRenderSurfaceLost;
    depthLost_ = false;
    return kRenderOk;
}

// No scene flag is kept, and DrawIndexed does not ask for one. It binds the back buffer again
// through ApplyStates.
int32_t GlRenderDevice::BeginScene() {
    if (!device3D_) return kRenderFail;
    if (primaryLost_) return kRenderSurfaceLost;
    MakeCurrent();
    BindBackBuffer();
    return kRenderOk;
}

int32_t GlRenderDevice::EndScene() { return device3D_ ? kRenderOk : kRenderFail; }

// Writes width times height words to out, top row first, since that is how the buffers are stored.
// A framebuffer name of 0 is refused, which covers a buffer that was not made. It binds only the
// read side, so the shadow of the draw side stays right.
int32_t GlRenderDevice::ReadFramebuffer(GLuint fbo, const Rect& rect, uint32_t* out) {
    if (out == nullptr || fbo == 0 || !RectInside(rect, width_, height_)) return kRenderInvalidArg;
    MakeCurrent();
    const GLsizei w = rect.Width(), h = rect.Height();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // The packing settings belong to the context and may have been changed, so they are set for
    // each read. A row length of 0 packs the rows without gaps.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(rect.left, rect.top, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The display formats have no alpha, so pixels are handed out as opaque.
    for (size_t i = 0; i < n; ++i) out[i] |= 0xFF000000u;
    return kRenderOk;
}

int32_t GlRenderDevice::ReadColour(const Rect& rect, uint32_t* out) { return ReadFramebuffer(backFbo_, rect, out); }

// Gives one float per pixel from 0 (near) to 1 (far), top row first. Depth is read through the
// back buffer's framebuffer, to which it is attached.
int32_t GlRenderDevice::ReadDepth(const Rect& rect, float* out) {
    if (out == nullptr || depthRb_ == 0 || !RectInside(rect, width_, height_)) return kRenderInvalidArg;
    MakeCurrent();
    const GLsizei w = rect.Width(), h = rect.Height();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(rect.left, rect.top, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, out);
    return kRenderOk;
}

// Returns the frame last presented, so draws made since then do not show. It fails until Present
// has run once on the current buffers, because CreateBackBuffer clears frontValid_.
int32_t GlRenderDevice::CaptureFrame(std::vector<uint32_t>& out, uint32_t& width, uint32_t& height) {
    if (!frontValid_) return kRenderFail;
    out.assign(static_cast<size_t>(width_) * height_, 0u);
    width = width_;
    height = height_;
    return ReadFramebuffer(frontFbo_, Rect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)},
                           out.data());
}

}  // namespace os
