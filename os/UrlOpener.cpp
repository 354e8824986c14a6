/*
 * Checks that a link has the form of a web address, then starts xdg-open on it and returns without
 * waiting. True from Open means only that the process started, not that a page was shown.
 */
#include "os/UrlOpener.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace os {

bool IsWebUrl(const std::string& url) {
    size_t hostStart = 0;
    if (url.rfind("https://", 0) == 0) {
        hostStart = 8;
    } else if (url.rfind("http://", 0) == 0) {
        hostStart = 7;
    } else {
        return false;
    }
    // For https the host starts at 8, so the bare 8-character prefix is refused here.
    if (url.size() <= hostStart || url.size() > 2048) return false;
    const char first = url[hostStart];
    if (first == '/' || first == '?' || first == '#' || first == ':' || first == '@') return false;
    // Unsigned, so bytes from 0x80 up pass instead of turning negative where char is signed.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool SystemUrlOpener::Open(const std::string& url) {
    if (!IsWebUrl(url)) return false;
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // Reap the child in the background so no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace os
