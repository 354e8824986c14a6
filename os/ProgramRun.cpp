#include "os/ProgramRun.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace os {

int StartProgram(const std::string& path, const std::vector<std::string>& args, const std::string& outPath,
                 const std::string& errPath, const std::vector<std::string>& environment) {
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a child of a threaded program.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The entries given replace those of the same name.
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& mine : environment) replaced |= mine.compare(0, name.size(), name) == 0;
        if (!replaced) envp.push_back(*e);
    }
    for (const std::string& mine : environment) envp.push_back(const_cast<char*>(mine.c_str()));
    envp.push_back(nullptr);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = out < 0 ? -1 : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err < 0) {
        if (out >= 0) ::close(out);
        return -1;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // A soak stopped with ^C or killed leaves no peers behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    return child > 0 ? static_cast<int>(child) : -1;
}

bool ProgramEnded(int pid, ProgramEnd* end) {
    if (pid <= 0) return false;
    int status = 0;
    struct rusage usage = {};
    const pid_t got = ::wait4(pid, &status, WNOHANG, &usage);
    if (got != pid) return false;
    ProgramEnd e;
    e.exited = WIFEXITED(status);
    e.status = e.exited ? WEXITSTATUS(status) : -1;
    e.killed = WIFSIGNALED(status);
    e.signal = e.killed ? WTERMSIG(status) : 0;
    e.peakResidentBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // reported in KiB
    if (end) *end = e;
    return true;
}

void KillProgram(int pid) {
    if (pid > 0) ::kill(pid, SIGKILL);
}

}  // namespace os
