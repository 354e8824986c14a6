// 2D pictures held in off-screen display surfaces for fast blits: menu
// backgrounds and loading screens (from an image), movie frames (blank
// surfaces the player fills) and the frozen picture behind the pause menu.
// Each remembers the display generation it was made for and rebuilds itself
// from its picture before use.
#pragma once

#include <cstdint>

struct ImageBuffer;

struct SurfaceRect {
    int32_t left, top, right, bottom;
};

struct SurfaceImage {
    ImageBuffer* image = nullptr;  // owned; none for blank surface images
    int32_t width = 0;
    int32_t height = 0;
    uint32_t surface = 0;          // the off-screen surface, 0 when none
    int32_t generation = 0;        // display generation the surface was made for
};

SurfaceImage* CreateSurfaceImage(ImageBuffer* image);
SurfaceImage* CreateBlankSurfaceImage(int32_t width, int32_t height);
int32_t ReleaseSurfaceImage(SurfaceImage* surfaceImage);
int32_t CreateOffscreenSurface(SurfaceImage* surfaceImage);
void FillSurfaceImage(SurfaceImage* surfaceImage);
int32_t BlitSurfaceImage(SurfaceImage* source, const SurfaceRect* sourceRect, SurfaceImage* destination,
                         const SurfaceRect* destRect);
// destFractions: left, top, right, bottom in fractions of the logical screen
// (none = the whole back buffer).
int32_t BlitSurfaceImageScaled(SurfaceImage* surfaceImage, const SurfaceRect* sourceRect,
                               const float* destFractions);
// Copies the game's last shown frame into the surface image (scaled).
int32_t CaptureScreenToSurfaceImage(SurfaceImage* surfaceImage);
