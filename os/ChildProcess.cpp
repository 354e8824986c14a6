/*
 * Runs a body in a forked child and turns its wait status into a ChildResult, with helpers a body
 * can call to die abruptly or to meet a full disk.
 */
#include "os/ChildProcess.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace os {

ChildResult RunInChild(const std::function<int()>& body) {
    ChildResult result;
    const pid_t child = ::fork();
    if (child < 0) return result;
    // _exit skips the exit handlers and stdio buffers copied from the parent, so pending output is
    // not flushed twice.
    if (child == 0) ::_exit(body());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.killed = WIFSIGNALED(status);
    return result;
}

void KillThisProcess() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

bool LimitFileSize(uint64_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The hard limit drops too, so an unprivileged process cannot raise the cap again.
    struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

}  // namespace os
