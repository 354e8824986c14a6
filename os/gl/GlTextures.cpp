// The GL device's textures (16-bit formats with mip chains) and off-screen 2D
// surfaces (kept in memory, copied to GL when blitted onto the back buffer).
#include "os/gl/GlDevice.h"

#include "os/RenderDevicePixels.h"

#include <algorithm>

namespace os {

namespace {

// CreateTexture and UploadLevel both take these three GL arguments from TexelFormat, so a level is
// refilled with the same memory layout it was allocated with.
struct GlTexelFormat {
    GLenum internal, format, type;
};

// With the reversed packed types, the first component of GL_BGRA, blue, sits in the lowest bits
// and alpha in the highest: 0x8000 is opaque black in ARGB1555, and 0xF000 is in ARGB4444. The 565
// type is not reversed, so red has the top five bits and 0xF800 is pure red.
GlTexelFormat TexelFormat(TextureFormat f) {
    switch (f) {
    case TextureFormat::ARGB1555: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case TextureFormat::ARGB4444: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    default: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    }
}

// Each level halves the size, rounding down, and a side that has reached 1 stays there. For a 64 x
// 16 texture, level 5 is 2 x 1, since 16 >> 5 gives 0 and is raised to 1.
uint32_t LevelSize(uint32_t size, uint32_t level) { return std::max(1u, size >> level); }

}  // namespace

// Returns 0 when the texture can't be made, the same value SetTexture takes as "no texture". Every
// level gets a zero-filled copy in memory beside its GL storage; locks and uploads work on that
// copy, and GL is refreshed from it.
TextureId GlRenderDevice::CreateTexture(const TextureDesc& desc) {
    if (context_ == nullptr) return 0;
    if (desc.width == 0 || desc.height == 0 || desc.width > 4096 || desc.height > 4096) return 0;
    // TexelFormat would treat an unknown format as 565, so formats are checked before it is
    // called. A level count of 0 has to go too, or the maximum level set below, mipLevels - 1,
    // would wrap round.
    if (static_cast<uint32_t>(desc.format) > 2 || desc.mipLevels == 0) return 0;
    // A chain never goes past 1 x 1.
    uint32_t maxLevels = 1;
    while ((std::max(desc.width, desc.height) >> maxLevels) != 0) ++maxLevels;
    // For 256 x 64 the loop stops at 9, because 256 >> 8 is 1 and 256 >> 9 is 0. Nine levels, 256
    // down to 1, are therefore accepted and ten are refused.
    if (desc.mipLevels > maxLevels) return 0;
    MakeCurrent();
    Texture t;
    t.desc = desc;
    glGenTextures(1, &t.gl);
    glBindTexture(GL_TEXTURE_2D, t.gl);
    const GlTexelFormat f = TexelFormat(desc.format);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Rows are packed with no padding, two bytes a texel. Under GL's default alignment of 4, a
    // level one texel wide would be read at 4 bytes a row instead of 2, running past the end of
    // its data.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    for (uint32_t l = 0; l < desc.mipLevels; ++l) {
        const uint32_t w = LevelSize(desc.width, l), h = LevelSize(desc.height, l);
        t.levels.emplace_back(static_cast<size_t>(w) * h, uint16_t{0});
        t.locked.push_back(false);
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), static_cast<GLint>(f.internal), static_cast<GLsizei>(w),
                     static_cast<GLsizei>(h), 0, f.format, f.type, t.levels.back().data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level is 1000, which makes a chain that stops before 1 x 1 incomplete
    // for mipmapped filtering. Naming the last real level lets short chains be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(desc.mipLevels - 1));
    // The bind above did not go through the cached value, so the cache is brought up to date here.
    // Other methods skip glBindTexture when it already matches.
    gl_.boundTexture = t.gl;
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t.gl);
        gl_.boundTexture = 0;
        return 0;
    }
    const TextureId id = nextTexture_++;
    textures_[id] = std::move(t);
    return id;
}

