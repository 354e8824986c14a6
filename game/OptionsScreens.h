// Screens 1-3: the options menu, the video settings (edited on a working copy
// of the settings record, written back on acceptance; the picture sliders act
// at once) and the sound settings (live). Opened from the pause screen, the
// video and sound screens go back there and the video screen hides what
// cannot change during a race.
#pragma once

#include <cstdint>

#include "base/ConfigRecord.h"

constexpr int32_t OPTIONS_SCREEN = 1;
constexpr int32_t VIDEO_SCREEN = 2;
constexpr int32_t SOUND_SCREEN = 3;

extern ConfigRecord VideoWorkingConfig;

void OptionsMenuUpdate(int32_t stepMs);
void VideoOptionsEnter();
void VideoOptionsUpdate(int32_t stepMs);
void VideoOptionsLeave();
void SoundOptionsEnter();
void SoundOptionsUpdate(int32_t stepMs);
void InstallOptionsScreens();
