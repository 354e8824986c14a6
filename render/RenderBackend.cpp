/*
 * Keeps the display alive and passes screen-space triangles to the device, with all state in
 * gRenderState. StartRenderDevice creates the display, SetDisplayMode resizes or re-creates it and
 * StopRenderDevice drops it; framework tells whether the display layer is in use, and device is
 * null whenever there is nothing to draw on. Within a frame some render states are gathered as
 * pending flags and sent just before an immediate draw. While blending is on, triangles are copied
 * into a queue instead, and FlushAlphaTriangles sorts them far to near and draws them in batches.
 */
#include "render/RenderBackend.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "os/Window.h"
#include "render/RenderBackendDisplay.h"
#include "render/Texture.h"
#include "base/ConfigRecord.h"

RenderState gRenderState;

os::RenderDevice* RenderDeviceInUse() { return gRenderState.device; }

bool AlphaTrianglesDeferred() { return gRenderState.deferAlpha != 0; }

// Queued triangles refer to their texture by handle, so a handle that goes away before the flush
// must be cleared here. The triangles stay queued and are drawn with handle 0.
void ForgetDeferredTexture(TextureHandle handle) {
    RenderState& rs = gRenderState;
    for (int32_t i = 0; i < rs.deferredCount; ++i) {
        if (rs.deferred[i].texture == handle) rs.deferred[i].texture = 0;
    }
}
// Added to the sort key only, not to the vertices' depth: a larger value makes the triangles
// queued under it draw earlier.
float AlphaDepthBias = 0.0f;

int32_t GetVsyncSetting() { return Config.waitForVsync; }

// ---- Start, stop and mode change ----------------------------------------------

static void ResetDeferredBuffers() {
    // The buffers only grow, so room gained by GrowDeferred is kept. The triangle and key arrays
    // are sized together because one index serves both.
    RenderState& rs = gRenderState;
    if (rs.deferred.size() < static_cast<size_t>(ALPHA_BATCH_TRIANGLES)) {
        rs.deferred.resize(ALPHA_BATCH_TRIANGLES);
        rs.sortKeys.resize(ALPHA_BATCH_TRIANGLES);
    }
    if (rs.batchVertices.size() < static_cast<size_t>(ALPHA_BATCH_VERTICES)) {
        rs.batchVertices.resize(ALPHA_BATCH_VERTICES);
    }
    rs.deferredCount = 0;
}

