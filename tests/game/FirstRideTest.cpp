// The first ride on the demo track, headless: through the real frame loop
// with the manual clock and scripted keys (the replay harness), then once
// over the recording 3D device to see that Esc ends it and nothing is left.
#include "game/FirstRide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "game/GameMain.h"
#include "os/Clock.h"
#include "os/ClockManual.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "platform/ImageBuffer.h"
#include "os/RecordingRenderDevice.h"
#include "platform/Input.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "sim/BikeBody.h"
#include "sim/ChaseCamera.h"
#include "sim/RaceCamera.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderEntity.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/ModuleScope.h"
#include "tests/support/ReplayHarness.h"
#include "tools/ByteWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/Camera.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"

namespace {

constexpr int kSpace = 57, kRshift = 54;
constexpr uint32_t kFrameMs = 20;
// Space goes down on this frame and up on the next. The record of frame 100 is taken before that
// frame's steps run, so the effect of the key first shows in record 101.
constexpr size_t kKeyFrame = 100;         // ends the fly-over
// The hand-over at frame 101 plus about 150 frames of waiting puts the release near frame 251, so
// the throttle goes down some 70 frames into the race.
constexpr size_t kThrottleFrame = 320;    // after the release
// 520 frames of 20 ms make 10.4 simulated seconds, the last 200 frames of them with the throttle
// held.
constexpr size_t kFrames = 520;

class WorldFile {
public:
    // The file name is joined straight onto the folder path, so Path() has to end in a separator
    // for the world to land inside the folder.
    WorldFile() {
        path_ = folder_.Path() + "MxValley.wld";
        tools::WriteFileBytes(path_, tools::BuildDemoTrackWorld());
    }
    const std::string& Path() const { return path_; }

private:
    os::TempFolder folder_;
    std::string path_;
};

// The world is built on first use and shared by the tests. Being a function static, it keeps the
// folder object and the path alive until the program ends, so the c_str() handed to a ride stays
// valid.
WorldFile& DemoWorld() {
    static WorldFile file;
    return file;
}

struct FrameRecord {
    int32_t phase;
    int32_t behaviourIsDirector;
    Vec3 eye;
    Vec3 target;
    Vec3 forward;
    Vec3 computerRider;
    int32_t playerRiding;
};

// The fixed weight of 0.25 gives the mean only while a snapshot holds four positions; a different
// number of points needs a different weight.
Vec3 Mean(const BikePoseSnapshot& s) {
    Vec3 t{0, 0, 0};
    for (const Vec3& p : s.position) t = {t.x + p.x * 0.25f, t.y + p.y * 0.25f, t.z + p.z * 0.25f};
    return t;
}

// Either pointer may be null when a test does not want that trace. The lambdas keep the raw
// pointers, so the vectors must outlive the replay that runs the script.
testsupport::ReplayScript RideScript(std::vector<FrameRecord>* records, std::vector<Matrix4>* matrices) {
    testsupport::ReplayScript script;
    script.frameMs.assign(kFrames, kFrameMs);
    // A failed ASSERT here only returns from this lambda and does not stop the replay by itself,
    // which is why the input hook checks that the ride has started before it touches a racer.
    script.start = [] {
        BuildMathTables();
        CreateImageHeap();
        // As start-up makes it.
        ASSERT_EQ(InitObjectManager(0, 1, 1, 1, -4100.0f, -4100.0f, -2000.0f, 8100.0f, 8100.0f, 7000.0f), 0);
        ASSERT_EQ(StartFirstRide(DemoWorld().Path().c_str(), nullptr), 0);
    };
    // Undoes the start in reverse: the ride goes first, while the object manager it was started on
    // still exists.
    script.stop = [] {
        StopFirstRide();
        ShutdownObjectManager();
    };
    script.input = [records, matrices](size_t frame, os::ScriptedInputSource& input) {
        if (frame == kKeyFrame) input.PressKey(kSpace);
        if (frame == kKeyFrame + 1) input.ReleaseKey(kSpace);
        // This key is never released, so the throttle stays down to the last frame.
        if (frame == kThrottleFrame) input.PressKey(kRshift);
        // A frame without a ride leaves no record. The test then sees fewer than kFrames records
        // and stops before it indexes them.
        if (!FirstRide.started || FirstRide.racerCount == 0) return;
        const RiderEntity* player = FirstRide.racers[0];
        FrameRecord r{};
        r.phase = RacePhase;
        // The camera object's behaviour pointer tells who is steering it: it equals
        // UpdateRaceCamera once the fly-over has handed over.
        r.behaviourIsDirector = FirstRide.camera->object->behaviour == &UpdateRaceCamera;
        r.eye = {RaceChaseCamera.matrix.m[12], RaceChaseCamera.matrix.m[13], RaceChaseCamera.matrix.m[14]};
        r.target = Mean(player->body->poseSnapshots[SNAPSHOT_SHOWN]);
        r.forward = player->body->forward;
        r.playerRiding = player->body->riding;
        // With a single racer this field keeps the zeros from the initialisation of r.
        if (FirstRide.racerCount > 1) r.computerRider = FirstRide.racers[1]->body->centre;
        if (records) records->push_back(r);
        if (matrices) matrices->push_back(RaceChaseCamera.matrix);
    };
    return script;
}

TEST(FirstRide, PhasesRunInOrderTheRidersWaitThenRideAndTheCameraTrails) {
    std::vector<FrameRecord> f;
    testsupport::RunReplay(RideScript(&f, nullptr), 1, 0);
    ASSERT_EQ(f.size(), kFrames);
    EXPECT_EQ(f.front().phase, 1) << "before the first step";
    // Phases only go forward, through 2 (flying) and 3 (waiting) to the race.
    std::vector<int32_t> seen;
    // Runs of equal phases collapse to one entry, so 1,1,2,2,3 becomes 1,2,3. A step backwards
    // would add an entry and fail the comparison below.
    for (const FrameRecord& r : f)
        if (seen.empty() || seen.back() != r.phase) seen.push_back(r.phase);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, FIRST_RIDE_RACING_PHASE}));

    // Zero doubles as "not found yet". That works because record 0 is taken before the first step
    // and can hold neither event.
    size_t handOver = 0, release = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (!handOver && f[i].behaviourIsDirector) handOver = i;
        if (!release && f[i].phase == FIRST_RIDE_RACING_PHASE) release = i;
    }
    EXPECT_EQ(handOver, kKeyFrame + 1) << "the key ends the fly-over on the next frame's steps";
    // Three seconds of phase 3 at 20 ms a frame.
    EXPECT_NEAR(static_cast<double>(release - handOver), 150.0, 2.0);

    // Before the release a computer rider stays on its start place; after it, it rides off.
    const Vec3 start = f[1].computerRider;
    // Only the ground plane counts, so a bike that merely rises or settles on its start place has
    // not moved.
    auto moved = [&](const FrameRecord& r) {
        return std::hypot(r.computerRider.x - start.x, r.computerRider.y - start.y);
    };
    EXPECT_LT(moved(f[release - 1]), 1.0);
    EXPECT_GT(moved(f.back()), 20.0);

    // From half a second after the hand-over the eye stays within twice the
    // trailing distance of the player, and behind a riding player.
    int behind = 0, riding = 0;
    for (size_t i = handOver + 25; i < f.size(); ++i) {
        const FrameRecord& r = f[i];
        const Vec3 d{r.eye.x - r.target.x, r.eye.y - r.target.y, r.eye.z - r.target.z};
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        ASSERT_LE(distance, 2.0f * RACE_CAMERA_START_DISTANCE) << "frame " << i;
        // The check waits one second after the throttle goes down, and skips frames in which the
        // player is not riding, where the forward direction says nothing about trailing.
        if (i > kThrottleFrame + 50 && r.playerRiding) {
            ++riding;
            // The sign of the dot product in the ground plane tells front from back: with forward
            // (1, 0) and the eye 5 units behind, d is (-5, 0) and the product is -5.
            if (d.x * r.forward.x + d.y * r.forward.y < 0.0f) ++behind;
        }
    }
    // Without this the next check would pass with both counts at zero. Frames 371 to 519 give at
    // most 149 candidates.
    EXPECT_GT(riding, 50);
    EXPECT_EQ(behind, riding) << "the eye fell out from behind the player";
}

