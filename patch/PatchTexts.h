// The patch program's fixed names and texts.
#pragma once

#include <cstdint>

namespace patch {

// The game's key, written when the game was installed; only read here.
constexpr const char* PATCH_GAME_KEY = "Software\\Morvex Studios\\Olvan Quossandrik' Trelk 2000";
constexpr const char* PATCH_PATH_VALUE = "path";
// The installed game program inside the install folder.
constexpr const char* PATCH_PROGRAM_NAME = "Trelk2000";
// Longest install folder taken (its terminator included).
constexpr size_t PATCH_MAX_FOLDER = 1024;
// Largest file summed: no build of the game comes near it.
constexpr uint64_t PATCH_MAX_PROGRAM_SIZE = 1ull << 30;

constexpr const char* PATCH_POLICY_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
constexpr const char* PATCH_POLICY_VALUE = "NoDriveTypeAutoRun";
constexpr uint32_t PATCH_POLICY_OFF = 0xFF;
// The patch's own key: the policy as it was, while the patch runs.
constexpr const char* PATCH_OWN_KEY = "Software\\Morvex Studios\\Trelk2000 Patch";
constexpr const char* PATCH_SAVED_POLICY_VALUE = "SavedNoDriveTypeAutoRun";

constexpr const char* PATCH_DISC_FILE = "_net.cab";
constexpr uint64_t PATCH_EARLY_DISC_FILE_SIZE = 3217;

constexpr int PATCH_RESOURCE_PROGRAM = 101;

constexpr const char* PATCH_TITLE = "Olvan Quossandrik' Trel-K 2000 Early Patch";
constexpr const char* PATCH_NOTICE =
    "IMPORTANT\n\nThis patch is only for use with some early copies of Trel-K 2000 which exit to the desktop in "
    "single player mode.\n\nPlease make sure that the Trel-K 2000 CD is in your CD drive.\nThis patch will "
    "automatically detect whether it is required or not.";
constexpr const char* PATCH_INSTALL_LABEL = "Install";
constexpr const char* PATCH_QUIT_LABEL = "Quit";
constexpr const char* PATCH_FOLDER_LABEL = "Installation folder :";
constexpr const char* PATCH_DISC_LABEL = "CD Status :";

constexpr const char* PATCH_TEXT_NOT_FOUND = "Not found";
constexpr const char* PATCH_TEXT_DISC_NEEDS_PATCH = "Patch necessary !";
constexpr const char* PATCH_TEXT_DISC_NO_PATCH = "Patch not necessary";

constexpr const char* PATCH_MESSAGE_NO_FOLDER = "Can't find the game folder, try to reinstall the game.";
constexpr const char* PATCH_MESSAGE_INSERT_DISC = "Please make sure that the Trel-K 2000 CD is in your CD drive!";
constexpr const char* PATCH_MESSAGE_NOT_NEEDED = "Your version of Trel-K 2000 does not require this patch !";
constexpr const char* PATCH_MESSAGE_READY = "Ready to process, click 'Install' to continue !";
constexpr const char* PATCH_MESSAGE_DONE = "Your copy of Trel-K 2000 has been successfully updated !";

constexpr const char* PATCH_BOX_ERROR = "Error applying the patch.\nPlease check your hard drive and retry.";
constexpr const char* PATCH_BOX_QUIT = "The game has not been patched!\n Are you sure you want to quit ?";
constexpr const char* PATCH_BOX_NO_PAYLOAD = "This patch does not carry the game program; it cannot update the game.";

}  // namespace patch
