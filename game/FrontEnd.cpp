/*
 * Brings up the menus with their pictures, camera, profile and world list, runs them frame by
 * frame and takes them down again. FrontEndInit must run first, and FrontEndRelease undoes it.
 * FrontEndLoop and PauseMenu share RunLoop, which pumps window events and calls the frame until an
 * exit is requested or the window is gone. A frame feeds the elapsed time to the input and the
 * current screen in small steps, then draws the background, items, scene, screen and cursor in
 * that order. The current screen, its items and its background are globals shared with the menu
 * code; without an adapter the steps still run but nothing is drawn.
 */
#include "game/FrontEnd.h"

#include <cstdio>
#include <string>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "game/FlowMovies.h"
#include "game/PickupProfileLink.h"
#include "game/NetRace.h"
#include "game/FrontEndCalls.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/MenuResources.h"
#include "game/MenuScreenCommon.h"
#include "game/Profile.h"
#include "game/ResultScreens.h"
#include "game/Shuffle.h"
#include "sim/SkinSet.h"
#include "net/NetSession.h"
#include "net/NetSession.h"
#include "os/Clock.h"
#include "os/Rand.h"
#include "os/Services.h"
#include "os/Window.h"
#include "platform/ImageBuffer.h"
#include "platform/Input.h"
#include "platform/LoadCache.h"
#include "platform/Music.h"
#include "platform/SoundSystem.h"
#include "frame/MoviePlayback.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "render/SurfaceImage.h"
#include "sim/PlayerInput.h"
#include "sim/RiderEntity.h"
#include "world/Camera.h"
#include "world/World.h"
#include "world/WorldList.h"

FrontEndRecord FrontEnd;

