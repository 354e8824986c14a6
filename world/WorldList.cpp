/*
 * Builds the list of tracks that can be chosen, from the members of a pack archive and from loose
 * files, without loading the worlds themselves. Both sources go through ReadWorldListEntry, which
 * walks the chunks for the track info and passes it by way of ReadListedTrackInfo to
 * AddWorldListEntry. BuildWorldList clears the old list, reads the archive, then the folder, and
 * sorts at the end. The lookups return pointers into WorldList.entries, so a pointer kept from
 * before a rebuild is stale.
 */
#include "world/WorldList.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "base/TextCase.h"
#include "os/FolderList.h"
#include "os/Log.h"
#include "os/Paths.h"
#include "os/Services.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "platform/LanguageText.h"
#include "platform/PackDirectory.h"
#include "render/RenderDeviceAdapter.h"
#include "render/SurfaceImage.h"
#include "world/TrackInfo.h"

WorldListRecord WorldList;
WorldListEntry* CurrentEvent = nullptr;

namespace {

// The output is left alone when the read fails.
bool ReadWord(DataStream* stream, uint32_t* out) {
    uint8_t b[4];
    if (stream->Read(b, 4) != kStreamOk) return false;
    *out = ReadU32LE(b);
    return true;
}

// length + 6 zero bytes, the text in glyphs; '@' ends a part.
std::string GlyphName(const std::string& text) {
    // The zero bytes at the end guarantee an empty part after the last one, which
    // GetWorldEntryName takes as the end of the languages.
    std::string out(text.size() + 6, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t glyph = MapAnsiToFontGlyph(static_cast<uint8_t>(text[i]));
        // With glyphs equal to their letters, "AB@CD" becomes AB, NUL, CD and six more NULs, 11
        // bytes in all.
        out[i] = glyph == '@' ? '\0' : static_cast<char>(glyph);
    }
    return out;
}

// Like the name; CR ends a line and the LF of a CR LF goes.
std::string GlyphDescription(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 6);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only an LF right after a CR is dropped; a lone LF goes through the glyph mapping like
        // other characters.
        if (c == '\n' && i > 0 && text[i - 1] == '\r') continue;
        if (c == '\r') {
            out.push_back('\0');
            continue;
        }
        const uint8_t glyph = MapAnsiToFontGlyph(static_cast<uint8_t>(c));
        out.push_back(glyph == '@' ? '\0' : static_cast<char>(glyph));
    }
    // Pads to the same total length as a name would get. "A", CR, LF, "B" gives 3 bytes from 4, so
    // 7 zeros follow and the total is 10. Nothing above writes more than one byte per input byte,
    // so the count is at least 6.
    out.append(text.size() + 6 - out.size(), '\0');
    return out;
}

void FreeEntry(WorldListEntry& e, RenderDeviceAdapter* adapter) {
    // The surface owns the image and goes with it, whoever frees the list.
    if (e.previewSurface && adapter) {
        adapter->ReleaseSurfaceImage(e.previewSurface);
    } else if (e.previewSurface) {
        ReleaseSurfaceImage(e.previewSurface);
    } else {
        // Reached only without a surface, since freeing both would free the image twice. The image
        // may be null here.
        DestroyImage(e.previewImage);
    }
    e.previewSurface = nullptr;
    e.previewImage = nullptr;
}

// A "TINF" chunk body at the stream's position into a new entry.
int32_t ReadListedTrackInfo(DataStream* stream, uint32_t bodySize, const char* fileName,
                            RenderDeviceAdapter* adapter, uint32_t archiveOffset, uint32_t size) {
    const int32_t start = stream->Tell();
    // ReadTrackInfoFields wants the end as a stream offset, so it is worked out before reading
    // moves the position.
    const int32_t end = start + static_cast<int32_t>(bodySize);
    uint32_t version = 0, block = 0, blockLength = 0;
    if (!ReadWord(stream, &version) || !ReadWord(stream, &block) || !ReadWord(stream, &blockLength))
        return kStreamReadError;
    // The caller has made sure of at least 12 bytes, so the subtraction cannot wrap. The texture
    // block is skipped from the current position because the list needs none of those textures.
    if (blockLength > bodySize - 12 || stream->Seek(static_cast<int32_t>(blockLength), 1) != kStreamOk)
        return kStreamReadError;
    TrackInfoFields f;
    if (const int32_t status = ReadTrackInfoFields(stream, end, &f); status != 0) return status;
    WorldListEntry e;
    e.trackId = f.trackId;
    e.category = f.category;
    e.name = f.name;
    e.description = f.text;
    if (f.hasImage != 0) {
        // The image follows its flag directly, where the field reader stopped. If it cannot be
        // read, the track is still listed, without a picture.
        e.previewImage = ReadImageFromStream(stream, 0);
        if (e.previewImage && adapter) e.previewSurface = adapter->CreateSurfaceImage(e.previewImage);
    }
    e.fileName = fileName;
    e.archiveOffset = archiveOffset;
    e.size = size;
    // The image and surface pointers pass to the list here; FreeEntry releases them later.
    AddWorldListEntry(e);
    return 0;
}

