// What the races leave behind, through the whole game flow headless: a single
// event raced to the finish, a two-event championship retired in both
// events, then a third session (a single event retired). Each time the main
// menu shows again, the textures, surfaces, images, key bindings, frame
// hooks, lights, scene objects, the active camera, the sounds and the
// particles are what the front end had before the first race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "base/Maths.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "game/EventListScreen.h"
#include "game/FrontEnd.h"
#include "game/GameFlow.h"
#include "game/GameMain.h"
#include "game/Menu.h"
#include "game/MainMenu.h"
#include "game/RaceSession.h"
#include "os/ClockManual.h"
#include "os/InputScripted.h"
#include "os/PathsTempFolder.h"
#include "os/RecordingRenderDevice.h"
#include "platform/ImageBuffer.h"
#include "platform/Input.h"
#include "platform/LoadCache.h"
#include "platform/SoundSystem.h"
#include "render/DynamicLights.h"
#include "render/ParticleSystems.h"
#include "render/QuadBatcher.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "tests/game/MenuDriver.h"
#include "tests/game/RaceFixture.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/ModuleScope.h"
#include "tests/support/SoundRig.h"
#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoEffectArt.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "tools/gendemo/DemoOverlays.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"
#include "world/Camera.h"
#include "world/LightObjects.h"
#include "world/ObjectManager.h"
#include "world/WorldList.h"

namespace {

constexpr int kEsc = 1;

// Everything a race takes that must come back.
struct Census {
    int textures = 0, textureRefs = 0, surfaces = 0;
    size_t images = 0;
    int bindings = 0, hooks = 0, lights = 0, particles = 0, sounds = 0;
    uint32_t objects = 0;
    const CameraObject* camera = nullptr;

    bool operator==(const Census&) const = default;
    std::string Text() const {
        std::ostringstream s;
        s << "textures " << textures << " (refs " << textureRefs << "), surfaces " << surfaces << ", images " << images
          << ", bindings " << bindings << ", hooks " << hooks << ", lights " << lights << ", particles " << particles
          << ", sounds " << sounds << ", objects " << objects << ", camera " << camera;
        return s.str();
    }
};

Census Take(const os::RecordingRenderDevice& device) {
    Census c;
    for (int32_t h = 0; h < MAX_TEXTURE_HANDLES; ++h) {
        if (gTextureState.handles[h]) ++c.textures;
        c.textureRefs += gTextureState.refCounts[h];
    }
    c.surfaces = static_cast<int>(device.surfaces.size());
    c.images = GetImageHeapStats().liveBlocks;
    for (int32_t code = 0; code < 1024; ++code)
        for (const KeyBinding* b = GetKeyBindings(code); b; b = b->next) ++c.bindings;
    // Each hook read back by putting it in again.
    const StepHook pre = SetPreStepHook(nullptr), post = SetPostStepHook(nullptr);
    const RenderHook preRender = SetPreRenderHook(nullptr), postRender = SetPostRenderHook(nullptr);
    c.hooks = (pre != nullptr) + (post != nullptr) + (preRender != nullptr) + (postRender != nullptr);
    SetPreStepHook(pre);
    SetPostStepHook(post);
    SetPreRenderHook(preRender);
    SetPostRenderHook(postRender);
    c.lights = GetLightCount();
    c.particles = ParticlePoolExists() ? 1 + ParticleSystems.live : 0;
    c.sounds = GameSound ? GameSound->soundCount : 0;
    c.objects = ObjectManager.count;
    c.camera = Cameras.active;
    return c;
}

struct RaceLeak : ::testing::Test {
    os::ManualClock clock{1000};
    os::ScriptedInputSource input;
    os::RecordingRenderDevice device;
    testsupport::DisplayScope display{&device};
    os::ScriptedWindow& window = display.window;
    os::TempFolder folder;
    FrameCalls savedFrame = Frame;
    std::optional<testsupport::ObjectManagerScope> objects;

