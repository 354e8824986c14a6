// The patch program's dialog window. As with the set-up dialog, the view only
// shows what its controller hands it and reports clicks and timer ticks; every
// rule lives in the controller.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace os {

// Everything the dialog shows.
struct PatchDialogContents {
    std::string title;
    // The picture at the top: red, green, blue bytes, top row first.
    uint32_t pictureWidth = 0;
    uint32_t pictureHeight = 0;
    std::vector<uint8_t> pictureRgb;

    std::string notice;         // the centred text under the picture
    std::string folderLabel;
    std::string folder;
    std::string discLabel;
    std::string disc;
    std::string message;
    std::string installLabel;
    bool installEnabled = false;
    std::string quitLabel;
};

constexpr int PATCH_COMMAND_INSTALL = 1001;
constexpr int PATCH_COMMAND_QUIT = 1002;
// The close box or Esc.
constexpr int PATCH_COMMAND_CLOSE = 2;

// Boxes shown over the dialog (or alone, before it opens); they return when
// they are dismissed.
class PatchDialogBoxes {
public:
    virtual ~PatchDialogBoxes() = default;
    virtual void ShowMessage(const std::string& caption, const std::string& text) = 0;
    // True only for Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
};

class PatchDialogController {
public:
    virtual ~PatchDialogController() = default;
    virtual PatchDialogContents Contents() = 0;
    // The dialog has been built; called once before it shows.
    virtual void OnOpen() = 0;
    // Once a second while the dialog is open.
    virtual void OnTimer() = 0;
    virtual void OnCommand(int id, PatchDialogBoxes& boxes) = 0;
    // True once the dialog is to close.
    virtual bool Ended() = 0;
};

class PatchDialogView : public PatchDialogBoxes {
public:
    // Whether a dialog can be shown here (a display exists).
    virtual bool Available() = 0;
    // Runs the dialog modally until the controller has ended it, or a stop
    // signal arrives (see StopSignals.h).
    virtual void Run(PatchDialogController& controller) = 0;
};

// For tests: plays commands and timer ticks against the controller, answers
// questions from a preset list (then No) and records what was shown.
class ScriptedPatchDialogView final : public PatchDialogView {
public:
    static constexpr int TICK = -1;  // a step that is a timer tick

    struct Box {
        bool question = false;
        std::string caption;
        std::string text;
    };

    bool Available() override { return available; }
    void Run(PatchDialogController& controller) override;
    void ShowMessage(const std::string& caption, const std::string& text) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;

    bool available = true;
    std::vector<int> steps;    // command ids or TICK
    std::deque<bool> answers;  // answers to the Yes/No questions
    // Filled while running.
    std::vector<Box> boxes;
    std::vector<PatchDialogContents> shown;  // after opening and after each step
    int runs = 0;
    bool endedByController = false;
};

}  // namespace os