void ReadArchive(const char* archivePath, RenderDeviceAdapter* adapter) {
    if (!WorldList.stream) WorldList.stream = std::make_unique<DataStream>();
    DataStream* dir = WorldList.stream.get();
    // The stream is kept in WorldList and stays open after this function, so an earlier archive
    // has to be closed first.
    if (dir->IsOpen()) dir->Close();
    if (!archivePath || dir->Open(archivePath, "rb", 1, 0, -1) != kStreamOk) return;
    uint32_t count = 0;
    if (!ReadWord(dir, &count)) return;
    // Names are masked byte by byte with the low byte, while the numbers use the whole word.
    const uint8_t nameMask = static_cast<uint8_t>(kPackArchiveMask & 0xFF);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0, offset = 0, packed = 0, size = 0;
        if (!ReadWord(dir, &length)) break;
        length ^= kPackArchiveMask;
        // The length decides where the next field starts, so after a bad one the rest of the
        // directory cannot be followed. The limit also keeps the name inside its buffer.
        if (length == 0 || length > WORLD_LIST_NAME_LIMIT) {
            os::Log(os::LogLevel::Warning, "world", "%s: entry %u has a name of %u bytes; the rest is not read",
                    archivePath, i, length);
            break;
        }
        char name[WORLD_LIST_NAME_LIMIT + 1] = {};
        if (dir->Read(name, length) != kStreamOk) break;
        for (uint32_t n = 0; n < length; ++n) name[n] = static_cast<char>(static_cast<uint8_t>(name[n]) ^ nameMask);
        name[length] = '\0';
        // The packed word is read just to step over it, so it stays masked. The entry count above
        // is used as read, without the mask.
        if (!ReadWord(dir, &offset) || !ReadWord(dir, &packed) || !ReadWord(dir, &size)) break;
        offset ^= kPackArchiveMask;
        size ^= kPackArchiveMask;
        // A second stream reads the member, so the directory keeps its place for the next entry. A
        // member that is damaged or does not open does not stop the loop.
        DataStream member;
        if (member.Open(archivePath, "rb", 1, offset, static_cast<int32_t>(size)) == kStreamOk) {
            const int32_t status = ReadWorldListEntry(&member, size, name, adapter, offset);
            if (status != 0)
                os::Log(os::LogLevel::Warning, "world", "%s: %s is damaged (0x%08X)", archivePath, name,
                        static_cast<uint32_t>(status));
            member.Close();
        }
    }
}

std::string JoinPath(const char* folder, const std::string& name) {
    std::string path = folder;
    // Follows the separator the folder already uses: "tracks" gives "tracks/a.wld", while a folder
    // with a backslash in it gets another one. An empty folder gives the bare name.
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path.push_back(path.find('\\') != std::string::npos ? '\\' : '/');
    return path + name;
}

void ReadLooseFile(const std::string& path, RenderDeviceAdapter* adapter) {
    DataStream stream;
    if (stream.Open(path.c_str(), "rb", 1, 0, -1) != kStreamOk) {
        os::Log(os::LogLevel::Warning, "world", "%s cannot be opened; not listed", path.c_str());
        return;
    }
    // A negative size becomes 0 and is then refused as a bad header. The final 0 is the archive
    // offset by which LoadWorld knows a loose file.
    const int32_t status =
        ReadWorldListEntry(&stream, static_cast<uint32_t>(std::max(stream.Size(), 0)), path.c_str(), adapter, 0);
    if (status != 0)
        os::Log(os::LogLevel::Warning, "world", "%s is damaged (0x%08X)", path.c_str(), static_cast<uint32_t>(status));
    stream.Close();
}

}  // namespace

