#include "patch/PatchMain.h"
#include "os/Log.h"

#include <cstdio>
#include <cstdlib>

#include "os/StopSignals.h"
#include "patch/AutorunPolicy.h"
#include "patch/PatchModel.h"
#include "patch/PatchTexts.h"

namespace patch {

namespace {

// What the exit handler puts back when the program ends by exit() during the
// dialog; cleared once PatchMain has put it back itself.
struct ExitRestore {
    os::Registry* registry = nullptr;
    AutorunPolicy policy;
};
ExitRestore g_exit;

void RestoreAtExit() {
    if (g_exit.registry) RestoreAutorunPolicy(g_exit.policy, *g_exit.registry);
    g_exit.registry = nullptr;
}

}  // namespace

int PatchMain(PatchServices& services) {
    if (!services.view.Available()) {
        os::Log(os::LogLevel::Error, PATCH_TITLE, "no display to show the patch on");
        return 1;
    }
    if (services.payload.empty()) {
        services.view.ShowMessage(PATCH_TITLE, PATCH_BOX_NO_PAYLOAD);
        return 1;
    }
    PatchModel model;
    SetPatchPayload(model, services.payload);
    model.oldSum = services.oldSum;
    StartPatchModel(model, services.registry);

    // From here a stop signal ends the dialog, so the policy is put back.
    os::InstallStopSignals();
    RestoreLeftoverAutorunPolicy(services.registry);
    g_exit = ExitRestore{};
    DisableAutorun(g_exit.policy, services.registry);
    g_exit.registry = &services.registry;
    static bool registered = false;
    if (!registered) registered = std::atexit(RestoreAtExit) == 0;

    PatchDialog dialog(model, services.media, services.files);
    services.view.Run(dialog);
    RestoreAtExit();
    return 0;
}

}  // namespace patch
