/*
 * Runs the renderer's frame, state, deferred alpha and display mode code against a recording
 * device, then checks the logged calls and the fields of gRenderState. A frame goes from Start
 * through BeginFrame to draws, which either reach the device at once or wait in the deferred list
 * until FlushAlphaTriangles or EndFrame sends them. Some states are held back as flags and
 * compared at the next draw, so tests must draw before they look for them. Device failures are
 * injected by call name, and failOnce limits them to one call.
 */
#include "tests/render/RenderBackendFixture.h"

#include <cmath>
#include <limits>

namespace {

class RenderBackendTest : public RendererTest {
protected:
    // Opens a frame and then empties the log, so that later checks see what the test sends and not
    // the defaults of BeginFrame. A failed ASSERT leaves this helper only, and the calling test
    // runs on.
    void StartFrame() {
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(BeginFrame(), 0);
        device_.ClearLog();
    }
    // Submits one triangle at a single depth. The same call serves opaque and deferred drawing;
    // the blend state set before it decides which happens.
    void Draw(float z) {
        auto v = Triangle(z);
        DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 3, v.data(), 3, kTriangleIndices, 0);
    }
};

TEST_F(RenderBackendTest, StartCreatesFullScreenDisplayAndSlotZero) {
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(device_.fullScreen);
    EXPECT_TRUE(device_.device3D);
    EXPECT_EQ(gRenderState.viewportSlots[0].right, 640);
    EXPECT_EQ(gRenderState.viewportSlots[0].bottom, 480);
    // Entry i holds i, up to 29999. A flush draw can therefore take 30000 vertices, or 10000
    // triangles, without building indices of its own.
    EXPECT_EQ(gRenderState.sequentialIndices.size(), 30000u);
    EXPECT_EQ(gRenderState.sequentialIndices[29999], 29999);
    EXPECT_EQ(gRenderState.alphaTestColourKey, 1);
    EXPECT_EQ(gRenderState.vertexFogSupported, 1);
}

TEST_F(RenderBackendTest, WindowedStartOnSecondaryDriverRunsFullScreen) {
    os::DriverInfo secondary = device_.drivers[0];
    secondary.guid.bytes[0] = 0x42;
    device_.drivers.push_back(secondary);
    // The device lists are rebuilt after the second driver is added, so that the start can look it
    // up by its guid.
    FreeDisplayDeviceLists();
    EnumerateDisplayDevices(nullptr);
    gRenderState.windowedAllowed = 1;
    ASSERT_EQ(StartRenderDevice(secondary.guid.bytes.data(), os::kHardwareDeviceGuid.bytes.data(), 640, 480, 16,
                                &window_, 0),
              0);
    EXPECT_EQ(gRenderState.windowedAllowed, 0);
    EXPECT_TRUE(device_.fullScreen);
}

TEST_F(RenderBackendTest, StartFailureLeavesNoDevice) {
    device_.failures["CreateDevice3D"] = os::kRenderFail;
    EXPECT_EQ(Start(), static_cast<int32_t>(0x82000004));
    // A failed start must leave the pointer null, because later calls such as BeginFrame depend on
    // that to refuse work.
    EXPECT_EQ(gRenderState.device, nullptr);
    EXPECT_EQ(gRenderState.framework, 0);
    EXPECT_EQ(BeginFrame(), -1);
}

TEST_F(RenderBackendTest, BeginFrameSetsDefaults) {
    ASSERT_EQ(Start(), 0);
    // These values play the part of leftovers from an earlier frame. BeginFrame has to replace the
    // flags: merging its own 1 into 12 would give 13.
    gRenderState.deferAlpha = 1;
    gRenderState.pendingFlags = 12;
    device_.ClearLog();
    ASSERT_EQ(BeginFrame(), 0);
    EXPECT_EQ(gRenderState.deferAlpha, 0);
    EXPECT_EQ(gRenderState.pendingFlags, 1u);
    EXPECT_EQ(gRenderState.appliedFlags, 1u);
    EXPECT_TRUE(Sent(RS_CULLMODE, CULL_CCW));
    EXPECT_TRUE(Sent(RS_ALPHATESTENABLE, 0));
    EXPECT_TRUE(Sent(RS_ALPHAFUNC, CMP_ALWAYS));
    EXPECT_TRUE(Sent(RS_ALPHABLENDENABLE, 0));
    EXPECT_TRUE(Sent(RS_SRCBLEND, BLEND_ONE));
    EXPECT_TRUE(Sent(RS_DESTBLEND, BLEND_ZERO));
    EXPECT_EQ(gRenderState.trianglesThisFrame, 0);
}

