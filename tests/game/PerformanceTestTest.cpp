/*
 * Checks how a measured triangle count and the video memory become detail settings, first by
 * calling the mapping directly and then by running the whole auto-detect loop. The fixture swaps
 * in a scene whose callbacks draw a known load and move a manual clock, so the number of frames
 * follows from arithmetic instead of the machine's speed. Results come back through the globals
 * Config and PerformanceStats. The scene callbacks and AppState.window are global too, so they are
 * set before each run and put back after it.
 */
#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "game/PerformanceTest.h"
#include "os/ClockManual.h"
#include "os/RecordingRenderDevice.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "tests/support/DisplayScope.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PerformanceResult, DetailsFromTrianglesAndVideoMemory) {
    // The unsigned 64-bit type keeps the products below in the type that the memory argument is
    // compared and printed with.
    constexpr uint64_t MiB = 1ull << 20;
    const struct {
        uint64_t triangles;
        // Between 150000 and 650000 triangles the scene detail fits a straight line from 10 to 80.
        // For 435715 that is 10 + 285715 * 70 / 500000, just over 50, and the fraction is dropped.
        // The 3000000000 row does not fit a signed 32-bit integer and still has to give the top
        // detail of 100.
        int32_t scene, particles;
    } counts[] = {{0, 0, 0},         {100000, 3, 0},   {150000, 10, 0},          {650000, 80, 2},
                  {800000, 100, 2},  {3000000000ull, 100, 2}, {435715, 50, 1}};
    const struct {
        uint64_t memory;
        // Zero bytes is not treated as the smallest card: it gives terrain detail 1, while 7 MiB
        // gives 0.
        int32_t texture, terrain, trilinear;
    } memories[] = {{0, 0, 1, 0}, {7 * MiB, 0, 0, 0}, {12 * MiB, 1, 1, 0}, {16 * MiB, 1, 2, 1}};
    // Each triangle count meets each memory size on a fresh default record, which shows that scene
    // and particle detail ignore the memory and the other three ignore the triangles.
    for (const auto& c : counts) {
        for (const auto& m : memories) {
            ConfigRecord config = DefaultConfigRecord();
            ApplyPerformanceResult(config, c.triangles, m.memory);
            EXPECT_EQ(config.sceneDetail, c.scene) << c.triangles;
            EXPECT_EQ(config.particleDetail, c.particles) << c.triangles;
            EXPECT_EQ(config.textureDetail, m.texture) << m.memory;
            EXPECT_EQ(config.terrainDetail, m.terrain) << m.memory;
            EXPECT_EQ(config.trilinearFiltering, m.trilinear) << m.memory;
        }
    }
}

