/*
 * Imitates a render device in memory: it logs calls with their arguments, can be told to fail
 * them, and keeps enough state to answer as a device would. The depth buffer and the 3D device
 * need a back buffer first, and the viewport needs the 3D device. Clears and blits change the
 * pixels in colour, Present copies those to front, and the capture methods read front. Draws are
 * recorded with the state they would use, but never rasterised. SetLostSwitch marks resources as
 * lost so that a caller's recovery can be exercised.
 */
#include "os/RecordingRenderDevice.h"

#include "os/RenderDevicePixels.h"

#include <algorithm>
#include <cstddef>

namespace os {

RecordingRenderDevice::RecordingRenderDevice()
    : drivers(DefaultDisplayDrivers()), states_(kRenderStateCount, 0) {
    for (uint32_t s = 0; s < kRenderStateCount; ++s) states_[s] = DefaultRenderState(s);
}

int RecordingRenderDevice::Count(const std::string& name) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const Call& c) { return c.name == name; }));
}

std::vector<std::string> RecordingRenderDevice::Names() const {
    std::vector<std::string> names;
    names.reserve(calls.size());
    for (const auto& c : calls) names.push_back(c.name);
    return names;
}

// Methods that log do so ahead of their checks, so Count and Names include calls that were refused
// or made to fail.
void RecordingRenderDevice::Log(const char* name, std::vector<int64_t> args) {
    calls.push_back({name, std::move(args)});
}

// A nonzero status stored in failures under the method's name becomes that method's result, before
// it changes any device state. With failOnce the entry is erased when used, so the next call goes
// through; otherwise every call keeps failing. Zero means carry on.
int32_t RecordingRenderDevice::Injected(const char* name) {
    auto it = failures.find(name);
    if (it == failures.end()) return 0;
    const int32_t status = it->second;
    if (failOnce) failures.erase(it);
    return status;
}

bool RecordingRenderDevice::EnumerateDrivers(std::vector<DriverInfo>& out) {
    Log("EnumerateDrivers");
    // out keeps what it held when the library is set as absent.
    if (!libraryPresent) return false;
    out = drivers;
    return true;
}

DisplayModeDesc RecordingRenderDevice::GetDesktopMode() {
    Log("GetDesktopMode");
    return desktopMode;
}

// A null pointer is looked up as a default Guid, so it succeeds only when the list has a driver
// with that value. The log shows null and zero alike as 0, and other identifiers as 1.
int32_t RecordingRenderDevice::OpenDriver(const Guid* driverGuid) {
    Log("OpenDriver", {driverGuid == nullptr || driverGuid->IsZero() ? 0 : 1});
    if (int32_t s = Injected("OpenDriver")) return s;
    const Guid wanted = driverGuid != nullptr ? *driverGuid : Guid{};
    for (const auto& d : drivers) {
        if (d.guid == wanted) {
            driverOpen = true;
            return kRenderOk;
        }
    }
    return kRenderFail;
}

int32_t RecordingRenderDevice::SetCooperativeLevel(Window* w, bool full) {
    Log("SetCooperativeLevel", {full ? 1 : 0});
    if (int32_t s = Injected("SetCooperativeLevel")) return s;
    if (!driverOpen) return kRenderFail;
    window = w;
    fullScreen = full;
    return kRenderOk;
}

// Searches the devices of all drivers, whether or not one is open, and takes the first match. out
// is untouched when there is none.
int32_t RecordingRenderDevice::FindDevice(const Guid& deviceGuid, DeviceInfo& out) {
    Log("FindDevice");
    if (int32_t s = Injected("FindDevice")) return s;
    for (const auto& d : drivers) {
        for (const auto& dev : d.devices) {
            if (dev.guid == deviceGuid) {
                out = dev;
                return kRenderOk;
            }
        }
    }
    return kRenderNotFound;
}

std::vector<ZBufferFormat> RecordingRenderDevice::EnumZBufferFormats(const Guid&) {
    Log("EnumZBufferFormats");
    return zBufferFormats;
}

int32_t RecordingRenderDevice::SetDisplayMode(const DisplayModeDesc& mode) {
    Log("SetDisplayMode", {mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate});
    if (int32_t s = Injected("SetDisplayMode")) return s;
    displayMode = mode;
    displayModeSet = true;
    return kRenderOk;
}

