// One open key of the settings store: open or create it under the store's
// root or under another key, read binary values, list sub-keys and values,
// delete sub-keys. The store has one root; volatile keys are kept like any
// other (the store cannot forget them at shutdown).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {
class Registry;
}

namespace QELCommon {

// A place keys are opened under: the store and a key path ("" = its root).
struct RegHandle {
    os::Registry* registry = nullptr;
    std::string path;
};

// The store's root (the services' store when none is given).
RegHandle RegRoot(os::Registry* registry = nullptr);

class RegKey {
public:
    enum Result : int32_t { OK = 0, NOT_FOUND = 1, WRONG_TYPE = 2, NO_MORE = 3, EMPTY = 4 };
    enum ValueType : int32_t { TYPE_NUMBER = 0, TYPE_TEXT = 1, TYPE_BINARY = 2, TYPE_OTHER = 3 };
    // Longer names do not fit the enumeration's name buffer.
    static constexpr size_t MAX_NAME = 255;

    RegKey() = default;
    RegKey(const std::string& path, const RegHandle& root, bool create = false, bool nonVolatile = true);
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    virtual ~RegKey();

    virtual bool IsOpen() const { return open_; }
    virtual bool Open(const std::string& path, const RegHandle& parent, bool create, bool nonVolatile);
    virtual bool OpenSubKey(const std::string& path, bool create, bool nonVolatile);
    virtual bool GetSubKey(const std::string& path, RegKey& target, bool create, bool nonVolatile);
    virtual int32_t GetFirstSubKey(RegKey& target);
    virtual int32_t GetNextSubKey(RegKey& target);
    virtual int32_t GetFirstValue(std::string& name, int32_t& type);
    virtual int32_t GetNextValue(std::string& name, int32_t& type);
    virtual bool DeleteSubKey(RegKey& key);
    virtual bool DeleteSubKey(const std::string& path);

    void Close();
    // OK with a copy of a non-empty binary value; EMPTY, WRONG_TYPE or NOT_FOUND.
    int32_t GetBinaryValue(const std::string& name, std::vector<uint8_t>& out);

    // This key as a parent for others.
    RegHandle Handle() const { return {registry_, full_}; }
    const std::string& Path() const { return path_; }

private:
    static std::string Join(const std::string& parent, const std::string& path);
    bool Exists(const std::string& full) const;

    os::Registry* registry_ = nullptr;
    bool open_ = false;
    std::string path_;  // as given to the last successful open
    std::string full_;  // from the store's root
    uint32_t subKeyIndex_ = 0;
    uint32_t valueIndex_ = 0;
};

}  // namespace QELCommon
