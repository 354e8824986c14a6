/*
 * Saves the replay buffer's recorded stream to a file and loads such a file back, by path or by
 * numbered slot. A load reads the whole file into a scratch vector and has CheckDemoBytes walk
 * each record, which also collects the keyframe offsets. Only then is recording stopped and
 * ReplayBuffer's bytes, index and positions replaced. The slot functions check the slot number,
 * build the path from the replay folder and the current event's track name, and pass on to the
 * path functions.
 */
#include "game/DemoFile.h"

#include <cstring>

#include "base/AppState.h"
#include "base/ByteOrder.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "os/FileWrite.h"
#include "os/Log.h"
#include "os/Paths.h"
#include "os/Services.h"
#include "world/WorldList.h"

os::FileSystem* DemoFileSystem = nullptr;

namespace {

// Without an event this is 0, which lets CheckDemoBytes accept a demo of any track.
uint32_t CurrentWorldId() { return RaceSession.event ? RaceSession.event->trackId : 0; }

bool Refuse(DemoScan* scan, const char* why) {
    if (scan) scan->error = why;
    return false;
}

}  // namespace

void WriteDemoHeader(uint32_t worldId, uint8_t out[DEMO_HEADER_SIZE]) {
    // The id goes to bytes 4 to 7, and the other words come from the constant table.
    for (int32_t i = 0; i < 6; ++i) WriteU32LE(out + 4 * i, i == 1 ? worldId : DEMO_HEADER_WORDS[i]);
}

bool CheckDemoBytes(const uint8_t* bytes, size_t size, uint32_t worldId, size_t capacity, DemoScan* scan) {
    DemoScan local;
    DemoScan& s = scan ? *scan : local;
    // Clears a scan the caller used before, so old offsets and counts do not mix with the new
    // ones.
    s = DemoScan{};
    if (size < static_cast<size_t>(DEMO_HEADER_SIZE)) return Refuse(&s, "shorter than its header");
    if (ReadU32LE(bytes) != 0) return Refuse(&s, "not a demo header");
    if (worldId != 0 && ReadU32LE(bytes + 4) != worldId) return Refuse(&s, "a demo of another track");
    const uint8_t* p = bytes + DEMO_HEADER_SIZE;
    // Cannot wrap below zero, since shorter files were refused above.
    const size_t n = size - DEMO_HEADER_SIZE;
    if (n > capacity) return Refuse(&s, "larger than the replay buffer");
    if (n == 0 || p[0] != REPLAY_TAG_KEYFRAME) return Refuse(&s, "no keyframe first");
    size_t at = 0;
    while (at < n) {
        if (p[at] == REPLAY_TAG_KEYFRAME) {
            // The bytes left are compared with the record size before anything past the tag is
            // read. As each record must fit, the walk can end only exactly at n.
            if (n - at < static_cast<size_t>(REPLAY_KEYFRAME_BYTES)) return Refuse(&s, "a keyframe crosses the end");
            if (s.keyframes.size() >= static_cast<size_t>(REPLAY_INDEX_SIZE)) return Refuse(&s, "too many keyframes");
            if (!IsKeyframeStateFinite(p + at + REPLAY_KEYFRAME_STATE)) return Refuse(&s, "a state that is not finite");
            // Offsets count from the stream's start, after the header, as LoadDemoFile copies them
            // straight into the replay index.
            s.keyframes.push_back(at);
            at += REPLAY_KEYFRAME_BYTES;
        } else if (p[at] == REPLAY_TAG_CONTROLS) {
            if (n - at < static_cast<size_t>(REPLAY_CONTROL_BYTES)) return Refuse(&s, "a control record crosses the end");
            if (p[at + 11] == 0) return Refuse(&s, "a control record repeated 0 times");
            ++s.controlRecords;
            at += REPLAY_CONTROL_BYTES;
        } else {
            return Refuse(&s, "an unknown record");
        }
    }
    return true;
}

// Bytes are judged one by one, so a character stored in several bytes becomes several underscores.
// "Hill/Top" with slot 3 gives "Hill_Top3.dem".
std::string DemoFileName(const std::string& trackName, int32_t slot) {
    std::string name;
    for (const char ch : trackName) {
        if (name.size() >= DEMO_NAME_CHARS) break;
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                          c == '-' || c == '_';
        name += keep ? ch : '_';
    }
    // Gives a digit only for 0 to 9; the slot functions pass 1 to 6 at most.
    name += static_cast<char>('0' + slot);
    name += ".dem";
    return name;
}