TEST_F(RenderBackendTest, ColourKeyOnThenOffBeforeADrawSendsNothing) {
    StartFrame();
    SetRenderStateCached(RS_COLORKEYENABLE, 1);
    // The second call puts the pending flags back to what the device already has, so the draw
    // finds no difference and sends no state.
    SetRenderStateCached(RS_COLORKEYENABLE, 0);
    Draw(0.5f);
    EXPECT_TRUE(StatesSent().empty());
    EXPECT_EQ(device_.Count("DrawIndexed"), 1);
}

TEST_F(RenderBackendTest, ColourKeyIsSentAtTheNextDrawAsAlphaTest) {
    StartFrame();
    SetRenderStateCached(RS_COLORKEYENABLE, 1);
    EXPECT_TRUE(StatesSent().empty());
    Draw(0.5f);
    EXPECT_TRUE(Sent(RS_ALPHATESTENABLE, 1));
    // With this reference and the greater-or-equal test, a texel of alpha 127 is dropped and one
    // of 128 is drawn.
    EXPECT_TRUE(Sent(RS_ALPHAREF, 0x80));
    EXPECT_TRUE(Sent(RS_ALPHAFUNC, CMP_GREATEREQUAL));
    EXPECT_TRUE(Sent(RS_CULLMODE, CULL_NONE));  // keyed geometry is two-sided
    EXPECT_FALSE(SentState(RS_COLORKEYENABLE));
}

TEST_F(RenderBackendTest, ColourKeyWithoutAlphaTestUsesTheKeyState) {
    // The capability is removed before the device starts, since the choice between alpha test and
    // key state follows from what the device reports.
    device_.drivers[0].devices[0].hardware.alphaCompareCaps = 0;
    StartFrame();
    SetRenderStateCached(RS_COLORKEYENABLE, 1);
    Draw(0.5f);
    EXPECT_TRUE(Sent(RS_COLORKEYENABLE, 1));
    EXPECT_FALSE(SentState(RS_ALPHATESTENABLE));
}

TEST_F(RenderBackendTest, DeviceQuirks) {
    device_.drivers[0].devices[0].hardware.deviceIdentifier = DEVICE_ID_NO_ALPHA_KEY;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(gRenderState.alphaTestColourKey, 0);
    // The identifier is changed between two starts, because the quirks are worked out at the
    // start. The second start must also bring alphaTestColourKey back to 1, with nothing left over
    // from the first device.
    StopRenderDevice();
    device_.drivers[0].devices[0].hardware.deviceIdentifier = DEVICE_ID_PLAIN_TEXTURES;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(gRenderState.plainTextureWithoutMips, 1);
    EXPECT_EQ(gRenderState.alphaTestColourKey, 1);
}

TEST_F(RenderBackendTest, AlphaBlendStateNeverReachesTheDeviceButUnsortedAlphaDoes) {
    StartFrame();
    // This state switches deferral on and off inside the renderer. It is off again by the time of
    // the draw, so the triangle goes straight to the device without blending.
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    Draw(0.5f);
    EXPECT_FALSE(SentState(RS_ALPHABLENDENABLE));
    // Unsorted alpha is the way to blend without deferral. It is held as a flag too, and the next
    // draw sends it under the name of the ordinary blend state.
    SetRenderStateCached(RENDERSTATE_UNSORTEDALPHA, 1);
    EXPECT_FALSE(SentState(RS_ALPHABLENDENABLE));
    Draw(0.5f);
    EXPECT_TRUE(Sent(RS_ALPHABLENDENABLE, 1));
    EXPECT_FALSE(SentState(RENDERSTATE_UNSORTEDALPHA));
}

TEST_F(RenderBackendTest, OtherStatesGoToTheDeviceAtOnce) {
    StartFrame();
    SetRenderStateCached(RS_ZFUNC, CMP_ALWAYS);
    EXPECT_TRUE(Sent(RS_ZFUNC, CMP_ALWAYS));
}

