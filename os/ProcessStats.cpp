/*
 * Reads the figures from the text files and folders the kernel keeps under /proc. Two helpers take
 * a process folder or a listing folder, so this process and others share the same code. Nothing is
 * kept between calls.
 */
#include "os/ProcessStats.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace os {

namespace {

uint64_t ResidentBytesIn(const std::string& proc) {
    std::FILE* f = std::fopen((proc + "/statm").c_str(), "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    // The first two numbers are total and resident size, counted in pages: 2560 resident pages of
    // 4096 bytes give 10485760.
    const bool ok = std::fscanf(f, "%llu %llu", &size, &resident) == 2;
    std::fclose(f);
    const long page = sysconf(_SC_PAGESIZE);
    return ok && page > 0 ? resident * static_cast<uint64_t>(page) : 0;
}

// Entries of a /proc folder (descriptors, threads); -1 when it cannot be listed.
int32_t EntryCount(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return -1;
    int32_t n = 0;
    // Skips "." and "..", which are not descriptors or threads.
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

}  // namespace

uint64_t ResidentBytes() { return ResidentBytesIn("/proc/self"); }

uint64_t PeakResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    uint64_t kib = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long v = 0;
        // The peak is given in KiB after spaces, which sscanf skips.
        if (std::strncmp(line, "VmHWM:", 6) == 0 && std::sscanf(line + 6, "%llu", &v) == 1) {
            kib = v;
            break;
        }
    }
    std::fclose(f);
    return kib * 1024;
}

int32_t OpenFileCount() {
    const int32_t n = EntryCount("/proc/self/fd");
    // With descriptors 0, 1 and 2 open the listing shows four entries, so 3 is returned.
    return n < 0 ? -1 : n - 1;  // the listing's own descriptor
}

uint64_t ResidentBytesOf(int pid) { return pid > 0 ? ResidentBytesIn("/proc/" + std::to_string(pid)) : 0; }

// Nothing is subtracted: the listing's descriptor belongs to this process, not to the one being
// counted.
int32_t OpenFileCountOf(int pid) { return pid > 0 ? EntryCount("/proc/" + std::to_string(pid) + "/fd") : -1; }

int32_t ThreadCount() { return EntryCount("/proc/self/task"); }

std::vector<int32_t> ThreadIds() {
    std::vector<int32_t> ids;
    DIR* d = opendir("/proc/self/task");
    if (!d) return ids;
    while (const dirent* e = readdir(d)) {
        int id = 0;
        if (e->d_name[0] != '.' && std::sscanf(e->d_name, "%d", &id) == 1) ids.push_back(id);
    }
    closedir(d);
    return ids;
}

// The first number in schedstat is the time spent on the CPU. A thread that ended after ThreadIds
// listed it gives 0.
uint64_t ThreadCpuNs(int32_t threadId) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(threadId));
    std::FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    unsigned long long ns = 0;
    const bool ok = std::fscanf(f, "%llu", &ns) == 1;
    std::fclose(f);
    return ok ? ns : 0;
}

}  // namespace os
