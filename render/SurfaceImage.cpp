/*
 * Keeps pictures in device surfaces and copies them to each other or to the screen. Each
 * SurfaceImage pairs a surface with the display generation it was made for and, optionally, the
 * ImageBuffer it was filled from. Blits and captures first go through PrepareForUse, which makes
 * the surface again after a display change; blits also refill a lost one from the image. The
 * device and the generation come from the shared gRenderState.
 */
#include "render/SurfaceImage.h"

#include <algorithm>
#include <new>

#include "os/RenderDevice.h"
#include "base/ByteOrder.h"
#include "platform/ImageBuffer.h"
#include "render/RenderBackendDisplay.h"
#include "base/Maths.h"
#include "render/RenderBackend.h"

static os::RenderDevice* Device() { return gRenderState.device; }

SurfaceImage* CreateSurfaceImage(ImageBuffer* image) {
    if (!image) return nullptr;
    SurfaceImage* si = new (std::nothrow) SurfaceImage();
    if (!si) return nullptr;
    // From here the surface image owns the ImageBuffer, and ReleaseSurfaceImage destroys it. When
    // null is returned above, the buffer stays with the caller.
    si->image = image;
    si->width = image->width;
    si->height = image->height;
    CreateOffscreenSurface(si);
    FillSurfaceImage(si);
    return si;
}

SurfaceImage* CreateBlankSurfaceImage(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    SurfaceImage* si = new (std::nothrow) SurfaceImage();
    if (!si) return nullptr;
    si->width = width;
    si->height = height;
    // There is no picture to refill from, so a surface that is lost or made again comes back
    // without its old contents and the caller has to draw them anew.
    CreateOffscreenSurface(si);
    return si;
}

static void ReleaseSurface(SurfaceImage* si) {
    if (si->surface && Device()) Device()->DestroySurface(si->surface);
    // The handle is cleared even without a device, so it cannot be used or destroyed a second
    // time.
    si->surface = 0;
}

int32_t ReleaseSurfaceImage(SurfaceImage* si) {
    if (!si) return -1;
    ReleaseSurface(si);
    DestroyImage(si->image);
    delete si;
    return 0;
}

int32_t CreateOffscreenSurface(SurfaceImage* si) {
    if (!si) return -1;
    ReleaseSurface(si);
    // Recorded before creation is tried, so a failed surface is not attempted again at each blit
    // but only after the next display change. Until then the blits return -1.
    si->generation = gRenderState.displayGeneration;
    if (!Device()) return E_FAIL_CODE;
    si->surface = Device()->CreateSurface(static_cast<uint32_t>(si->width), static_cast<uint32_t>(si->height));
    return si->surface ? 0 : E_FAIL_CODE;
}

// One image pixel as 0xFFRRGGBB.
static uint32_t PixelOf(const ImageBuffer* image, const uint8_t* row, uint32_t x) {
    switch (image->format) {
        // The palette entry's top byte is replaced by 255, and a missing palette gives black.
        case IMAGE_PAL8: return 0xFF000000u | (image->palette ? image->palette[row[x]] & 0xFFFFFFu : 0u);
        // The multiplication repeats the grey byte in all three channels: 0x80 becomes 0x808080.
        case IMAGE_GREY8: return 0xFF000000u | row[x] * 0x010101u;
        case IMAGE_RGB24:
            return 0xFF000000u | static_cast<uint32_t>(row[x * 3]) << 16 | static_cast<uint32_t>(row[x * 3 + 1]) << 8 |
                   row[x * 3 + 2];
        // Blue is the first byte here, while the 24-bit case above has red first; the fourth byte
        // is ignored.
        case IMAGE_RGB32:
            return 0xFF000000u | static_cast<uint32_t>(row[x * 4 + 2]) << 16 |
                   static_cast<uint32_t>(row[x * 4 + 1]) << 8 | row[x * 4];
        case IMAGE_RGB16: {
            const uint32_t p = ReadU16LE(row + x * 2);
            // Five bits per channel are stretched to the full byte range: 31 becomes 255, and 16
            // becomes 16 * 255 / 31 = 131. The top bit is ignored.
            const uint32_t r = ((p >> 10) & 31) * 255 / 31, g = ((p >> 5) & 31) * 255 / 31, b = (p & 31) * 255 / 31;
            return 0xFF000000u | r << 16 | g << 8 | b;
        }
        default: return 0xFF000000u;
    }
}

