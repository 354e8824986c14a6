// Looks into demo files: lists their records, checks one as the game's loader
// does, and plays one headless on the demo track, printing a hash of the bike
// after every physics step.
//
//   trelk_demotool list FILE
//   trelk_demotool check FILE [WORLD_ID]
//   trelk_demotool play FILE [STEPS]
//   trelk_demotool record FILE WORLD_ID   (one lap of the demo track by the line follower)
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "base/Maths.h"
#include "game/DemoFile.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "game/ReplayHeadless.h"
#include "os/FileWrite.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "world/ObjectManager.h"
#include "tools/BikeRide.h"
#include "tools/DemoRace.h"
#include "tools/DemoWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

// Writes to stderr and returns 2, so main can hand the result straight back. The verbs return 1
// when a file or a ride fails, which lets a script tell the two apart.
int Usage() {
    std::fprintf(stderr,
                 "usage: trelk_demotool list FILE\n"
                 "       trelk_demotool check FILE [WORLD_ID]   (0 or none: any track)\n"
                 "       trelk_demotool play FILE [STEPS]       (on the built-in demo track; default 2000)\n"
                 "       trelk_demotool record FILE WORLD_ID    (one lap of the demo track by the line follower)\n");
    return 2;
}

// Appends to out without clearing it, so callers pass an empty vector. The limit is one byte more
// than a header plus a full replay buffer, and TooLarge counts as success: an oversized file goes
// on to the caller with the bytes delivered instead of ending as a read error.
bool ReadAll(const char* path, std::vector<uint8_t>* out) {
    const os::FileReadStatus st =
        os::ReadFileChunks(path, DEMO_HEADER_SIZE + RACE_REPLAY_BUFFER_BYTES + 1, [&](const uint8_t* b, size_t n) {
            out->insert(out->end(), b, b + n);
            return true;
        });
    if (st == os::FileReadStatus::Ok || st == os::FileReadStatus::TooLarge) return true;
    std::fprintf(stderr, "trelk_demotool: cannot read %s\n", path);
    return false;
}

// Walks the records by tag byte and remaining length without the loader's check, so a refused file
// can still be inspected. It returns 1 at the first byte that does not begin a whole record.
int List(const char* path) {
    std::vector<uint8_t> f;
    if (!ReadAll(path, &f)) return 1;
    // The header reads and the unsigned subtraction for n both rely on this test; a shorter file
    // would make n wrap to a huge length.
    if (f.size() < static_cast<size_t>(DEMO_HEADER_SIZE)) {
        std::printf("%zu bytes: shorter than a demo header\n", f.size());
        return 1;
    }
    std::printf("header:");
    for (int i = 0; i < 6; ++i) std::printf(" %u", ReadU32LE(f.data() + 4 * i));
    std::printf("  (world id %u)\n", ReadU32LE(f.data() + 4));
    const uint8_t* p = f.data() + DEMO_HEADER_SIZE;
    const size_t n = f.size() - DEMO_HEADER_SIZE;
    size_t at = 0, keyframes = 0, records = 0, steps = 0;
    // Offsets count from the first byte after the header, so add DEMO_HEADER_SIZE to find a record
    // in the file.
    while (at < n) {
        // Because at stays below n here, n - at cannot wrap. A record cut off by the end of the
        // file fails the length test and lands in the last branch.
        if (p[at] == REPLAY_TAG_KEYFRAME && n - at >= static_cast<size_t>(REPLAY_KEYFRAME_BYTES)) {
            const uint8_t* s = p + at + REPLAY_KEYFRAME_STATE;
            std::printf("%8zu keyframe %zu  skins %d/%d  rear (%.3f, %.3f, %.3f)  flags %u  stunt %u\n", at, keyframes,
                        static_cast<int32_t>(ReadU32LE(p + at + 1)), static_cast<int32_t>(ReadU32LE(p + at + 5)),
                        static_cast<double>(ReadF32LE(s)), static_cast<double>(ReadF32LE(s + 4)),
                        static_cast<double>(ReadF32LE(s + 8)), s[196], s[197]);
            ++keyframes;
            // A keyframe counts as one step and a control record as the repeat count in its byte
            // 11. One keyframe and two records with counts 100 and 99 give 200 steps, shown as
            // 1.00 s at 0.005 s a step.
            ++steps;
            at += REPLAY_KEYFRAME_BYTES;
        } else if (p[at] == REPLAY_TAG_CONTROLS && n - at >= static_cast<size_t>(REPLAY_CONTROL_BYTES)) {
            // The axes are stored as unsigned 16-bit words, and the cast restores the sign: 0xFFFF
            // prints as -1, not 65535.
            std::printf("%8zu controls bits %04x  axes %d %d %d %d  x%u\n", at, ReadU16LE(p + at + 1),
                        static_cast<int16_t>(ReadU16LE(p + at + 3)), static_cast<int16_t>(ReadU16LE(p + at + 5)),
                        static_cast<int16_t>(ReadU16LE(p + at + 7)), static_cast<int16_t>(ReadU16LE(p + at + 9)),
                        p[at + 11]);
            ++records;
            steps += p[at + 11];
            at += REPLAY_CONTROL_BYTES;
        } else {
            std::printf("%8zu byte %u: not a whole record; the listing stops\n", at, p[at]);
            return 1;
        }
    }
    std::printf("%zu keyframes, %zu control records, %zu steps (%.2f s)\n", keyframes, records, steps,
                static_cast<double>(steps) * 0.005);
    return 0;
}

