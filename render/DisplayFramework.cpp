/*
 * Brings up the display of one window through the render device in the services record, presents
 * frames on it and takes it down again. Initialize runs CreateObjects, which opens the driver,
 * looks up the 3D device, makes the surfaces and ends with the viewport; when a step fails,
 * DestroyObjects undoes the finished ones. The bool members and the directDraw and device pointers
 * record which steps succeeded, and presenting, resizing and teardown consult them before touching
 * a surface. Both pointers refer to the same object, which is never deleted here. Failures travel
 * as status codes, which the free functions at the end turn into text for the player.
 */
#include "render/DisplayFramework.h"
#include "os/Log.h"

#include "os/MessageBox.h"
#include "os/Services.h"

#include <cstdio>

namespace {

// A failed surface creation keeps "out of video memory", else becomes the step's code.
int32_t SurfaceFailure(int32_t status, int32_t code) {
    // A depth buffer that fails for lack of video memory reports just that; failing for another
    // reason it reports DISPLAY_E_NOZBUFFER. Callers pass only a nonzero status.
    return status == os::kRenderOutOfVideoMemory ? status : code;
}

}  // namespace

void InitViewportDesc(ViewportDesc* desc, uint32_t width, uint32_t height) {
    *desc = ViewportDesc{};
    // Eleven fields of four bytes each: 11 * 4 = 44, so a field added to ViewportDesc changes this
    // number.
    desc->size = 44;
    desc->x = 0;
    desc->y = 0;
    desc->width = width;
    desc->height = height;
    // The clip rectangle is given by its left and top edges and its extent, so -1 and 1 with 2 by
    // 2 cover -1 to 1 on both axes.
    desc->clipX = -1.0f;
    desc->clipY = 1.0f;
    desc->clipWidth = 2.0f;
    desc->clipHeight = 2.0f;
    desc->minZ = 0.0f;
    desc->maxZ = 1.0f;
}

// Returning true asks for the next format. Each Z-buffer format overwrites the one before, so
// depths 24, 32, 16 end with 16, while 24, 32 without a 16 end with 32, the last seen. taken stays
// untouched when no format qualifies, so the caller must clear it first.
bool EnumZBufferFormatCallback(const os::ZBufferFormat& format, os::ZBufferFormat* chosen, bool* taken) {
    if (!format.isZBuffer) return true;
    *chosen = format;
    *taken = true;
    return format.depthBits != 16;
}

// Also runs after a failed Initialize or none at all; directDraw is null then and nothing is
// released.
DisplayFramework::~DisplayFramework() { DestroyObjects(); }

int32_t DisplayFramework::Initialize(os::Window* w, const os::Guid* driverGuid, const os::Guid* deviceGuid,
                                     const os::DisplayModeDesc* mode, uint32_t flags) {
    // Full screen has no size to fall back on, so it needs a mode; in a window the client size can
    // stand in for it.
    if (w == nullptr || ((flags & DISPLAY_FULLSCREEN) != 0 && mode == nullptr)) return os::kRenderInvalidArg;
    window = w;
    fullScreen = (flags & DISPLAY_FULLSCREEN) != 0 ? 1 : 0;
    const int32_t status = CreateObjects(driverGuid, deviceGuid, mode, flags);
    if (status != 0) {
        // CreateObjects returns at the first failing step and leaves the earlier ones standing, so
        // they are undone here.
        DestroyObjects();
        return status == os::kRenderFail ? DISPLAY_E_FAIL : status;
    }
    return 0;
}

