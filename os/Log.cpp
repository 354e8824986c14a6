/*
 * Formats each message into a fixed buffer, then passes it to the installed sink or to stderr
 * under one process-wide mutex. LogCapture is a sink that swaps itself in and later restores the
 * one before it, so nested captures must end in reverse order.
 */
#include "os/Log.h"

#include <cstdarg>
#include <cstdio>

namespace os {

namespace {

// Created on first use, so logging also works while other files' static objects are being
// constructed.
std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& Sink() {
    static LogSink sink;
    return sink;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log(LogLevel level, const char* module, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off, and the result stays terminated.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (!module) module = "";

    std::lock_guard<std::mutex> lock(SinkMutex());
    if (Sink()) {
        // The mutex is held and is not recursive, so a sink must not call Log or SetLogSink.
        Sink()(level, module, message);
        return;
    }
    if (level == LogLevel::Info)
        std::fprintf(stderr, "%s: %s\n", module, message);
    else
        std::fprintf(stderr, "%s: %s: %s\n", module, LogLevelName(level), message);
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    LogSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

LogCapture::LogCapture() {
    previous_ = SetLogSink([this](LogLevel level, const char* module, const char* message) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({level, module, message});
    });
}

// The swap waits for the sink mutex, so a line being captured finishes before the entries are
// destroyed.
LogCapture::~LogCapture() { SetLogSink(std::move(previous_)); }

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

bool LogCapture::Has(const std::string& module, const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const LogEntry& e : entries_)
        if (e.module == module && e.message.find(part) != std::string::npos) return true;
    return false;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

}  // namespace os