std::string DemoSlotPath(int32_t slot) {
    if (!ReplayFolderOk || !ReplayFolder[0] || !RaceSession.event) return {};
    std::string path = ReplayFolder;
    if (path.back() != '/') path += '/';
    // The name text holds one name per language, each ended by a NUL: the
    // first one names the file.
    path += DemoFileName(RaceSession.event->name.c_str(), slot);
    // The folder is kept as the program names it ("Replay\"); the host spells it.
    if (const os::PathResolver* r = os::GetServices().paths) {
        std::string host = r->Resolve(path);
        // An empty answer from the resolver falls back to the unresolved path.
        if (!host.empty()) return host;
    }
    return path;
}

int32_t LoadDemoFile(const char* path) {
    ReplayBufferRecord& R = ReplayBuffer;
    if (!R.bytes || !path) return DEMO_REFUSED;
    std::vector<uint8_t> file;
    // The limit is the largest file that could fit, the buffer's size plus the header.
    const os::FileReadStatus st = os::ReadFileChunks(path, R.size + DEMO_HEADER_SIZE, [&](const uint8_t* b, size_t n) {
        file.insert(file.end(), b, b + n);
        return true;
    });
    // A missing file has its own result, so the caller can tell an empty slot from a bad file.
    if (st == os::FileReadStatus::NotFound || st == os::FileReadStatus::NotRegular) return DEMO_NOT_OPENED;
    DemoScan scan;
    if (st != os::FileReadStatus::Ok || !CheckDemoBytes(file.data(), file.size(), CurrentWorldId(), R.size, &scan)) {
        os::Log(os::LogLevel::Warning, "replay", "demo file %s refused: %s", path, st == os::FileReadStatus::Ok ? scan.error.c_str() : "unreadable");
        return DEMO_REFUSED;
    }
    // The open record of a recording would point into the loaded stream.
    StopReplayRecording();
    const size_t n = file.size() - DEMO_HEADER_SIZE;
    // Fits because the check refused any stream longer than R.size; the index loop below is
    // likewise bounded by the check's keyframe limit.
    std::memcpy(R.bytes, file.data() + DEMO_HEADER_SIZE, n);
    R.end = n;
    for (size_t i = 0; i < scan.keyframes.size(); ++i) R.index[i] = scan.keyframes[i];
    R.keyframeTotal = static_cast<int32_t>(scan.keyframes.size());
    // Playback state goes back to the start, since the old positions belonged to the replaced
    // stream.
    R.keyframePosition = 0;
    R.position = 0;
    R.repeatCount = 0;
    return DEMO_LOADED;
}

DemoStatus SaveDemoFile(const char* path) {
    const ReplayBufferRecord& R = ReplayBuffer;
    if (!R.bytes || R.end == 0) return DemoStatus::NothingToSave;
    // Only the R.end bytes in use are written, not the buffer's full size.
    std::vector<uint8_t> file(DEMO_HEADER_SIZE + R.end);
    WriteDemoHeader(CurrentWorldId(), file.data());
    std::memcpy(file.data() + DEMO_HEADER_SIZE, R.bytes, R.end);
    os::FileSystem& fs = DemoFileSystem ? *DemoFileSystem : os::RealFileSystem();
    if (os::WriteFileAtomic(fs, path, file.data(), file.size()) != os::FileWriteStatus::Written) {
        os::Log(os::LogLevel::Warning, "replay", "demo file %s not saved", path);
        return DemoStatus::WriteFailed;
    }
    return DemoStatus::Ok;
}

DemoStatus SaveDemoSlot(int32_t slot) {
    if (slot < 1 || slot > DEMO_SAVE_SLOTS) return DemoStatus::NothingToSave;
    const std::string path = DemoSlotPath(slot);
    if (path.empty()) return DemoStatus::NoFolder;
    return SaveDemoFile(path.c_str());
}

// Accepts slots 1 to 6 while SaveDemoSlot stops at 5, so slot 6 can be loaded but not saved from
// here.
DemoStatus LoadDemoSlot(int32_t slot) {
    if (slot < 1 || slot > DEMO_LOAD_SLOTS) return DemoStatus::NotOpened;
    const std::string path = DemoSlotPath(slot);
    if (path.empty()) return DemoStatus::NoFolder;
    const int32_t r = LoadDemoFile(path.c_str());
    return r == DEMO_LOADED ? DemoStatus::Ok : r == DEMO_NOT_OPENED ? DemoStatus::NotOpened : DemoStatus::Refused;
}