TEST_F(RenderBackendTest, DeferredTrianglesAreDrawnFarthestFirstAtTheFlush) {
    StartFrame();
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    Draw(0.2f);
    Draw(0.8f);
    EXPECT_EQ(device_.Count("DrawIndexed"), 0);
    EXPECT_EQ(gRenderState.deferredCount, 2);
    // Deferred triangles count for the frame when they are submitted, not when the flush draws
    // them.
    EXPECT_EQ(gRenderState.trianglesThisFrame, 2);
    FlushAlphaTriangles();
    // Both triangles use the same texture, so they share one draw of 6 vertices. The one at 0.8
    // was submitted second but takes vertices 0 to 2, and the one at 0.2 takes 3 to 5.
    ASSERT_EQ(device_.draws.size(), 1u);
    ASSERT_EQ(device_.draws[0].vertices.size(), 6u);
    EXPECT_FLOAT_EQ(device_.draws[0].vertices[0].z, 0.8f);
    EXPECT_FLOAT_EQ(device_.draws[0].vertices[3].z, 0.2f);
    EXPECT_TRUE(Sent(RS_ALPHABLENDENABLE, 1));
    EXPECT_TRUE(Sent(RS_SRCBLEND, BLEND_SRCALPHA));
    EXPECT_TRUE(Sent(RS_DESTBLEND, BLEND_INVSRCALPHA));
    EXPECT_TRUE(Sent(RS_ALPHAREF, 7));
    EXPECT_EQ(gRenderState.deferredCount, 0);
    // The flush changes the device itself, so it must record these flags as applied. If the old
    // value stayed, the next opaque draw would see no difference and leave blending on.
    EXPECT_EQ(gRenderState.appliedFlags, RFLAG_COLOUR_KEY | RFLAG_UNSORTED_ALPHA);
}

TEST_F(RenderBackendTest, DepthBiasShiftsDeferredKeys) {
    StartFrame();
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    AlphaDepthBias = 2.0f;
    Draw(0.1f);
    // The depths of the three corners add up to 3 x 0.1 = 0.3, half of that is 0.15, and the bias
    // makes it 2.15. Larger keys are drawn earlier, so a positive bias moves a triangle towards
    // the back.
    EXPECT_FLOAT_EQ(gRenderState.sortKeys[0].key, 0.3f * 0.5f + 2.0f);
}

// Texture batches of the flush, in sorted (far to near) order.
struct BatchCase {
    const char* textures;  // one letter per triangle, farthest first
    int draws;
};

class RenderBackendBatchTest : public RenderBackendTest, public ::testing::WithParamInterface<BatchCase> {};

// Only neighbours in sorted order with the same texture may share a draw. AAB gives two draws, but
// ABA needs three: joining its two A triangles would break the far-to-near order that blending
// relies on.
TEST_P(RenderBackendBatchTest, TextureChangesSplitBatches) {
    StartFrame();
    TextureHandle a = 0, b = 0;
    ASSERT_EQ(CreateNamedTexture("a", Solid(4, 4, 255, 0, 0), &a, 1), 0);
    ASSERT_EQ(CreateNamedTexture("b", Solid(4, 4, 0, 255, 0), &b, 1), 0);
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    const std::string order = GetParam().textures;
    for (size_t i = 0; i < order.size(); ++i) {
        SetCurrentTexture(order[i] == 'A' ? a : b);
        // Each letter is 0.1 nearer than the one before, so ABAB gets depths 0.9, 0.8, 0.7 and 0.6
        // and the sort keeps the order of the string.
        Draw(0.9f - 0.1f * static_cast<float>(i));
    }
    device_.ClearLog();
    FlushAlphaTriangles();
    EXPECT_EQ(static_cast<int>(device_.draws.size()), GetParam().draws);
    for (size_t i = 0; i < device_.draws.size(); ++i) EXPECT_NE(device_.draws[i].texture, 0u);
}

INSTANTIATE_TEST_SUITE_P(Orders, RenderBackendBatchTest,
                         ::testing::Values(BatchCase{"ABA", 3}, BatchCase{"AAB", 2}, BatchCase{"AAA", 1},
                                           BatchCase{"ABAB", 4}));

