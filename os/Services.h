// The one record through which the game reaches the machine. The shell fills it
// with the real implementations at start-up; tests install fakes. A null member
// means the service is absent (headless), and its users must cope.
#pragma once

namespace os {

class Clock;          // os/Clock.h: millisecond timer and sleeping
class Window;         // os/Window.h: the main window and its event queue
class MessageBoxes;   // os/MessageBox.h: error and OK/Cancel boxes
class Registry;       // os/Registry.h: the registry file store
class PathResolver;   // os/Paths.h: backslash names, any letter case
class AudioDevice;    // os/Audio.h: the sound card
class RenderDevice;   // os/RenderDevice.h: the 3D display device
class InputSource;    // os/Input.h: keyboard, mouse, joystick
class UrlOpener;      // os/UrlOpener.h: web links
class SetupDialogView;  // os/SetupDialogView.h: the set-up dialog's window
class SocketTable;    // os/SocketTable.h: the online kit's sockets
class MoviePlayer;    // os/MoviePlayer.h: movies from an archive slice
class MusicDisc;      // os/Music.h: the music tracks and their output stream
class SessionService; // os/SessionService.h: network game sessions

struct Services {
    Clock* clock = nullptr;
    Window* window = nullptr;
    MessageBoxes* messageBoxes = nullptr;
    Registry* registry = nullptr;
    PathResolver* paths = nullptr;
    AudioDevice* audio = nullptr;
    RenderDevice* render = nullptr;
    InputSource* input = nullptr;
    UrlOpener* urls = nullptr;
    SetupDialogView* setupDialog = nullptr;
    SocketTable* sockets = nullptr;
    MoviePlayer* movies = nullptr;
    MusicDisc* music = nullptr;
    SessionService* session = nullptr;
};

// The process-wide record.
Services& GetServices();

}  // namespace os
