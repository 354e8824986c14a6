// The registry: keys holding named values (binary, string, number). Stored
// as one file per key under $XDG_CONFIG_HOME/trelk2000/registry/; key and
// value names compare without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

class FileSystem;

enum class RegistryValueType : uint32_t { String = 1, Binary = 3, Number = 4 };

struct RegistryValue {
    RegistryValueType type = RegistryValueType::Binary;
    std::vector<uint8_t> data;  // strings without their NUL, numbers as 4 bytes little-endian

    static RegistryValue Binary(const void* bytes, size_t size);
    static RegistryValue String(const std::string& text);
    static RegistryValue Number(uint32_t number);
    std::string AsString() const;
    uint32_t AsNumber() const;  // 0 unless a number
};

enum class RegistryStatus { Ok, NotFound, Damaged, IoError };

class Registry {
public:
    virtual ~Registry() = default;
    virtual bool KeyExists(const std::string& key) = 0;
    // Creates the key when missing; false when it can be neither found nor created.
    virtual bool CreateKey(const std::string& key) = 0;
    virtual RegistryStatus ReadValue(const std::string& key, const std::string& name, RegistryValue& out) = 0;
    // Creates the key when missing. The key's file is replaced atomically.
    virtual bool WriteValue(const std::string& key, const std::string& name, const RegistryValue& value) = 0;
    virtual bool DeleteValue(const std::string& key, const std::string& name) = 0;
    // The names of a key's direct sub-keys, also of keys that exist only as the
    // path to deeper ones; false when the store cannot list them.
    virtual bool ListSubKeys(const std::string& key, std::vector<std::string>& out) {
        (void)key;
        out.clear();
        return false;
    }
    // The names of a key's values, in stored order; false when the key is missing.
    virtual bool ListValues(const std::string& key, std::vector<std::string>& out) {
        (void)key;
        out.clear();
        return false;
    }
    // Deletes a key with its values; a key that has sub-keys is kept (false).
    virtual bool DeleteKey(const std::string& key) {
        (void)key;
        return false;
    }
};

// Limits that a key file must keep; larger files or values are damaged.
constexpr size_t REGISTRY_MAX_NAME = 255;
constexpr size_t REGISTRY_MAX_VALUE = 1u << 20;
constexpr size_t REGISTRY_MAX_FILE = 16u << 20;

class FileRegistry final : public Registry {
public:
    // An empty root means the user's store; tests pass a folder of their own.
    // The file calls go through `files` (the machine's own when null).
    explicit FileRegistry(std::string root = {}, FileSystem* files = nullptr);

    bool KeyExists(const std::string& key) override;
    bool CreateKey(const std::string& key) override;
    RegistryStatus ReadValue(const std::string& key, const std::string& name, RegistryValue& out) override;
    bool WriteValue(const std::string& key, const std::string& name, const RegistryValue& value) override;
    bool DeleteValue(const std::string& key, const std::string& name) override;
    // Sub-key names come back in lower case: the store keeps no other.
    bool ListSubKeys(const std::string& key, std::vector<std::string>& out) override;
    bool ListValues(const std::string& key, std::vector<std::string>& out) override;
    bool DeleteKey(const std::string& key) override;

    const std::string& Root() const { return root_; }
    // The file that holds a key (whether or not it exists).
    std::string KeyFile(const std::string& key) const;

private:
    std::string root_;
    FileSystem* files_;
};

// The user's store folder, ending in '/'.
std::string DefaultRegistryRoot();

// A key file's contents, as read and written by FileRegistry.
struct RegistryEntry {
    std::string name;
    RegistryValue value;
};
RegistryStatus ParseRegistryFile(const std::vector<uint8_t>& bytes, std::vector<RegistryEntry>& out);
std::vector<uint8_t> SerialiseRegistryFile(const std::vector<RegistryEntry>& entries);

}  // namespace os