TEST_F(RenderBackendTest, DeferredBufferGrowsInsteadOfDropping) {
    StartFrame();
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    // This makes 36000 vertices, more than the 30000 that fit in one draw, so the flush has to
    // split them.
    const int32_t triangles = 12000;
    std::vector<TLVertex> v(3 * triangles);
    std::vector<uint16_t> idx(3 * triangles);
    for (int32_t t = 0; t < triangles; ++t) {
        // Depth grows with t, so the triangles arrive nearest first and the flush has to reverse
        // them.
        auto one = Triangle(static_cast<float>(t) / triangles);
        for (int k = 0; k < 3; ++k) v[t * 3 + k] = one[k];
    }
    // Four calls of 3000 triangles: indices stay 16-bit.
    for (int32_t call = 0; call < 4; ++call) {
        // Indices restart at 0 in each call because the vertex pointer moves on by 9000. Counting
        // on through all 36000 vertices would index past the range passed to the call.
        for (int32_t i = 0; i < 9000; ++i) idx[i] = static_cast<uint16_t>(i);
        DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 9000, v.data() + call * 9000, 9000, idx.data(), 0);
    }
    EXPECT_EQ(gRenderState.deferredCount, triangles);
    // The flush resets the count of deferred triangles but keeps the grown storage, which the
    // second frame then fills again.
    const size_t capacity = gRenderState.deferred.size();
    FlushAlphaTriangles();
    size_t drawn = 0;
    for (const auto& d : device_.draws) {
        EXPECT_LE(d.vertices.size(), 30000u);
        drawn += d.vertices.size();
    }
    EXPECT_EQ(drawn, 3u * triangles);
    // The first draw is full with 10000 triangles and the second takes the other 2000: 30000 +
    // 6000 = 36000 vertices.
    EXPECT_EQ(device_.draws.size(), 2u);
    // A second frame of the same size does not allocate again.
    for (int32_t call = 0; call < 4; ++call) {
        DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 9000, v.data() + call * 9000, 9000, idx.data(), 0);
    }
    EXPECT_EQ(gRenderState.deferred.size(), capacity);
}

TEST_F(RenderBackendTest, DeferralSkipsTrianglesWithIndicesOutsideTheVertices) {
    StartFrame();
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    auto v = Triangle(0.5f);
    // Index 7 lies beyond the three vertices passed in. The whole triangle is left out, since
    // copying that corner into the deferred list would read past the array.
    const uint16_t bad[3] = {0, 1, 7};
    DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 3, v.data(), 3, bad, 0);
    EXPECT_EQ(gRenderState.deferredCount, 0);
}

// std::sort needs a strict weak ordering. A plain comparison of floats breaks that with NaN, which
// is neither less than nor greater than any number, so NaN needs a fixed place in the order.
TEST(CompareAlphaKeys, OrdersEveryFloatTotallyFarthestFirst) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Expected order: NaN, +inf, 3, 0.5, 0, -0.5, -3, -inf.
    std::vector<AlphaSortKey> keys = {{-0.5f, 0}, {3.0f, 1}, {-inf, 2}, {0.0f, 3},
                                      {nan, 4},   {0.5f, 5}, {inf, 6},  {-3.0f, 7}};
    std::sort(keys.begin(), keys.end(), CompareAlphaKeys);
    // These are the index fields, which give the place of each key in the list above: NaN was
    // entry 4, plus infinity entry 6, and so on.
    const int expected[] = {4, 6, 1, 5, 3, 0, 7, 2};
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].index, expected[i]) << i;
    // Equal keys keep submission order; the order is strict.
    EXPECT_TRUE(CompareAlphaKeys({1.0f, 0}, {1.0f, 1}));
    EXPECT_FALSE(CompareAlphaKeys({1.0f, 1}, {1.0f, 0}));
    EXPECT_FALSE(CompareAlphaKeys({1.0f, 1}, {1.0f, 1}));
    EXPECT_FALSE(CompareAlphaKeys({-0.0f, 0}, {0.0f, 0}));
}

TEST_F(RenderBackendTest, EndFrameFlushesEndsSceneAndShows) {
    StartFrame();
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    // The triangle is still deferred when EndFrame is called, so the single DrawIndexed counted
    // below can come only from its flush.
    Draw(0.5f);
    EndFrame();
    const auto names = device_.Names();
    EXPECT_EQ(device_.Count("DrawIndexed"), 1);
    EXPECT_TRUE(Sent(RS_FLUSHBATCH, 1));
    EXPECT_EQ(device_.Count("EndScene"), 1);
    EXPECT_EQ(device_.framesPresented, 1u);
    EXPECT_TRUE(device_.lastPresentVsync);
}

