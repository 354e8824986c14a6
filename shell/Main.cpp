/*
 * Creates the services before WinMain runs and destroys them after it returns, passing its status
 * on as the exit code.
 */
#include "os/RealServices.h"
#include "os/Services.h"
#include "shell/CommandLine.h"
#include "shell/Startup.h"

#include <string>

int main(int argc, char** argv) {
    os::CreateRealServices(os::GetServices());
    const std::string line = JoinCommandLine(argc, argv);
    const int status = WinMain(nullptr, nullptr, line.c_str(), 0);
    os::DestroyRealServices(os::GetServices());
    return status;
}
