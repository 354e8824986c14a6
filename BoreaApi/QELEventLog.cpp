/*
 * Turns an event into one text record and appends it to the log file. The file, clock, on/off
 * switch and lock sit in one process-wide state shared by all record objects and static calls.
 * Write adds its text to what a record object holds and passes the whole to Log, which takes the
 * lock, creates the file object on first use, formats the record and appends it.
 */
#include "BoreaApi/QELEventLog.h"

#include "os/EventLogFile.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace QELCommon {

namespace {

// Never destroyed: records may be logged from static destructors.
struct LogState {
    std::mutex lock;
    std::unique_ptr<os::EventLogFile> file;
    os::CalendarTime (*clock)() = nullptr;
    bool enabled = true;
};

LogState& State() {
    static auto* s = new LogState;
    return *s;
}

std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Unsigned, so bytes from 0x80 up, as in UTF-8 text, fail the c < 0x20 test and pass through
    // unchanged.
    for (unsigned char c : text) {
        // Doubling the backslash keeps a literal \x0A in the text distinct from an escaped
        // newline: the first becomes \\x0A, the second \x0A.
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

const char* QELEventLog::SeverityText(int32_t severity) {
    switch (severity) {
        case 0:
        case 1: return "ERROR";
        case 2: return "WARNING";
        case 3: return "INFORMATIONAL";
        default: return "UNKNOWN";
    }
}

std::string QELEventLog::FormatRecord(int32_t severity, const std::string& text, const os::CalendarTime& t) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char when[64];
    // The double modulo keeps the index inside the table for negative values too: weekday -1 gives
    // -1 + 7 = 6, Sat.
    std::snprintf(when, sizeof when, "%s %s %02d %02d:%02d:%02d %04d", days[(t.weekday % 7 + 7) % 7],
                  months[(t.month % 12 + 12) % 12], t.day, t.hour, t.minute, t.second, t.year);
    std::string r = SeverityText(severity);
    r += " - \n\tLogged: ";
    r += when;
    r += "\n\tText:   ";
    r += Escaped(text);
    r += "\n\n";
    return r;
}

void QELEventLog::Log(int32_t severity, const std::string& text) {
    if (text.empty()) return;
    try {
        LogState& s = State();
        // Held until the append is done, so records from several threads do not mix and the file
        // or clock cannot be swapped midway.
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.enabled) return;
        if (!s.file) s.file = std::make_unique<os::EventLogFile>();
        const os::CalendarTime when = s.clock ? s.clock() : os::LocalCalendarTime();
        s.file->Append(FormatRecord(severity, text, when));
    } catch (...) {
        // The log never reports its own failures.
    }
}

void QELEventLog::SetFolder(const std::string& folder) {
    LogState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.file = std::make_unique<os::EventLogFile>(folder);
}

void QELEventLog::SetEnabled(bool on) {
    LogState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.enabled = on;
}

void QELEventLog::SetClock(os::CalendarTime (*clock)()) {
    LogState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.clock = clock;
}

QELEventLog::QELEventLog(const char* text, int32_t severity) : severity_(severity) {
    if (text) text_ << text;
}

void QELEventLog::Write(const char* text, int32_t severity) {
    if (text) text_ << text;
    // Severity 0 selects the severity the record was built with.
    Log(severity ? severity : severity_, text_.str());
    text_.Clear();
}

}  // namespace QELCommon