// A worldId of 0, which main passes when the argument is missing or not a number, accepts a demo
// of any track.
int Check(const char* path, uint32_t worldId) {
    std::vector<uint8_t> f;
    if (!ReadAll(path, &f)) return 1;
    DemoScan scan;
    if (!CheckDemoBytes(f.data(), f.size(), worldId, RACE_REPLAY_BUFFER_BYTES, &scan)) {
        std::printf("%s: refused: %s\n", path, scan.error.c_str());
        return 1;
    }
    std::printf("%s: a demo of world %u, %zu keyframes, %zu control records\n", path, ReadU32LE(f.data() + 4),
                scan.keyframes.size(), scan.controlRecords);
    return 0;
}

// The file is read twice: here only for the world id in its header, then by LoadDemoFile, which
// does the real load.
int Play(const char* path, int32_t steps) {
    std::vector<uint8_t> f;
    if (!ReadAll(path, &f) || f.size() < static_cast<size_t>(DEMO_HEADER_SIZE)) return 1;
    if (tools::LoadRideWorld(tools::BuildDemoTrackWorld()) != 0) {
        std::fprintf(stderr, "trelk_demotool: the demo track does not load\n");
        return 1;
    }
    // Static because RaceSession.event still points at it after this function returns.
    static WorldListEntry event;
    event.trackId = ReadU32LE(f.data() + 4);   // any track's demo plays on the demo track
    RaceSession.event = &event;
    if (AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES) != 0) return 1;
    const int32_t r = LoadDemoFile(path);
    if (r != DEMO_LOADED) {
        std::printf("%s: %s\n", path, r == DEMO_NOT_OPENED ? "cannot be opened" : "refused");
        return 1;
    }
    tools::Rider rider;
    tools::StartReplayRider(&rider);
    EnterFastFpu();
    // One line per step, with the hash padded to 16 hex digits, so the output of two runs can be
    // compared line by line to find the first step that differs.
    PlayReplayHeadless(&rider.body, steps, [](int32_t step, const BikeBody& b) {
        std::printf("%d %016" PRIx64 "\n", step, tools::HashBikeBody(b));
    });
    LeaveFastFpu();
    // Taken down in the reverse order of set-up: rider, buffer, world.
    tools::StopRider(&rider);
    FreeReplayBuffer();
    UnloadWorld();
    return 0;
}

