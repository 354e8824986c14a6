// RunSetup over the process-wide services: the registry store, the message
// boxes, the display lists, the sound system and the GTK dialog.
#include <memory>

#include "os/MessageBox.h"
#include "os/Services.h"
#include "os/SetupDialogViewGtk.h"
#include "os/UrlOpener.h"
#include "base/AppState.h"
#include "shell/Setup.h"
#include "shell/ShellCalls.h"

int32_t RunSetup(const char* title, uint8_t* displayDriverGuid, uint8_t* displayDeviceGuid, uint8_t* soundDeviceGuid,
                 int32_t showDialog, const char* keyPath) {
    os::Services& services = os::GetServices();
    // Made here when start-up left them out of the record.
    static std::unique_ptr<os::SetupDialogView> ownView;
    static os::SystemUrlOpener ownUrls;

    SetupEnvironment env;
    env.registry = services.registry;
    env.messages = services.messageBoxes;
    env.urls = services.urls ? services.urls : &ownUrls;
    env.view = services.setupDialog;
    if (!env.view && showDialog) {
        if (!ownView) ownView = os::CreateGtkSetupDialogView();
        env.view = ownView.get();
    }
    env.caption = AppState.caption.empty() ? GAME_TITLE : AppState.caption;
    env.enumerateDisplays = EnumerateSetupDisplays;
    env.sounds = BuildSetupSoundTable(AppState.sound);

    bool noDisplay = false;
    const int32_t result = RunSetupIn(env, title, displayDriverGuid, displayDeviceGuid, soundDeviceGuid, showDialog,
                                      keyPath, &noDisplay);
    if (noDisplay) {
        // Nothing to run on: the process ends here, as a failure.
        AppState.exitStatus = EXIT_STATUS_NO_DISPLAY_DEVICE;
        Shell.endProcess(EXIT_STATUS_NO_DISPLAY_DEVICE);
    }
    return result;
}