// The caller must have checked the slot. Slots hold edges while the backend takes a size: edges
// 10, 20, 110, 70 become 100 x 50 at 10, 20.
static void ApplySlotToFramework(int32_t slot) {
    RenderState& rs = gRenderState;
    if (!rs.framework) return;
    const ViewportRect& r = rs.viewportSlots[slot];
    BackendSetViewportRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Textures are invalidated while the display still exists, then the display goes. Marking the
// bound texture unknown forces the next draw to bind again.
static void DropFramework() {
    RenderState& rs = gRenderState;
    InvalidateAllTextures();
    if (rs.framework) BackendDestroyDisplay();
    rs.framework = 0;
    rs.device = nullptr;
    gTextureState.bound = BOUND_UNKNOWN;
}

int32_t StartRenderDevice(const uint8_t* driverGuid, const uint8_t* deviceGuid, int32_t width, int32_t height,
                          int32_t bits, os::Window* window, int32_t unused) {
    (void)unused;
    RenderState& rs = gRenderState;
    bool primary = true;
    // A null GUID or one of sixteen zero bytes stands for the primary driver.
    if (driverGuid) {
        for (int32_t i = 0; i < 16; ++i) primary = primary && driverGuid[i] == 0;
    }
    // Only the primary display driver can show the game in a window.
    if (!primary) rs.windowedAllowed = 0;

    rs.screenWidth = rs.displayWidth = width;
    rs.screenHeight = rs.displayHeight = height;
    rs.displayBits = bits;
    rs.window = window;
    // Counts of free entries start at 0; a texture still held keeps its count,
    // or its holders would lose it at the first release.
    ClearFreeTextureCounts();
    rs.currentSlot = 0;
    ResetDeferredBuffers();

    BackendSelectDevice(driverGuid, deviceGuid, 640, 480);

    if (rs.framework) DropFramework();
    // Set before the display exists because CreateDisplayForWindow refuses to run without it;
    // DropFramework clears it again on failure.
    rs.framework = 1;
    const int32_t status = CreateDisplayForWindow(window);
    if (status != 0) {
        DropFramework();
        return status;
    }
    rs.viewportSlots[0] = {0, 0, 640, 480};
    ApplySlotToFramework(0);
    rs.currentSlot = 0;

    // The indices simply count up, so a batch of loose vertices can go through the indexed draw
    // call. FlushAlphaTriangles discards its queue if this list has not been built.
    rs.sequentialIndices.resize(ALPHA_BATCH_VERTICES);
    for (int32_t i = 0; i < ALPHA_BATCH_VERTICES; ++i) rs.sequentialIndices[i] = static_cast<uint16_t>(i);
    return 0;
}

// Triangles still queued are thrown away undrawn.
void StopRenderDevice() {
    DropFramework();
    RenderState& rs = gRenderState;
    rs.deferredCount = 0;
    gTextureState.current = 0;
}

int32_t CreateDisplayForWindow(os::Window* window) {
    RenderState& rs = gRenderState;
    if (!rs.framework) return E_INVALIDARG_CODE;
    const int32_t status = BackendCreateDisplay(window, rs.windowedAllowed == 0);
    if (status != 0) return status;

    rs.device = BackendDevice();
    gTextureState.bound = BOUND_UNKNOWN;
    const os::DeviceDesc desc = BackendDeviceDesc();
    // Where the device can compare alpha with greater-or-equal, colour keying is done with the
    // alpha test; SendColourKey reads this choice.
    rs.alphaTestColourKey = (desc.alphaCompareCaps & (1u << os::CMP_GREATEREQUAL)) ? 1 : 0;
    if (desc.deviceIdentifier == DEVICE_ID_PLAIN_TEXTURES) {
        rs.plainTextureWithoutMips = 1;
    } else if (desc.deviceIdentifier == DEVICE_ID_NO_ALPHA_KEY) {
        // This device stays on plain colour keying even if its capability bits offer the
        // comparison.
        rs.alphaTestColourKey = 0;
    } else {
        rs.plainTextureWithoutMips = 0;
    }
    if (desc.vertexFog) rs.vertexFogSupported = 1;
    return 0;
}

// Without a display the answer comes from whether a window is allowed, so SetDisplayMode can
// choose its path before one exists.
static bool DisplayIsWindowed() {
    const RenderState& rs = gRenderState;
    return rs.framework ? !BackendDisplayFullScreen() : rs.windowedAllowed != 0;
}

static void ClearAndShowBlack() {
    RenderState& rs = gRenderState;
    if (!rs.device || !rs.framework) return;
    const os::Rect all{0, 0, rs.displayWidth, rs.displayHeight};
    // Done twice so that, when showing swaps two buffers, both end up black.
    for (int32_t i = 0; i < 2; ++i) {
        rs.device->Clear(all, os::kClearTarget, 0xFF000000u, 1.0f);
        BackendShowFrame(0);
    }
}

// Re-creates the display for the device's selected mode.
static int32_t RecreateDisplay() {
    RenderState& rs = gRenderState;
    InvalidateAllTextures();
    rs.framework = 1;
    const int32_t destroyed = BackendDestroyDisplay();
    // Cleared before the status is looked at, so a failed destroy leaves no stale device pointer
    // behind.
    rs.device = nullptr;
    if (destroyed != 0) return destroyed;
    const int32_t status = CreateDisplayForWindow(rs.window);
    if (status != 0) {
        BackendDestroyDisplay();
        rs.device = nullptr;
        return status;
    }
    // Counts successful re-creations only; a failed attempt leaves the number alone.
    ++rs.displayGeneration;
    if (rs.window) rs.window->Activate();
    return 0;
}

// In a window only the buffers change size and bits is ignored; in full screen the display is made
// again for the new mode. A non-zero result does not mean the display is gone: the previous mode
// may have been brought back, and the recorded display size then describes that one.
int32_t SetDisplayMode(int32_t width, int32_t height, int32_t bits) {
    RenderState& rs = gRenderState;
    if (DisplayIsWindowed()) {
        // The window stays as it is; the back buffer takes the game's size so
        // that the whole picture is drawn and shown scaled into the window.
        if (rs.device && (width != rs.displayWidth || height != rs.displayHeight)) {
            const int32_t resized = BackendResizeBuffers(width, height);
            if (resized != 0) {
                // The old buffers are gone: make the display again at the old size.
                if (RecreateDisplay() != 0 || BackendResizeBuffers(rs.displayWidth, rs.displayHeight) != 0) {
                    BackendDestroyDisplay();
                    rs.framework = 0;
                    rs.device = nullptr;
                }
                // The failure is reported even if the old size was restored; the recorded sizes
                // have not been touched yet.
                return resized;
            }
        }
        rs.screenWidth = rs.displayWidth = width;
        rs.screenHeight = rs.displayHeight = height;
        rs.viewportSlots[0] = {0, 0, width, height};
        ApplySlotToFramework(0);
        rs.currentSlot = 0;
        return 0;
    }
    // The same mode on a live device needs nothing; without a device even the
    // same mode is made again.
    if (rs.device && width == rs.displayWidth && height == rs.displayHeight && bits == rs.displayBits) return 0;

    os::DisplayModeDesc wanted;
    // A mode the backend does not offer is refused here, before anything is torn down.
    if (!BackendFindMode(width, height, bits, &wanted)) return -1;

    os::DisplayModeDesc previous;
    // The earlier selection is worth returning to only if a device was running on it.
    const bool hadMode = BackendGetSelectedMode(&previous) && rs.device != nullptr;
    const int32_t previousWidth = rs.displayWidth, previousHeight = rs.displayHeight;
    const int32_t previousBits = rs.displayBits;
    // Selection has to come first, since RecreateDisplay builds for whatever mode is selected.
    BackendSetSelectedMode(wanted);
    int32_t status = RecreateDisplay();
    if (status != 0) {
        // Back to the mode that worked; failing that, no device at all (every
        // operation checks for it) and the next request starts afresh.
        if (hadMode) BackendSetSelectedMode(previous);
        if (hadMode && RecreateDisplay() == 0) {
            // The common code below then records the mode really in place: if 1024 x 768 fails
            // over a running 640 x 480, 640 x 480 is stored and the error is still returned.
            width = previousWidth;
            height = previousHeight;
            bits = previousBits;
        } else {
            BackendDestroyDisplay();
            rs.framework = 0;
            rs.device = nullptr;
            rs.displayWidth = rs.displayHeight = rs.displayBits = 0;
            return status;
        }
    }
    rs.displayWidth = width;
    rs.displayHeight = height;
    rs.displayBits = bits;
    ClearAndShowBlack();
    rs.screenWidth = width;
    rs.screenHeight = height;
    rs.viewportSlots[0] = {0, 0, width, height};
    ApplySlotToFramework(0);
    rs.currentSlot = 0;
    return status;
}

// Changes only the recorded size; the device, the display size and the viewport slots stay as they
// are.
int32_t SetScreenSize(int32_t width, int32_t height) {
    gRenderState.screenWidth = width;
    gRenderState.screenHeight = height;
    return 0;
}

// Either pointer may be null when the caller wants just one of the two.
int32_t GetScreenSize(int32_t* width, int32_t* height) {
    if (width) *width = gRenderState.screenWidth;
    if (height) *height = gRenderState.screenHeight;
    return 0;
}

// ---- Viewport slots --------------------------------------------------------------

int32_t SetViewportSlotRect(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (slot < 0 || slot >= VIEWPORT_SLOTS) return E_INVALIDARG_CODE;
    gRenderState.viewportSlots[slot] = {x, y, x + width, y + height};
    return 0;
}

// Writes slot 0 whichever slot is selected.
int32_t SetCurrentViewportRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    return SetViewportSlotRect(0, x, y, width, height);
}

