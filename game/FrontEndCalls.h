// The shell's services as the front end calls them: the one place game code
// reaches the settings record, the program's folders and the language texts.
//
// Where the front end finds the rest of what it calls:
//   settings     Config (base/ConfigRecord.h); AppState and the folders
//                ProgramPath, ReplayFolder, BikeSkinsFolder, RiderSkinsFolder,
//                ProfilesFolderOk with their ...Ok flags (base/AppState.h);
//                SaveConfig and HandleActivation stay with the shell above
//   loops        RequestLoopExit, RunMessageLoop, RunFrame, MAX_FRAME_MS,
//                SIM_STEP_MS, the four Set...Hook setters, LastTypedChar
//                (frame/FrameLoop.h); FrameClock is AppState.FrameClock
//   numbers      EnterFastFpu, LeaveFastFpu, FloatToInt (base/Maths.h, 64-bit;
//                FloatToInt32 below narrows it), MultiplyMatrix4
//   texts        GetText, GetLanguage (platform/LanguageText.h)
//   display      ResizeDisplay, SetRenderCamera, BeginRender, EndRender,
//                ScreenshotRequested (render/RenderDeviceAdapter.h);
//                GetSelectedDisplayDevice (render/DisplayLists.h);
//                InvalidateAllTextureHandles, FindTextureRecord (render/Texture.h);
//                CaptureScreenToSurfaceImage (render/SurfaceImage.h)
//   images       LoadCachedBitmap (platform/LoadCache.h); LoadImageFile,
//                BuildMipChain, DestroyImage (platform/ImageBuffer.h)
//   2D quads     ScreenQuad, DrawQuad, DrawQuads (render/QuadBatcher.h)
//   cameras      CreateCamera, SetCameraFov, SetActiveCamera, DestroyCamera (render/Camera.h)
//   input        KeyBinding, BindKey, UnbindKey, PollInput, ResetKeyEdges,
//                GetFirstPressedCode, GetMouseDelta (platform/Input.h);
//                ForceFeedbackDevice (platform/ForceFeedback.h)
//   sound        SoundSystem::LoadSound, RecreatePrimaryBuffer, SetListenerMatrix,
//                SoundObject (platform/SoundSystem.h, platform/SoundObject.h);
//                StopMusic (platform/Music.h)
//   network      AdvanceNetClock, IsPlayerPending (always 0 while there is no
//                transport), ShutdownNetSession (net/NetSession.h)
//   meshes       MeshModel (render/MeshModel.h); its Load gives 1 on success and
//                0 on failure, so callers test for 1
// Not built yet, so nothing in the front end calls them: RunPerformanceAutoDetect,
// PlayMovie, PlayMusicTrack, GetAudioTrackCount, the mixer volumes, lights,
// particles and lens flare.
#pragma once

#include <cstdint>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "platform/LanguageText.h"

// Windows-style names compared without letter case (ASCII only).
bool EqualNoCase(const char* a, const char* b);

// The last character typed into the main window, taken: 0 when none.
uint8_t TakeTypedChar();

// The front-end frame's per-frame hook: nothing to do.
void NoOp(int32_t frameMs);

// The settings' texture detail (0 half-size skins, 1 full size).
int32_t GetTextureDetailSetting();


// The shell's float conversion (toward zero) narrowed to 32 bits for slider,
// setup and bar values: NaN gives 0, values past the range saturate.
int32_t FloatToInt32(float value);