DisplayModeDesc RecordingRenderDevice::GetDisplayMode() {
    Log("GetDisplayMode");
    // The desktop mode stands until SetDisplayMode succeeds, and again once ReleaseDriver has
    // cleared the flag.
    return displayModeSet ? displayMode : desktopMode;
}

void RecordingRenderDevice::GetWindowClientSize(uint32_t& width, uint32_t& height) {
    Log("GetWindowClientSize");
    width = windowClientWidth;
    height = windowClientHeight;
}

int32_t RecordingRenderDevice::CreatePrimarySurface(bool flip) {
    Log("CreatePrimarySurface", {flip ? 1 : 0});
    if (int32_t s = Injected("CreatePrimarySurface")) return s;
    primary = true;
    flipping = flip;
    primaryLost = false;
    return kRenderOk;
}

int32_t RecordingRenderDevice::CreateClipper() {
    Log("CreateClipper");
    if (int32_t s = Injected("CreateClipper")) return s;
    clipper = true;
    return kRenderOk;
}

// Accepts 1 to 8192 on each side; a refused size leaves the old buffer in place. Success starts
// with opaque black pixels and a viewport over the whole buffer, replacing one set earlier.
// CreateDepthBuffer takes its size from here, so it belongs after this call.
int32_t RecordingRenderDevice::CreateBackBuffer(uint32_t width, uint32_t height) {
    Log("CreateBackBuffer", {width, height});
    if (int32_t s = Injected("CreateBackBuffer")) return s;
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return kRenderInvalidArg;
    backWidth = width;
    backHeight = height;
    colour.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    viewport_ = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return kRenderOk;
}

int32_t RecordingRenderDevice::CreateDepthBuffer(const ZBufferFormat& format) {
    Log("CreateDepthBuffer", {format.depthBits});
    if (int32_t s = Injected("CreateDepthBuffer")) return s;
    // A zero backWidth is the mark of a missing back buffer, whose dimensions the depth values
    // share.
    if (backWidth == 0) return kRenderFail;
    depthBuffer = true;
    depthLost = false;
    depthFormat = format;
    depth.assign(static_cast<size_t>(backWidth) * backHeight, 1.0f);
    return kRenderOk;
}

int32_t RecordingRenderDevice::CreateDevice3D(const Guid&) {
    Log("CreateDevice3D");
    if (int32_t s = Injected("CreateDevice3D")) return s;
    if (backWidth == 0) return kRenderFail;
    device3D = true;
    return kRenderOk;
}

int32_t RecordingRenderDevice::CreateViewport() {
    Log("CreateViewport");
    if (int32_t s = Injected("CreateViewport")) return s;
    if (!device3D) return kRenderFail;
    viewportMade = true;
    return kRenderOk;
}

void RecordingRenderDevice::ReleaseViewport() {
    Log("ReleaseViewport");
    viewportMade = false;
}

uint32_t RecordingRenderDevice::ReleaseDevice3D() {
    Log("ReleaseDevice3D");
    device3D = false;
    // The count is simply what the field holds. Releasing does not change it, so a test can
    // imitate references still outstanding.
    return device3DReferencesLeft;
}

// The zero sizes make later depth buffer and device creation fail. front is kept, so the last
// presented frame can still be captured.
void RecordingRenderDevice::ReleaseBackBuffer() {
    Log("ReleaseBackBuffer");
    backWidth = backHeight = 0;
    colour.clear();
}

void RecordingRenderDevice::ReleaseDepthBuffer() {
    Log("ReleaseDepthBuffer");
    depthBuffer = false;
    depth.clear();
}

void RecordingRenderDevice::ReleasePrimarySurface() {
    Log("ReleasePrimarySurface");
    primary = false;
}

void RecordingRenderDevice::ReleaseClipper() {
    Log("ReleaseClipper");
    clipper = false;
}

void RecordingRenderDevice::ReleaseDriver() {
    Log("ReleaseDriver");
    driverOpen = false;
    displayModeSet = false;
    window = nullptr;
}