// One lap from the start line in a race of the player alone, at most 150 s, through the game's recorder.
int Record(const char* path, uint32_t worldId) {
    // Only the id comes from the caller; the ride itself takes place on the built-in demo track
    // whatever worldId says.
    static WorldListEntry event;
    event.trackId = worldId;
    RaceSession.event = &event;
    tools::DemoRace race;
    if (!tools::StartDemoRace(&race, tools::BuildDemoTrackWorld(), true, 0) || race.racers.empty()) {
        std::fprintf(stderr, "trelk_demotool: the demo race does not start\n");
        return 1;
    }
    RacePhase = RACE_PHASE_RACING;
    if (AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES) != 0) return 1;
    ReplayBuffer.recording = 1;
    ReplayBuffer.frameCounter = -1;
    // Refers to the live body, which changes with the scene updates, and must not be used after
    // StopDemoRace.
    const BikeBody& b = *race.racers[0]->body;
    EnterFastFpu();
    bool closed = false;
    // Starting from the bike's own position makes the first difference zero, so a start away from
    // the line's origin does not count as progress.
    float travelled = 0.0f, previous = tools::DemoLinePosition(b.centre.x, b.centre.y);
    int32_t slices = 0;
    // 15000 slices of 10 ms are the 150 s limit. The run also ends if the recording flag is
    // cleared during an update.
    for (; slices < 15000 && ReplayBuffer.recording && !closed; ++slices) {
        const float s = tools::DemoLinePosition(b.centre.x, b.centre.y);
        // Progress along the line, unwrapped: a lap is one whole turn.
        float ds = s - previous;
        // Going from 0.98 to 0.03 gives -0.95, corrected to +0.05. Rolling back from 0.02 to 0.97
        // gives +0.95, corrected to -0.05, so crossing the seam backwards cannot pass for a lap.
        if (ds > 0.5f) ds -= 1.0f;
        if (ds < -0.5f) ds += 1.0f;
        travelled += ds;
        previous = s;
        closed = travelled >= 1.0f;
        // The inputs must be set before the update that uses them. This also runs on the pass that
        // closes the lap, so one more slice is driven after the finish is seen.
        const tools::RideInputs in = tools::FollowDemoLine(b);
        race.input->actions[0] = in.throttle;
        race.input->actions[2] = in.left;
        race.input->actions[3] = in.right;
        UpdateSceneObjects(10);
    }
    LeaveFastFpu();
    // Recording ends before the save, and the buffer is freed only after it.
    StopReplayRecording();
    std::error_code ec;
    // The error is ignored on purpose: a path with no directory part has nothing to create, and a
    // real failure shows up in the status of SaveDemoFile.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const DemoStatus st = SaveDemoFile(path);
    FreeReplayBuffer();
    tools::StopDemoRace(&race);
    UnloadWorld();
    RaceSession.event = nullptr;
    // Tested only after the teardown, so a failed write cleans up as well. A lap that did not
    // close is still saved and returns 0, with a note in the output.
    if (st != DemoStatus::Ok) {
        std::fprintf(stderr, "trelk_demotool: cannot write %s\n", path);
        return 1;
    }
    std::printf("%s: %.2f s%s\n", path, static_cast<double>(slices) * 0.01, closed ? "" : ", the lap did not close");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string verb = argv[1];
    if (verb == "list") return List(argv[2]);
    if (verb == "check") return Check(argv[2], argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 0);
    if (verb == "play") {
        const long steps = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 2000;
        // Text that is not a number parses as 0 and is turned away here; the upper bound also
        // keeps the cast to int32_t exact.
        if (steps <= 0 || steps > 10000000) return Usage();
        return Play(argv[2], static_cast<int32_t>(steps));
    }
    if (verb == "record" && argc > 3) return Record(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    return Usage();
}