// Unknown ids are ignored. Without a context only the record in memory is dropped.
void GlRenderDevice::DestroyTexture(TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    if (it->second.gl != 0 && context_ != nullptr) {
        MakeCurrent();
        // Deleting a bound texture makes GL bind 0 in its place, and GL may hand the same name out
        // again. A cache left at the old name could make a later bind be skipped wrongly.
        if (gl_.boundTexture == it->second.gl) gl_.boundTexture = 0;
        glDeleteTextures(1, &it->second.gl);
    }
    textures_.erase(it);
    // This is the caller's selection by TextureId, kept apart from the GL name cached in
    // gl_.boundTexture, so it is cleared separately.
    if (boundTexture_ == id) boundTexture_ = 0;
}

// Sends one whole level from memory to GL. It does nothing when there is no context or GL texture;
// the callers still report success then, and the memory copy holds the new texels.
void GlRenderDevice::UploadLevel(Texture& t, uint32_t level) {
    if (t.gl == 0 || context_ == nullptr) return;
    MakeCurrent();
    const GlTexelFormat f = TexelFormat(t.desc.format);
    if (gl_.boundTexture != t.gl) {
        glBindTexture(GL_TEXTURE_2D, t.gl);
        gl_.boundTexture = t.gl;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0,
                    static_cast<GLsizei>(LevelSize(t.desc.width, level)),
                    static_cast<GLsizei>(LevelSize(t.desc.height, level)), f.format, f.type, t.levels[level].data());
}

// Hands out a pointer straight into the level's memory copy, so writes reach GL only when
// UnlockTexture uploads it. A level can be locked once at a time, but different levels of one
// texture may be locked together.
int32_t GlRenderDevice::LockTexture(TextureId id, uint32_t level, TextureLock& out) {
    auto it = textures_.find(id);
    if (it == textures_.end() || level >= it->second.levels.size()) return kRenderInvalidArg;
    Texture& t = it->second;
    if (t.lost) return kRenderSurfaceLost;
    if (t.locked[level]) return kRenderInvalidArg;
    t.locked[level] = true;
    out.width = LevelSize(t.desc.width, level);
    out.height = LevelSize(t.desc.height, level);
    // The pitch is in bytes, not texels: a level 64 wide reports 128.
    out.pitch = out.width * 2;
    out.texels = t.levels[level].data();
    return kRenderOk;
}

int32_t GlRenderDevice::UnlockTexture(TextureId id, uint32_t level) {
    auto it = textures_.find(id);
    if (it == textures_.end() || level >= it->second.levels.size() || !it->second.locked[level]) {
        return kRenderInvalidArg;
    }
    Texture& t = it->second;
    // The flag is cleared before the lost check, so a texture lost while locked doesn't keep its
    // level locked. The upload is skipped in that case.
    t.locked[level] = false;
    if (t.lost) return kRenderSurfaceLost;
    UploadLevel(t, level);
    return kRenderOk;
}

// Copies the caller's rows into the memory copy first and uploads from there, so a later lock of
// the level shows the same texels.
int32_t GlRenderDevice::UploadTexture(TextureId id, uint32_t level, const uint16_t* texels, uint32_t pitch) {
    auto it = textures_.find(id);
    if (it == textures_.end() || level >= it->second.levels.size() || texels == nullptr) return kRenderInvalidArg;
    Texture& t = it->second;
    if (t.lost) return kRenderSurfaceLost;
    const uint32_t w = LevelSize(t.desc.width, level), h = LevelSize(t.desc.height, level);
    // The pitch is in bytes and may exceed the row, but must be even because rows are stepped in
    // 16-bit units. With a width of 64 and a pitch of 160, each step is 80 texels and the last 16
    // are skipped.
    if (pitch < w * 2 || pitch % 2 != 0) return kRenderInvalidArg;
    for (uint32_t y = 0; y < h; ++y) {
        const uint16_t* row = texels + static_cast<size_t>(y) * (pitch / 2);
        std::copy(row, row + w, t.levels[level].data() + static_cast<size_t>(y) * w);
    }
    UploadLevel(t, level);
    return kRenderOk;
}

