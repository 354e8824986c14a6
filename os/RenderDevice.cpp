/*
 * Supplies the fixed data behind the render interface: device ids, default render states, texture
 * formats and a built-in driver list. The two lists are built on first use and then shared by
 * reference, so a returned reference stays valid while the program runs. The driver list takes in
 * the hardware id and the hardware description, so a change to either shows up there too.
 */
#include "os/RenderDevice.h"

namespace os {

namespace {

// Only the last byte differs between ids, so each tag must be unique. Being constexpr, it lets the
// ids below be set before any run-time initialiser can read them.
constexpr Guid MakeGuid(uint8_t tag) {
    // A fixed pattern per device, so saved settings keep naming the same device.
    Guid g;
    const uint8_t base[16] = {0x54, 0x52, 0x4C, 0x4B, 0x2D, 0x47, 0x4C, 0x33,
                              0x9A, 0x1F, 0x62, 0x07, 0xC4, 0x3B, 0x00, 0x00};
    for (int i = 0; i < 16; ++i) g.bytes[static_cast<size_t>(i)] = base[i];
    g.bytes[15] = tag;
    return g;
}

}  // namespace

const Guid kNullDeviceGuid = MakeGuid(0x01);
const Guid kRgbDeviceGuid = MakeGuid(0x02);
const Guid kReferenceDeviceGuid = MakeGuid(0x03);
const Guid kHardwareDeviceGuid = MakeGuid(0x04);

// States without a case start at 0, which leaves alpha test, alpha blending, fog and specular off.
// Out-of-range numbers get 0 too.
uint32_t DefaultRenderState(uint32_t state) {
    switch (state) {
    case RS_TEXTUREADDRESS:
    case RS_TEXTUREADDRESSU:
    case RS_TEXTUREADDRESSV: return TADDRESS_WRAP;
    case RS_TEXTUREPERSPECTIVE: return 1;
    case RS_ZENABLE: return 1;
    case RS_FILLMODE: return FILL_SOLID;
    case RS_SHADEMODE: return SHADE_GOURAUD;
    case RS_ZWRITEENABLE: return 1;
    case RS_TEXTUREMAG:
    case RS_TEXTUREMIN: return FILTER_NEAREST;
    case RS_SRCBLEND: return BLEND_ONE;
    case RS_DESTBLEND: return BLEND_ZERO;
    case RS_TEXTUREMAPBLEND: return TBLEND_MODULATE;
    case RS_CULLMODE: return CULL_CCW;
    case RS_ZFUNC: return CMP_LESSEQUAL;
    case RS_ALPHAFUNC: return CMP_ALWAYS;
    default: return 0;
    }
}

const std::vector<TextureFormatInfo>& TextureFormats() {
    static const std::vector<TextureFormatInfo> formats = {
        {TextureFormat::RGB565, 16, 0xF800, 0x07E0, 0x001F, 0x0000},
        {TextureFormat::ARGB1555, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
        {TextureFormat::ARGB4444, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    };
    return formats;
}

const TextureFormatInfo& GetTextureFormatInfo(TextureFormat format) {
    const auto& formats = TextureFormats();
    for (const auto& f : formats) {
        if (f.format == format) return f;
    }
    // An unlisted value gets the first entry, RGB565, so the order of the table matters here.
    return formats[0];
}

DeviceDesc DefaultHardwareDeviceDesc() {
    DeviceDesc d;
    d.flags = kDeviceDescHardware | kDeviceDescFilled;
    d.colourModel = kColourModelRgb;
    d.renderDepths = kDepth16 | kDepth32;
    d.zBufferDepths = kDepth16 | kDepth24;
    d.hiddenSurfaceRemoval = false;
    d.vertexFog = true;
    d.alphaCompareCaps = 0x1FE;  // every function, NEVER .. ALWAYS
    // Bits 1 to 8, one per CMP_ value: 1 << CMP_NEVER is 0x002 and 1 << CMP_ALWAYS is 0x100. Bit 0
    // stays clear because the values start at 1.
    d.zCompareCaps = 0x1FE;
    d.filterCaps = kAllFilterCaps;
    d.powerOfTwoTextures = false;
    d.squareTextures = false;
    d.perspectiveCorrect = true;
    d.maxTextureSize = 2048;
    d.deviceIdentifier = 0;
    return d;
}

const std::vector<DriverInfo>& DefaultDisplayDrivers() {
    static const std::vector<DriverInfo> drivers = [] {
        // Its guid stays all zero, which marks the primary driver.
        DriverInfo primary;
        primary.description = "Primary Display Driver";
        primary.name = "display";
        // The GL driver does not say how much memory the card has: GL 3.3 cards have more than this.
        primary.hardwareCaps = {true, true, kUnreportedVideoMemory, kUnreportedVideoMemory};
        primary.emulationCaps = {false, true};
        DeviceInfo hw;
        hw.guid = kHardwareDeviceGuid;
        hw.description = "OpenGL hardware rasteriser";
        hw.name = "OpenGL HAL";
        hw.hardware = DefaultHardwareDeviceDesc();
        hw.software = {};
        primary.devices.push_back(hw);
        // 4:3 and 5:4 sizes at 16 and 32 bits, smallest first.
        const uint32_t sizes[][2] = {{320, 240},  {400, 300},  {512, 384},   {640, 480},
                                     {800, 600},  {1024, 768}, {1152, 864},  {1280, 960},
                                     {1280, 1024}, {1600, 1200}};
        for (const auto& s : sizes) {
            // Both depths of a size come before the next size: 320x240x16, 320x240x32, 400x300x16
            // and so on, 20 modes in all.
            for (uint32_t bits : {16u, 32u}) {
                primary.modes.push_back({s[0], s[1], 0, bits});
            }
        }
        return std::vector<DriverInfo>{primary};
    }();
    return drivers;
}

}  // namespace os
