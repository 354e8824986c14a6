// The program's one logging call: a level, the module speaking and a
// message. Lines go to stderr unless a sink is installed (tests install
// os::LogCapture to read them).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace os {

enum class LogLevel : uint8_t { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

// printf-style message; the line ends by itself. Safe from any thread.
void Log(LogLevel level, const char* module, const char* format, ...) __attribute__((format(printf, 3, 4)));

using LogSink = std::function<void(LogLevel level, const char* module, const char* message)>;
// Installs a sink (none: stderr again) and returns the previous one.
LogSink SetLogSink(LogSink sink);

struct LogEntry {
    LogLevel level;
    std::string module;
    std::string message;
};

// Collects every line logged while it lives, then puts the previous sink back.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    // Whether a line of this module holds `part`.
    bool Has(const std::string& module, const std::string& part) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
    LogSink previous_;
};

}  // namespace os