// Stage 0 is the only one accepted. Id 0 clears just the selection and leaves the GL binding as it
// was.
int32_t GlRenderDevice::SetTexture(uint32_t stage, TextureId id) {
    if (stage != 0) return kRenderInvalidArg;
    if (id == 0) {
        boundTexture_ = 0;
        return kRenderOk;
    }
    auto it = textures_.find(id);
    if (it == textures_.end()) return kRenderInvalidArg;
    if (it->second.lost) return kRenderSurfaceLost;
    boundTexture_ = id;
    if (context_ != nullptr && gl_.boundTexture != it->second.gl) {
        MakeCurrent();
        glBindTexture(GL_TEXTURE_2D, it->second.gl);
        gl_.boundTexture = it->second.gl;
    }
    return kRenderOk;
}

// An id that doesn't exist counts as lost.
bool GlRenderDevice::IsTextureLost(TextureId id) {
    auto it = textures_.find(id);
    return it == textures_.end() || it->second.lost;
}

// Needs no context: the surface starts as zeroed 32-bit pixels in memory, and UploadSurface makes
// its GL objects the first time it is blitted onto the back buffer.
SurfaceId GlRenderDevice::CreateSurface(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return 0;
    Surface s;
    s.width = width;
    s.height = height;
    s.pixels.assign(static_cast<size_t>(width) * height, 0u);
    s.lost = false;
    const SurfaceId id = nextSurface_++;
    surfaces_[id] = std::move(s);
    return id;
}

void GlRenderDevice::DestroySurface(SurfaceId id) {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end()) return;
    if (context_ != nullptr) {
        MakeCurrent();
        if (it->second.fbo != 0) glDeleteFramebuffers(1, &it->second.fbo);
        if (it->second.gl != 0) {
            if (gl_.boundTexture == it->second.gl) gl_.boundTexture = 0;
            glDeleteTextures(1, &it->second.gl);
        }
    }
    surfaces_.erase(it);
}

// Gives direct access to the pixels in memory, with the pitch in bytes. A second lock before
// UnlockSurface is refused.
int32_t GlRenderDevice::LockSurface(SurfaceId id, SurfaceLock& out) {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end() || it->second.locked) return kRenderInvalidArg;
    Surface& s = it->second;
    if (s.lost) return kRenderSurfaceLost;
    s.locked = true;
    out.pixels = s.pixels.data();
    out.width = s.width;
    out.height = s.height;
    out.pitch = s.width * 4;
    return kRenderOk;
}

int32_t GlRenderDevice::UnlockSurface(SurfaceId id) {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end() || !it->second.locked) return kRenderInvalidArg;
    it->second.locked = false;
    // The holder of the lock may have written anything, so the GL copy is marked out of date. The
    // upload waits for the next blit onto the back buffer, so several locks in between cost one
    // upload.
    it->second.glStale = true;
    return kRenderOk;
}

bool GlRenderDevice::IsSurfaceLost(SurfaceId id) {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() || it->second.lost;
}

// Only the lost flag changes; the pixels in memory are not cleared or redrawn. While lostSwitch_
// is set the surface stays lost.
int32_t GlRenderDevice::RestoreSurface(SurfaceId id) {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end()) return kRenderInvalidArg;
    if (lostSwitch_) return kRenderSurfaceLost;
    it->second.lost = false;
    return kRenderOk;
}

