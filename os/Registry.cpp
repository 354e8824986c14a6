/*
 * Turns key paths into flat file names and each key's values into a checked binary image on disk.
 * No contents are cached between calls: a value call loads the whole key file, works on the entry
 * list in memory and, for a change, writes the list to a temporary file that is renamed over the
 * old one. That write goes through the FileSystem object given to the constructor, while reading,
 * folder making, listing and key deletion call the system directly. The key hierarchy exists only
 * as escaped separators inside the file names, which is what ListSubKeys searches for.
 */
#include "os/Registry.h"
#include "os/FileWrite.h"
#include "os/Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace os {

namespace {

// All eight bytes are compared when a file is parsed, so changing any of them makes existing key
// files count as damaged.
constexpr char MAGIC[8] = {'T', 'R', 'K', 'R', 'E', 'G', 1, 0};

// Folds ASCII letters only and ignores the locale, so a key maps to the same file name whatever
// the user's language settings are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Keeps only the low 16 bits of v. Name lengths fit because WriteValue refuses names above
// REGISTRY_MAX_NAME.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads a little-endian word; false when fewer than n bytes are left.
bool Get(const std::vector<uint8_t>& b, size_t& at, size_t n, uint32_t& v) {
    // The subtraction is unsigned, so callers must keep at no greater than b.size(); Get itself
    // moves at only after this check has passed.
    if (b.size() - at < n) return false;
    v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    at += n;
    return true;
}

// Creates each missing folder along the path, like mkdir -p, with access for the owner alone.
bool MakeFolders(const std::string& path) {
    std::string part;
    for (size_t i = 0; i < path.size(); ++i) {
        part += path[i];
        // A prefix ends at each slash or at the end of the path: "/a/b/" makes "/a/" and then
        // "/a/b/". The test i > 0 skips the lone root slash.
        if ((path[i] == '/' && i > 0) || i + 1 == path.size()) {
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    // EEXIST is also reported when a plain file has the name, so the final check makes sure that
    // the path really is a folder.
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

RegistryStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, which is
    // then reported as IoError.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A missing file is told apart from other failures because WriteValue may start a new key on
    // NotFound but must stop on IoError.
    if (fd < 0) return errno == ENOENT ? RegistryStatus::NotFound : RegistryStatus::IoError;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return RegistryStatus::IoError;
    }
    // Checked before the buffer is sized, so an oversized file never causes a large allocation.
    if (static_cast<uint64_t>(st.st_size) > REGISTRY_MAX_FILE) {
        close(fd);
        return RegistryStatus::Damaged;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    // If the file ended earlier than fstat said, the buffer is cut to what arrived, and the
    // parser's length checks then judge the shorter contents.
    out.resize(got);
    return RegistryStatus::Ok;
}

bool WriteAll(FileSystem& fs, int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from where the last one
        // stopped.
        const ssize_t n = fs.Write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

RegistryValue RegistryValue::Binary(const void* bytes, size_t size) {
    RegistryValue v;
    v.type = RegistryValueType::Binary;
    const auto* p = static_cast<const uint8_t*>(bytes);
    v.data.assign(p, p + size);
    return v;
}

RegistryValue RegistryValue::String(const std::string& text) {
    RegistryValue v;
    v.type = RegistryValueType::String;
    v.data.assign(text.begin(), text.end());
    return v;
}

RegistryValue RegistryValue::Number(uint32_t number) {
    RegistryValue v;
    v.type = RegistryValueType::Number;
    // Stored byte by byte, lowest first, so the data does not depend on the machine's byte order:
    // 0x12345678 becomes 78 56 34 12.
    PutU32(v.data, number);
    return v;
}

std::string RegistryValue::AsString() const { return std::string(data.begin(), data.end()); }

uint32_t RegistryValue::AsNumber() const {
    if (type != RegistryValueType::Number || data.size() != 4) return 0;
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
           static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

// Accepts only a file that is valid from the first byte to the last. On failure out may still hold
// the entries read so far, so the caller has to clear it, as LoadEntries does.
RegistryStatus ParseRegistryFile(const std::vector<uint8_t>& b, std::vector<RegistryEntry>& out) {
    out.clear();
    // The header is 12 bytes, the magic and a 32-bit count; this check is why the result of the
    // first Get can be ignored.
    if (b.size() < sizeof(MAGIC) + 4 || std::memcmp(b.data(), MAGIC, sizeof(MAGIC)) != 0) return RegistryStatus::Damaged;
    size_t at = sizeof(MAGIC);
    uint32_t count = 0;
    Get(b, at, 4, count);
    // Each entry takes at least 11 bytes, which bounds a lying count.
    if (count > (b.size() - at) / 11) return RegistryStatus::Damaged;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLen = 0, type = 0, dataLen = 0;
        if (!Get(b, at, 2, nameLen) || nameLen == 0 || nameLen > REGISTRY_MAX_NAME || b.size() - at < nameLen)
            return RegistryStatus::Damaged;
        RegistryEntry e;
        e.name.assign(reinterpret_cast<const char*>(b.data() + at), nameLen);
        at += nameLen;
        if (e.name.find('\0') != std::string::npos) return RegistryStatus::Damaged;
        if (!Get(b, at, 4, type) || !Get(b, at, 4, dataLen)) return RegistryStatus::Damaged;
        // These are the values of RegistryValueType, checked before the cast below so that the
        // enum never holds an unnamed value.
        if (type != 1 && type != 3 && type != 4) return RegistryStatus::Damaged;
        if (dataLen > REGISTRY_MAX_VALUE || b.size() - at < dataLen) return RegistryStatus::Damaged;
        if (type == 4 && dataLen != 4) return RegistryStatus::Damaged;
        e.value.type = static_cast<RegistryValueType>(type);
        e.value.data.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + dataLen));
        at += dataLen;
        // Names that differ only in case are duplicates too; lookups rely on at most one entry
        // matching a name.
        for (const RegistryEntry& seen : out)
            if (SameName(seen.name, e.name)) return RegistryStatus::Damaged;
        out.push_back(std::move(e));
    }
    // Bytes left over after the last entry also make the file damaged.
    if (at != b.size()) return RegistryStatus::Damaged;
    return RegistryStatus::Ok;
}

// Writes the layout that ParseRegistryFile reads but checks no limits itself; WriteValue has to do
// that first. One Number named "a" gives 12 + 2 + 1 + 4 + 4 + 4 = 27 bytes.
std::vector<uint8_t> SerialiseRegistryFile(const std::vector<RegistryEntry>& entries) {
    std::vector<uint8_t> out(MAGIC, MAGIC + sizeof(MAGIC));
    PutU32(out, static_cast<uint32_t>(entries.size()));
    for (const RegistryEntry& e : entries) {
        PutU16(out, static_cast<uint32_t>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        PutU32(out, static_cast<uint32_t>(e.value.type));
        PutU32(out, static_cast<uint32_t>(e.value.data.size()));
        out.insert(out.end(), e.value.data.begin(), e.value.data.end());
    }
    return out;
}

std::string DefaultRegistryRoot() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path is accepted; a relative one would make the store depend on the current
    // folder.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string h = (home && home[0] == '/') ? home : "";
        if (h.empty()) {
            // The user database is asked only when HOME is unset or not absolute.
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
        }
        if (h.empty()) h = "/tmp";
        base = h + "/.config";
    }
    if (base.back() != '/') base += '/';
    return base + "trelk2000/registry/";
}

// The FileSystem is kept as a plain pointer and not owned, so an object passed in must outlive the
// registry.
FileRegistry::FileRegistry(std::string root, FileSystem* files)
    : root_(root.empty() ? DefaultRegistryRoot() : std::move(root)), files_(files ? files : &RealFileSystem()) {
    // KeyFile appends the file name directly to root_, so the closing slash must be there.
    if (root_.back() != '/') root_ += '/';
}

std::string FileRegistry::KeyFile(const std::string& key) const {
    // Lower case, with everything but letters, digits, '-' and '_' escaped: a
    // key name can never leave the store folder.
    static const char hex[] = "0123456789abcdef";
    std::string name;
    for (char c : key) {
        // Both separators become a backslash, so "Software/Foo" and "software\foo" share the file
        // "software%5cfoo.key". A literal '%' is itself escaped as "%25", which keeps the names
        // reversible.
        const char l = Lower(c == '/' ? '\\' : c);
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '-' || l == '_') {
            name += l;
        } else {
            // The cast to unsigned keeps bytes above 127 from giving a negative index into hex.
            const auto u = static_cast<unsigned char>(l);
            name += '%';
            name += hex[u >> 4];
            name += hex[u & 15];
        }
    }
    return root_ + name + ".key";
}