// The order of checks decides the status: an injected one first, then a missing primary, then a
// lost one. Only a successful call updates the last rectangle and vsync flag and counts a frame.
// sourceRect is recorded but does not crop; the whole back buffer is copied.
int32_t RecordingRenderDevice::Present(const Rect& sourceRect, bool waitVsync) {
    Log("Present", {sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, waitVsync ? 1 : 0});
    if (int32_t s = Injected("Present")) return s;
    if (!primary) return kRenderFail;
    if (primaryLost) return kRenderSurfaceLost;
    lastPresentVsync = waitVsync;
    lastPresentRect = sourceRect;
    // A copy, so drawing after this leaves the presented frame as it was.
    front = colour;
    frontWidth = backWidth;
    frontHeight = backHeight;
    ++framesPresented;
    return kRenderOk;
}

// Turning it on marks what exists at that moment; a primary or depth buffer not yet made stays
// unmarked. Turning it off brings nothing back by itself, it only lets the Restore methods
// succeed. Textures have no such method here, so a lost one must be destroyed and created again.
void RecordingRenderDevice::SetLostSwitch(bool on) {
    Log("SetLostSwitch", {on ? 1 : 0});
    lostSwitch = on;
    if (on) {
        primaryLost = primary;
        depthLost = depthBuffer;
        for (auto& [id, t] : textures) t.lost = true;
        for (auto& [id, s] : surfaces) s.lost = true;
    }
}

int32_t RecordingRenderDevice::RestorePrimary() {
    Log("RestorePrimary");
    if (lostSwitch) return kRenderSurfaceLost;
    primaryLost = false;
    return kRenderOk;
}

int32_t RecordingRenderDevice::RestoreDepthBuffer() {
    Log("RestoreDepthBuffer");
    if (lostSwitch) return kRenderSurfaceLost;
    depthLost = false;
    return kRenderOk;
}

int32_t RecordingRenderDevice::BeginScene() {
    Log("BeginScene");
    if (int32_t s = Injected("BeginScene")) return s;
    if (primaryLost) return kRenderSurfaceLost;
    inScene = true;
    return kRenderOk;
}

int32_t RecordingRenderDevice::EndScene() {
    Log("EndScene");
    inScene = false;
    return kRenderOk;
}

int32_t RecordingRenderDevice::SetViewport(const Rect& rect) {
    Log("SetViewport", {rect.left, rect.top, rect.right, rect.bottom});
    if (int32_t s = Injected("SetViewport")) return s;
    // Clear clips to this rectangle before it computes pixel indices, so it has to lie within the
    // back buffer.
    if (!RectInside(rect, backWidth, backHeight)) return kRenderInvalidArg;
    viewport_ = rect;
    return kRenderOk;
}

int32_t RecordingRenderDevice::Clear(const Rect& rect, uint32_t flags, uint32_t argb, float z) {
    Log("Clear", {rect.left, rect.top, rect.right, rect.bottom, flags, argb});
    if (primaryLost) return kRenderSurfaceLost;
    // Only the overlap of rect and viewport is cleared. With a viewport from 0 to 640 and a rect
    // from -10 to 100, x runs from 0 to 99; without an overlap the loops do nothing.
    const int32_t x0 = std::max(rect.left, viewport_.left), x1 = std::min(rect.right, viewport_.right);
    const int32_t y0 = std::max(rect.top, viewport_.top), y1 = std::min(rect.bottom, viewport_.bottom);
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            const size_t i = static_cast<size_t>(y) * backWidth + static_cast<size_t>(x);
            // The size checks skip a buffer that is absent, since its vector is then empty. Alpha
            // is forced to 255: 0x00102030 is stored as 0xFF102030.
            if ((flags & kClearTarget) != 0 && i < colour.size()) colour[i] = argb | 0xFF000000u;
            if ((flags & kClearZBuffer) != 0 && i < depth.size()) depth[i] = z;
        }
    }
    return kRenderOk;
}

int32_t RecordingRenderDevice::SetRenderState(uint32_t state, uint32_t value) {
    Log("SetRenderState", {state, value});
    // A state out of range is logged and reported as successful, but not stored.
    if (state < kRenderStateCount) states_[state] = value;
    if (state == RS_TEXTUREADDRESS) {  // the combined state sets both axes
        states_[RS_TEXTUREADDRESSU] = value;
        states_[RS_TEXTUREADDRESSV] = value;
    }
    return kRenderOk;
}

// Not logged, so a test can look at states without adding to the calls. Out of range gives 0.
uint32_t RecordingRenderDevice::GetRenderState(uint32_t state) {
    return state < kRenderStateCount ? states_[state] : 0;
}

