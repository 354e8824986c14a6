// The application record and the program's paths and folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {
class Window;
}
class SoundSystem;

// Room for one path or command-line token, NUL included; longer ones are refused.
constexpr size_t SHELL_PATH_SIZE = 1024;

constexpr const char* GAME_TITLE = "Olvan Quessandrik' Trelk 2000";
constexpr const char* WINDOW_CLASS_NAME = "Zarnok Velder Class";
constexpr int32_t MAIN_WINDOW_WIDTH = 648;
constexpr int32_t MAIN_WINDOW_HEIGHT = 506;

// Process exit statuses: 0 for a normal end, one of these for a failed start.
constexpr int EXIT_STATUS_OK = 0;
constexpr int EXIT_STATUS_FOLDERS = 2;       // the program folder could not be found
constexpr int EXIT_STATUS_DATA_FILE = 3;     // packed data file missing or damaged
constexpr int EXIT_STATUS_SETUP = 4;         // set-up cancelled or its store key unavailable
constexpr int EXIT_STATUS_WINDOW = 5;        // the main window could not be created
constexpr int EXIT_STATUS_TRACKS = 6;        // track archive missing
constexpr int EXIT_STATUS_DISPLAY = 7;       // the display could not start
constexpr int EXIT_STATUS_NO_DISPLAY_DEVICE = 8;  // set-up found no usable display device

struct AppStateRecord {
    void* instance = nullptr;        // no module handles here
    uint16_t windowClass = 0;        // nonzero once the window class is registered
    os::Window* window = nullptr;    // the main window; none once destroyed
    std::string title;
    std::string caption;             // caption of the program's message boxes
    int32_t active = 0;              // 1 while the main window has the keyboard focus
    void* icon = nullptr;
    char programFolder[SHELL_PATH_SIZE] = {};  // absolute, ending in '/'
    uint32_t FrameClock = 0;         // time of the previous frame, milliseconds
    // (The display words live in the display glue's own record.)
    SoundSystem* sound = nullptr;    // none when the sound system could not start
    int32_t loopExitFlag = 0;
    int32_t loopExitCode = 0;
    uint8_t displayDriver[16] = {};
    uint8_t displayDevice[16] = {};
    uint8_t soundDevice[16] = {};
    // Folder of the movie archive and, as a fallback, the track archive;
    // absolute, ending in '/'.
    char dataDriveRoot[SHELL_PATH_SIZE] = {};
    int exitStatus = EXIT_STATUS_OK; // the status the process ends with
};

extern AppStateRecord AppState;

// Paths built at start-up (folders end in a separator).
extern char ProgramPath[SHELL_PATH_SIZE];
extern char DataFilePath[SHELL_PATH_SIZE];
extern char MovieArchivePath[SHELL_PATH_SIZE];
extern char TrackArchivePath[SHELL_PATH_SIZE];
extern char TracksFolder[SHELL_PATH_SIZE];
extern char ReplayFolder[SHELL_PATH_SIZE];
extern char ProfilesFolder[SHELL_PATH_SIZE];
extern char SkinsFolder[SHELL_PATH_SIZE];
extern char RiderSkinsFolder[SHELL_PATH_SIZE];
extern char BikeSkinsFolder[SHELL_PATH_SIZE];
extern char GrabsFolder[SHELL_PATH_SIZE];
// Nonzero when the folder existed or was created.
extern int32_t TracksFolderOk;
extern int32_t ReplayFolderOk;
extern int32_t ProfilesFolderOk;
extern int32_t SkinsFolderOk;
extern int32_t RiderSkinsFolderOk;
extern int32_t BikeSkinsFolderOk;
extern int32_t GrabsFolderOk;

extern int32_t NoConfig;            // "/NOCONFIG": no set-up dialog
// The second reference to the sound system, kept equal to AppState.sound.
extern SoundSystem* GameSound;

// Copies text into a path buffer; false (buffer emptied) when it does not fit.
bool CopyPath(char* out, size_t outSize, const char* text);
// Appends; false (buffer unchanged) when the result would not fit.
bool AppendPath(char* out, size_t outSize, const char* text);