// True only if the key has a file of its own; a key that is merely part of a deeper key's path
// does not count.
bool FileRegistry::KeyExists(const std::string& key) {
    struct stat st{};
    return stat(KeyFile(key).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Replaces a key file as a whole, so a reader sees either the old contents or the new ones, never
// a half-written file.
bool StoreEntries(FileSystem& fs, const std::string& root, const std::string& file,
                  const std::vector<RegistryEntry>& entries) {
    if (!MakeFolders(root)) return false;
    std::string tmp;
    // The temporary file is made in the store folder itself because a rename is atomic only within
    // one file system.
    const int fd = fs.CreateTemporary(root, tmp);
    if (fd < 0) return false;
    // The data is synced before the rename; otherwise a crash could leave the new name pointing at
    // contents that never reached the disk.
    const bool ok = fs.SetMode(fd, 0600) && WriteAll(fs, fd, SerialiseRegistryFile(entries)) && fs.Sync(fd);
    // Close comes first in the condition so that the descriptor is released even when an earlier
    // step failed.
    if (!fs.Close(fd) || !ok || !fs.Rename(tmp, file)) {
        fs.Remove(tmp);
        return false;
    }
    // Makes the rename itself durable. The result is not checked, since the new file is already in
    // place by now.
    fs.SyncFolder(root);
    return true;
}

// Loads a key's values; a damaged file is kept aside and counts as empty, so
// a later write repairs the key instead of failing forever.
RegistryStatus LoadEntries(const std::string& file, std::vector<RegistryEntry>& entries, bool setAsideDamaged) {
    std::vector<uint8_t> bytes;
    RegistryStatus s = ReadWholeFile(file, bytes);
    if (s != RegistryStatus::Ok) return s;
    s = ParseRegistryFile(bytes, entries);
    if (s == RegistryStatus::Damaged) {
        entries.clear();
        // Only WriteValue asks for this; the other callers leave the file untouched. The new name
        // no longer ends in ".key", so ListSubKeys skips it, and a later rename replaces an
        // earlier .damaged file.
        if (setAsideDamaged) {
            os::Log(os::LogLevel::Warning, "registry", "%s is damaged; kept as .damaged and started afresh", file.c_str());
            rename(file.c_str(), (file + ".damaged").c_str());
        }
    }
    return s;
}

}  // namespace

bool FileRegistry::CreateKey(const std::string& key) {
    if (KeyExists(key)) return true;
    // Writes a file with a count of zero, which is how a key without values is stored. Parent keys
    // get no files.
    return StoreEntries(*files_, root_, KeyFile(key), {});
}

// NotFound stands for a missing key as well as a missing value, and out is changed only on Ok.
RegistryStatus FileRegistry::ReadValue(const std::string& key, const std::string& name, RegistryValue& out) {
    std::vector<RegistryEntry> entries;
    const RegistryStatus s = LoadEntries(KeyFile(key), entries, false);
    if (s != RegistryStatus::Ok) return s;
    for (RegistryEntry& e : entries) {
        if (SameName(e.name, name)) {
            out = std::move(e.value);
            return RegistryStatus::Ok;
        }
    }
    return RegistryStatus::NotFound;
}

bool FileRegistry::WriteValue(const std::string& key, const std::string& name, const RegistryValue& value) {
    // The name, size and number checks match those in ParseRegistryFile; a value let through here
    // but refused there would make the whole key read as damaged.
    if (name.empty() || name.size() > REGISTRY_MAX_NAME || name.find('\0') != std::string::npos) return false;
    if (value.data.size() > REGISTRY_MAX_VALUE) return false;
    if (value.type == RegistryValueType::Number && value.data.size() != 4) return false;
    std::vector<RegistryEntry> entries;
    const std::string file = KeyFile(key);
    // After an IoError the existing values are unknown, and going on would replace them all with
    // this single one. NotFound and Damaged carry on with an empty list.
    if (LoadEntries(file, entries, true) == RegistryStatus::IoError) return false;
    bool replaced = false;
    for (RegistryEntry& e : entries) {
        if (SameName(e.name, name)) {
            // Only the value changes; the entry keeps its place and the spelling of the name it
            // was first stored with.
            e.value = value;
            replaced = true;
        }
    }
    if (!replaced) entries.push_back({name, value});
    return StoreEntries(*files_, root_, file, entries);
}

bool FileRegistry::DeleteValue(const std::string& key, const std::string& name) {
    std::vector<RegistryEntry> entries;
    const std::string file = KeyFile(key);
    if (LoadEntries(file, entries, false) != RegistryStatus::Ok) return false;
    const size_t before = entries.size();
    std::erase_if(entries, [&](const RegistryEntry& e) { return SameName(e.name, name); });
    // Nothing matched, so the file is not rewritten. Deleting the last value, by contrast, stores
    // an empty list and the key remains.
    if (entries.size() == before) return false;
    return StoreEntries(*files_, root_, file, entries);
}

namespace {

// Capital hex digits are refused because KeyFile writes only small ones.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A key file's name back to its key path; false for a name this store did not write.
bool DecodeKeyName(const std::string& escaped, std::string& out) {
    out.clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            out += escaped[i];
            continue;
        }
        // Two digits must follow the '%': "%5c" passes with i = 0 and size 3, while "%5" fails.
        if (i + 2 >= escaped.size()) return false;
        const int hi = HexDigit(escaped[i + 1]), lo = HexDigit(escaped[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
    }
    return true;
}

}  // namespace

bool FileRegistry::ListSubKeys(const std::string& key, std::vector<std::string>& out) {
    out.clear();
    // The key's own file name without ".key", then the separator.
    std::string prefix = KeyFile(key).substr(root_.size());
    // Drops the four characters of ".key". With the separator added, "Software" gives
    // "software%5c", so a neighbour such as "software2.key" does not match.
    prefix.resize(prefix.size() - 4);
    if (!key.empty()) prefix += "%5c";
    DIR* dir = opendir(root_.c_str());
    // A store folder that does not exist yet simply has no keys, so that counts as success with an
    // empty list.
    if (!dir) return errno == ENOENT;
    // The set merges repeats, as several deeper keys can share one direct sub-key, and returns the
    // names sorted.
    std::set<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const std::string file = e->d_name;
        // Requires at least one character between prefix and ".key", which also skips the empty
        // key's own file, named just ".key".
        if (file.size() <= prefix.size() + 4 || file.compare(0, prefix.size(), prefix) != 0) continue;
        if (file.compare(file.size() - 4, 4, ".key") != 0) continue;
        std::string rest = file.substr(prefix.size(), file.size() - prefix.size() - 4);
        // Cuts at the next separator: for "Software", the file "software%5cfoo%5cbar.key" leaves
        // "foo%5cbar" and yields "foo", even if foo has no file.
        rest = rest.substr(0, rest.find("%5c"));
        std::string name;
        if (!rest.empty() && DecodeKeyName(rest, name)) names.insert(name);
    }
    closedir(dir);
    out.assign(names.begin(), names.end());
    return true;
}

bool FileRegistry::ListValues(const std::string& key, std::vector<std::string>& out) {
    out.clear();
    std::vector<RegistryEntry> entries;
    if (LoadEntries(KeyFile(key), entries, false) != RegistryStatus::Ok) return false;
    for (const RegistryEntry& e : entries) out.push_back(e.name);
    return true;
}

bool FileRegistry::DeleteKey(const std::string& key) {
    std::vector<std::string> subKeys;
    // A listing that failed also blocks the deletion, since sub-keys could then exist unnoticed.
    if (!ListSubKeys(key, subKeys) || !subKeys.empty()) return false;
    return unlink(KeyFile(key).c_str()) == 0;
}

}  // namespace os