    void SetUp() override {
        ASSERT_TRUE(display.HeapCreated());
        BuildMathTables();
        os::GetServices().clock = &clock;
        os::GetServices().window = &window;
        os::GetServices().input = &input;
        ASSERT_TRUE(window.Create({}));
        window.focused = true;
        AppState = AppStateRecord{};
        AppState.window = &window;
        ASSERT_EQ(display.Start(), 0);
        ASSERT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);
        objects.emplace();
        ASSERT_TRUE(objects->Started());
        // The light pool and the lights' scene objects, as start-up makes them.
        UseSceneObjectLights();
        ASSERT_EQ(CreateLightPool(LIGHT_POOL_VERTICES, LIGHT_POOL_LIGHTS), 0);
        InitInput(nullptr, &window);
        SetInputActive(1);
        Config = DefaultConfigRecord();
        Config.laps = 1;
        Config.computerRiders = 3;
        Config.eventMode = 1;
        Config.lastProfile[0] = 0;
        const std::vector<uint8_t>& world = racetest::DemoWorldBytes();
        ASSERT_TRUE(folder.WriteFile("Tracks/MxValley.wld", std::string(world.begin(), world.end())));
        std::snprintf(TracksFolder, sizeof TracksFolder, "%sTracks/", folder.Path().c_str());
        std::snprintf(ProgramPath, sizeof ProgramPath, "%s", folder.Path().c_str());
        TrackArchivePath[0] = 0;
        NextRaceSeed = 4321;
        // The demo data, so the menus and the race load their art, meshes and sheets.
        tools::DemoDataFile data;
        tools::AddDemoMenuArt(data);
        tools::AddDemoOverlays(data);
        tools::AddDemoSkins(data);
        tools::AddDemoBike(data);
        tools::AddDemoRider(data);
        tools::AddDemoEffectArt(data);
        ASSERT_TRUE(tools::WriteDemoDataFile(folder.Path(), data));
        ASSERT_EQ(MakeLoadCache((folder.Path() + tools::kDemoDataFileName).c_str()), 1);
        ResetMenuFramework();
    }
    void TearDown() override {
        Frame = savedFrame;
        ReleaseInput();
        FreeQuadBatch();
        FreeLightPool();
        SetLightObjectCalls(nullptr);
        objects.reset();
        AppState = AppStateRecord{};
        TracksFolder[0] = ProgramPath[0] = 0;
        NextRaceSeed = 0;
        FreeWorldList();
        FreeLoadCache();
    }
};

