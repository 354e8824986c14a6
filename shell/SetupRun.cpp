// RunSetup over the process-wide services: the registry store, the message
// boxes, the 3D device's driver list, the sound system and the GTK dialog.
#include <cstdlib>
#include <memory>

#include "os/MessageBox.h"
#include "os/RenderDevice.h"
#include "os/Services.h"
#include "os/SetupDialogViewGtk.h"
#include "os/UrlOpener.h"
#include "shell/AppState.h"
#include "shell/Setup.h"

namespace {

std::vector<SetupDisplayEntry> EnumerateFromServices(void*) {
    os::RenderDevice* device = os::GetServices().render;
    std::vector<os::DriverInfo> drivers;
    if (!device || !device->EnumerateDrivers(drivers)) drivers = os::DefaultDisplayDrivers();
    return BuildSetupDisplayTable(drivers);
}

}  // namespace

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
    env.enumerateDisplays = EnumerateFromServices;
    env.sounds = BuildSetupSoundTable(AppState.sound);

    bool noDisplay = false;
    const int32_t result = RunSetupIn(env, title, displayDriverGuid, displayDeviceGuid, soundDeviceGuid, showDialog,
                                      keyPath, &noDisplay);
    if (noDisplay) std::exit(0);
    return result;
}
