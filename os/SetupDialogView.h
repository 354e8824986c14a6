// The set-up dialog's window. The view only shows what its controller hands it
// and reports what the user does; every rule lives in the controller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

struct SetupCheckBox {
    int id = 0;
    std::string label;
    bool checked = false;
    bool enabled = true;
};

struct SetupChoiceList {
    int id = 0;
    std::vector<std::string> items;
    int selected = -1;  // -1: nothing selected
    bool enabled = true;
};

struct SetupButton {
    int id = 0;
    std::string label;
};

// Everything the dialog shows, in the order the view lays it out.
struct SetupDialogContents {
    std::string title;
    // The picture at the top: red, green, blue bytes, top row first.
    uint32_t bannerWidth = 0;
    uint32_t bannerHeight = 0;
    std::vector<uint8_t> bannerRgb;

    std::string videoGroup;
    SetupChoiceList displayDevices;
    SetupChoiceList displayModes;
    std::vector<SetupCheckBox> videoCaps;     // shown, never clickable
    std::vector<SetupCheckBox> videoOptions;

    std::string soundGroup;
    SetupChoiceList soundDevices;
    std::vector<SetupCheckBox> soundCaps;     // shown, never clickable

    SetupButton okButton;
    std::string linksGroup;
    std::vector<SetupButton> links;
};

// A message box the controller wants shown over the dialog.
struct SetupNotice {
    std::string caption;
    std::string text;
    bool warning = false;  // exclamation icon
};

// Command ids the view sends besides the controls' own ids.
constexpr int SETUP_COMMAND_OK = 1;
constexpr int SETUP_COMMAND_CANCEL = 2;

class SetupDialogController {
public:
    virtual ~SetupDialogController() = default;
    virtual SetupDialogContents Contents() = 0;
    // A click (value 0) or a list's new selection (value = its index).
    virtual void OnCommand(int id, int value) = 0;
    // Notices raised since the last call, in order.
    virtual std::vector<SetupNotice> TakeNotices() = 0;
};

class SetupDialogView {
public:
    virtual ~SetupDialogView() = default;
    // Whether a dialog can be shown here (a display exists).
    virtual bool Available() = 0;
    // Runs the dialog modally: first the controller's pending notices, then the
    // dialog until OK (returns 1) or Esc / the close box (returns 2).
    virtual int Run(SetupDialogController& controller) = 0;
};

// For tests: plays a list of commands against the controller, then ends with
// the last command's result (OK unless a cancel comes first).
class ScriptedSetupDialogView final : public SetupDialogView {
public:
    struct Step {
        int id;
        int value;
    };
    bool Available() override { return available; }
    int Run(SetupDialogController& controller) override;

    bool available = true;
    std::vector<Step> steps;
    // Filled while running.
    std::vector<SetupNotice> notices;
    std::vector<SetupDialogContents> shown;  // contents after opening and after each step
    int runs = 0;
};

}  // namespace os