namespace {

// The one profile record allocated here. CurrentProfile points at it from the init until the
// release.
ProfileRecord* OwnedProfile = nullptr;
// BindKey and UnbindKey are given the addresses of these entries, so they stay in static storage.
// The first ScreenshotBindingCount of them are bound.
KeyBinding ScreenshotBindings[2];
int32_t ScreenshotBindingCount = 0;
constexpr int32_t kScreenshotSlots[2] = {16, 48};
constexpr uint32_t kInactiveWaitMs = 100;
constexpr const char* kModelsFolder = "Bikes\\";
// Texture corners of the cursor, pulled in by 1/128 from each edge.
constexpr float kCursorTexture[4] = {0.0078125f, 0.0078125f, 0.9921875f, 0.9921875f};

// A quit that arrives while the front end loads is kept for the first loop.
bool QuitPending = false;
void PumpPending() {
    if (PumpWindowEvents()) QuitPending = true;
}

// Does nothing when the picture is already there, and leaves the slot null when the bitmap cannot
// be loaded. FrontEndRelease frees it.
void LoadBackgroundFour(RenderDeviceAdapter* adapter) {
    if (BackgroundImages[4]) return;
    if (ImageBuffer* image = LoadCachedBitmap(TutorialMenuPicture(Config.language)))
        BackgroundImages[4] = adapter->CreateSurfaceImage(image);
}

void BindScreenshotKeys() {
    // The flag's earlier holders give way first.
    for (int32_t i = 0; i < ScreenshotBindingCount; ++i) UnbindKey(&ScreenshotBindings[i]);
    ScreenshotBindingCount = 0;
    // Tested after the unbinding, so without a profile no screenshot key stays bound.
    if (!CurrentProfile) return;
    for (int32_t slot : kScreenshotSlots) {
        const uint32_t code = GetProfileControl(*CurrentProfile, slot);
        // A code of 0 or above 291 is skipped, so anything from none to both of the slots may end
        // up bound.
        if (code == 0 || code > 291) continue;
        KeyBinding& b = ScreenshotBindings[ScreenshotBindingCount++];
        b = KeyBinding{};
        b.flags = KEYBIND_FLAG_TARGET | KEYBIND_ON_PRESS | KEYBIND_ON_RELEASE;
        b.target = KeyTarget(&ScreenshotRequested);
        b.code = static_cast<int32_t>(code);
        BindKey(&b);
    }
}

void UnbindScreenshotKeys() {
    for (int32_t i = 0; i < ScreenshotBindingCount; ++i) UnbindKey(&ScreenshotBindings[i]);
    ScreenshotBindingCount = 0;
}

// Draws the same picture ten times. A frame that cannot begin still counts as one of the ten, so a
// device that is not ready cannot hold up the start.
void DrawPleaseWait(RenderDeviceAdapter* adapter) {
    for (int32_t i = 0; i < 10; ++i) {
        RenderContext context{};
        context.adapter = adapter;
        Frame.setRenderCamera(&context);
        if (Frame.beginRender() != 0) continue;
        if (BackgroundImages[1]) adapter->BlitSurfaceImageScaled(BackgroundImages[1], nullptr, nullptr);
        adapter->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
        adapter->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        adapter->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        adapter->SetRenderState(RS_ZENABLE, 0);
        DrawFontText(&context, 320, 220, GetText(173), 3, 1, 60);
        Frame.endRender();
    }
}

// Runs the given frame function until an exit is requested and returns the exit code. The flag is
// cleared on entry, so a request left by an earlier loop does not end this one.
int32_t RunLoop(void (*frame)()) {
    AppState.loopExitFlag = 0;
    // The session ending means quit, whatever code an earlier loop left set
    // (a pause menu would otherwise resume the race).
    if (QuitPending) {
        QuitPending = false;
        RequestLoopExit(LOOP_EXIT_QUIT);
        return LOOP_EXIT_QUIT;
    }
    while (!AppState.loopExitFlag) {
        if (PumpWindowEvents()) {
            RequestLoopExit(LOOP_EXIT_QUIT);
            break;
        }
        if (!AppState.window) break;
        // While the program is inactive no frame runs; the wait of up to 100 ms keeps the loop
        // from spinning.
        if (!AppState.active) {
            AppState.window->WaitEvent(kInactiveWaitMs);
            continue;
        }
        frame();
    }
    return AppState.loopExitCode;
}

}  // namespace

void RebindScreenshotKeys() { BindScreenshotKeys(); }

const char* TutorialMenuPicture(int32_t language) {
    switch (language) {
    case 1: return "FrontEnd\\tutorial menu spanish.bmp";
    case 2: return "FrontEnd\\tutorial menu french.bmp";
    case 3: return "FrontEnd\\tutorial menu german.bmp";
    default: return "FrontEnd\\tutorial menu.bmp";
    }
}

void ShowNextLoadingScreen() {
    StopMusic();
    RenderDeviceAdapter* a = FrontEnd.adapter;
    if (!a) return;
    SurfaceImage* s = FrontEnd.loadingScreens[FrontEnd.nextLoadingScreen];
    // Moves on even if this picture failed to load; the frame is then presented without one.
    FrontEnd.nextLoadingScreen = (FrontEnd.nextLoadingScreen + 1) % LOADING_SCREEN_COUNT;
    if (s) a->BlitSurfaceImageScaled(s, nullptr, nullptr);
    a->PresentFrame();
}

SurfaceImage* CurrentLoadingScreen() {
    // The position already points past the picture shown, so this steps back one. Adding the count
    // first keeps the sum from going negative: position 0 gives the last picture.
    const int32_t shown = (FrontEnd.nextLoadingScreen + LOADING_SCREEN_COUNT - 1) % LOADING_SCREEN_COUNT;
    return FrontEnd.loadingScreens[shown];
}

