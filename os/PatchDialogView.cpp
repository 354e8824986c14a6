/*
 * Drives a dialog controller from a list of steps instead of a window, keeping a snapshot of the
 * contents after opening and after each step.
 */
#include "os/PatchDialogView.h"

namespace os {

void ScriptedPatchDialogView::Run(PatchDialogController& controller) {
    runs++;
    endedByController = false;
    controller.OnOpen();
    shown.push_back(controller.Contents());
    for (int step : steps) {
        // Tested before each step, so steps left after the controller has ended are not played.
        if (controller.Ended()) break;
        if (step == TICK)
            controller.OnTimer();
        else
            controller.OnCommand(step, *this);
        shown.push_back(controller.Contents());
    }
    endedByController = controller.Ended();
}

void ScriptedPatchDialogView::ShowMessage(const std::string& caption, const std::string& text) {
    boxes.push_back({false, caption, text});
}

bool ScriptedPatchDialogView::AskYesNo(const std::string& caption, const std::string& text) {
    boxes.push_back({true, caption, text});
    // No is the answer once the preset ones are used up.
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
}

}  // namespace os
