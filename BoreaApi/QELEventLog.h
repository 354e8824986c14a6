// One event record of the kit's log file (see os/EventLogFile.h). Control
// characters in a text are written as \xNN and a backslash as \\, so a
// logged text can never forge a record of its own.
#pragma once

#include "BoreaApi/qelstringstream.h"
#include "os/Clock.h"

#include <cstdint>
#include <string>

namespace QELCommon {

class QELEventLog {
public:
    explicit QELEventLog(const char* text = nullptr, int32_t severity = 1);
    // Logs what the record holds plus the text, then empties the record.
    void Write(const char* text, int32_t severity);
    qelstringstream& Stream() { return text_; }

    // Appends one event; an empty text writes nothing. Never fails to its caller.
    static void Log(int32_t severity, const std::string& text);
    static const char* SeverityText(int32_t severity);
    // The whole record as it goes to the file.
    static std::string FormatRecord(int32_t severity, const std::string& text, const os::CalendarTime& when);

    // For tests: another folder (empty: the default) and a fixed clock (null: the real one).
    static void SetFolder(const std::string& folder);
    static void SetClock(os::CalendarTime (*clock)());
    // Off: every event is dropped (fuzzing throws millions of exceptions).
    static void SetEnabled(bool on);

private:
    int32_t severity_;
    qelstringstream text_;
};

}  // namespace QELCommon

// The kit's callers use it without the namespace too.
using QELCommon::QELEventLog;