bool IsBuiltInTrackId(uint32_t id) {
    return (id >= 1001 && id <= 1010) || (id >= 2001 && id <= 2006) || (id >= 3001 && id <= 3007) ||
           (id >= 4001 && id <= 4003);
}

int32_t BuildWorldList(const char* archivePath, const char* tracksFolder, RenderDeviceAdapter* adapter) {
    FreeWorldList(adapter);
    // Kept because LoadWorld opens the archive again to read a member.
    WorldList.archivePath = archivePath ? archivePath : "";
    ReadArchive(archivePath, adapter);
    // No change of the current folder: the loose files keep the folder in their names.
    std::string folder = tracksFolder ? tracksFolder : "";
    if (os::PathResolver* paths = os::GetServices().paths; paths && !folder.empty()) folder = paths->Resolve(folder);
    // Without an absolute path after resolving, the loose files are left out and the list holds
    // the archive's tracks alone.
    if (!folder.empty() && folder[0] == '/') {
        // Links count even when their target is gone, so such a file is reported, not silently missed.
        for (const std::string& name : os::ListFolderFiles(folder, "*.wld", true))
            ReadLooseFile(JoinPath(tracksFolder, name), adapter);
    }
    // A stable sort keeps equal entries in reading order, so archive tracks stay ahead of loose
    // files that compare the same.
    std::stable_sort(WorldList.entries.begin(), WorldList.entries.end(),
                     [](const WorldListEntry& a, const WorldListEntry& b) { return CompareWorldListEntries(&a, &b) < 0; });
    return 0;
}

int32_t ReadWorldListEntry(DataStream* stream, uint32_t size, const char* fileName, RenderDeviceAdapter* adapter,
                           uint32_t archiveOffset) {
    if (!stream || !fileName) return WORLD_LIST_E_BAD_HEADER;
    // The menu world is listed by its name alone, without reading its content.
    if (CompareIgnoringCase(fileName, MENU_WORLD_FILE) == 0) {
        WorldListEntry e;
        e.category = MENU_WORLD_CATEGORY;
        e.fileName = MENU_WORLD_FILE;
        e.archiveOffset = archiveOffset;
        e.size = size;
        AddWorldListEntry(e);
        return 0;
    }
    // Also keeps size - 8 below from wrapping.
    if (size < 8) return WORLD_LIST_E_BAD_HEADER;
    uint8_t header[8];
    if (const int32_t status = stream->Read(header, 8); status != kStreamOk) return status;
    if (std::memcmp(header, "XZED", 4) != 0 || ReadU32LE(header + 4) != size - 8) return WORLD_LIST_E_BAD_HEADER;
    // Signed and 64 bits wide, so a huge body makes it negative instead of wrapping. With 20 bytes
    // remaining, a body of 16 gives 20 - 24 = -4 and ends the walk.
    int64_t remaining = static_cast<int64_t>(size) - 8;
    int64_t chunkStart = stream->Tell();
    while (remaining > 0) {
        uint8_t chunk[8];
        if (const int32_t status = stream->Read(chunk, 8); status != kStreamOk) return status;
        const uint32_t body = ReadU32LE(chunk + 4);
        remaining -= 8 + static_cast<int64_t>(body);
        if (remaining < 0) return WORLD_LIST_E_PAST_END;
        if (std::memcmp(chunk, "TINF", 4) == 0 && body >= 12) {
            // A damaged chunk is logged and the walk goes on, so the file can still return 0
            // without being listed. The walk does not stop at the first track info either; a
            // second one would add a second entry.
            const int32_t status = ReadListedTrackInfo(stream, body, fileName, adapter, archiveOffset, size);
            if (status != 0)
                os::Log(os::LogLevel::Warning, "world", "%s: a damaged track info chunk (0x%08X)", fileName,
                        static_cast<uint32_t>(status));
        }
        // Counted from the chunk's start, so it does not matter how far the track info was read: a
        // chunk at 8 with a body of 40 leads to 56.
        chunkStart += 8 + static_cast<int64_t>(body);
        if (stream->Seek(static_cast<int32_t>(chunkStart), 0) != kStreamOk) return kStreamSeekError;
    }
    return 0;
}

