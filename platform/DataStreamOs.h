// What the data stream asks of the machine: opening a file by the game's name
// and showing the debug box.
#pragma once

#include <cstdio>

// Opens through the services' path resolver when there is one (backslashes,
// any letter case), else with the name as it stands.
FILE* OpenStreamFile(const char* name, const char* mode);
// The OK/Cancel box captioned "Winprintf"; Cancel ends the program.
void ShowWinprintfBox(const char* text);