// Starts the front end. Slow loading steps are separated by PumpPending, which keeps window events
// flowing and remembers a quit for the first loop.
void FrontEndInit(RenderDeviceAdapter* adapter) {
    FrontEnd = FrontEndRecord{};
    QuitPending = false;
    // The levels must be saved before the next two lines change them, since the release puts them
    // back. The settings are percentages: 70 becomes 0.7.
    SaveMixerVolumes();
    SetMixerVolume(0, static_cast<float>(Config.musicVolume) / 100.0f);
    SetMixerVolume(1, static_cast<float>(Config.effectsVolume) / 100.0f);
    FrontEnd.adapter = adapter;
    StopMusic();
    PlayMovie("Caldro.bik");
    PlayMovie("Morvex.bik");
    PlayMovie("Intro.bik");
    ShuffleItems(RewardMovies, REWARD_MOVIE_COUNT, os::Rand);
    ShuffleItems(GameOverMovies, GAME_OVER_MOVIE_COUNT, os::Rand);

    int32_t order[LOADING_SCREEN_COUNT];
    // The files are numbered from 1. Shuffling the numbers rather than the pictures settles the
    // order before anything is loaded.
    for (int32_t i = 0; i < LOADING_SCREEN_COUNT; ++i) order[i] = i + 1;
    ShuffleItems(order, LOADING_SCREEN_COUNT, os::Rand);
    if (adapter) {
        for (int32_t i = 0; i < LOADING_SCREEN_COUNT; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "loading screen%d.bmp", order[i]);
            if (ImageBuffer* image = LoadCachedBitmap(name)) FrontEnd.loadingScreens[i] = adapter->CreateSurfaceImage(image);
            // The first picture goes up as soon as it is loaded, so the rest of the loading
            // happens behind it. The position is then 1 for the next call.
            if (i == 0) {
                FrontEnd.nextLoadingScreen = 0;
                ShowNextLoadingScreen();
            }
        }
    }
    PumpPending();
    if (adapter) {
        LoadMenuResources(adapter, AppState.sound);
        LoadBackgroundFour(adapter);
    }
    PumpPending();
    CreateCamera(&FrontEnd.menuCamera, "Menu Camera", nullptr);
    if (FrontEnd.menuCamera) {
        SetCameraFov(FrontEnd.menuCamera, 60.0f);
        SetActiveCamera(FrontEnd.menuCamera);
    }
    BindMenuKeys();
    InstallResultScreens();
    InstallRaceMenuScreens();
    PumpPending();
    // The models load the skin sets too, with the player's skins folders.
    LoadRacerResources(kModelsFolder);
    PumpPending();
    OwnedProfile = new ProfileRecord{};
    InitProfile(*OwnedProfile);
    CurrentProfile = OwnedProfile;
    InstallPickupProfileCalls();
    ProfileFolderFailed = InitProfileFolder(ProgramPath) != 0;
    // The load is tried only with a usable folder and a remembered name. If it fails, the record
    // is set up afresh, so nothing a broken load wrote remains.
    if (ProfileFolderFailed || !Config.lastProfile[0] || LoadProfile(*OwnedProfile, Config.lastProfile) != 0)
        InitProfile(*OwnedProfile);
    PumpPending();
    if (adapter) DrawPleaseWait(adapter);
    BuildWorldList(TrackArchivePath, TracksFolder, adapter);
    PumpPending();
    // Comes after the profile is loaded, because the key codes are read from it.
    BindScreenshotKeys();
    FrontEnd.started = 1;
}

