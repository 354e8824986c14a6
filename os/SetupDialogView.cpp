/*
 * Plays scripted steps against the controller, recording notices and contents at the opening and
 * after each command; an OK or cancel step ends the run without reaching the controller.
 */
#include "os/SetupDialogView.h"

namespace os {

int ScriptedSetupDialogView::Run(SetupDialogController& controller) {
    runs++;
    auto take = [&] {
        for (SetupNotice& n : controller.TakeNotices()) notices.push_back(std::move(n));
        shown.push_back(controller.Contents());
    };
    take();
    for (const Step& s : steps) {
        if (s.id == SETUP_COMMAND_OK || s.id == SETUP_COMMAND_CANCEL) return s.id;
        controller.OnCommand(s.id, s.value);
        take();
    }
    return SETUP_COMMAND_OK;
}

}  // namespace os
