/*
 * Gives a texture record its device texture. RestoreTexture works out size, mip count and texel
 * format from the device description and Config, creates the texture and notes its id, size,
 * levels and format in the record. CopyImageToTextureSurface reads those fields back, converts
 * each linked picture with ConvertLevelTo16, stretches it where needed and uploads it. Creation
 * uses the device passed in, while copying and releasing use gRenderState.device, so both have to
 * be the same device.
 */
#include "render/TextureSurface.h"

#include <algorithm>
#include <cstring>

#include "os/RenderDevice.h"
#include "base/ByteOrder.h"
#include "platform/ImageBuffer.h"
#include "render/RenderBackendDisplay.h"
#include "render/RenderBackend.h"
#include "render/Texture.h"
#include "base/ConfigRecord.h"

// Read afresh for every copy; brightness and contrast end up inside the texels, so a change shows
// only in textures copied after it.
PictureSettings CurrentPictureSettings() { return MakePictureSettings(Config.brightness, Config.contrast); }

std::vector<TexturePixelFormat> GetDeviceTextureFormats(os::RenderDevice* device) {
    std::vector<TexturePixelFormat> out;
    if (!device) return out;
    for (const os::TextureFormatInfo& f : device->EnumTextureFormats()) {
        TexturePixelFormat p;
        p.flags = TEXFMT_RGB | (f.alphaMask ? TEXFMT_ALPHAPIXELS : 0u);
        p.bits = static_cast<int32_t>(f.bitsPerTexel);
        p.redMask = f.redMask;
        p.greenMask = f.greenMask;
        p.blueMask = f.blueMask;
        p.alphaMask = f.alphaMask;
        p.deviceFormat = static_cast<int32_t>(f.format);
        out.push_back(p);
    }
    return out;
}

void ReleaseTextureSurface(TextureRecord* record) {
    if (!record || !record->surface) return;
    if (gRenderState.device) gRenderState.device->DestroyTexture(record->surface);
    record->surface = 0;
}

int32_t BindTextureSurface(os::RenderDevice* device, uint32_t surface) {
    if (!device) return E_INVALIDARG_CODE;
    const int32_t status = device->SetTexture(0, surface);
    return status == os::kRenderSurfaceLost ? DDERR_SURFACELOST_CODE : status;
}

// Doubles from 1 until v is reached: 300 gives 512, 256 stays 256 and 0 gives 1.
static uint32_t RoundUpPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

static os::DeviceDesc CurrentDeviceDesc() {
    return gRenderState.framework ? BackendDeviceDesc() : os::DefaultHardwareDeviceDesc();
}

static void PaletteBytes(const ImageBuffer* image, uint8_t* out) {
    for (size_t i = 0; i < IMAGE_PALETTE_ENTRIES; ++i) {
        const uint32_t e = image->palette ? image->palette[i] : 0;
        out[i * 4 + 0] = static_cast<uint8_t>(e);
        out[i * 4 + 1] = static_cast<uint8_t>(e >> 8);
        out[i * 4 + 2] = static_cast<uint8_t>(e >> 16);
        out[i * 4 + 3] = 0;
    }
}

