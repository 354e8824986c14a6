// Runs directory servers on 127.0.0.1 until interrupted, printing each request.
//   trelk_dirserver [PORT...]          (default: 27000 27001 27002)
//   --per-piece N                      entities in one listing piece (default 20)
#include "os/SocketTable.h"
#include "os/StopSignals.h"
#include "tools/kit/DirServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

// Bad ports exit with 2 and a server that cannot start with 1; a requested stop exits with 0.
int main(int argc, char** argv) {
    std::vector<uint16_t> ports;
    uint32_t perPiece = 20;
    for (int i = 1; i < argc; ++i) {
        // As the last argument, without a value, this option falls through to the port branch,
        // parses as 0 and is reported as not a port.
        if (std::strcmp(argv[i], "--per-piece") == 0 && i + 1 < argc) {
            perPiece = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: trelk_dirserver [--per-piece N] [PORT...]\n"
                        "Directory servers on 127.0.0.1 (default ports 27000 27001 27002); Ctrl+C stops.\n");
            return 0;
        } else {
            const long p = std::strtol(argv[i], nullptr, 10);
            if (p <= 0 || p > 65535) {
                std::fprintf(stderr, "trelk_dirserver: not a port: %s\n", argv[i]);
                return 2;
            }
            ports.push_back(static_cast<uint16_t>(p));
        }
    }
    if (ports.empty()) ports = {27000, 27001, 27002};
    os::InstallStopSignals();
    // Declared before the servers that use it, so it is destroyed after them.
    os::PosixSocketTable table;
    std::vector<std::unique_ptr<tools::DirServer>> servers;
    for (uint16_t p : ports) {
        auto s = std::make_unique<tools::DirServer>(table, p);
        s->SetEntitiesPerPiece(perPiece);
        if (!s->Start()) {
            std::fprintf(stderr, "trelk_dirserver: cannot listen on 127.0.0.1:%u\n", p);
            return 1;
        }
        std::printf("directory server %zu on 127.0.0.1:%u (folders /ZarnokVelder/Dir_1 .. Dir_8)\n",
                    servers.size() + 1, s->Port());
        servers.push_back(std::move(s));
    }
    // Output to a pipe or file is usually block buffered, so without the flush the start-up lines
    // could stay unseen while the loop runs.
    std::fflush(stdout);
    // For each server, how many of its log entries are already printed; each pass prints only
    // those beyond that count.
    std::vector<size_t> shown(servers.size(), 0);
    while (!os::StopRequested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (size_t i = 0; i < servers.size(); ++i) {
            // The log is held as a copy for this pass, so requests that arrive while it prints
            // appear on the next one, about 100 ms later.
            const auto log = servers[i]->Log();
            for (; shown[i] < log.size(); ++shown[i]) std::printf("[%zu] request %s\n", i + 1, log[shown[i]].c_str());
        }
        std::fflush(stdout);
    }
    for (auto& s : servers) s->Stop();
    return 0;
}
