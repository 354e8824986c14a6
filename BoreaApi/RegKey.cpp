/*
 * Opens, lists, reads and deletes keys of the settings store by path. A RegKey keeps only a
 * pointer to the store, an open flag and the key's full path, so each operation names the key to
 * the store again and closing just clears the flag. Open fills these in, and Handle passes them on
 * as the parent of a deeper key. Listing uses an index per object that only GetFirstSubKey and
 * GetFirstValue reset, so call them before the matching Next method.
 */
#include "BoreaApi/RegKey.h"

#include "os/Registry.h"
#include "os/Services.h"

namespace QELCommon {

RegHandle RegRoot(os::Registry* registry) { return {registry ? registry : os::GetServices().registry, {}}; }

// The result of Open is dropped here; callers learn of a failure through IsOpen.
RegKey::RegKey(const std::string& path, const RegHandle& root, bool create, bool nonVolatile) {
    Open(path, root, create, nonVolatile);
}

RegKey::~RegKey() { Close(); }

std::string RegKey::Join(const std::string& parent, const std::string& path) {
    // "A" and "B" give "A\B"; under the root, whose path is empty, "B" stays "B" with no leading
    // backslash.
    return parent.empty() ? path : parent + "\\" + path;
}

bool RegKey::Exists(const std::string& full) const {
    if (registry_->KeyExists(full)) return true;
    // A key made only as the path to a deeper one exists too.
    std::vector<std::string> subKeys;
    return registry_->ListSubKeys(full, subKeys) && !subKeys.empty();
}

void RegKey::Close() { open_ = false; }

bool RegKey::Open(const std::string& path, const RegHandle& parent, bool create, bool /*nonVolatile*/) {
    // Closed first, so a failure at any step below leaves the key closed.
    Close();
    if (path.empty() || !parent.registry) return false;
    registry_ = parent.registry;
    const std::string full = Join(parent.path, path);
    const bool ok = create ? registry_->CreateKey(full) : Exists(full);
    if (!ok) return false;
    open_ = true;
    path_ = path;
    full_ = full;
    return true;
}

bool RegKey::OpenSubKey(const std::string& path, bool create, bool nonVolatile) {
    if (path.empty() || !open_) return false;
    // Tried on a temporary key, so on failure this one stays open where it was.
    RegKey sub;
    if (!sub.Open(path, Handle(), create, nonVolatile)) return false;
    Close();
    open_ = true;
    path_ = path;
    full_ = sub.full_;
    return true;
}

bool RegKey::GetSubKey(const std::string& path, RegKey& target, bool create, bool nonVolatile) {
    if (path.empty() || !open_) return false;
    return target.Open(path, Handle(), create, nonVolatile);
}

int32_t RegKey::GetFirstSubKey(RegKey& target) {
    subKeyIndex_ = 0;
    return GetNextSubKey(target) == OK ? OK : NOT_FOUND;
}

int32_t RegKey::GetNextSubKey(RegKey& target) {
    if (!open_) return NO_MORE;
    std::vector<std::string> names;
    // The list is read afresh on each call and the index is only a position in it, so sub-keys
    // added or deleted between calls can make the listing skip or repeat one.
    if (!registry_->ListSubKeys(full_, names) || subKeyIndex_ >= names.size()) return NO_MORE;
    const std::string name = names[subKeyIndex_];
    // An overlong name ends the listing: the index does not move past it, so a further call stops
    // here again.
    if (name.size() > MAX_NAME) return NO_MORE;
    ++subKeyIndex_;
    return target.Open(name, Handle(), false, true) ? OK : NO_MORE;
}

int32_t RegKey::GetFirstValue(std::string& name, int32_t& type) {
    valueIndex_ = 0;
    return GetNextValue(name, type) == OK ? OK : NOT_FOUND;
}

int32_t RegKey::GetNextValue(std::string& name, int32_t& type) {
    if (!open_) return NO_MORE;
    std::vector<std::string> names;
    if (!registry_->ListValues(full_, names) || valueIndex_ >= names.size()) return NO_MORE;
    const std::string found = names[valueIndex_];
    if (found.size() > MAX_NAME) return NO_MORE;
    os::RegistryValue value;
    // name and type are set only after a successful read, so they keep their old values on
    // NO_MORE.
    if (registry_->ReadValue(full_, found, value) != os::RegistryStatus::Ok) return NO_MORE;
    switch (value.type) {
        case os::RegistryValueType::Number: type = TYPE_NUMBER; break;
        case os::RegistryValueType::String: type = TYPE_TEXT; break;
        case os::RegistryValueType::Binary: type = TYPE_BINARY; break;
        default: type = TYPE_OTHER; break;
    }
    ++valueIndex_;
    name = found;
    return OK;
}

bool RegKey::DeleteSubKey(RegKey& key) {
    if (!open_) return false;
    // Closing leaves path_ in place for the delete. That path is relative to the key's parent, so
    // the key must have been opened directly under this one.
    key.Close();
    return DeleteSubKey(key.path_);
}

bool RegKey::DeleteSubKey(const std::string& path) {
    if (path.empty() || !open_) return false;
    return registry_->DeleteKey(Join(full_, path));
}

int32_t RegKey::GetBinaryValue(const std::string& name, std::vector<uint8_t>& out) {
    out.clear();
    if (!open_) return NOT_FOUND;
    os::RegistryValue value;
    if (registry_->ReadValue(full_, name, value) != os::RegistryStatus::Ok) return NOT_FOUND;
    // out was emptied at the start and is filled only for OK, so no result leaves old bytes in it.
    if (value.type != os::RegistryValueType::Binary) return WRONG_TYPE;
    if (value.data.empty()) return EMPTY;
    out = std::move(value.data);
    return OK;
}

}  // namespace QELCommon