int32_t SelectViewportSlot(int32_t slot) {
    if (slot < 0 || slot >= VIEWPORT_SLOTS) return E_INVALIDARG_CODE;
    ApplySlotToFramework(slot);
    gRenderState.currentSlot = slot;
    return 0;
}

// ---- Render states -------------------------------------------------------------

static void DeviceState(int32_t state, int32_t value) {
    if (gRenderState.device) {
        gRenderState.device->SetRenderState(static_cast<uint32_t>(state), static_cast<uint32_t>(value));
    }
}

// Blending, culling, colour keying and unsorted alpha are not sent here. Blending only switches
// the queue on or off, and the other three wait in pendingFlags for the next immediate draw.
int32_t SetRenderStateCached(int32_t state, int32_t value) {
    RenderState& rs = gRenderState;
    switch (state) {
        case RS_ALPHABLENDENABLE:
            rs.deferAlpha = value ? 1 : 0;
            break;
        case RS_CULLMODE:
            // Any mode other than CULL_CCW counts as no culling.
            if (value == CULL_CCW) rs.pendingFlags |= RFLAG_CULL_CCW;
            else rs.pendingFlags &= ~RFLAG_CULL_CCW;
            break;
        case RS_COLORKEYENABLE:
            // Keying and culling are tied: turning the key on switches culling off, and turning it
            // off switches culling on. A caller that wants another combination must set the cull
            // mode after the key.
            if (value) {
                rs.pendingFlags |= RFLAG_COLOUR_KEY;
                rs.pendingFlags &= ~RFLAG_CULL_CCW;
            } else {
                rs.pendingFlags &= ~RFLAG_COLOUR_KEY;
                rs.pendingFlags |= RFLAG_CULL_CCW;
            }
            break;
        case RENDERSTATE_UNSORTEDALPHA:
            if (value) rs.pendingFlags |= RFLAG_UNSORTED_ALPHA;
            else rs.pendingFlags &= ~RFLAG_UNSORTED_ALPHA;
            break;
        default:
            // Sent at once, even while triangles are queued. Queued triangles carry no render
            // states, so they are drawn under whatever holds at the flush.
            DeviceState(state, value);
            break;
    }
    return 0;
}

