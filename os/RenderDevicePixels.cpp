/*
 * Checks rectangles against a buffer and copies pixels between buffers with nearest-pixel scaling,
 * all in 64-bit arithmetic so that large sizes do not overflow or turn negative.
 */
#include "os/RenderDevicePixels.h"

#include <algorithm>

namespace os {

bool RectInside(const Rect& r, uint32_t width, uint32_t height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<int64_t>(r.right) <= static_cast<int64_t>(width) &&
           static_cast<int64_t>(r.bottom) <= static_cast<int64_t>(height);
}

void StretchPixels(const uint32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcPitch,
                   const Rect& srcRect, uint32_t* dst, uint32_t dstWidth, uint32_t dstHeight,
                   uint32_t dstPitch, const Rect& dstRect) {
    if (src == nullptr || dst == nullptr || srcWidth == 0 || srcHeight == 0) return;
    const int64_t sw = srcRect.Width();
    const int64_t sh = srcRect.Height();
    const int64_t dw = dstRect.Width();
    const int64_t dh = dstRect.Height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // Clipping only narrows the loops. Sampling still measures from the unclipped dstRect, so a
    // partly hidden copy keeps its scale and position.
    const int64_t y0 = std::max<int64_t>(dstRect.top, 0);
    const int64_t y1 = std::min<int64_t>(dstRect.bottom, dstHeight);
    const int64_t x0 = std::max<int64_t>(dstRect.left, 0);
    const int64_t x1 = std::min<int64_t>(dstRect.right, dstWidth);
    for (int64_t y = y0; y < y1; ++y) {
        // Sample at the centre of each destination pixel.
        int64_t sy = srcRect.top + ((y - dstRect.top) * 2 + 1) * sh / (dh * 2);
        sy = std::clamp<int64_t>(sy, 0, static_cast<int64_t>(srcHeight) - 1);
        const uint32_t* srow = src + static_cast<size_t>(sy) * srcPitch;
        uint32_t* drow = dst + static_cast<size_t>(y) * dstPitch;
        for (int64_t x = x0; x < x1; ++x) {
            // Doubling both sides keeps the half-pixel centre in integers. Shrinking 4 pixels to 2
            // gives 1*4/4 = 1 and 3*4/4 = 3; growing 2 to 4 gives 0, 0, 1, 1.
            int64_t sx = srcRect.left + ((x - dstRect.left) * 2 + 1) * sw / (dw * 2);
            sx = std::clamp<int64_t>(sx, 0, static_cast<int64_t>(srcWidth) - 1);
            drow[x] = srow[sx];
        }
    }
}

}  // namespace os