// The tables hold, for each channel value, its bits already adjusted and in place for the format,
// so a texel is three lookups joined with OR. The result has no padding between rows.
bool ConvertLevelTo16(const ImageBuffer* image, const ImageBuffer* alpha, const TexturePixelFormat& format,
                      const PictureSettings& picture, bool alphaTestColourKey, std::vector<uint16_t>& texels) {
    if (!image || !image->pixels) return false;
    const size_t w = image->width, h = image->height;
    texels.resize(w * h);
    TexelTables tables;
    if (image->format == IMAGE_PAL8) {
        uint8_t palette[IMAGE_PALETTE_BYTES];
        PaletteBytes(image, palette);
        BuildPaletteTables(format, picture, palette, tables);
        for (size_t y = 0; y < h; ++y) {
            const uint8_t* row = image->pixels + y * image->rowBytes;
            for (size_t x = 0; x < w; ++x) {
                const uint8_t i = row[x];
                texels[y * w + x] = static_cast<uint16_t>(tables.red[i] | tables.green[i] | tables.blue[i]);
            }
        }
    } else {
        BuildTrueColourTables(format, picture, tables);
        for (size_t y = 0; y < h; ++y) {
            const uint8_t* row = image->pixels + y * image->rowBytes;
            for (size_t x = 0; x < w; ++x) {
                uint8_t r, g, b;
                if (image->format == IMAGE_RGB24) {
                    r = row[x * 3];
                    g = row[x * 3 + 1];
                    b = row[x * 3 + 2];
                } else if (image->format == IMAGE_RGB32) {
                    b = row[x * 4];
                    g = row[x * 4 + 1];
                    r = row[x * 4 + 2];
                } else if (image->format == IMAGE_RGB16) {
                    const uint16_t p = ReadU16LE(row + x * 2);
                    // Each 5-bit channel is spread over 0 to 255: 31 gives 255, 16 gives 4080 / 31
                    // = 131. Bit 15 is ignored.
                    r = static_cast<uint8_t>(((p >> 10) & 31) * 255 / 31);
                    g = static_cast<uint8_t>(((p >> 5) & 31) * 255 / 31);
                    b = static_cast<uint8_t>((p & 31) * 255 / 31);
                } else {
                    return false;
                }
                texels[y * w + x] = static_cast<uint16_t>(tables.red[r] | tables.green[g] | tables.blue[b]);
            }
        }
    }
    // An alpha picture that is absent, not grey or of another size is no error: the level keeps
    // its colour alone and the call still succeeds.
    if (format.alphaMask && alpha && alpha->format == IMAGE_GREY8 && alpha->pixels && alpha->width == image->width &&
        alpha->height == image->height) {
        std::vector<uint8_t> values(w * h);
        // ApplyAlphaToTexels gets one value per texel and no stride, so the rows are packed
        // together first.
        for (size_t y = 0; y < h; ++y) std::memcpy(&values[y * w], alpha->pixels + y * alpha->rowBytes, w);
        ApplyAlphaToTexels(texels.data(), values.data(), texels.size(), format, alphaTestColourKey);
    }
    return true;
}

// The format chosen for the record's surface, kept between restore and copy.
static TexturePixelFormat FormatOfRecord(const TextureRecord* record, os::RenderDevice* device) {
    // The record keeps only the format's number, so its masks are looked up again in the device's
    // list; no match gives a default TexturePixelFormat.
    for (const TexturePixelFormat& f : GetDeviceTextureFormats(device)) {
        if (f.deviceFormat == record->surfaceFormat) return f;
    }
    return TexturePixelFormat{};
}

int32_t CopyImageToTextureSurface(TextureRecord* record) {
    if (!record || !record->image) return -1;
    os::RenderDevice* device = gRenderState.device;
    if (!device || !record->surface) return 0;
    // ConvertLevelTo16 turns IMAGE_GREY8 away, so the record takes over the picture
    // AttachGreyPalette returns before any level is read.
    if (record->image->format == IMAGE_GREY8) record->image = AttachGreyPalette(record->image);
    const TexturePixelFormat format = FormatOfRecord(record, device);
    const PictureSettings picture = CurrentPictureSettings();
    const bool alphaKey = gRenderState.alphaTestColourKey != 0;

    const ImageBuffer* level = record->image;
    const ImageBuffer* alpha = record->alphaImage;
    std::vector<uint16_t> texels, stretched;
    for (int32_t n = 0; n < record->surfaceLevels && level; ++n) {
        // The alpha chain ended before the colour chain: stop here instead of uploading levels
        // without their alpha.
        if (record->alphaImage && !alpha) break;
        if (!ConvertLevelTo16(level, alpha, format, picture, alphaKey, texels)) break;
        // Each level halves the size but never below 1: a 256 by 64 surface has level 7 at 2 by 1.
        const uint32_t lw = std::max(1, record->surfaceWidth >> n);
        const uint32_t lh = std::max(1, record->surfaceHeight >> n);
        const uint16_t* source = texels.data();
        if (lw != level->width || lh != level->height) {
            // The picture is stretched over the whole level.
            stretched.resize(static_cast<size_t>(lw) * lh);
            StretchTexels(texels.data(), level->width, level->height, stretched.data(), static_cast<int32_t>(lw),
                          static_cast<int32_t>(lh));
            source = stretched.data();
        }
        if (device->UploadTexture(record->surface, static_cast<uint32_t>(n), source, lw * 2) != 0) break;
        level = level->next;
        if (alpha) alpha = alpha->next;
    }
    return 0;
}