class PerformanceRun : public ::testing::Test {
protected:
    PerformanceRun() : display_(&device_, Services()) {}
    os::Services Services() {
        os::Services s;
        s.clock = &clock_;
        return s;
    }
    void SetUp() override {
        ASSERT_EQ(display_.Start(), 0);
        savedWindow_ = AppState.window;
        AppState.window = &display_.window;
        // A stand-in rider: a fixed number of tiny triangles a frame, 400 ms a frame.
        PerformanceTestScene = PerformanceScene{};
        // The counters show that the scene is created and destroyed once per run, also when the
        // run is cut short or draws nothing.
        PerformanceTestScene.create = [this] { ++created_; };
        PerformanceTestScene.destroy = [this] { ++destroyed_; };
        PerformanceTestScene.advanceRider = [this](RenderContext*) {
            os::TLVertex v[3] = {{10, 10, 0.5f, 1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                                 {11, 10, 0.5f, 1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                                 {10, 11, 0.5f, 1, 0xFFFFFFFF, 0xFF000000, 0, 0}};
            // Three indices per triangle, repeating 0, 1, 2 over the same three vertices. 20000
            // triangles thus take 60000 indices, yet no index value exceeds 2.
            std::vector<uint16_t> indices(static_cast<size_t>(trianglesPerFrame_) * 3);
            for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint16_t>(i % 3);
            gRenderDeviceAdapter.DrawIndexedTriangles(os::PT_TRIANGLELIST, 3, v, static_cast<int32_t>(indices.size()),
                                                      indices.data(), 0);
            // Moving the clock from inside the scene sets the run's length in frames: 10000 ms at
            // 400 ms each is 25 frames.
            clock_.Advance(400);
        };
    }
    void TearDown() override {
        AppState.window = savedWindow_;
        PerformanceTestScene = PerformanceScene{};
    }
    // Declared before display_ because members are built in this order and display_ takes the
    // addresses of both the clock and the device. The start value is 4096 ms short of the 32-bit
    // wrap, so the eleventh frame crosses it and elapsed time has to be worked out with unsigned
    // subtraction.
    os::ManualClock clock_{0xFFFFF000u};  // the end lies past the clock's wrap
    os::RecordingRenderDevice device_;
    testsupport::DisplayScope display_;
    os::Window* savedWindow_ = nullptr;
    int trianglesPerFrame_ = 20000;
    int created_ = 0, destroyed_ = 0;
};

TEST_F(PerformanceRun, CountsTheTrianglesOfTenSecondsAndSetsTheDetails) {
    Config.runPerformanceTest = 1;
    Config.waitForVsync = 1;
    const uint32_t presentsBefore = device_.framesPresented;
    RunPerformanceAutoDetect();
    EXPECT_EQ(PerformanceStats.frames, 25u);
    EXPECT_EQ(PerformanceStats.triangles, 25u * 20000u);
    EXPECT_EQ(Config.sceneDetail, PerformanceSceneDetail(500000));
    // The line from 10 to 80 gives 10 + 350000 * 70 / 500000 = 59; the fixed number also guards
    // against a mistake shared with the function called above.
    EXPECT_EQ(Config.sceneDetail, 59);
    EXPECT_EQ(Config.runPerformanceTest, 0);
    // The player's vsync choice survives the run, although the frames themselves were presented
    // without it.
    EXPECT_EQ(Config.waitForVsync, 1);
    EXPECT_FALSE(device_.lastPresentVsync) << "frames are shown without waiting for the refresh";
    EXPECT_EQ(device_.framesPresented - presentsBefore, 25u);
    EXPECT_EQ(PerformanceStats.videoMemory, os::kUnreportedVideoMemory);
    EXPECT_EQ(Config.terrainDetail, 2);
    EXPECT_EQ(created_, 1);
    EXPECT_EQ(destroyed_, 1);
}

TEST_F(PerformanceRun, AQuitDuringTheTestEndsItAndIsHandedOn) {
    int frames = 0;
    // Copied before the callback is replaced, since the new one calls the old one to draw and move
    // the clock.
    auto draw = PerformanceTestScene.advanceRider;
    PerformanceTestScene.advanceRider = [&](RenderContext* c) {
        draw(c);
        // The quit arrives while the tenth frame is being drawn, and that frame still counts,
        // hence the 10 expected below.
        if (++frames == 10) display_.window.PushKind(os::WindowEventKind::Quit);
    };
    RunPerformanceAutoDetect();
    EXPECT_TRUE(PerformanceStats.closed);
    EXPECT_EQ(PerformanceStats.frames, 10u);
    EXPECT_EQ(destroyed_, 1);
    os::WindowEvent e;
    // The quit is still in the window's queue after the run, so whoever polls next sees it as
    // well.
    ASSERT_TRUE(display_.window.PollEvent(e));
    EXPECT_EQ(e.kind, os::WindowEventKind::Quit);
}

}  // namespace

namespace {

TEST_F(PerformanceRun, ARunThatDrewNoFrameLeavesTheSettingsAndTheRequest) {
    Config.runPerformanceTest = 1;
    Config.sceneDetail = 77;
    Config.textureDetail = 1;
    Config.terrainDetail = 1;
    // A length of zero ends the run before its first frame. This is a global that the fixture does
    // not reset, so it is put back right after the call.
    PerformanceTestLengthMs = 0;
    RunPerformanceAutoDetect();
    PerformanceTestLengthMs = PERFORMANCE_TEST_MS;
    EXPECT_EQ(PerformanceStats.framesDrawn, 0u);
    EXPECT_FALSE(PerformanceStats.measured);
    EXPECT_EQ(Config.runPerformanceTest, 1) << "asked for again at the next start";
    // The three details were set to values of the test's own, so an unwanted write from an empty
    // measurement would show.
    EXPECT_EQ(Config.sceneDetail, 77);
    EXPECT_EQ(Config.textureDetail, 1);
    EXPECT_EQ(Config.terrainDetail, 1);
    EXPECT_EQ(created_, 1);
    EXPECT_EQ(destroyed_, 1);
}

}  // namespace