// With the alpha test, pixels whose alpha is at least the reference pass; with plain colour keying
// the reference is not used.
static void SendColourKey(bool on, int32_t reference) {
    if (gRenderState.alphaTestColourKey) {
        DeviceState(RS_ALPHATESTENABLE, on ? 1 : 0);
        if (on) {
            DeviceState(RS_ALPHAREF, reference);
            DeviceState(RS_ALPHAFUNC, CMP_GREATEREQUAL);
        } else {
            DeviceState(RS_ALPHAFUNC, CMP_ALWAYS);
        }
    } else {
        DeviceState(RS_COLORKEYENABLE, on ? 1 : 0);
    }
}

static void ApplyPendingFlags() {
    RenderState& rs = gRenderState;
    // Only flags that differ from the last ones sent reach the device, so appliedFlags must mirror
    // the device. Code that sends these states directly has to update it, as FlushAlphaTriangles
    // and BeginFrame do.
    const uint32_t changed = rs.pendingFlags ^ rs.appliedFlags;
    if (changed & RFLAG_COLOUR_KEY) SendColourKey((rs.pendingFlags & RFLAG_COLOUR_KEY) != 0, 0x80);
    if (changed & RFLAG_CULL_CCW) DeviceState(RS_CULLMODE, (rs.pendingFlags & RFLAG_CULL_CCW) ? CULL_CCW : CULL_NONE);
    if (changed & RFLAG_UNSORTED_ALPHA) DeviceState(RS_ALPHABLENDENABLE, (rs.pendingFlags & RFLAG_UNSORTED_ALPHA) ? 1 : 0);
    rs.appliedFlags = rs.pendingFlags;
}

// ---- Drawing -------------------------------------------------------------------

static void GrowDeferred(int32_t needed) {
    RenderState& rs = gRenderState;
    if (static_cast<size_t>(needed) <= rs.deferred.size()) return;
    // Starting from at least one batch keeps the doubling from beginning at 0. Keys grow with the
    // triangles, since both use the same index.
    size_t size = std::max<size_t>(rs.deferred.size(), ALPHA_BATCH_TRIANGLES);
    while (size < static_cast<size_t>(needed)) size *= 2;
    rs.deferred.resize(size);
    rs.sortKeys.resize(size);
}

