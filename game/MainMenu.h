// Screen 0, the main menu: the kind of game and where to go next; screen 14,
// the tutorial's ten lesson movies.
#pragma once

#include <cstdint>

constexpr int32_t NETWORK_KIND_LAN = 1;
constexpr int32_t NETWORK_KIND_INTERNET = 2;
constexpr int32_t TUTORIAL_LESSONS = 10;

// 1 local network, 2 internet.
extern int32_t NetworkKind;
// The screen the profile list opens once a profile is confirmed; 0 until the
// first choice that needs a profile.
extern int32_t ScreenAfterProfile;
extern const char* const TutorialMovies[TUTORIAL_LESSONS];
// How a lesson is shown (tests record the names).
extern void (*PlayTutorialMovie)(const char* name);

void MainMenuEnter();
void MainMenuUpdate(int32_t stepMs);
void TutorialMenuUpdate(int32_t stepMs);
// Puts screens 0 and 14 into the screen table.
void InstallMainMenuScreens();
