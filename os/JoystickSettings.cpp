#include "os/JoystickSettings.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

namespace os {

bool SystemJoystickSettings::Launch() {
    std::string program = "jstest-gtk";
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // The program runs beside the game; reap it when it ends so no zombie stays.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace os
