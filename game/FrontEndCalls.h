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

