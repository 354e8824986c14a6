// A temporary folder for tests, removed with everything in it at the end.
#pragma once

#include <string>

namespace os {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Absolute, ending in '/'.
    const std::string& Path() const { return path_; }
    // Writes a file (folders on the way are created).
    bool WriteFile(const std::string& relative, const std::string& contents) const;
    bool MakeFolder(const std::string& relative) const;

private:
    std::string path_;
};

}  // namespace os