// Takes down what the init built. The screen is left before the camera, the profile and the menu
// pictures go, so its leave code can still use them.
void FrontEndRelease() {
    RenderDeviceAdapter* adapter = FrontEnd.adapter;
    StopMusic();
    RestoreMixerVolumes();
    UnloadWorld();
    FreeWorldList();
    LeaveScreen();
    UnbindMenuKeys();
    UnbindScreenshotKeys();
    if (FrontEnd.menuCamera) DestroyCamera(FrontEnd.menuCamera);
    FrontEnd.menuCamera = nullptr;
    FreeRacerResources();
    // Cleared before the delete, so the shared pointer never refers to a freed record.
    CurrentProfile = nullptr;
    delete OwnedProfile;
    OwnedProfile = nullptr;
    if (adapter) {
        FreeMenuResources(adapter);
        // Pictures 4 and 0 are created in this file, not by LoadMenuResources, so they are
        // released here too.
        if (BackgroundImages[4]) adapter->ReleaseSurfaceImage(BackgroundImages[4]);
        BackgroundImages[4] = nullptr;
        for (SurfaceImage*& s : FrontEnd.loadingScreens) {
            if (s) adapter->ReleaseSurfaceImage(s);
            s = nullptr;
        }
        if (BackgroundImages[0]) adapter->ReleaseSurfaceImage(BackgroundImages[0]);
        BackgroundImages[0] = nullptr;
    } else {
        FreeMenuResources(nullptr);
    }
    FrontEnd = FrontEndRecord{};
}

// Runs one frame: measures the time since the last, updates in steps, then draws. Time still
// advances for the input and the screen when drawing cannot begin.
void FrontEndFrame() {
    if (AppState.window) AppState.window->ShowCursor(false);
    Frame.enterFastFpu();
    os::Clock* clock = os::GetServices().clock;
    // Without a clock the time equals the last frame's, dt is 0 and the frame ends early.
    const uint32_t now = clock ? clock->NowMs() : AppState.FrameClock;
    uint32_t dt = os::ElapsedMs(AppState.FrameClock, now);
    AppState.FrameClock = now;
    // After a long stall, such as a load, the menus carry on from where they were instead of
    // catching up on all the lost time.
    if (dt > MAX_FRAME_MS) dt = MAX_FRAME_MS;
    if (dt == 0) {
        // The fast mode is nested: a frame that ends early leaves it too.
        Frame.leaveFastFpu();
        return;
    }
    Frame.pollInput();
    NoOp(static_cast<int32_t>(dt));
    ++FrontEnd.framesRun;
    for (uint32_t done = 0; done < dt;) {
        // The last step takes what is left: if SIM_STEP_MS were 10, 25 ms would run as 10, 10 and
        // 5.
        const uint32_t step = dt - done < SIM_STEP_MS ? dt - done : SIM_STEP_MS;
        done += step;
        Frame.advanceNetClock(step);
        MenuInput(static_cast<int32_t>(step));
        // Scene objects stand still while a race is running, so a pause menu does not move the
        // race. They are not drawn over its backdrop either.
        if (!RaceRunning) Frame.updateSceneObjects(step);
        // Read again in each step, because the input just handled may have changed the screen.
        if (CurrentScreen && CurrentScreen->update) CurrentScreen->update(static_cast<int32_t>(step));
    }
    RenderDeviceAdapter* a = FrontEnd.adapter;
    RenderContext context{};
    context.adapter = a;
    Frame.setRenderCamera(&context);
    if (AppState.sound) Frame.setListener(AppState.sound, &context);
    if (a && Frame.beginRender() == 0) {
        // A screen whose picture is missing shows black, not the last frame.
        if (CurrentBackground) a->BlitSurfaceImageScaled(CurrentBackground, nullptr, nullptr);
        else ClearBackBuffer(0xFF000000u);
        // The menu items are flat and drawn in list order, so depth is neither tested nor written.
        // Both are switched on again for the scene objects and testing goes off once more for the
        // screen's own drawing.
        a->SetRenderState(RS_ZWRITEENABLE, 0);
        a->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
        a->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        a->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        a->SetRenderState(RS_ZENABLE, 0);
        for (MenuItem* item = CurrentItems; item && item->type != MENU_ITEM_END; ++item) DrawMenuItem(&context, item);
        a->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 0);
        a->SetRenderState(RS_SRCBLEND, BLEND_ONE);
        a->SetRenderState(RS_DESTBLEND, BLEND_ZERO);
        a->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
        a->SetRenderState(RS_ZWRITEENABLE, 1);
        a->SetRenderState(RS_ZENABLE, 1);
        a->SetRenderState(RS_ZFUNC, 4);  // less or equal
        if (!RaceRunning) Frame.drawSceneObjects(&context);
        // Translucent triangles queued by the scene are drawn now, before the depth test goes off
        // and the screen draws on top.
        a->FlushAlphaTriangles();
        a->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
        a->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        a->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        a->SetRenderState(RS_ZENABLE, 0);
        if (CurrentScreen && CurrentScreen->draw) CurrentScreen->draw(&context);
        if (MenuInputMode == 1 || MenuInputMode == 4) {
            a->SetTableTexture(&MenuTextureTable, CursorTexture);
            // Menu positions are in a 640 by 480 space, scaled here to 0..1. The cursor covers 52
            // by 52 units with its point 5 in and 2 down: at x 320 it spans 315 to 367, or about
            // 0.492 to 0.573.
            const ScreenQuad q = {static_cast<float>(MenuCursorX - 5) / 640.0f, static_cast<float>(MenuCursorY - 2) / 480.0f,
                                  static_cast<float>(MenuCursorX + 47) / 640.0f, static_cast<float>(MenuCursorY + 50) / 480.0f,
                                  0.0f, 0xFFFFFFFFu, kCursorTexture};
            DrawQuad(&q);
        }
        Frame.endRender();
        ++FrontEnd.framesDrawn;
    }
    if (AppState.sound) Frame.updateSound(AppState.sound);
    Frame.leaveFastFpu();
}

