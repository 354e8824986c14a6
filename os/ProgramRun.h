// Other programs started and watched by this one (a soak driving several
// game processes): their output into files, a look at whether each has
// ended and how, an abrupt end on demand, and what a running one holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

struct ProgramEnd {
    bool exited = false;  // returned from main or called exit
    int status = -1;      // its exit status, when it exited
    bool killed = false;  // ended by a signal
    int signal = 0;
    uint64_t peakResidentBytes = 0;  // its largest resident size over its life
};

// Starts the program at `path` with `args` (not counting its own name); its
// standard output and errors are written to the two files, created or
// emptied. It has this program's environment and the "NAME=VALUE" entries
// of `environment` over it. The program is ended with this one should this
// one die first. Its process number, or -1 when it could not be started.
int StartProgram(const std::string& path, const std::vector<std::string>& args, const std::string& outPath,
                 const std::string& errPath, const std::vector<std::string>& environment = {});
// Never waits: false while the program runs; true once it has ended, with
// how in `end` (each program is collected once; later calls say false).
bool ProgramEnded(int pid, ProgramEnd* end);
// Ends it at once, as kill -9 does; it must still be collected by ProgramEnded.
void KillProgram(int pid);

}  // namespace os
