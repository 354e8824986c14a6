// The shell's services as the front end calls them: the one place game code
// reaches the settings record, the program's folders and the language texts.
#pragma once

#include <cstdint>

#include "shell/AppState.h"
#include "shell/Config.h"
#include "shell/LanguageText.h"
#include "shell/MainWindow.h"

// Windows-style names compared without letter case (ASCII only).
bool EqualNoCase(const char* a, const char* b);

// The settings' texture detail (0 half-size skins, 1 full size).
int32_t GetTextureDetailSetting();


// The shell's float conversion (toward zero) narrowed to 32 bits for slider,
// setup and bar values: NaN gives 0, values past the range saturate.
int32_t FloatToInt32(float value);
