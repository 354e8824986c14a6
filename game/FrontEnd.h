// The front end: its start (movies, loading screens, menu pictures, sounds,
// the menu camera and keys, the profile, the world list) and release, the
// frame loop every menu screen runs in, and the in-race pause menu.
#pragma once

#include <cstdint>

class RenderDeviceAdapter;
struct CameraObject;
struct SurfaceImage;

constexpr int32_t LOADING_SCREEN_COUNT = 8;
constexpr int32_t PAUSE_SCREEN = 8;

struct FrontEndRecord {
    RenderDeviceAdapter* adapter = nullptr;
    SurfaceImage* loadingScreens[LOADING_SCREEN_COUNT] = {};
    int32_t nextLoadingScreen = 0;
    CameraObject* menuCamera = nullptr;
    int32_t started = 0;
    uint32_t framesRun = 0;      // frames that ran steps
    uint32_t framesDrawn = 0;
};
extern FrontEndRecord FrontEnd;

// The tutorial menu picture for a settings language.
const char* TutorialMenuPicture(int32_t language);

void FrontEndInit(RenderDeviceAdapter* adapter);
void FrontEndRelease();
// Menu frames until a loop exit or a quit; the exit code.
int32_t FrontEndLoop();
// One front-end frame.
void FrontEndFrame();
// Screen 8 over a still of the race: 2 resume, 3 end the race, 1 quit.
int32_t PauseMenu();
void PauseMenuFrame();
// Binds the screenshot pair again to the current profile's codes.
void RebindScreenshotKeys();
// Shows the next of the shuffled loading screens at once.
void ShowNextLoadingScreen();
// The loading screen shown last (the performance test's background); none
// before the front end has shown one.
SurfaceImage* CurrentLoadingScreen();