TEST_F(RenderBackendTest, LossAtBeginSkipsTheFrameAndRecovers) {
    ASSERT_EQ(Start(), 0);
    device_.SetLostSwitch(true);
    EXPECT_EQ(BeginFrame(), -1);
    device_.SetLostSwitch(false);
    EXPECT_EQ(BeginFrame(), 0);  // the front surface is restored at frame begin
}

TEST_F(RenderBackendTest, LossAtShowIsRestoredAndShownAgain) {
    StartFrame();
    device_.failures["Present"] = os::kRenderSurfaceLost;
    // Only the first Present fails. The renderer restores the surface and tries again, which makes
    // two calls but one frame shown.
    device_.failOnce = true;
    EndFrame();
    EXPECT_EQ(device_.Count("Present"), 2);
    EXPECT_EQ(device_.framesPresented, 1u);

    device_.failures["Present"] = os::kRenderSurfaceLost;
    // Now every Present fails. The call has to give up with -1 instead of retrying for ever, and
    // must work again once the loss is over.
    device_.failOnce = false;
    EXPECT_EQ(PresentFrame(), -1);
    device_.failures.clear();
    EXPECT_EQ(PresentFrame(), 0);
}

TEST_F(RenderBackendTest, SetDisplayModeSameModeDoesNothingUnknownModeKeepsDisplay) {
    ASSERT_EQ(Start(), 0);
    // The depth is set by hand so that width, height and bits all match the request below, which
    // is what lets it return early.
    gRenderState.displayBits = 16;
    device_.ClearLog();
    EXPECT_EQ(SetDisplayMode(640, 480, 16), 0);
    EXPECT_TRUE(device_.calls.empty());
    // A mode the device does not offer is refused before anything is torn down, so the running
    // device and its size stay as they were.
    EXPECT_EQ(SetDisplayMode(1280, 720, 16), -1);
    EXPECT_TRUE(device_.device3D);
    EXPECT_EQ(gRenderState.displayWidth, 640);
}

TEST_F(RenderBackendTest, SetDisplayModeRecreatesTheDisplay) {
    ASSERT_EQ(Start(), 0);
    TextureHandle t = 0;
    ASSERT_EQ(CreateNamedTexture("t", Solid(4, 4, 1, 2, 3), &t, 1), 0);
    // The generation goes up by one with each new display. Surface images keep the value they were
    // made under and can tell from it that they must be rebuilt.
    const int32_t generation = gRenderState.displayGeneration;
    EXPECT_EQ(SetDisplayMode(800, 600, 32), 0);
    EXPECT_EQ(device_.displayMode.width, 800u);
    EXPECT_EQ(gRenderState.displayGeneration, generation + 1);
    EXPECT_EQ(gRenderState.screenWidth, 800);
    EXPECT_EQ(gRenderState.viewportSlots[0].right, 800);
    EXPECT_EQ(GetTextureHandleRecord(t)->surface, 0u);  // dropped, rebuilt on next use
    // The remembered binding belonged to the old display. Keeping it could make a later bind look
    // unnecessary and be skipped.
    EXPECT_EQ(gTextureState.bound, BOUND_UNKNOWN);
}

TEST_F(RenderBackendTest, FailedModeChangeFallsBackToThePreviousMode) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(SetDisplayMode(640, 480, 16), 0);
    device_.failures["CreateDevice3D"] = os::kRenderFail;
    // The failure hits the 800 by 600 attempt only, so the second creation, back at 640 by 480,
    // succeeds.
    device_.failOnce = true;
    // The error of the failed change is returned although a usable device exists again. A caller
    // cannot take a nonzero result to mean that there is no device.
    EXPECT_EQ(SetDisplayMode(800, 600, 16), static_cast<int32_t>(0x82000004));
    EXPECT_NE(gRenderState.device, nullptr);
    EXPECT_EQ(gRenderState.displayWidth, 640);
    EXPECT_EQ(device_.displayMode.width, 640u);
    EXPECT_EQ(BeginFrame(), 0);
}