TEST(FirstRide, TwoRunsOfOneScriptGiveTheSameCameraAtEveryStep) {
    std::vector<Matrix4> first, second;
    const testsupport::ReplayTrace a = testsupport::RunReplay(RideScript(nullptr, &first), 1, 0);
    // The last two arguments differ from the first run's on purpose of the comparison: the hashes
    // and matrices must come out the same in spite of them.
    const testsupport::ReplayTrace b = testsupport::RunReplay(RideScript(nullptr, &second), 0x5EED1234u, 3);
    // Guards against comparing two nearly empty traces; 520 frames have to yield more than 1000
    // hashes.
    ASSERT_GT(a.stepHashes.size(), 1000u);
    // The result -1 means that no step differs.
    EXPECT_EQ(testsupport::FirstDifferingStep(a, b), -1);
    // The sizes are matched first because the loop indexes both vectors by the first one's length.
    // The elements are then compared exactly, without a tolerance.
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        for (int k = 0; k < 16; ++k) ASSERT_EQ(first[i].m[k], second[i].m[k]) << "frame " << i << " element " << k;
}

// Over the recording device: the game's path to the ride, Esc, and the
// objects, textures, bindings and camera all gone afterwards.
struct FirstRideOnDevice : ::testing::Test {
    os::SystemClock clock;
    os::HostPathResolver paths;
    os::RecordingRenderDevice device;
    // Takes the address of device, so device has to be declared above it; members are built in
    // this order and destroyed in reverse.
    testsupport::DisplayScope display{&device};
    os::ScriptedWindow& window = display.window;
    // Optional so that the object manager starts in SetUp, after the display, and can be ended in
    // TearDown while the display is still there.
    std::optional<testsupport::ObjectManagerScope> objects;