// Expects raw text, since the name and description are converted to glyphs here; an entry already
// in the list would be converted twice. The new entry goes to the end, and only BuildWorldList
// sorts.
void AddWorldListEntry(const WorldListEntry& entry) {
    WorldListEntry e;
    e.trackId = entry.trackId;
    e.category = entry.category;
    if (!entry.name.empty()) e.name = GlyphName(entry.name);
    if (!entry.description.empty()) e.description = GlyphDescription(entry.description);
    e.previewImage = entry.previewImage;
    e.previewSurface = entry.previewSurface;
    e.fileName = entry.fileName;
    e.archiveOffset = entry.archiveOffset;
    e.size = entry.size;
    WorldList.entries.push_back(std::move(e));
}

int32_t CompareWorldListEntries(const WorldListEntry* a, const WorldListEntry* b) {
    // Signed, so the menu world's 0xFFFFFFFF comes first and no difference overflows.
    const auto ca = static_cast<int32_t>(a->category), cb = static_cast<int32_t>(b->category);
    if (ca != cb) return ca < cb ? -1 : 1;
    // Within a category built-in tracks come first, in order of their numbers, so 1003 stands
    // before 2001. Other tracks follow by name.
    const bool builtA = IsBuiltInTrackId(a->trackId), builtB = IsBuiltInTrackId(b->trackId);
    if (builtA && builtB) return a->trackId < b->trackId ? -1 : (a->trackId > b->trackId ? 1 : 0);
    if (builtA) return -1;
    if (builtB) return 1;
    // The comparison stops at the first NUL, so only the name's first part counts.
    return CompareIgnoringCase(a->name.c_str(), b->name.c_str());
}

WorldListEntry* AddWorldFileToList(const char* path, RenderDeviceAdapter* adapter) {
    if (!path) return nullptr;
    ReadLooseFile(path, adapter);
    // Searching by path returns null when the file could not be listed. If the path was in the
    // list before, the earlier entry is found first.
    return FindWorldByFileName(path);
}

int32_t FreeWorldList(RenderDeviceAdapter* adapter) {
    // The pictures go before the entries are cleared, because clearing drops the last pointers to
    // them.
    for (WorldListEntry& e : WorldList.entries) FreeEntry(e, adapter);
    WorldList.entries.clear();
    // It may point into the list that has just been emptied.
    CurrentEvent = nullptr;
    return 0;
}

int32_t GetWorldCount() { return static_cast<int32_t>(WorldList.entries.size()); }

WorldListEntry* GetWorldEntry(int32_t i) {
    if (i < 0 || i >= GetWorldCount()) return nullptr;
    return &WorldList.entries[static_cast<size_t>(i)];
}

WorldListEntry* GetWorldEntryInCategory(int32_t n, uint32_t category) {
    if (n < 0 || n >= GetWorldCount()) return nullptr;
    for (WorldListEntry& e : WorldList.entries) {
        // n goes down only on a match. With n = 1 the first match lowers it to 0 and the second is
        // returned.
        if (e.category == category && n-- == 0) return &e;
    }
    return nullptr;
}

WorldListEntry* FindWorldById(uint32_t id) {
    for (WorldListEntry& e : WorldList.entries) {
        if (e.trackId == id) return &e;
    }
    return nullptr;
}

WorldListEntry* FindWorldByFileName(const char* name) {
    if (!name) return nullptr;
    for (WorldListEntry& e : WorldList.entries) {
        if (CompareIgnoringCase(e.fileName.c_str(), name) == 0) return &e;
    }
    return nullptr;
}

const char* GetWorldEntryName(const WorldListEntry* entry, int32_t language) {
    if (!entry || entry->name.empty()) return "";
    const char* first = entry->name.c_str();
    const char* end = first + entry->name.size();
    const char* p = first;
    for (int32_t i = 0; i < language; ++i) {
        p += std::strlen(p) + 1;
        // For AB, NUL, CD, language 1 gives "CD", while language 2 lands on the padding and falls
        // back to "AB". A negative language skips the loop and gives the first part as well.
        if (p >= end || *p == '\0') return first;
    }
    return p;
}

void InitWorldListStream() {
    if (!WorldList.stream) WorldList.stream = std::make_unique<DataStream>();
}

// ReadArchive makes a new stream when it finds none, so the list can still be rebuilt after this.
void FreeWorldListStream() { WorldList.stream.reset(); }