// Creates the GL texture and its read framebuffer once, then sends the pixels only when they are
// marked stale. BlitSurface calls this before it binds its framebuffers, since creation changes
// the read binding.
bool GlRenderDevice::UploadSurface(Surface& s) {
    if (context_ == nullptr) return false;
    MakeCurrent();
    if (s.gl == 0) {
        glGenTextures(1, &s.gl);
        glBindTexture(GL_TEXTURE_2D, s.gl);
        gl_.boundTexture = s.gl;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // No alpha: blits onto the back buffer leave its alpha at 1.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, static_cast<GLsizei>(s.width), static_cast<GLsizei>(s.height), 0,
                     GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &s.fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.gl, 0);
        if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
        // The storage was allocated without data, so the pixels must be sent whatever the flag
        // said before.
        s.glStale = true;
    }
    if (s.glStale) {
        if (gl_.boundTexture != s.gl) {
            glBindTexture(GL_TEXTURE_2D, s.gl);
            gl_.boundTexture = s.gl;
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Rows go in top first: texture row r is surface row r.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(s.width), static_cast<GLsizei>(s.height), GL_BGRA,
                        GL_UNSIGNED_BYTE, s.pixels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        s.glStale = false;
    }
    return true;
}

// Destination 0 is the back buffer and is reached by a GL blit; any other id is a surface, and the
// pixels are stretched in memory. A null rectangle stands for the whole source or destination.
int32_t GlRenderDevice::BlitSurface(SurfaceId source, const Rect* sourceRect, SurfaceId destination,
                                    const Rect* destRect) {
    auto src = surfaces_.find(source);
    if (src == surfaces_.end()) return kRenderInvalidArg;
    Surface& s = src->second;
    if (s.lost) return kRenderSurfaceLost;
    const Rect sr = sourceRect != nullptr ? *sourceRect
                                          : Rect{0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
    if (!RectInside(sr, s.width, s.height)) return kRenderInvalidArg;
    if (destination == 0) {
        if (backFbo_ == 0) return kRenderFail;
        if (primaryLost_) return kRenderSurfaceLost;
        const Rect dr = destRect != nullptr ? *destRect
                                            : Rect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
        // glBlitFramebuffer would mirror the picture for a reversed rectangle, so only positive
        // sizes get through.
        if (dr.Width() <= 0 || dr.Height() <= 0) return kRenderInvalidArg;
        if (!UploadSurface(s)) return kRenderFail;
        // The scissor test also clips framebuffer blits, so one left on from drawing would cut the
        // picture.
        SetScissorEnabled(false);
        BindBackBuffer();
        // Bound after BindBackBuffer, so the surface is the read side when the blit runs.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
        // Both hold their top row first.
        glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        return kRenderOk;
    }
    auto dst = surfaces_.find(destination);
    if (dst == surfaces_.end()) return kRenderInvalidArg;
    Surface& d = dst->second;
    if (d.lost) return kRenderSurfaceLost;
    const Rect dr = destRect != nullptr ? *destRect
                                        : Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
    if (source == destination) {
        // Source and destination areas may overlap within one surface. Reading from a copy keeps
        // pixels already written from being read again as source.
        const std::vector<uint32_t> copy = s.pixels;
        StretchPixels(copy.data(), s.width, s.height, s.width, sr, d.pixels.data(), d.width, d.height, d.width, dr);
    } else {
        StretchPixels(s.pixels.data(), s.width, s.height, s.width, sr, d.pixels.data(), d.width, d.height, d.width,
                      dr);
    }
    d.glStale = true;
    return kRenderOk;
}

// Reads the shown frame back at the mode's size, then stretches it to fill the whole destination
// surface.
int32_t GlRenderDevice::CaptureFrontToSurface(SurfaceId destination) {
    auto dst = surfaces_.find(destination);
    if (dst == surfaces_.end()) return kRenderInvalidArg;
    Surface& d = dst->second;
    if (d.lost || primaryLost_) return kRenderSurfaceLost;
    if (!frontValid_ || frontFbo_ == 0) return kRenderOk;  // nothing shown yet
    std::vector<uint32_t> frame(static_cast<size_t>(width_) * height_);
    const Rect whole{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
    // A non-zero result is passed straight back, before the destination's pixels are touched.
    if (int32_t s = ReadFramebuffer(frontFbo_, whole, frame.data())) return s;
    StretchPixels(frame.data(), width_, height_, width_, whole, d.pixels.data(), d.width, d.height, d.width,
                  Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)});
    d.glStale = true;
    return kRenderOk;
}

}  // namespace os