// Empty or null input is ignored and returns 0. Queued triangles are copied, so the caller may
// reuse its arrays straight away in either case.
int32_t DrawIndexedTriangles(int32_t primitiveType, int32_t vertexCount, const TLVertex* vertices,
                             int32_t indexCount, const uint16_t* indices, uint32_t flags) {
    RenderState& rs = gRenderState;
    if (indexCount <= 0 || vertexCount <= 0 || !vertices || !indices) return 0;
    // Counted on submission, so triangles skipped below or never drawn are included.
    rs.trianglesThisFrame += indexCount / 3;

    if (rs.deferAlpha) {
        // The queue takes indices in threes, so blended geometry must arrive as a triangle list.
        const int32_t triangles = indexCount / 3;
        GrowDeferred(rs.deferredCount + triangles);
        for (int32_t t = 0; t < triangles; ++t) {
            const uint16_t i0 = indices[t * 3], i1 = indices[t * 3 + 1], i2 = indices[t * 3 + 2];
            // A triangle that points past the vertices is left out; the count does not advance, so
            // the queue has no gap.
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
            DeferredAlphaTriangle& d = rs.deferred[rs.deferredCount];
            d.corners[0] = vertices[i0];
            d.corners[1] = vertices[i1];
            d.corners[2] = vertices[i2];
            d.texture = gTextureState.current;
            // Half the sum rather than the average, which orders the same: depths 0.2, 0.4 and 0.6
            // give 0.6. AlphaDepthBias therefore works on this scale, one and a half times the
            // mean depth.
            const float key = (d.corners[0].z + d.corners[1].z + d.corners[2].z) * 0.5f + AlphaDepthBias;
            // The index ties the key to its triangle after sorting and also settles equal depths.
            rs.sortKeys[rs.deferredCount] = {key, rs.deferredCount};
            ++rs.deferredCount;
        }
        return 0;
    }

    // Pending states and the current texture must both reach the device before the draw call.
    ApplyPendingFlags();
    if (!rs.device) return 0;
    if (TextureDirty()) BindTextureRecord(gTextureState.current);
    uint32_t deviceFlags = 0;
    if (flags & DRAW_NO_CLIP) deviceFlags |= os::kDrawNoClip;
    rs.device->DrawIndexed(static_cast<uint32_t>(primitiveType), vertices, static_cast<uint32_t>(vertexCount),
                           indices, static_cast<uint32_t>(indexCount), deviceFlags);
    return 0;
}

int32_t ClearZBuffer() {
    RenderState& rs = gRenderState;
    if (!rs.device) return 0;
    const ViewportRect& r = rs.viewportSlots[rs.currentSlot];
    os::Rect rect{r.left, r.top, r.right, r.bottom};
    // Slot 0 clears the whole display, not just its own rectangle.
    if (rs.currentSlot == 0) rect = {0, 0, rs.displayWidth, rs.displayHeight};
    rs.device->Clear(rect, os::kClearZBuffer, 0, 1.0f);
    return 0;
}

int32_t ClearBackBuffer(uint32_t argb) {
    RenderState& rs = gRenderState;
    if (!rs.device) return 0;
    rs.device->Clear(os::Rect{0, 0, rs.displayWidth, rs.displayHeight}, os::kClearTarget, argb, 1.0f);
    return 0;
}