TEST_F(RaceLeak, EverySessionLeavesTheFrontEndAsItWas) {
    enum class Plan { Finish, Retire };
    struct State {
        int frames = 0, races = 0, escFrames = 0;
        bool inRace = false, pauseAsked = false;
        Plan plan = Plan::Finish;
        std::optional<Census> baseline;
        std::vector<Census> after;   // at the main menu after each session
        Census peak;                 // the most of each a race held
        int sessionsSeen = 0;
    } s;
    bool held[4] = {};
    const int codes[4] = {54, 157, 203, 205};
    Frame.pollInput = [&] {
        ++s.frames;
        clock.Advance(10);
        input.ReleaseKey(kEsc);
        if (s.escFrames > 0 && --s.escFrames > 0) input.PressKey(kEsc);
        if (RacePhase != 0) {
            if (!s.inRace) ++s.races;
            s.inRace = true;
            if (RacePhase == RACE_PHASE_RACING) {
                const Census now = Take(device);
                s.peak.textures = std::max(s.peak.textures, now.textures);
                s.peak.bindings = std::max(s.peak.bindings, now.bindings);
                s.peak.hooks = std::max(s.peak.hooks, now.hooks);
                s.peak.lights = std::max(s.peak.lights, now.lights);
                s.peak.particles = std::max(s.peak.particles, now.particles);
                s.peak.sounds = std::max(s.peak.sounds, now.sounds);
                s.peak.objects = std::max(s.peak.objects, now.objects);
                s.peak.images = std::max(s.peak.images, now.images);
            }
            RiderEntity* p = RaceSession.racers[RaceSession.playerRacer];
            if (p && p->body) {
                bool want[4];
                racetest::FollowAiLine(*p->body, want);
                for (int k = 0; k < 4; ++k) {
                    if (want[k] == held[k]) continue;
                    held[k] = want[k];
                    if (want[k]) input.PressKey(codes[k]);
                    else input.ReleaseKey(codes[k]);
                }
            }
            // Retiring: Esc once racing, then the pause screen's retire item.
            if (s.plan == Plan::Retire && RacePhase == RACE_PHASE_RACING && !s.pauseAsked && s.escFrames == 0) {
                s.pauseAsked = true;
                s.escFrames = 3;
            }
            if (RacePhase == RACE_PHASE_RESULT_WAIT && s.escFrames == 0) s.escFrames = 3;
        } else {
            for (int k = 0; k < 4; ++k) {
                if (held[k]) input.ReleaseKey(codes[k]);
                held[k] = false;
            }
            s.inRace = false;
            s.pauseAsked = false;
            if (CurrentScreen == GetScreen(0)) {
                if (!s.baseline) s.baseline = Take(device);
                else if (GameSessions.sessions > s.sessionsSeen) s.after.push_back(Take(device));
                s.sessionsSeen = GameSessions.sessions;
            }
        }
        PollInput();
        if (s.frames > 200000) RequestLoopExit(LOOP_EXIT_QUIT);
    };
    // The race's frames are not drawn (a software run of each would take
    // minutes); the menus and the pause screen are, so their items have places.
    Frame.beginRender = [] {
        return RacePhase != 0 && CurrentScreen != GetScreen(PAUSE_SCREEN) ? -1 : BeginRender();
    };
    Frame.setRenderCamera = [](RenderContext* c) { if (RacePhase == 0) SetRenderCamera(c); };

    menutest::MenuDriver driver;
    auto backAtMenu = [&](int sessions) {
        driver.script.push_back([&s, sessions] {
            return CurrentScreen == GetScreen(0) && static_cast<int>(s.after.size()) >= sessions;
        });
    };
    // Past the profile screen when it comes, to the screen wanted.
    auto through = [&](int screen) {
        driver.script.push_back([screen] {
            if (CurrentScreen == GetScreen(5)) MenuKeyFlags[MENU_KEY_RETURN] = 1;
            return CurrentScreen == GetScreen(screen);
        });
    };
    // Pressing Return on each result screen until the main menu.
    auto resultsToMenu = [&](int sessions) {
        driver.script.push_back([&s, sessions] {
            const bool results = CurrentScreen >= GetScreen(16) && CurrentScreen <= GetScreen(22);
            if (results) MenuKeyFlags[MENU_KEY_RETURN] = !MenuKeyFlags[MENU_KEY_RETURN];
            // The retire item, pressed and let go over it.
            if (CurrentScreen == GetScreen(PAUSE_SCREEN) && s.pauseAsked) {
                const MenuItem& m = Screens[PAUSE_SCREEN].items[2];
                if ((m.flags & ITEM_HIDDEN) == 0 && m.hit[2] > m.hit[0]) {
                    MenuCursorX = static_cast<int32_t>((m.hit[0] + m.hit[2]) / 2 * 640.0f);
                    MenuCursorY = static_cast<int32_t>((m.hit[1] + m.hit[3]) / 2 * 480.0f);
                    MenuKeyFlags[MENU_KEY_MOUSE] = !MenuKeyFlags[MENU_KEY_MOUSE];
                }
            }
            return CurrentScreen == GetScreen(0) && static_cast<int>(s.after.size()) >= sessions;
        });
    };
    // 1: a single event, raced to the finish.
    driver.Click(0, 2);
    through(7);
    driver.Key(MENU_KEY_RETURN);
    driver.WaitScreen(11);
    driver.Click(11, 3);
    resultsToMenu(1);
    // 2: a championship of the demo track twice, retired in both events.
    driver.script.push_back([&s] {
        s.plan = Plan::Retire;
        return true;
    });
    driver.Click(0, 5);
    through(12);
    driver.script.push_back([] {
        // The only track, twice: the list has room for it.
        if (EventListState.capacity < 2 || EventListTotal < 1) return false;
        EventList[0] = EventList[1] = SpareTrackList[0];
        EventListTotal = EventCount = 2;
        GotoScreen(11);
        return true;
    });
    driver.WaitScreen(11);
    driver.Click(11, 3);
    resultsToMenu(2);
    // 3: a single event again, retired.
    driver.Click(0, 2);
    through(7);
    driver.Key(MENU_KEY_RETURN);
    driver.WaitScreen(11);
    driver.Click(11, 3);
    resultsToMenu(3);
    backAtMenu(3);
    driver.Click(0, 9);
    // The race's sounds on the recording audio device.
    testsupport::SoundRig sound;
    ASSERT_TRUE(sound.started);
    ASSERT_TRUE(sound.wrote);
    AppState.sound = GameSound;
    driver.Install();
    const int32_t code = GameMain(nullptr);
    driver.Uninstall();
    AppState.sound = nullptr;
    std::string seen;
    for (int32_t n : driver.screensSeen) seen.append(" ").append(std::to_string(n));
    EXPECT_TRUE(driver.Done()) << driver.script.size() << " steps left; screens seen" << seen;
    EXPECT_EQ(code, LOOP_EXIT_QUIT);
    EXPECT_EQ(s.races, 4) << "one race, two championship events, one race";
    EXPECT_EQ(GameSessions.racesLoaded, 4);
    ASSERT_TRUE(s.baseline.has_value());
    ASSERT_EQ(s.after.size(), 3u);
    // The front end's own: its fonts and sheets, its keys, its surfaces.
    std::printf("front end: %s\n", s.baseline->Text().c_str());
    EXPECT_GT(s.baseline->textures, 0);
    EXPECT_GT(s.baseline->bindings, 0);
    EXPECT_GT(s.baseline->images, 0u);
    EXPECT_GT(s.baseline->sounds, 0);
    // The races took more of each than the front end holds, and gave it back.
    std::printf("a race at most: %s\n", s.peak.Text().c_str());
    EXPECT_GT(s.peak.textures, s.baseline->textures);
    EXPECT_GT(s.peak.images, s.baseline->images);
    EXPECT_GT(s.peak.bindings, s.baseline->bindings);
    EXPECT_GT(s.peak.hooks, s.baseline->hooks);
    EXPECT_GT(s.peak.lights, s.baseline->lights);
    EXPECT_GT(s.peak.particles, s.baseline->particles);
    EXPECT_GT(s.peak.sounds, s.baseline->sounds);
    EXPECT_GT(s.peak.objects, s.baseline->objects);
    for (size_t i = 0; i < s.after.size(); ++i)
        EXPECT_TRUE(s.after[i] == *s.baseline) << "after session " << i + 1 << ":\n  " << s.after[i].Text()
                                               << "\nthe front end had:\n  " << s.baseline->Text();
}

}  // namespace