void FillSurfaceImage(SurfaceImage* si) {
    if (!si || !si->surface || !Device()) return;
    os::RenderDevice* device = Device();
    // Restoring comes before the image test, so a surface without a picture is made usable again
    // too.
    if (device->IsSurfaceLost(si->surface) && device->RestoreSurface(si->surface) != 0) return;
    const ImageBuffer* image = si->image;
    if (!image || !image->pixels) return;
    os::SurfaceLock lock;
    if (device->LockSurface(si->surface, lock) != 0 || !lock.pixels) return;
    // Only the area common to both is copied, so a size difference cannot run past either buffer.
    const uint32_t w = std::min<uint32_t>(image->width, lock.width);
    const uint32_t h = std::min<uint32_t>(image->height, lock.height);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = image->pixels + static_cast<size_t>(y) * image->rowBytes;
        // The pitch counts bytes, so the step between rows is made on a byte pointer; the image
        // has its own step, rowBytes.
        uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(lock.pixels) +
                                                    static_cast<size_t>(y) * lock.pitch);
        for (uint32_t x = 0; x < w; ++x) out[x] = PixelOf(image, row, x);
    }
    device->UnlockSurface(si->surface);
}

// Rebuilds a surface made for an older display, refills a lost one.
static void PrepareForUse(SurfaceImage* si, bool refill) {
    if (si->generation != gRenderState.displayGeneration) {
        CreateOffscreenSurface(si);
        if (refill) FillSurfaceImage(si);
    }
    if (si->surface && Device() && Device()->IsSurfaceLost(si->surface) && refill) FillSurfaceImage(si);
}

static os::Rect ToRect(const SurfaceRect& r) { return os::Rect{r.left, r.top, r.right, r.bottom}; }

int32_t BlitSurfaceImage(SurfaceImage* source, const SurfaceRect* sourceRect, SurfaceImage* destination,
                         const SurfaceRect* destRect) {
    if (!source || !destination || !Device()) return -1;
    PrepareForUse(source, true);
    PrepareForUse(destination, true);
    if (!source->surface || !destination->surface) return -1;
    os::Rect s, d;
    // A missing rectangle is passed on as null below, so s and d are used only when they have been
    // filled.
    if (sourceRect) s = ToRect(*sourceRect);
    if (destRect) d = ToRect(*destRect);
    return Device()->BlitSurface(source->surface, sourceRect ? &s : nullptr, destination->surface,
                                 destRect ? &d : nullptr);
}

int32_t BlitSurfaceImageScaled(SurfaceImage* si, const SurfaceRect* sourceRect, const float* destFractions) {
    if (!si || !Device()) return -1;
    PrepareForUse(si, true);
    if (!si->surface) return -1;
    os::Rect d;
    if (destFractions) {
        const float w = static_cast<float>(gRenderState.screenWidth), h = static_cast<float>(gRenderState.screenHeight);
        // Fractions become pixel edges: on an 800 x 600 screen, 0.25, 0.5, 0.75, 1 gives 200, 300,
        // 600, 600. Images that share a fraction share the same edge.
        d.left = static_cast<int32_t>(FloatToIntTruncate(w * destFractions[0]));
        d.top = static_cast<int32_t>(FloatToIntTruncate(h * destFractions[1]));
        d.right = static_cast<int32_t>(FloatToIntTruncate(w * destFractions[2]));
        d.bottom = static_cast<int32_t>(FloatToIntTruncate(h * destFractions[3]));
    }
    // The blit below goes to destination 0, the screen, so a lost primary surface has to be
    // restored first.
    if (Device()->IsPrimaryLost() && gRenderState.framework) BackendRestoreSurfaces();
    os::Rect s;
    if (sourceRect) s = ToRect(*sourceRect);
    return Device()->BlitSurface(si->surface, sourceRect ? &s : nullptr, 0, destFractions ? &d : nullptr);
}

int32_t CaptureScreenToSurfaceImage(SurfaceImage* si) {
    if (!si || !Device()) return -1;
    // No refill from the image, as the capture supplies the contents.
    PrepareForUse(si, false);
    if (!si->surface) return -1;
    return Device()->CaptureFrontToSurface(si->surface);
}