// Copies the vertices, the indices, the bound texture's id and all render states into the record,
// so the caller may reuse its arrays and later state changes do not alter it. A null array leaves
// its list empty, though the log keeps the count given. No open scene is required.
int32_t RecordingRenderDevice::DrawIndexed(uint32_t primitiveType, const TLVertex* vertices,
                                           uint32_t vertexCount, const uint16_t* indices,
                                           uint32_t indexCount, uint32_t flags) {
    Log("DrawIndexed", {primitiveType, vertexCount, indexCount, flags});
    Draw d;
    d.primitiveType = primitiveType;
    if (vertices != nullptr) d.vertices.assign(vertices, vertices + vertexCount);
    if (indices != nullptr) d.indices.assign(indices, indices + indexCount);
    d.flags = flags;
    d.texture = boundTexture;
    d.states = states_;
    draws.push_back(std::move(d));
    return kRenderOk;
}

const std::vector<TextureFormatInfo>& RecordingRenderDevice::EnumTextureFormats() {
    Log("EnumTextureFormats");
    return TextureFormats();
}

TextureId RecordingRenderDevice::CreateTexture(const TextureDesc& desc) {
    Log("CreateTexture", {desc.width, desc.height, static_cast<int64_t>(desc.format), desc.mipLevels});
    if (Injected("CreateTexture") != 0) return 0;
    // At the largest side of 4096, level 12 is a single texel (4096 >> 12 is 1), which makes 13
    // levels the most that are useful.
    if (desc.width == 0 || desc.height == 0 || desc.width > 4096 || desc.height > 4096 ||
        desc.mipLevels == 0 || desc.mipLevels > 13 || static_cast<uint32_t>(desc.format) > 2) {
        return 0;
    }
    Texture t;
    t.desc = desc;
    for (uint32_t l = 0; l < desc.mipLevels; ++l) {
        // Each level halves both sides but never goes below 1: 8 by 2 with four levels gives 8x2,
        // 4x1, 2x1 and 1x1.
        const uint32_t w = std::max(1u, desc.width >> l), h = std::max(1u, desc.height >> l);
        t.levels.emplace_back(static_cast<size_t>(w) * h, uint16_t{0});
        t.locked.push_back(false);
    }
    // Ids count up, so the next texture does not take over the id of a destroyed one.
    const TextureId id = nextTexture_++;
    textures[id] = std::move(t);
    return id;
}

void RecordingRenderDevice::DestroyTexture(TextureId id) {
    Log("DestroyTexture", {id});
    textures.erase(id);
    // Otherwise later draws would record a texture that no longer exists.
    if (boundTexture == id) boundTexture = 0;
}

// Hands out a pointer straight into the level's storage, so writes land at once and UnlockTexture
// has nothing to copy; the pointer must not outlive the texture. The pitch is in bytes, two per
// texel: level 2 of a 64 by 16 texture is 16 by 4 with a pitch of 32. Locking a locked level
// succeeds again, unlike LockSurface.
int32_t RecordingRenderDevice::LockTexture(TextureId id, uint32_t level, TextureLock& out) {
    Log("LockTexture", {id, level});
    auto it = textures.find(id);
    if (it == textures.end() || level >= it->second.levels.size()) return kRenderInvalidArg;
    Texture& t = it->second;
    if (t.lost) return kRenderSurfaceLost;
    t.locked[level] = true;
    out.width = std::max(1u, t.desc.width >> level);
    out.height = std::max(1u, t.desc.height >> level);
    out.pitch = out.width * 2;
    out.texels = t.levels[level].data();
    return kRenderOk;
}

int32_t RecordingRenderDevice::UnlockTexture(TextureId id, uint32_t level) {
    Log("UnlockTexture", {id, level});
    auto it = textures.find(id);
    // Loss is not checked, so a texture lost while locked can still be unlocked. Each accepted
    // unlock counts as one upload, just as UploadTexture does.
    if (it == textures.end() || level >= it->second.levels.size() || !it->second.locked[level]) {
        return kRenderInvalidArg;
    }
    it->second.locked[level] = false;
    ++it->second.uploads;
    return kRenderOk;
}