int32_t RestoreTexture(TextureRecord* record, os::RenderDevice* device) {
    if (!record || !record->image) return -1;
    if (!device) return E_FAIL_CODE;
    const os::DeviceDesc desc = CurrentDeviceDesc();
    const bool mipSetting = Config.mipMapping != 0;

    uint32_t width = record->image->width, height = record->image->height;
    // Rounding comes before squaring, since the larger of two powers of two is still one: 300 by
    // 200 becomes 512 by 256, then 512 by 512 if the device also wants squares.
    if (desc.powerOfTwoTextures) {
        width = RoundUpPowerOfTwo(width);
        height = RoundUpPowerOfTwo(height);
    }
    if (desc.squareTextures) width = height = std::max(width, height);

    const bool plain = gRenderState.plainTextureWithoutMips && (record->noMips || !mipSetting);
    uint32_t levels = 1;
    if (!plain && mipSetting && !record->noMips) {
        levels = 0;
        uint32_t w = width;
        // One level per linked picture, for as long as the halved width stays above 0: a width of
        // 4 allows 3 levels (4, 2, 1) even with five pictures.
        for (const ImageBuffer* l = record->image; l && w > 0; l = l->next, w >>= 1) ++levels;
        if (levels == 0) levels = 1;
    }

    TextureFormatChoice choice;
    choice.bitsWanted = 16;
    choice.wantAlpha = record->alphaImage != nullptr;
    choice.smoothAlpha = record->smoothAlpha != 0;
    // A palette is asked for only with mipmapping off and no alpha picture; if that choice fails
    // below, the search is repeated without it.
    choice.wantPalette = record->image->format == IMAGE_PAL8 && !record->alphaImage && !mipSetting;
    const std::vector<TexturePixelFormat> formats = GetDeviceTextureFormats(device);
    if (!ChooseTextureFormat(formats, choice) && choice.wantPalette) {
        choice.wantPalette = false;
        ChooseTextureFormat(formats, choice);
    }
    // The device offers no 8-bit palettized textures; a palette format could
    // only come from a wrong list.
    if (!choice.found || (choice.format.flags & TEXFMT_PALETTE8)) return E_FAIL_CODE;

    // The old surface goes only once a format is found, so a failure up to here leaves it in
    // place; if CreateTexture then fails, the record has no surface.
    ReleaseTextureSurface(record);
    os::TextureDesc td;
    td.width = width;
    td.height = height;
    td.format = static_cast<os::TextureFormat>(choice.format.deviceFormat);
    td.mipLevels = levels;
    const os::TextureId id = device->CreateTexture(td);
    if (!id) return E_FAIL_CODE;
    // These fields must be filled before CopyImageToTextureSurface runs, as it takes the surface,
    // level sizes and format from the record.
    record->surface = id;
    record->surfaceWidth = static_cast<int32_t>(width);
    record->surfaceHeight = static_cast<int32_t>(height);
    record->surfaceLevels = static_cast<int32_t>(levels);
    record->surfaceFormat = choice.format.deviceFormat;
    CopyImageToTextureSurface(record);
    device->SetTexture(0, id);
    return 0;
}
