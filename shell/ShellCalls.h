// Every call that start-up, shutdown and the window procedure make into
// other modules, as one table. The defaults call the real modules;
// a test replaces entries to record the order or to make one step fail.
#pragma once

#include <cstdint>
#include <functional>

namespace os {
class Window;
struct WindowDesc;
}
class SoundSystem;

struct ShellCalls {
    // Start-up.
    std::function<void()> pageInImage;
    std::function<SoundSystem*()> createSoundSystem;
    std::function<int32_t(const char* path)> makeLoadCache;  // 1 success, 0 failure
    std::function<int32_t(const char* title, uint8_t* driver, uint8_t* device, uint8_t* sound, int32_t showDialog,
                          const char* key)>
        runSetup;  // 0: cancelled or no store key
    std::function<int32_t()> createImageHeap;
    std::function<bool(const os::WindowDesc& desc)> createMainWindow;
    std::function<int32_t(os::Window* window)> initInput;
    std::function<bool(const char* path)> canOpenFile;  // the track archive test
    std::function<int32_t()> startDisplay;
    std::function<void()> buildMathTables;
    std::function<int32_t(const char* path)> openMovieArchive;
    std::function<int32_t(int32_t language)> loadLanguageText;
    std::function<int32_t()> initObjectManager;
    std::function<int32_t(const char* discRoot)> startMusicThread;
    std::function<int32_t(SoundSystem* sound, os::Window* window, const uint8_t* guid, uint32_t format, int32_t use3D)>
        startSound;
    std::function<int32_t(const char* startupWorld)> gameMain;
    std::function<void()> freeLoadCache;
    std::function<int32_t()> saveConfigAndClose;

    // Shutdown.
    std::function<void()> stopMusic;
    std::function<int32_t()> shutdownNetSession;
    std::function<bool()> shutdownClientKit;  // the online kit's threads and sockets
    std::function<void()> stopRenderDevice;
    std::function<void()> stopMusicThread;
    std::function<void()> freeLanguageText;
    std::function<int32_t()> shutdownObjectManager;
    std::function<void()> closeMovieArchive;
    std::function<void(SoundSystem* sound)> destroySoundSystem;
    std::function<int32_t()> stopDisplay;
    std::function<void()> releaseInput;
    std::function<int32_t()> destroyImageHeap;
    std::function<void()> destroyMainWindow;
    // Ends the process; the default never returns.
    std::function<void(int status)> endProcess;

    // Window procedure.
    std::function<void(int32_t x, int32_t y)> moveDisplay;
    std::function<int32_t(int32_t active)> setInputActive;
    std::function<void()> pauseMusic;
    std::function<void()> resumeMusic;
};

extern ShellCalls Shell;

// The table that calls the real modules.
ShellCalls DefaultShellCalls();
