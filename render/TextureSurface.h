// Turning a texture record's pictures into a device texture: size, mip
// levels and texel format from the device and the settings, and the pixel
// conversion with the picture settings.
#pragma once

#include <cstdint>
#include <vector>

#include "render/TexturePixels.h"

struct TextureRecord;
struct ImageBuffer;
namespace os {
class RenderDevice;
}

// Builds the record's surface and copies the pixels; leaves it bound on
// stage 0. 0, -1 without an image, or E_FAIL.
int32_t RestoreTexture(TextureRecord* record, os::RenderDevice* device);
// Copies the pictures into the record's surface level by level; -1 without
// an image.
int32_t CopyImageToTextureSurface(TextureRecord* record);
// Drops the record's surface (rebuilt on next use).
void ReleaseTextureSurface(TextureRecord* record);
// Sets a surface (0 = none) on stage 0; DDERR_SURFACELOST when it was lost.
int32_t BindTextureSurface(os::RenderDevice* device, uint32_t surface);

// The texel formats the device offers, in its order.
std::vector<TexturePixelFormat> GetDeviceTextureFormats(os::RenderDevice* device);
// The picture settings from the settings record.
PictureSettings CurrentPictureSettings();

// One level converted to 16-bit texels at the picture's size: colour
// (IMAGE_RGB24 or IMAGE_PAL8) and, when the format has alpha bits and the
// alpha picture matches in size, its alpha. False for other formats.
bool ConvertLevelTo16(const ImageBuffer* image, const ImageBuffer* alpha, const TexturePixelFormat& format,
                      const PictureSettings& picture, bool alphaTestColourKey, std::vector<uint16_t>& texels);
