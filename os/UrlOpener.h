// Opens web links in the user's browser.
#pragma once

#include <string>
#include <vector>

namespace os {

// True for an http or https address with a host and no spaces or control
// characters; nothing else is ever handed to the system.
bool IsWebUrl(const std::string& url);

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Starts the opening; false when the address is refused or nothing could start.
    virtual bool Open(const std::string& url) = 0;
};

// Runs "xdg-open" with the address as its only argument, without a shell.
class SystemUrlOpener final : public UrlOpener {
public:
    bool Open(const std::string& url) override;
};

// For tests: records the addresses it accepts.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool Open(const std::string& url) override {
        if (!IsWebUrl(url)) return false;
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

}  // namespace os