TEST_F(RenderBackendTest, FailedModeChangeWithoutFallbackLeavesACheckedNoDeviceState) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(SetDisplayMode(640, 480, 16), 0);
    // The failure stays in force here, so the return to the old mode fails as well and no device
    // is left.
    device_.failures["CreateDevice3D"] = os::kRenderFail;
    EXPECT_NE(SetDisplayMode(800, 600, 16), 0);
    EXPECT_EQ(gRenderState.device, nullptr);
    EXPECT_EQ(BeginFrame(), -1);
    auto v = Triangle(0.5f);
    // Without a device a draw reports 0 and does nothing, so callers need no check of their own
    // around it.
    EXPECT_EQ(DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 3, v.data(), 3, kTriangleIndices, 0), 0);
    EndFrame();
    // The same mode asked again is really made again.
    device_.failures.clear();
    // The failed attempt must not count as the current mode, or the early return for an unchanged
    // mode would report success with no device.
    EXPECT_EQ(SetDisplayMode(800, 600, 16), 0);
    EXPECT_NE(gRenderState.device, nullptr);
    EXPECT_EQ(BeginFrame(), 0);
}

TEST_F(RenderBackendTest, WindowedModeChangeKeepsTheWindowAndSizesTheBackBuffer) {
    ASSERT_EQ(Start(true), 0);
    device_.ClearLog();
    EXPECT_EQ(SetDisplayMode(1024, 768, 32), 0);
    // In a window the device and the desktop mode stay as they are; the change is made by sizing
    // the back buffer.
    EXPECT_EQ(device_.Count("CreateDevice3D"), 0);
    EXPECT_EQ(device_.Count("SetDisplayMode"), 0);
    EXPECT_EQ(device_.backWidth, 1024u);
    EXPECT_EQ(gRenderState.screenWidth, 1024);
    EXPECT_EQ(gRenderState.viewportSlots[0].bottom, 768);
    // A size the buffers cannot take keeps the old one.
    device_.failures["CreateBackBuffer"] = os::kRenderOutOfVideoMemory;
    // One failure rejects the 4000 by 3000 buffer and lets the old 1024 size be made again.
    device_.failOnce = true;
    EXPECT_NE(SetDisplayMode(4000, 3000, 32), 0);
    EXPECT_EQ(device_.backWidth, 1024u);
    EXPECT_EQ(gRenderState.displayWidth, 1024);
    EXPECT_EQ(BeginFrame(), 0);
}

TEST_F(RenderBackendTest, ViewportSlotsAndZClear) {
    ASSERT_EQ(Start(), 0);
    // The arguments are left, top, width and height, while the device is given edges: 10 + 100 =
    // 110 and 20 + 50 = 70.
    EXPECT_EQ(SetViewportSlotRect(3, 10, 20, 100, 50), 0);
    // Slots run from 0 to 255, so 256 is the first one refused.
    EXPECT_EQ(SetViewportSlotRect(256, 0, 0, 1, 1), E_INVALIDARG_CODE);
    device_.ClearLog();
    EXPECT_EQ(SelectViewportSlot(3), 0);
    ASSERT_EQ(device_.Count("SetViewport"), 1);
    EXPECT_EQ(device_.calls.back().args, (std::vector<int64_t>{10, 20, 110, 70}));
    ClearZBuffer();
    EXPECT_EQ(device_.calls.back().name, "Clear");
    // The clear is confined to the selected slot: its right edge is 110, not the screen's 640.
    EXPECT_EQ(device_.calls.back().args[2], 110);
}

TEST_F(RenderBackendTest, BackBufferContextReadsAndWritesThePixels) {
    StartFrame();
    device_.Clear(os::Rect{0, 0, 640, 480}, os::kClearTarget, 0xFF102030u, 1.0f);
    BackBufferDC* dc = nullptr;
    ASSERT_EQ(GetBackBufferDC(&dc), 0);
    EXPECT_EQ(dc->pixels[0], 0xFF102030u);
    dc->pixels[0] = 0xFFFFFFFFu;
    // The flag tells the release that the pixels were changed and have to go back to the device.
    dc->modified = true;
    EXPECT_EQ(ReleaseBackBufferDC(dc), 0);
    EXPECT_EQ(device_.colour[0] & 0xFFFFFFu, 0xFFFFFFu);
}

}  // namespace
