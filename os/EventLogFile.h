// Appends records to the kit's event log, $XDG_STATE_HOME/trelk2000/QELEventLog.txt
// (~/.local/state when unset): folder 0700, file 0600, opened append-only and
// never through a symbolic link, one write per record so that writers of
// several processes never interleave. At 1 MiB the file moves aside to
// QELEventLog.old.txt and a new one begins.
#pragma once

#include <cstddef>
#include <string>

namespace os {

class EventLogFile {
public:
    // An empty folder means the default above.
    explicit EventLogFile(std::string folder = "");
    // False when the record could not be written; nothing else happens then.
    bool Append(const std::string& record);
    const std::string& Path() const { return path_; }

    static constexpr size_t ROTATE_BYTES = 1024 * 1024;

private:
    std::string folder_;
    std::string path_;
};

// The folder the kit logs into by default; empty when no home is known.
std::string DefaultEventLogFolder();

}  // namespace os