int32_t RecordingRenderDevice::UploadTexture(TextureId id, uint32_t level, const uint16_t* texels,
                                             uint32_t pitch) {
    Log("UploadTexture", {id, level, pitch});
    auto it = textures.find(id);
    if (it == textures.end() || level >= it->second.levels.size() || texels == nullptr) {
        return kRenderInvalidArg;
    }
    Texture& t = it->second;
    if (t.lost) return kRenderSurfaceLost;
    const uint32_t w = std::max(1u, t.desc.width >> level), h = std::max(1u, t.desc.height >> level);
    // The pitch is in bytes. It must cover a full row and be even, because it is halved below to
    // step over 16-bit texels.
    if (pitch < w * 2 || pitch % 2 != 0) return kRenderInvalidArg;
    for (uint32_t y = 0; y < h; ++y) {
        // With rows of 4 texels and a pitch of 16, row 1 is read from texel 8 and stored at texel
        // 4, which drops the padding.
        const uint16_t* row = texels + static_cast<size_t>(y) * (pitch / 2);
        std::copy(row, row + w, t.levels[level].begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    ++t.uploads;
    return kRenderOk;
}

int32_t RecordingRenderDevice::SetTexture(uint32_t stage, TextureId id) {
    Log("SetTexture", {stage, id});
    // Only stage 0 exists. A refusal here or below leaves the former binding in place.
    if (stage != 0) return kRenderInvalidArg;
    if (id == 0) {
        boundTexture = 0;
        return kRenderOk;
    }
    auto it = textures.find(id);
    if (it == textures.end()) return kRenderInvalidArg;
    if (it->second.lost) return kRenderSurfaceLost;
    boundTexture = id;
    return kRenderOk;
}

bool RecordingRenderDevice::IsTextureLost(TextureId id) {
    auto it = textures.find(id);
    // An unknown id counts as lost, so one check covers both reasons to create the texture again.
    return it == textures.end() || it->second.lost;
}

SurfaceId RecordingRenderDevice::CreateSurface(uint32_t width, uint32_t height) {
    Log("CreateSurface", {width, height});
    if (Injected("CreateSurface") != 0) return 0;
    // Callers must check for the 0 returned on failure, because BlitSurface takes destination 0 as
    // the back buffer.
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return 0;
    Surface s;
    s.width = width;
    s.height = height;
    s.pixels.assign(static_cast<size_t>(width) * height, 0u);
    const SurfaceId id = nextSurface_++;
    surfaces[id] = std::move(s);
    return id;
}

void RecordingRenderDevice::DestroySurface(SurfaceId id) {
    Log("DestroySurface", {id});
    surfaces.erase(id);
}

int32_t RecordingRenderDevice::LockSurface(SurfaceId id, SurfaceLock& out) {
    Log("LockSurface", {id});
    auto it = surfaces.find(id);
    // One lock at a time: a second is refused until UnlockSurface is called.
    if (it == surfaces.end() || it->second.locked) return kRenderInvalidArg;
    if (it->second.lost) return kRenderSurfaceLost;
    it->second.locked = true;
    out.pixels = it->second.pixels.data();
    out.width = it->second.width;
    out.height = it->second.height;
    out.pitch = it->second.width * 4;
    return kRenderOk;
}

int32_t RecordingRenderDevice::UnlockSurface(SurfaceId id) {
    Log("UnlockSurface", {id});
    auto it = surfaces.find(id);
    // Loss is not checked, so a surface lost while locked can be unlocked, then restored and
    // locked again.
    if (it == surfaces.end() || !it->second.locked) return kRenderInvalidArg;
    it->second.locked = false;
    return kRenderOk;
}

bool RecordingRenderDevice::IsSurfaceLost(SurfaceId id) {
    auto it = surfaces.find(id);
    return it == surfaces.end() || it->second.lost;
}

int32_t RecordingRenderDevice::RestoreSurface(SurfaceId id) {
    Log("RestoreSurface", {id});
    auto it = surfaces.find(id);
    if (it == surfaces.end()) return kRenderInvalidArg;
    if (lostSwitch) return kRenderSurfaceLost;
    // Only the mark is removed; the pixels are still those from before the loss.
    it->second.lost = false;
    return kRenderOk;
}

// Stretches part of a surface onto another one, or onto the back buffer when destination is 0. A
// null rectangle means the whole of its side. The source rectangle must lie inside the source,
// while the destination rectangle goes to StretchPixels as given. Ids and loss are checked before
// any pixel changes.
int32_t RecordingRenderDevice::BlitSurface(SurfaceId source, const Rect* sourceRect, SurfaceId destination,
                                           const Rect* destRect) {
    Log("BlitSurface", {source, destination});
    if (int32_t s = Injected("BlitSurface")) return s;
    auto src = surfaces.find(source);
    if (src == surfaces.end()) return kRenderInvalidArg;
    if (src->second.lost) return kRenderSurfaceLost;
    const Surface& s = src->second;
    const Rect sr = sourceRect != nullptr ? *sourceRect
                                          : Rect{0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
    if (!RectInside(sr, s.width, s.height)) return kRenderInvalidArg;
    if (destination == 0) {
        if (primaryLost) return kRenderSurfaceLost;
        const Rect dr = destRect != nullptr ? *destRect
                                            : Rect{0, 0, static_cast<int32_t>(backWidth), static_cast<int32_t>(backHeight)};
        StretchPixels(s.pixels.data(), s.width, s.height, s.width, sr, colour.data(), backWidth, backHeight,
                      backWidth, dr);
        // Keeps the back buffer opaque whatever alpha the source held, as Clear and
        // CreateBackBuffer do.
        for (size_t i = 0; i < colour.size(); ++i) colour[i] |= 0xFF000000u;
        return kRenderOk;
    }
    auto dst = surfaces.find(destination);
    if (dst == surfaces.end()) return kRenderInvalidArg;
    if (dst->second.lost) return kRenderSurfaceLost;
    Surface& d = dst->second;
    const Rect dr = destRect != nullptr ? *destRect
                                        : Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
    const std::vector<uint32_t> copy = s.pixels;  // source and destination may be the same
    StretchPixels(copy.data(), s.width, s.height, s.width, sr, d.pixels.data(), d.width, d.height, d.width, dr);
    return kRenderOk;
}

int32_t RecordingRenderDevice::CaptureFrontToSurface(SurfaceId destination) {
    Log("CaptureFrontToSurface", {destination});
    auto dst = surfaces.find(destination);
    if (dst == surfaces.end()) return kRenderInvalidArg;
    if (dst->second.lost || primaryLost) return kRenderSurfaceLost;
    // Before the first Present there is no frame to copy: the call succeeds and the surface stays
    // unchanged.
    if (front.empty()) return kRenderOk;
    Surface& d = dst->second;
    // The frame is fitted to the whole surface, so 640 by 480 into 320 by 240 comes out at half
    // size.
    StretchPixels(front.data(), frontWidth, frontHeight, frontWidth,
                  Rect{0, 0, static_cast<int32_t>(frontWidth), static_cast<int32_t>(frontHeight)}, d.pixels.data(),
                  d.width, d.height, d.width,
                  Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)});
    return kRenderOk;
}

// Writes the rectangle row by row without padding, so out needs room for its width times its
// height. From 10,20 to 14,22 that is 8 values, beginning with the pixel at 20 * backWidth + 10.
int32_t RecordingRenderDevice::ReadColour(const Rect& rect, uint32_t* out) {
    Log("ReadColour", {rect.left, rect.top, rect.right, rect.bottom});
    if (out == nullptr || !RectInside(rect, backWidth, backHeight)) return kRenderInvalidArg;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            *out++ = colour[static_cast<size_t>(y) * backWidth + static_cast<size_t>(x)];
        }
    }
    return kRenderOk;
}

// Lays out the values as ReadColour does. They come from CreateDepthBuffer's 1.0 or from Clear,
// since draws write no depth.
int32_t RecordingRenderDevice::ReadDepth(const Rect& rect, float* out) {
    Log("ReadDepth", {rect.left, rect.top, rect.right, rect.bottom});
    if (out == nullptr || !depthBuffer || !RectInside(rect, backWidth, backHeight)) return kRenderInvalidArg;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            *out++ = depth[static_cast<size_t>(y) * backWidth + static_cast<size_t>(x)];
        }
    }
    return kRenderOk;
}

// Gives the last presented frame, not what has been drawn since. The outputs are written even on
// failure, so before the first Present out is emptied.
int32_t RecordingRenderDevice::CaptureFrame(std::vector<uint32_t>& out, uint32_t& width, uint32_t& height) {
    Log("CaptureFrame");
    out = front;
    width = frontWidth;
    height = frontHeight;
    return front.empty() ? kRenderFail : kRenderOk;
}

}  // namespace os