int32_t DisplayFramework::CreateObjects(const os::Guid* driverGuid, const os::Guid* deviceGuid,
                                        const os::DisplayModeDesc* mode, uint32_t flags) {
    // 1. The driver.
    os::RenderDevice* system = os::GetServices().render;
    if (system == nullptr || system->OpenDriver(driverGuid) != 0) return DISPLAY_E_NODIRECTDRAW;
    // Set only after the driver has opened: DestroyObjects takes a non-null directDraw to mean
    // there is a driver to release.
    directDraw = system;
    // 2. Its cooperation with the window.
    if (system->SetCooperativeLevel(window, (flags & DISPLAY_FULLSCREEN) != 0) != 0) {
        return DISPLAY_E_COOPERATIVELEVEL;
    }
    directDraw4 = true;
    // 3. The 3D device's description and Z-buffer format.
    if (deviceGuid != nullptr) {
        // Has to come before CreateZBuffer, which reads the deviceDesc and zBufferFormat filled in
        // here.
        if (int32_t s = CreateDirect3D(deviceGuid)) return s;
    }
    // 4. Front surface and back buffer.
    if (int32_t s = CreateBuffers(mode, flags)) return s;
    // 5. Z-buffer, the 3D device and its viewport.
    if (deviceGuid != nullptr) {
        if (int32_t s = CreateZBuffer()) return s;
        // Tested after CreateBuffers because that call may have switched the display mode: full
        // screen checks the new mode, a window checks the desktop's.
        if (system->GetDisplayMode().bitsPerPixel <= 8) return DISPLAY_E_LOWBITDEPTH;
        if (system->CreateDevice3D(*deviceGuid) != 0) return DISPLAY_E_NO3DDEVICE;
        device = system;
        ViewportDesc vp;
        InitViewportDesc(&vp, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        if (system->CreateViewport() != 0) return DISPLAY_E_NOVIEWPORT;
        // Set before the rectangle is applied, so a viewport that rejects it is still released by
        // DestroyObjects.
        viewport = true;
        if (system->SetViewport(os::Rect{static_cast<int32_t>(vp.x), static_cast<int32_t>(vp.y),
                                         static_cast<int32_t>(vp.x + vp.width),
                                         static_cast<int32_t>(vp.y + vp.height)}) != 0) {
            return DISPLAY_E_NOVIEWPORT;
        }
    }
    return 0;
}

int32_t DisplayFramework::CreateDirect3D(const os::Guid* deviceGuid) {
    if (directDraw == nullptr || deviceGuid == nullptr) return DISPLAY_E_NODIRECT3D;
    direct3D = true;
    os::DeviceInfo info;
    if (directDraw->FindDevice(*deviceGuid, info) != 0) return DISPLAY_E_NODIRECT3D;
    deviceGuid_ = *deviceGuid;
    // Nonzero hardware flags mark a device with hardware support; otherwise the software
    // description applies and its surfaces belong in system memory.
    if (info.hardware.flags != 0) {
        deviceMemory = DisplayMemory::Video;
        deviceDesc = info.hardware;
    } else {
        deviceMemory = DisplayMemory::System;
        deviceDesc = info.software;
    }
    // The enumeration can end without a single Z-buffer format, and zBufferFormat alone would not
    // show that.
    bool taken = false;
    for (const os::ZBufferFormat& f : directDraw->EnumZBufferFormats(*deviceGuid)) {
        if (!EnumZBufferFormatCallback(f, &zBufferFormat, &taken)) break;
    }
    return taken ? 0 : DISPLAY_E_NOZBUFFER;
}

int32_t DisplayFramework::CreateBuffers(const os::DisplayModeDesc* mode, uint32_t flags) {
    if (directDraw == nullptr) return DISPLAY_E_NODIRECTDRAW;
    int32_t s = 0;
    if ((flags & DISPLAY_FULLSCREEN) != 0) {
        if (mode == nullptr) return os::kRenderInvalidArg;
        width = static_cast<int32_t>(mode->width);
        height = static_cast<int32_t>(mode->height);
        screenRect = viewRect = os::Rect{0, 0, width, height};
        // The mode is switched before the primary surface is made, since that surface takes its
        // size and depth from the current mode.
        if (directDraw->SetDisplayMode(*mode) != 0) return DISPLAY_E_BADMODE;
        s = directDraw->CreatePrimarySurface(true);
        if (s != 0) return SurfaceFailure(s, DISPLAY_E_NOPRIMARY);
        front = true;
    } else {
        // The picture is drawn at the mode's size and shown scaled in the
        // window; without a mode, at the window's size.
        uint32_t cw = 0, ch = 0;
        directDraw->GetWindowClientSize(cw, ch);
        // A mode with a zero side counts as no mode. With 640 x 480 given in a 1024 x 768 window,
        // width and height become 640 and 480, and viewRect 0, 0, 640, 480.
        if (mode != nullptr && mode->width != 0 && mode->height != 0) {
            cw = mode->width;
            ch = mode->height;
        }
        width = static_cast<int32_t>(cw);
        height = static_cast<int32_t>(ch);
        viewRect = os::Rect{0, 0, width, height};
        screenRect = os::Rect{windowX, windowY, windowX + width, windowY + height};
        s = directDraw->CreatePrimarySurface(false);
        if (s != 0) return SurfaceFailure(s, DISPLAY_E_NOPRIMARY);
        front = true;
        // Only the windowed path has a clipper, which keeps the copied picture inside the visible
        // part of the window.
        if (directDraw->CreateClipper() != 0) return DISPLAY_E_NOCLIPPER;
        clipper = true;
    }
    s = directDraw->CreateBackBuffer(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (s != 0) return SurfaceFailure(s, DISPLAY_E_NOBACKBUFFER);
    backBuffer = true;
    renderTarget = true;
    return 0;
}

// Returns 0 with zBuffer still false when the device removes hidden surfaces itself, so later code
// must test the flag and not conclude from success that a depth buffer exists.
int32_t DisplayFramework::CreateZBuffer() {
    if (deviceDesc.hiddenSurfaceRemoval) return 0;  // the device needs none
    if (directDraw == nullptr) return DISPLAY_E_NOZBUFFER;
    const int32_t s = directDraw->CreateDepthBuffer(zBufferFormat);
    if (s != 0) return SurfaceFailure(s, DISPLAY_E_NOZBUFFER);
    zBuffer = true;
    return 0;
}

// Takes a size and turns it into edges: 10, 20, 300, 200 becomes 10, 20, 310, 220. viewRect
// changes only once the device has accepted the rectangle, and since ShowFrame presents viewRect,
// the area shown follows the viewport.
int32_t DisplayFramework::SetViewportRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (device == nullptr || !viewport) return DISPLAY_E_NOVIEWPORT;
    const os::Rect r{x, y, x + w, y + h};
    if (device->SetViewport(r) != 0) return DISPLAY_E_NOVIEWPORT;
    viewRect = r;
    return 0;
}

int32_t DisplayFramework::ShowFrame(int32_t waitVsync) {
    if (!front || directDraw == nullptr) return DISPLAY_E_NOFRONT;
    // Without a back buffer there is nothing to present, so only the state of the front surface is
    // reported.
    if (!backBuffer) return directDraw->IsPrimaryLost() ? os::kRenderSurfaceLost : 0;
    // Lost surfaces are restored before Present uses them; the status returned is that of Present.
    if (directDraw->IsPrimaryLost()) directDraw->RestorePrimary();
    if (zBuffer && directDraw->IsDepthBufferLost()) directDraw->RestoreDepthBuffer();
    // In a window the picture is copied, which never waits for the vertical blank.
    return directDraw->Present(viewRect, fullScreen != 0 && waitVsync != 0);
}

// Does the restoring part of ShowFrame without presenting, and returns 0 even when there is no
// driver.
int32_t DisplayFramework::RestoreSurfaces() {
    if (directDraw == nullptr) return 0;
    if (front && directDraw->IsPrimaryLost()) directDraw->RestorePrimary();
    if (zBuffer && directDraw->IsDepthBufferLost()) directDraw->RestoreDepthBuffer();
    return 0;
}

// Ignored in full screen, where the rectangle stays at the origin. Moving a 640 x 480 picture to
// 100, 50 gives screenRect 100, 50, 740, 530, while viewRect keeps its back buffer coordinates.
void DisplayFramework::Move(int32_t x, int32_t y) {
    if (fullScreen != 0) return;
    windowX = x;
    windowY = y;
    screenRect = os::Rect{x, y, x + width, y + height};
    if (!backBuffer) viewRect = screenRect;
}

int32_t DisplayFramework::ResizeBuffers(int32_t w, int32_t h) {
    if (fullScreen != 0 || directDraw == nullptr || !backBuffer) return DISPLAY_E_NOBACKBUFFER;
    if (w <= 0 || h <= 0) return os::kRenderInvalidArg;
    // An unchanged size keeps the existing surfaces, so repeated size messages cost nothing.
    if (w == width && h == height) return 0;
    if (zBuffer) {
        directDraw->ReleaseDepthBuffer();
        zBuffer = false;
    }
    directDraw->ReleaseBackBuffer();
    // Cleared before the new buffer is attempted: if that fails, ShowFrame does not present and
    // DestroyObjects does not release the old buffer twice.
    backBuffer = renderTarget = false;
    int32_t s = directDraw->CreateBackBuffer(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    if (s != 0) return SurfaceFailure(s, DISPLAY_E_NOBACKBUFFER);
    backBuffer = renderTarget = true;
    // The size and rectangles are updated only once the new buffer exists, so they keep the old
    // values when creation fails.
    width = w;
    height = h;
    viewRect = os::Rect{0, 0, w, h};
    screenRect = os::Rect{windowX, windowY, windowX + w, windowY + h};
    // The depth buffer must match the new back buffer, and the viewport still has the old extent,
    // so both are redone. The format chosen by CreateDirect3D is reused.
    if (device != nullptr) {
        if (int32_t z = CreateZBuffer()) return z;
        if (directDraw->SetViewport(viewRect) != 0) return DISPLAY_E_NOVIEWPORT;
    }
    return 0;
}

// Releases only what the flags say exists and clears each flag, so a second call finds directDraw
// null and returns 0. The viewport and device go before the surfaces they use, and the driver goes
// last.
int32_t DisplayFramework::DestroyObjects() {
    uint32_t referencesLeft = 0;
    os::RenderDevice* system = directDraw;
    if (system != nullptr) {
        if (viewport) system->ReleaseViewport();
        viewport = false;
        // References still held elsewhere do not stop the teardown; they only turn the final
        // status into DISPLAY_E_DEVICEREFERENCED.
        if (device != nullptr) referencesLeft = system->ReleaseDevice3D();
        device = nullptr;
        // The back buffer and the render target are one surface here: released once.
        if (backBuffer || renderTarget) system->ReleaseBackBuffer();
        backBuffer = renderTarget = false;
        if (zBuffer) system->ReleaseDepthBuffer();
        zBuffer = false;
        if (front) system->ReleasePrimarySurface();
        front = false;
        if (clipper) system->ReleaseClipper();
        clipper = false;
        direct3D = false;
        // Puts the screen back to the desktop and closes the driver.
        system->ReleaseDriver();
        directDraw4 = false;
    }
    directDraw = nullptr;
    deviceMemory = DisplayMemory::None;
    return referencesLeft != 0 ? DISPLAY_E_DEVICEREFERENCED : 0;
}

std::string DisplayErrorText(int32_t code) {
    const char* text = nullptr;
    // The codes have their top bit set and are negative as int32_t, so they are compared unsigned
    // against the hexadecimal labels.
    switch (static_cast<uint32_t>(code)) {
    case 0x82000001u: text = "No DirectDraw"; break;
    case 0x82000002u: text = "Could not set Cooperative Level"; break;
    case 0x82000003u: text = "No Direct3D"; break;
    case 0x82000004u: text = "No 3D Device"; break;
    case 0x82000005u: text = "No ZBuffer"; break;
    case 0x82000006u: text = "No Viewport"; break;
    // The low-bit-depth failure tells the player what to change; a failed
    // primary surface keeps the same text.
    case 0x82000007u:
    case 0x8200000Du:
        text = "This game requires a 16 bit (or higher) display mode !\n"
               "Go to \"Control Panel\\Display\" to set your display accordingly !";
        break;
    case 0x82000008u: text = "No Clipper"; break;
    case 0x82000009u: text = "Bad display mode"; break;
    case 0x8200000Au: text = "No backbuffer"; break;
    case 0x81000001u: text = "Enumeration failed. Your system may be in an\nunstable state and need to be rebooted"; break;
    case 0x81000003u: text = "Could not find any compatible Direct3D\ndevices."; break;
    case 0x8007000Eu: text = "Not enough memory!"; break;
    case 0x8876017Cu: text = "There was insufficient video memory to use the\nhardware device."; break;
    default: break;
    }
    std::string out;
    if (text != nullptr) {
        out = text;
    } else {
        char buf[64];
        // Codes without a text of their own end here: DISPLAY_E_NOFRONT gives "Generic Direct3D
        // error : 8200000E".
        std::snprintf(buf, sizeof buf, "Generic Direct3D error : %08X", static_cast<unsigned>(code));
        out = buf;
    }
    out += "\n\nThe game will now exit.";
    return out;
}

void ShowDisplayError(int32_t code) {
    const std::string text = DisplayErrorText(code);
    os::MessageBoxes* boxes = os::GetServices().messageBoxes;
    if (boxes != nullptr) {
        boxes->ShowError("", text);
    } else {
        // Without a message box service the text goes to the log, passed as an argument so that a
        // percent sign in it would not be read as a format.
        os::Log(os::LogLevel::Error, "display", "%s", text.c_str());
    }
}
