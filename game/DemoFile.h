// Demo files: a 24-byte header naming the track, then a replay stream as the
// recorder writes it. A file is checked whole in a scratch buffer before any
// of it reaches the replay buffer, so a refused one changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {
class FileSystem;
}

constexpr int32_t DEMO_HEADER_SIZE = 24;
constexpr uint32_t DEMO_HEADER_WORDS[6] = {0, 0, 1, 0, 0, 125};   // word 1: the track's world id
constexpr int32_t DEMO_SAVE_SLOTS = 5;
constexpr int32_t DEMO_LOAD_SLOTS = 6;
constexpr size_t DEMO_NAME_CHARS = 64;

// LoadDemoFile's results.
constexpr int32_t DEMO_LOADED = 0;
constexpr int32_t DEMO_REFUSED = -1;
constexpr int32_t DEMO_NOT_OPENED = 1;

enum class DemoStatus { Ok, NotOpened, Refused, WriteFailed, NoFolder, NothingToSave };

struct DemoScan {
    std::vector<size_t> keyframes;   // offsets in the stream
    size_t controlRecords = 0;
    std::string error;               // why a stream was refused
};

// The header for a world id.
void WriteDemoHeader(uint32_t worldId, uint8_t out[DEMO_HEADER_SIZE]);
// Checks a whole file (header and stream) as the loader does: the header's
// words 0 and 1, a stream of at most `capacity` bytes of whole records, a
// keyframe first, repeats 1-255, no other tags, at most 2500 keyframes,
// finite floats. A world id of 0 accepts any track.
bool CheckDemoBytes(const uint8_t* bytes, size_t size, uint32_t worldId, size_t capacity, DemoScan* scan);
// A slot's file name: the track name kept to letters, digits, blanks, '-'
// and '_' (others become '_', 64 at most), the slot digit and ".dem".
std::string DemoFileName(const std::string& trackName, int32_t slot);
// The full path of a slot's file in the replay folder ("" without one).
std::string DemoSlotPath(int32_t slot);

// Into the replay buffer, for the current track; recording stops first.
int32_t LoadDemoFile(const char* path);
// The buffer's stream to a file, replacing what the name held in one step.
DemoStatus SaveDemoFile(const char* path);
DemoStatus SaveDemoSlot(int32_t slot);
DemoStatus LoadDemoSlot(int32_t slot);

// Where demo files are written; null: the machine's own calls.
extern os::FileSystem* DemoFileSystem;