// Maps a float key onto an integer that orders like the float, for every
// value: negatives below positives, infinities at the ends, and every NaN
// above +infinity (drawn first, as the farthest).
static uint32_t SortableKey(float key) {
    if (std::isnan(key)) return 0xFFFFFFFFu;
    uint32_t bits = std::bit_cast<uint32_t>(key);
    if (bits == 0x80000000u) bits = 0;  // -0 sorts with +0
    // Setting the top bit lifts positives above negatives, and inverting negatives reverses their
    // order: 1.0 becomes 0xBF800000 and -1.0 becomes 0x407FFFFF.
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// Larger depth sorts first, so drawing runs from far to near. Comparing integers keeps the strict
// ordering std::sort requires, which raw floats would break on NaN.
bool CompareAlphaKeys(const AlphaSortKey& a, const AlphaSortKey& b) {
    const uint32_t ka = SortableKey(a.key), kb = SortableKey(b.key);
    if (ka != kb) return ka > kb;
    return a.index < b.index;  // equal depths keep their submission order
}

// Draws the first vertexCount entries of batchVertices, binding the texture only if it is not
// already the bound one.
static void DrawBatch(TextureHandle texture, int32_t vertexCount) {
    RenderState& rs = gRenderState;
    if (vertexCount <= 0 || !rs.device) return;
    if (texture != gTextureState.bound) BindTextureRecord(texture);
    rs.device->DrawIndexed(os::PT_TRIANGLELIST, rs.batchVertices.data(), static_cast<uint32_t>(vertexCount),
                           rs.sequentialIndices.data(), static_cast<uint32_t>(vertexCount), 0);
}

int32_t FlushAlphaTriangles() {
    RenderState& rs = gRenderState;
    if (rs.deferredCount == 0) return 0;
    if (!rs.device || rs.sequentialIndices.size() < static_cast<size_t>(ALPHA_BATCH_VERTICES)) {
        // With nothing to draw on, the queue is emptied so that it does not carry over to a later
        // device.
        rs.deferredCount = 0;
        return 0;
    }
    DeviceState(RS_ALPHABLENDENABLE, 1);
    DeviceState(RS_SRCBLEND, BLEND_SRCALPHA);
    DeviceState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    // The low reference keeps faint pixels for blending: alpha 7 is drawn and 6 is not, whereas
    // immediate draws cut at 0x80.
    SendColourKey(true, 7);
    DeviceState(RS_CULLMODE, CULL_NONE);
    // The states above went straight to the device, so both flag words are set to match. The
    // caller's culling, keying and unsorted settings are lost here and must be set again after a
    // flush.
    rs.pendingFlags = rs.appliedFlags = (rs.pendingFlags & ~RFLAG_CULL_CCW) | RFLAG_COLOUR_KEY | RFLAG_UNSORTED_ALPHA;

    // Only the first deferredCount keys are live; those beyond are left over from earlier queues.
    std::sort(rs.sortKeys.begin(), rs.sortKeys.begin() + rs.deferredCount, CompareAlphaKeys);

    int32_t batchCount = 0;
    TextureHandle batchTexture = rs.deferred[rs.sortKeys[0].index].texture;
    for (int32_t i = 0; i < rs.deferredCount; ++i) {
        const DeferredAlphaTriangle& t = rs.deferred[rs.sortKeys[i].index];
        // A batch ends at a texture change, or when the index list is used up.
        if (batchCount > 0 && (t.texture != batchTexture || batchCount + 3 > ALPHA_BATCH_VERTICES)) {
            DrawBatch(batchTexture, batchCount);
            batchCount = 0;
        }
        // Textures A, A, B, A in sorted order make three batches of 6, 3 and 3 vertices; joining
        // the A triangles would break the depth order.
        if (batchCount == 0) batchTexture = t.texture;
        rs.batchVertices[batchCount++] = t.corners[0];
        rs.batchVertices[batchCount++] = t.corners[1];
        rs.batchVertices[batchCount++] = t.corners[2];
    }
    // The loop draws a batch only when the next triangle cannot join it, so the last one is still
    // waiting here.
    DrawBatch(batchTexture, batchCount);
    rs.deferredCount = 0;
    return 0;
}

// ---- Frames --------------------------------------------------------------------

int32_t BeginFrame() {
    RenderState& rs = gRenderState;
    if (rs.framework) BackendRestoreSurfaces();
    rs.trianglesThisFrame = 0;
    if (!rs.device) return -1;
    if (rs.device->BeginScene() == os::kRenderSurfaceLost) return -1;
    rs.deferAlpha = 0;
    // Both words are set to the state sent just below, so the first draw finds no difference to
    // send.
    rs.pendingFlags = rs.appliedFlags = RFLAG_CULL_CCW;
    DeviceState(RS_CULLMODE, CULL_CCW);
    SendColourKey(false, 0);
    DeviceState(RS_ALPHABLENDENABLE, 0);
    DeviceState(RS_SRCBLEND, BLEND_ONE);
    DeviceState(RS_DESTBLEND, BLEND_ZERO);
    return 0;
}

// A lost surface is restored and shown once more; a second failure goes back to the caller.
static int32_t ShowWithRecovery() {
    RenderState& rs = gRenderState;
    if (!rs.framework) return -1;
    int32_t status = BackendShowFrame(GetVsyncSetting());
    if (status == os::kRenderSurfaceLost) {
        BackendRestoreSurfaces();
        status = BackendShowFrame(GetVsyncSetting());
    }
    return status;
}

int32_t EndFrame() {
    RenderState& rs = gRenderState;
    // The queue must be drawn before EndScene closes the scene.
    FlushAlphaTriangles();
    if (!rs.device) return 0;
    DeviceState(RS_FLUSHBATCH, 1);
    rs.device->EndScene();
    // The result is not passed on, so EndFrame returns 0 even if the picture could not be shown.
    ShowWithRecovery();
    return 0;
}

// Turns every failure, whatever its code, into -1.
int32_t PresentFrame() { return ShowWithRecovery() == 0 ? 0 : -1; }

int32_t MoveDisplayWindow(int32_t x, int32_t y) {
    RenderState& rs = gRenderState;
    // Without a display the position is not recorded either.
    if (!rs.framework) return 0;
    BackendMoveDisplay(x, y);
    rs.windowX = x;
    rs.windowY = y;
    return 0;
}

// ---- The render target as a drawing context --------------------------------------

int32_t GetBackBufferDC(BackBufferDC** dc) {
    if (!dc) return E_INVALIDARG_CODE;
    *dc = nullptr;
    RenderState& rs = gRenderState;
    if (!rs.device || rs.displayWidth <= 0 || rs.displayHeight <= 0) return E_FAIL_CODE;
    BackBufferDC* context = new (std::nothrow) BackBufferDC();
    if (!context) return E_OUTOFMEMORY_CODE;
    context->width = rs.displayWidth;
    context->height = rs.displayHeight;
    context->pixels.resize(static_cast<size_t>(context->width) * context->height);
    const os::Rect all{0, 0, context->width, context->height};
    const int32_t status = rs.device->ReadColour(all, context->pixels.data());
    if (status != 0) {
        delete context;
        return status;
    }
    *dc = context;
    return 0;
}

// Writes the pixels back only if the context is marked modified, and deletes it in either case, so
// the pointer must not be used again.
int32_t ReleaseBackBufferDC(BackBufferDC* dc) {
    if (!dc) return E_INVALIDARG_CODE;
    RenderState& rs = gRenderState;
    if (dc->modified && rs.device) {
        // Drawn into: the pixels go back through a surface of the same size.
        const os::SurfaceId surface = rs.device->CreateSurface(static_cast<uint32_t>(dc->width),
                                                               static_cast<uint32_t>(dc->height));
        os::SurfaceLock lock;
        if (surface && rs.device->LockSurface(surface, lock) == 0 && lock.pixels) {
            for (int32_t y = 0; y < dc->height && y < static_cast<int32_t>(lock.height); ++y) {
                // Copied row by row because the surface's pitch can be wider than the picture. At
                // 4 bytes a pixel a 640 wide row is 2560 bytes, cut short if the surface is
                // narrower.
                std::memcpy(reinterpret_cast<uint8_t*>(lock.pixels) + static_cast<size_t>(y) * lock.pitch,
                            dc->pixels.data() + static_cast<size_t>(y) * dc->width,
                            std::min<size_t>(dc->width, lock.width) * 4);
            }
            rs.device->UnlockSurface(surface);
            rs.device->BlitSurface(surface, nullptr, 0, nullptr);
        }
        // Runs even when the lock failed, so the temporary surface does not leak.
        if (surface) rs.device->DestroySurface(surface);
    }
    delete dc;
    return 0;
}
