// Plain device lists and a store for the set-up tests.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "os/Registry.h"
#include "base/ConfigRecord.h"
#include "shell/SetupDialogModel.h"

// A registry in memory; `failOpen` makes every key unavailable.
class MemoryRegistry final : public os::Registry {
public:
    // Only the key map is consulted, so a key filled in directly by a test counts as present
    // whatever failOpen says.
    bool KeyExists(const std::string& key) override { return keys.count(key) != 0; }
    bool CreateKey(const std::string& key) override {
        if (failOpen) return false;
        // Indexing the map inserts an empty key when it is absent and leaves the values of an
        // existing key alone, so creating a key twice loses nothing.
        keys[key];
        return true;
    }
    os::RegistryStatus ReadValue(const std::string& key, const std::string& name, os::RegistryValue& out) override {
        // Looks up with find rather than indexing, so a read never adds a key, and out keeps its
        // old content when the key or the name is missing.
        auto k = keys.find(key);
        if (k == keys.end()) return os::RegistryStatus::NotFound;
        auto v = k->second.find(name);
        if (v == k->second.end()) return os::RegistryStatus::NotFound;
        out = v->second;
        return os::RegistryStatus::Ok;
    }
    bool WriteValue(const std::string& key, const std::string& name, const os::RegistryValue& value) override {
        if (failOpen) return false;
        // Indexing makes the key on demand, so a write needs no CreateKey before it, and a second
        // write under the same name replaces the first.
        keys[key][name] = value;
        // Counts accepted writes only: a refused one has already returned, while storing an
        // unchanged value again still counts.
        writes++;
        return true;
    }
    bool DeleteValue(const std::string& key, const std::string& name) override {
        return keys[key].erase(name) != 0;
    }

    bool failOpen = false;
    int writes = 0;
    std::map<std::string, std::map<std::string, os::RegistryValue>> keys;
};

inline SetupDeviceCaps FullCaps() {
    SetupDeviceCaps c;
    c.reported = true;
    c.zBufferDepth = 16;
    c.gouraudRgb = c.perspective = c.transparency = c.alpha = true;
    c.filterLinear = c.filterMipNearest = c.filterMipLinear = c.filterLinearMipNearest = c.filterLinearMipLinear =
        true;
    c.simultaneousTextures = 2;
    return c;
}

inline SetupDisplayMode Mode(int32_t w, int32_t h, int32_t d) {
    // The fourth field is the label, built from the same numbers: Mode(640, 480, 16) reads "640 x
    // 480 x 16".
    return {w, h, d, std::to_string(w) + " x " + std::to_string(h) + " x " + std::to_string(d)};
}

// Entries are told apart by the first byte of each GUID, so a test that needs distinct displays
// must pass different numbers.
inline SetupDisplayEntry Display(const char* name, uint8_t driver, uint8_t device,
                                 std::vector<SetupDisplayMode> modes = {Mode(640, 480, 16), Mode(800, 600, 16),
                                                                        Mode(1024, 768, 32)},
                                 SetupDeviceCaps caps = FullCaps()) {
    SetupDisplayEntry e;
    e.name = name;
    e.driverGuid[0] = driver;
    e.deviceGuid[0] = device;
    e.caps = caps;
    e.modes = std::move(modes);
    return e;
}

inline SetupSoundEntry Sound(const char* name, uint8_t id, bool mixing = true, bool positional = false) {
    SetupSoundEntry e;
    e.description = name;
    e.guid[0] = id;
    e.hardwareMixing = mixing;
    e.hardware3D = positional;
    return e;
}

// The encoder receives a bare pointer and no length, so the buffer must already have the full
// record size when it is called.
inline std::vector<uint8_t> Encoded(const ConfigRecord& r) {
    std::vector<uint8_t> bytes(CONFIG_RECORD_SIZE);
    EncodeConfigRecord(r, bytes.data());
    return bytes;
}
