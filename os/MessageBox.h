// Message boxes: the error box with OK, and the OK/Cancel box.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace os {

enum class MessageBoxAnswer { Ok, Cancel };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // An error or notice with one OK button; returns when it is dismissed.
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
    // Asks OK or Cancel; OK is the default answer.
    virtual MessageBoxAnswer AskOkCancel(const std::string& caption, const std::string& text) = 0;
};

// SDL boxes on a display. Without one (no DISPLAY or WAYLAND_DISPLAY, or the
// offscreen or dummy video driver) the text goes to standard error and the
// default answer is taken, so a headless run never waits for a click.
class SystemMessageBoxes final : public MessageBoxes {
public:
    void ShowError(const std::string& caption, const std::string& text) override;
    MessageBoxAnswer AskOkCancel(const std::string& caption, const std::string& text) override;
};

// Whether message boxes can be shown on a display in this environment.
bool MessageBoxesHaveDisplay();

// For tests: records each box and answers from a preset list (then OK).
class RecordingMessageBoxes final : public MessageBoxes {
public:
    struct Shown {
        bool okCancel = false;
        std::string caption;
        std::string text;
    };
    void ShowError(const std::string& caption, const std::string& text) override {
        shown.push_back({false, caption, text});
    }
    MessageBoxAnswer AskOkCancel(const std::string& caption, const std::string& text) override {
        shown.push_back({true, caption, text});
        if (answers.empty()) return MessageBoxAnswer::Ok;
        const MessageBoxAnswer a = answers.front();
        answers.pop_front();
        return a;
    }

    std::deque<MessageBoxAnswer> answers;
    std::vector<Shown> shown;
};

}  // namespace os