    void SetUp() override {
        ASSERT_TRUE(display.HeapCreated());
        os::GetServices().clock = &clock;
        os::GetServices().window = &window;
        os::GetServices().paths = &paths;
        ASSERT_TRUE(window.Create({}));
        window.focused = true;
        // The reset comes before the window is stored, as it would wipe the pointer.
        AppState = AppStateRecord{};
        AppState.window = &window;
        ASSERT_EQ(display.Start(), 0);
        objects.emplace();
        ASSERT_TRUE(objects->Started());
        BuildMathTables();
    }
    void TearDown() override {
        objects.reset();
        // Drops the pointer to the fixture's window before that window is destroyed.
        AppState = AppStateRecord{};
    }
    static int32_t LiveTextures() {
        int32_t n = 0;
        for (TextureRecord* t : gTextureState.handles) n += t != nullptr;
        return n;
    }
};

TEST_F(FirstRideOnDevice, EscEndsTheRideAndLeavesNoObjectsOrTexturesBehind) {
    // Both counts are taken before the ride starts, so what the fixture itself created is not
    // mistaken for a leftover.
    const uint32_t objectsBefore = ObjectManager.count;
    const int32_t texturesBefore = LiveTextures();
    ASSERT_EQ(StartFirstRide(DemoWorld().Path().c_str(), &gRenderDeviceAdapter), 0);
    EXPECT_TRUE(TerrainLoaded());
    EXPECT_EQ(FirstRide.racerCount, FIRST_RIDE_RACERS);
    EXPECT_EQ(Cameras.active, FirstRide.camera);
    EXPECT_EQ(FirstRide.camera->target, FirstRide.racers[0]);
    EXPECT_GT(LiveTextures(), texturesBefore);
    EXPECT_NE(GetKeyBindings(0x52), nullptr) << "the keypad drives the camera";

    os::WindowEvent esc;
    esc.kind = os::WindowEventKind::Char;
    esc.ch = 27;
    // Esc is queued before the loop is entered, because RunMessageLoop returns only when something
    // ends it.
    window.Push(esc);
    AppState.active = 1;
    EXPECT_EQ(RunMessageLoop(), 1) << "Esc ends the loop";
    EXPECT_GT(device.framesPresented, 0u);
    StopFirstRide();

    EXPECT_EQ(ObjectManager.count, objectsBefore);
    EXPECT_EQ(LiveTextures(), texturesBefore);
    EXPECT_EQ(Cameras.active, nullptr);
    EXPECT_FALSE(TerrainLoaded());
    EXPECT_EQ(GetKeyBindings(0x52), nullptr);
    EXPECT_EQ(GetKeyBindings(kRshift), nullptr);
    EXPECT_EQ(RaceCamera.flyover, nullptr);
}

// The game now races a world it is given through the race session: a few
// frames of the race, then a quit from it.
TEST_F(FirstRideOnDevice, TheGameRacesTheWorldItIsGiven) {
    const uint32_t objectsBefore = ObjectManager.count;
    // Frame is a global table of calls; the copy lets the hook be taken out again after the game
    // returns.
    const FrameCalls saved = Frame;
    // Static so that the hook can reach it without a capture. The value survives a repeated run of
    // the test, hence the separate reset.
    static int32_t racedFrames;
    racedFrames = 0;
    Frame.endRender = [] {
        // The counter moves only in frames with a race phase and loaded terrain, since the
        // conditions short-circuit. Comparing with == asks for the exit once, on the third such
        // frame, and the real EndRender still finishes that frame.
        if (RacePhase != 0 && TerrainLoaded() && ++racedFrames == 3) RequestLoopExit(1);
        EndRender();
    };
    EXPECT_EQ(GameMain(DemoWorld().Path().c_str()), 1);
    Frame = saved;
    // At least three, as the loop may draw further frames before it acts on the request.
    EXPECT_GE(racedFrames, 3);
    EXPECT_EQ(AppState.loopExitCode, 1);
    EXPECT_EQ(ObjectManager.count, objectsBefore);
    EXPECT_FALSE(TerrainLoaded());
    EXPECT_EQ(RacePhase, 0);
}

}  // namespace