int32_t FrontEndLoop() { return RunLoop(FrontEndFrame); }

void PauseMenuFrame() { FrontEndFrame(); }

// Runs the menu loop over a still picture of the race and returns its exit code. In a network game
// the others are told of the pause, and each way out tells them it is over.
int32_t PauseMenu() {
    MenuKeyFlags[MENU_KEY_ESC] = 0;
    const bool connected = GetLocalSlot() != 0;
    if (connected) SendPlayerPaused(1);
    RenderDeviceAdapter* a = FrontEnd.adapter;
    SurfaceImage* backdrop = a ? a->CreateBlankSurfaceImage(Config.screenWidth, Config.screenHeight) : nullptr;
    // Without a backdrop no menu opens, and the caller gets the same code as for a finished one.
    if (!backdrop) {
        if (connected) SendPlayerPaused(0);
        return LOOP_EXIT_DONE;
    }
    BackgroundImages[0] = backdrop;
    // The screen must be copied before the menu loop draws over it.
    CaptureScreenToSurfaceImage(backdrop);
    a->InvalidateAllTextures();
    MenuInputMode = 1;
    LeaveScreen();
    GotoScreen(PAUSE_SCREEN);
    AppState.loopExitFlag = 0;
    const int32_t code = RunLoop(PauseMenuFrame);
    // The flag is shared with the loop this menu was opened from, which would otherwise end as
    // well. The caller learns the outcome from the code alone.
    AppState.loopExitFlag = 0;
    LeaveScreen();
    // Released only after the screen is left, and the slot is emptied so that nothing draws the
    // freed picture.
    a->ReleaseSurfaceImage(backdrop);
    BackgroundImages[0] = nullptr;
    for (int32_t f = 1; f <= FONT_COUNT; ++f)
        if (FontTextures[f]) a->InvalidateTableTexture(&MenuTextureTable, FontTextures[f]);
    for (int32_t s = 1; s <= BUTTON_SHEET_COUNT; ++s)
        if (ButtonSheetTextures[s]) a->InvalidateTableTexture(&MenuTextureTable, ButtonSheetTextures[s]);
    if (connected) SendPlayerPaused(0);
    // The Esc that resumed must not reach the race.
    MenuKeyFlags[MENU_KEY_ESC] = 0;
    return code;
}
