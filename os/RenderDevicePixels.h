// Pixel helpers shared by the render devices: stretched copies between 32-bit
// pixel buffers and rectangle checks.
#pragma once

#include "os/RenderDevice.h"

#include <cstdint>

namespace os {

// True when r is non-empty and lies inside a width x height buffer.
bool RectInside(const Rect& r, uint32_t width, uint32_t height);

// Nearest-pixel stretch of srcRect of src onto dstRect of dst. Pitches are in
// pixels. Destination pixels outside the destination buffer are skipped;
// source coordinates are clamped into the source buffer. Empty rectangles copy nothing.
void StretchPixels(const uint32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcPitch,
                   const Rect& srcRect, uint32_t* dst, uint32_t dstWidth, uint32_t dstHeight,
                   uint32_t dstPitch, const Rect& dstRect);

}  // namespace os
