// Program entry, start-up and shutdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The entry point: start-up, the game, shutdown. Returns the process's exit
// status (0 for a normal end), unless the process already ended inside.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showMode);

// Command line, program folders and paths, sound system object, titles.
// 0, or -1 when the program folder cannot be found. The world named on the
// command line (empty for none) goes to *startupWorld when given.
int32_t InitStartupSettings(const char* commandLine, std::string* startupWorld = nullptr);
// The devices and modules after the settings: 0, 1 when the track archive
// cannot be opened, -1 when the display cannot start, 2 when the main window
// cannot be created.
int32_t StartApplication();
int32_t InitGame();
int32_t ShutdownGame();
// Releases everything in a fixed order and destroys the main window, which
// ends the process with AppState.exitStatus. Safe after any partial start.
int32_t ShutdownAll();

// The folder of the program file (or the TRELK_PROGRAM_FOLDER setting),
// absolute and ending in '/'; false when it cannot be found.
bool FindProgramFolder(char* out, size_t outSize);
// The TRELK_DATA_ROOT setting, else the program folder's DATA_DRIVE_FOLDER when
// it exists, else the program folder.
bool FindDataDriveRoot(const char* programFolder, char* out, size_t outSize);

constexpr const char* DATA_FILE_NAME = "Trelk2000.dat";
constexpr const char* DATA_DRIVE_FOLDER = "Disc";
constexpr const char* TRACK_ARCHIVE_NAME = "Tracks.dat";
constexpr const char* DATA_DRIVE_TRACK_ARCHIVE = "Trelk2000\\Tracks.dat";
constexpr const char* DATA_DRIVE_MOVIE_ARCHIVE = "Trelk2000\\Movies.dat";
constexpr const char* DATA_FILE_MESSAGE = "Data File missing or corrupted !\nTry to reinstall the game";
constexpr const char* TRACK_ARCHIVE_MESSAGE = "Track archive \"Tracks.dat\" missing !\nTry to reinstall the game";
constexpr const char* WINDOW_MESSAGE = "The game window could not be created.";
constexpr uint32_t SOUND_START_FORMAT = 0x3011;  // 22050 Hz, 16 bits, stereo
