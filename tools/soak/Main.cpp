// Soak run of the single-player game, headless: single races and
// championships back to back through the front end on the demo tracks, with
// a scripted player on a manual clock, a recording display and a recording
// sound card. After every session, back on the main menu, it counts what the
// game holds (resident memory, open files, textures, sounds, key bindings,
// frame hooks, step calls, scene objects) against the figures after the first
// session. Some races are recorded through the replay panel, saved to a demo
// slot, loaded back and played headless, and each played step must match the
// race's own. Not a test of the suite: it runs for as long as it is asked to.
//
//   trelk_soak [--races N] [--championships M] [--replays K] [--minutes T]
//              [--laps L] [--data FOLDER] [--quiet] [--trace]
//
// FOLDER holds the demo data set (default: the folder of this program). Exit
// status 0 when every session ended, nothing was left behind and every replay
// matched; 1 otherwise; 2 for bad arguments.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "frame/SimulationStep.h"
#include "game/DemoFile.h"
#include "game/EventListScreen.h"
#include "game/FrontEnd.h"
#include "game/Menu.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "game/ReplayHeadless.h"
#include "os/AudioFake.h"
#include "os/Clock.h"
#include "os/ClockManual.h"
#include "os/InputScripted.h"
#include "os/Log.h"
#include "os/MessageBox.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/Process.h"
#include "os/ProcessStats.h"
#include "os/RecordingRenderDevice.h"
#include "os/Registry.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "platform/Input.h"
#include "platform/SoundSystem.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/Texture.h"
#include "shell/ShellCalls.h"
#include "shell/Startup.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "sim/ReplayCalls.h"
#include "sim/RiderEntity.h"
#include "tools/BikeRide.h"
#include "tools/ByteWriter.h"
#include "tools/WorldWriter.h"
#include "world/AiTrack.h"
#include "world/ObjectManager.h"
#include "world/WorldList.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kKeyReturn = 28, kKeyEsc = 1, kKeyBail = 201;
constexpr int32_t kPlayerKeys[4] = {54, 157, 203, 205};  // throttle, brake, left, right
constexpr int32_t kRaceLimitPolls = 20 * 60 * 100;      // 20 simulated minutes
constexpr int32_t kMenuLimitPolls = 60 * 100;           // a minute on one screen

struct Options {
    int32_t races = 200;
    int32_t championships = 20;
    int32_t replays = 50;
    double minutes = 0;  // 0: no limit
    int32_t laps = 3;
    std::string data;
    bool quiet = false;
    bool trace = false;  // every screen and race phase change, to stderr; the fields a replay step differs in
};

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--quiet") {
            o->quiet = true;
        } else if (a == "--trace") {
            o->trace = true;
        } else if (a == "--races" && more) {
            o->races = std::atoi(argv[++i]);
        } else if (a == "--championships" && more) {
            o->championships = std::atoi(argv[++i]);
        } else if (a == "--replays" && more) {
            o->replays = std::atoi(argv[++i]);
        } else if (a == "--minutes" && more) {
            o->minutes = std::atof(argv[++i]);
        } else if (a == "--laps" && more) {
            o->laps = std::atoi(argv[++i]);
        } else if (a == "--data" && more) {
            o->data = argv[++i];
        } else {
            return false;
        }
    }
    return o->races >= 0 && o->championships >= 0 && o->replays >= 0 && o->minutes >= 0 && o->laps >= 3 &&
           o->laps <= 8;
}

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The world with its track info replaced: another motocross track in the
// list, so that a championship has its five events whatever the data set holds.
std::vector<uint8_t> RenamedTrack(const std::vector<uint8_t>& world, uint32_t id, const std::string& name) {
    if (world.size() < 8 || std::memcmp(world.data(), "XZED", 4) != 0) return {};
    std::vector<tools::WorldChunk> chunks;
    size_t at = 8;
    while (at + 8 <= world.size()) {
        const uint32_t n = ReadU32(world.data() + at + 4);
        if (n > world.size() - at - 8) return {};
        tools::WorldChunk c;
        c.tag.assign(reinterpret_cast<const char*>(world.data() + at), 4);
        c.body.assign(world.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      world.begin() + static_cast<std::ptrdiff_t>(at + 8 + n));
        if (c.tag == "TINF") {
            tools::TrackInfoDesc info;
            info.trackId = id;
            info.category = 0;
            info.name = name;
            info.description = "The valley's loop, raced again.";
            c.body = tools::TrackInfoBody(info);
        }
        chunks.push_back(std::move(c));
        at += 8 + n;
    }
    return tools::WriteWorldFile(chunks);
}

// A program folder of its own: the demo data set copied, two more tracks.
bool PrepareFolder(const std::string& data, const std::string& folder) {
    std::error_code ec;
    for (const char* name : {"Trelk2000.dat", "Tracks.dat"}) {
        fs::copy_file(data + name, folder + name, ec);
        if (ec) {
            std::fprintf(stderr, "trelk_soak: cannot copy %s%s: %s\n", data.c_str(), name, ec.message().c_str());
            return false;
        }
    }
    for (const char* sub : {"Tracks", "Profiles", "Skins"}) {
        if (!fs::exists(data + sub)) continue;
        fs::copy(data + sub, folder + sub, fs::copy_options::recursive, ec);
        if (ec) {
            std::fprintf(stderr, "trelk_soak: cannot copy %s%s: %s\n", data.c_str(), sub, ec.message().c_str());
            return false;
        }
    }
    std::vector<uint8_t> valley;
    if (!tools::ReadFileBytes(folder + "Tracks/MxValley.wld", &valley)) {
        std::fprintf(stderr, "trelk_soak: no Tracks/MxValley.wld in %s\n", data.c_str());
        return false;
    }
    const struct {
        const char* file;
        uint32_t id;
        const char* name;
    } extra[] = {{"Tracks/ValleyNorth.wld", 1101, "Valley North"}, {"Tracks/ValleySouth.wld", 1102, "Valley South"}};
    for (const auto& e : extra) {
        const std::vector<uint8_t> bytes = RenamedTrack(valley, e.id, e.name);
        if (bytes.empty() || !tools::WriteFileBytes(folder + e.file, bytes)) {
            std::fprintf(stderr, "trelk_soak: cannot write %s\n", e.file);
            return false;
        }
    }
    fs::create_directories(folder + "Replay", ec);
    return true;
}

// What the game holds while the main menu shows.
struct Census {
    uint64_t rss = 0;
    int32_t fds = 0;
    int32_t textures = 0;        // texture records
    int32_t textureHandles = 0;  // handles with a holder
    int32_t sounds = 0;          // sound objects of the sound system
    int32_t samples = 0;         // samples on the sound card
    int32_t voices = 0;
    int32_t bindings = 0;
    int32_t hooks = 0;           // frame hooks set
    int32_t stepCalls = 0;
    int32_t objects = 0;         // live scene objects
    int32_t worlds = 0;          // entries of the track list

    static Census Take(const os::RecordingAudioDevice& audio) {
        Census c;
        c.rss = os::ResidentBytes();
        c.fds = os::OpenFileCount();
        for (const TextureRecord* t = gTextureRecords; t; t = t->next) ++c.textures;
        for (int32_t count : gTextureState.refCounts) c.textureHandles += count > 0;
        c.sounds = GameSound ? GameSound->soundCount : 0;
        c.samples = static_cast<int32_t>(audio.samples.size());
        c.voices = static_cast<int32_t>(audio.voices.size());
        for (int32_t code = 0; code < INPUT_CODE_COUNT; ++code)
            for (const KeyBinding* b = GetKeyBindings(code); b; b = b->next) ++c.bindings;
        const StepHook pre = SetPreStepHook(nullptr), post = SetPostStepHook(nullptr);
        const RenderHook preRender = SetPreRenderHook(nullptr), postRender = SetPostRenderHook(nullptr);
        SetPreStepHook(pre), SetPostStepHook(post), SetPreRenderHook(preRender), SetPostRenderHook(postRender);
        c.hooks = (pre != nullptr) + (post != nullptr) + (preRender != nullptr) + (postRender != nullptr);
        c.stepCalls = SimulationSteps.total;
        c.objects = static_cast<int32_t>(ObjectManager.count);
        c.worlds = GetWorldCount();
        return c;
    }
    // The counts that grew since `base`, as text (empty: none).
    std::string GrowthOver(const Census& base) const {
        std::string out;
        auto check = [&](const char* what, int32_t now, int32_t then) {
            if (now > then) out += std::string(out.empty() ? "" : ", ") + what + " " + std::to_string(then) + " -> " +
                                   std::to_string(now);
        };
        check("fds", fds, base.fds);
        check("textures", textures, base.textures);
        check("texture handles", textureHandles, base.textureHandles);
        check("sounds", sounds, base.sounds);
        check("samples", samples, base.samples);
        check("voices", voices, base.voices);
        check("bindings", bindings, base.bindings);
        check("hooks", hooks, base.hooks);
        check("step calls", stepCalls, base.stepCalls);
        check("objects", objects, base.objects);
        check("tracks", worlds, base.worlds);
        return out;
    }
};

double Mb(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

int32_t ScreenNumber() {
    for (int32_t s = 0; s < SCREEN_COUNT; ++s)
        if (CurrentScreen == &Screens[s]) return s;
    return -1;
}

// What a playback shows of the bike: every particle's position and velocity,
// bit for bit.
uint64_t MotionHash(const BikeBody& b) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* bytes = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    };
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        mix(&b.spring.particles[i].position, sizeof b.spring.particles[i].position);
        mix(&b.spring.particles[i].velocity, sizeof b.spring.particles[i].velocity);
    }
    return h;
}

Vec3 MeanPosition(const BikeBody& b) {
    Vec3 m{0, 0, 0};
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        m.x += b.spring.particles[i].position.x;
        m.y += b.spring.particles[i].position.y;
        m.z += b.spring.particles[i].position.z;
    }
    const float n = static_cast<float>(BIKE_PARTICLES);
    return {m.x / n, m.y / n, m.z / n};
}

// A body's replayed fields after one step, one after the other, and their
// names and sizes: to say which differ where a playback leaves the race.
struct BodyFields {
    std::vector<const char*> names;
    std::vector<size_t> sizes;
    std::vector<uint8_t> bytes;
    static BodyFields Of(const BikeBody& b) {
        BodyFields f;
        tools::VisitReplayedBody(b, [&f](const char* name, const void* p, size_t n) {
            f.names.push_back(name);
            f.sizes.push_back(n);
            const auto* bytes = static_cast<const uint8_t*>(p);
            f.bytes.insert(f.bytes.end(), bytes, bytes + n);
        });
        return f;
    }
    // The fields of `played` that differ from these, with both values.
    std::string DifferencesFrom(const BodyFields& played) const {
        std::string out;
        size_t at = 0;
        for (size_t i = 0; i < names.size() && i < played.names.size(); ++i) {
            const size_t n = sizes[i];
            if (n != played.sizes[i]) return out + "(the bodies' fields differ in layout)";
            if (std::memcmp(bytes.data() + at, played.bytes.data() + at, n) != 0) {
                out += std::string(out.empty() ? "" : "; ") + names[i] + " race " + Text(bytes.data() + at, n) +
                       " played " + Text(played.bytes.data() + at, n);
            }
            at += n;
        }
        return out;
    }
    static std::string Text(const uint8_t* p, size_t n) {
        char buffer[32];
        std::string out;
        if (n % 4 == 0 && n <= 16) {
            for (size_t i = 0; i < n; i += 4) {
                float v;
                std::memcpy(&v, p + i, 4);
                std::snprintf(buffer, sizeof buffer, "%s%.9g", i ? "," : "", static_cast<double>(v));
                out += buffer;
            }
            return out;
        }
        for (size_t i = 0; i < n && i < 16; ++i) {
            std::snprintf(buffer, sizeof buffer, "%02x", p[i]);
            out += buffer;
        }
        return out + (n > 16 ? "..." : "");
    }
};

// The player's body after each recorded step, for the replay comparison.
struct RecordWatch {
    std::vector<Vec3> centres;      // the race's, after each recorded step
    std::vector<uint64_t> hashes;   // its whole replayed state
    std::vector<bool> unsynced;     // a step the stream cannot give as raced (a push)
    BodyFields layout;                       // the fields' names and sizes
    std::vector<std::vector<uint8_t>> fields; // the race's fields after each step
};
RecordWatch Watch;
// With --trace the race's fields are kept too (a few MB a lap), to name the
// fields of the first step a playback gives otherwise.
bool WatchFields = false;

// Installed over the recorder's two calls around each recorded physics step
// of the player's body: where the race left the body after each, which the
// playbacks must match.
int32_t RecordAndWatch(BikeBody* body) {
    const int32_t result = RecordReplayFrame(body);
    if (IsReplayRecording()) Watch.unsynced.push_back(ReplayBuffer.unsynced != 0);
    return result;
}
void SteppedAndWatched(const BikeBody* body) {
    ReplayStepped(body);
    if (body->kind != BODY_PLAYER || Watch.unsynced.size() != Watch.hashes.size() + 1) return;
    Watch.centres.push_back(MeanPosition(*body));
    Watch.hashes.push_back(tools::HashReplayedBody(*body));
    if (WatchFields) {
        BodyFields f = BodyFields::Of(*body);
        Watch.fields.push_back(std::move(f.bytes));
        if (Watch.layout.names.empty()) Watch.layout = std::move(f);
    }
}

enum class SessionKind { Single, Championship };

struct Session {
    SessionKind kind = SessionKind::Single;
    int32_t gameType = 1;  // 1 motocross, 2 supercross, 3 freestyle
    int32_t trackRow = 0;  // on the track selection
    int32_t replaySlot = 0;  // 1-5: this race is recorded and checked
};

struct Totals {
    int32_t sessions = 0, races = 0, championships = 0, championshipRaces = 0;
    int32_t replays = 0, replaysIdentical = 0, bails = 0, scriptedBails = 0, retired = 0;
    float replayLargest = 0;
    int64_t replaySteps = 0, replayStepsIdentical = 0, replayStepsPushed = 0;
    int64_t simulatedMs = 0;
    std::vector<std::string> problems;
};

class Player {
public:
    Player(const Options& o, os::ScriptedInputSource& input, os::RecordingRenderDevice& device,
           os::RecordingAudioDevice& audio, os::ScriptedWindow& window)
        : options_(o), input_(input), device_(device), audio_(audio), window_(window) {
        const int32_t total = o.races + o.championships;
        const int32_t every = o.championships > 0 ? std::max(1, o.races / o.championships) : 0;
        // Replays are of motocross races, a third of the singles.
        const int32_t replayEvery = o.replays > 0 ? std::max(1, o.races / o.replays / 3) * 3 : 0;
        int32_t singles = 0, champs = 0, replays = 0;
        for (int32_t i = 0; i < total; ++i) {
            Session s;
            const bool champ = champs < o.championships && (singles >= o.races || (every > 0 && singles > 0 &&
                                                                                      singles % every == 0 &&
                                                                                      champs < singles / every));
            if (champ) {
                s.kind = SessionKind::Championship;
                ++champs;
            } else {
                s.gameType = 1 + singles % 3;
                s.trackRow = (singles / 3) % 3;
                if (replayEvery > 0 && replays < o.replays && singles % replayEvery == 0 && s.gameType == 1)
                    s.replaySlot = 1 + replays++ % 5;
                ++singles;
            }
            plan_.push_back(s);
        }
        startMs_ = wall_.NowMs();
    }

    const Totals& totals() const { return totals_; }
    const std::vector<Census>& census() const { return census_; }
    bool aborted() const { return aborted_; }
    uint64_t peakRss() const { return peakRss_; }

    void Poll() {
        ++polls_;
        // The fakes log every call; a long run keeps only the last frame's.
        device_.ClearLog();
        audio_.log.clear();
        window_.calls.clear();
        if (ReplayCalls.record == RecordReplayFrame) ReplayCalls.record = RecordAndWatch;
        if (ReplayCalls.stepped == ReplayStepped) ReplayCalls.stepped = SteppedAndWatched;
        ReleaseMomentaryKeys();
        if (RacePhase != 0) {
            RaceStep();
        } else {
            MenuStep();
        }
    }

    // Whether a frame is drawn: one menu frame in ten (the items keep the
    // hit rectangles of the last one drawn) and one race frame in a hundred,
    // so the draw paths run without the software device taking the whole run.
    bool DrawThisFrame() const { return polls_ % (RacePhase == 0 || ScreenNumber() == 8 ? 10 : 100) == 0; }

private:
    using Action = std::function<bool()>;

    // Wall-clock seconds since the run began.
    double Elapsed() { return static_cast<double>(wall_.NowMs() - startMs_) / 1000.0; }

    void Fail(const std::string& what) {
        totals_.problems.push_back(what);
        std::fprintf(stderr, "trelk_soak: %s\n", what.c_str());
    }
    void Abort(const std::string& what) {
        Fail(what);
        aborted_ = true;
        RequestLoopExit(1);
    }

    void PressRaw(int32_t code, int32_t polls) {
        input_.PressKey(static_cast<uint8_t>(code));
        momentary_.push_back({code, polls});
    }
    void ReleaseMomentaryKeys() {
        for (auto it = momentary_.begin(); it != momentary_.end();) {
            if (--it->second <= 0) {
                input_.ReleaseKey(static_cast<uint8_t>(it->first));
                it = momentary_.erase(it);
            } else {
                ++it;
            }
        }
    }
    void ReleasePlayerKeys() {
        for (int k = 0; k < 4; ++k) {
            if (held_[k]) input_.ReleaseKey(static_cast<uint8_t>(kPlayerKeys[k]));
            held_[k] = false;
        }
    }

    // ---- menus ----
    static bool Drawn(int32_t screen, int32_t item) {
        if (ScreenNumber() != screen) return false;
        const MenuItem& m = Screens[screen].items[item];
        return (m.flags & ITEM_HIDDEN) == 0 && m.hit[2] > m.hit[0];
    }
    void Click(int32_t screen, int32_t item) {
        script_.push_back([screen, item] {
            if (!Drawn(screen, item)) return false;
            const MenuItem& m = Screens[screen].items[item];
            MenuCursorX = static_cast<int32_t>((m.hit[0] + m.hit[2]) / 2 * 640.0f);
            MenuCursorY = static_cast<int32_t>((m.hit[1] + m.hit[3]) / 2 * 480.0f);
            MenuKeyFlags[MENU_KEY_MOUSE] = 1;
            return true;
        });
        script_.push_back([] {
            MenuKeyFlags[MENU_KEY_MOUSE] = 0;
            return true;
        });
    }
    void Key(int32_t key, int32_t times = 1) {
        for (int32_t i = 0; i < times; ++i) {
            script_.push_back([key] {
                MenuKeyFlags[key] = 1;
                return true;
            });
            script_.push_back([] { return true; });
        }
    }
    void WaitScreen(int32_t screen) {
        script_.push_back([screen] { return ScreenNumber() == screen; });
    }

    void StartSession(const Session& s) {
        session_ = s;
        sessionRunning_ = true;
        sessionRaces_ = 0;
        sessionStartMs_ = simulatedMs_;
        script_.clear();
        if (s.kind == SessionKind::Single) {
            Click(0, 1 + s.gameType);  // items 2, 3, 4
            WaitScreen(7);
            // The selection is kept between visits: to the top, then down.
            Key(MENU_KEY_UP, 4);
            Key(MENU_KEY_DOWN, s.gameType == 1 ? s.trackRow : 0);
            Key(MENU_KEY_RETURN);
            WaitScreen(11);
            Click(11, 3);
        } else {
            Click(0, 5);
            WaitScreen(12);
            Click(12, 21);  // every track
            Click(12, 3);
            WaitScreen(11);
            Click(11, 3);
        }
    }

    void SessionEnded() {
        sessionRunning_ = false;
        ++totals_.sessions;
        if (session_.kind == SessionKind::Championship) {
            ++totals_.championships;
            totals_.championshipRaces += sessionRaces_;
            if (sessionRaces_ != EventCount)
                Fail("championship " + std::to_string(totals_.championships) + " ran " + std::to_string(sessionRaces_) +
                     " of " + std::to_string(EventCount) + " races");
        } else if (sessionRaces_ != 1) {
            Fail("session " + std::to_string(totals_.sessions) + " ran " + std::to_string(sessionRaces_) + " races");
        }
        const Census c = Census::Take(audio_);
        peakRss_ = std::max(peakRss_, c.rss);
        if (!census_.empty()) {
            const std::string grown = c.GrowthOver(census_.front());
            if (!grown.empty()) Fail("after session " + std::to_string(totals_.sessions) + ": " + grown);
        }
        census_.push_back(c);
        if (!options_.quiet) {
            const char* kinds[] = {"", "motocross", "supercross", "freestyle"};
            std::printf("session %4d %-12s %5.1f s  rss %6.1f MB  fds %3d  textures %3d  sounds %3d  samples %3d  "
                        "bindings %3d  hooks %d  objects %4d\n",
                        totals_.sessions,
                        session_.kind == SessionKind::Championship ? "championship" : kinds[session_.gameType],
                        static_cast<double>(simulatedMs_ - sessionStartMs_) / 1000.0, Mb(c.rss), c.fds, c.textures,
                        c.sounds, c.samples, c.bindings, c.hooks, c.objects);
            std::fflush(stdout);
        }
    }

    void MenuStep() {
        ReleasePlayerKeys();
        lastPhase_ = 0;
        const int32_t screen = ScreenNumber();
        if (screen != lastScreen_) {
            if (options_.trace) std::fprintf(stderr, "[%lld] screen %d\n", static_cast<long long>(polls_), screen);
            lastScreen_ = screen;
            screenPolls_ = 0;
        }
        if (++screenPolls_ > kMenuLimitPolls) {
            Abort("stuck on screen " + std::to_string(screen));
            return;
        }
        // Screens that only want to be passed: the profile list (the
        // stored profile), the freestyle order and every result table.
        if (screen == 5 || (screen >= 16 && screen <= 20)) {
            if (momentary_.empty() && screenPolls_ % 20 == 10) PressRaw(kKeyReturn, 3);
            return;
        }
        if (!script_.empty()) {
            if (script_.front()()) script_.pop_front();
            return;
        }
        if (screen != 0) return;
        if (sessionRunning_) SessionEnded();
        if (aborted_) return;
        const bool outOfTime = options_.minutes > 0 && Elapsed() > options_.minutes * 60.0;
        if (next_ >= plan_.size() || outOfTime) {
            if (!quitting_) {
                quitting_ = true;
                Click(0, 9);
            }
            return;
        }
        StartSession(plan_[next_++]);
    }

    // ---- races ----
    void RaceStep() {
        simulatedMs_ += 10;
        totals_.simulatedMs += 10;
        if (RacePhase != lastPhase_) {
            if (options_.trace) std::fprintf(stderr, "[%lld] race phase %d\n", static_cast<long long>(polls_), RacePhase);
            if (lastPhase_ == 0) RaceStarted();
            lastPhase_ = RacePhase;
        }
        if (++racePolls_ > kRaceLimitPolls) {
            Abort("a race ran 20 simulated minutes without ending");
            return;
        }
        // The pause menu over the race: the player retires.
        if (ScreenNumber() == 8) {
            ReleasePlayerKeys();
            if (script_.empty()) Click(8, 2);
            if (script_.front()()) script_.pop_front();
            return;
        }
        if (RacePhase == RACE_PHASE_RACING) ++racingPolls_;
        // Nobody can finish a lap of a track without a track path: a minute
        // of riding, then the player retires through the pause menu.
        const bool freestyle = CurrentEvent && CurrentEvent->category == 2;
        if (!retiring_ && !freestyle && GetAiTrackNodeCount() <= 3 && racingPolls_ > 6000) {
            retiring_ = true;
            ++totals_.retired;
            ReleasePlayerKeys();
            PressRaw(kKeyEsc, 3);
            return;
        }
        // Every other race the player bails once, at a time of its own, so
        // that the races differ and the crash and the return to the track run.
        if (racingPolls_ == bailAt_) {
            PressRaw(kKeyBail, 3);
            ++totals_.scriptedBails;
        }
        RiderEntity* p = RaceSession.racers[RaceSession.playerRacer];
        if (RacePhase >= RACE_PHASE_RACING && session_.replaySlot > 0) ReplayStep(p);
        if (RacePhase == RACE_PHASE_RESULT_WAIT) {
            ReleasePlayerKeys();
            if (replayStage_ == 0 || replayStage_ >= kReplayDone) {
                if (momentary_.empty()) PressRaw(kKeyEsc, 3);
            }
            return;
        }
        if (!p || !p->body) return;
        bool want[4];
        FollowAiLine(*p->body, want);
        // No steering in the air: there the arrow keys spin the bike, an input
        // the replay record does not carry. Nor where the bike may be in the
        // air when the keys act (the game reads them at the next frame's poll,
        // for that frame's two steps): the wheels' hold on the ground runs out
        // within four steps, or a crashed rider is put back above the track.
        const SpringParticle* wheels = p->body->spring.particles;
        const bool leaving = wheels && wheels[0].contactTimer <= 4 && wheels[1].contactTimer <= 4;
        if (p->body->contactBits == 0 || leaving || !p->body->riding) want[2] = want[3] = false;
        for (int k = 0; k < 4; ++k) {
            if (want[k] == held_[k]) continue;
            held_[k] = want[k];
            if (want[k]) {
                input_.PressKey(static_cast<uint8_t>(kPlayerKeys[k]));
            } else {
                input_.ReleaseKey(static_cast<uint8_t>(kPlayerKeys[k]));
            }
        }
        // A rider stuck for 20 s bails and is put back on the track.
        if (racePolls_ % 2000 == 0 && RacePhase == RACE_PHASE_RACING) {
            const float dx = p->body->centre.x - lastCentre_.x, dy = p->body->centre.y - lastCentre_.y;
            if (racePolls_ > 2000 && dx * dx + dy * dy < 25.0f) {
                PressRaw(kKeyBail, 3);
                ++totals_.bails;
            }
            lastCentre_ = p->body->centre;
        }
    }

    void RaceStarted() {
        ++sessionRaces_;
        ++totals_.races;
        racePolls_ = racingPolls_ = 0;
        bailAt_ = totals_.races % 2 == 0 ? 1500 + (totals_.races * 373) % 9000 : -1;
        retiring_ = false;
        replayStage_ = 0;
        Watch = RecordWatch{};
    }

    // Steers towards the body's target point on the track path, at full
    // throttle unless it points away.
    static void FollowAiLine(const BikeBody& b, bool* keys) {
        const float dx = b.targetPoint.x - b.centre.x, dy = b.targetPoint.y - b.centre.y;
        const float cross = b.forward.x * dy - b.forward.y * dx;
        const float dot = b.forward.x * dx + b.forward.y * dy;
        float len = dx * dx + dy * dy;
        // A few Newton steps: the simulation's own square root is not ours to call here.
        float r = len > 1.0f ? len / 2.0f : 1.0f;
        for (int i = 0; i < 20; ++i) r = 0.5f * (r + len / r);
        len = r + 1e-6f;
        const float sine = cross / len;
        keys[0] = true;
        keys[1] = false;
        keys[2] = sine > 0.04f;
        keys[3] = sine < -0.04f;
        if (dot < 0.0f || sine > 0.5f || sine < -0.5f) keys[0] = b.speed < 40.0f;
    }

    // The replay panel, as a player works it: panel on and record once the
    // race runs; at the results stop, pick the slot and save. The saved file
    // is then loaded back and played headless onto a copy of the player's body.
    static constexpr int32_t kReplayDone = 100;
    void ReplayStep(RiderEntity* p) {
        ReplayBufferRecord& R = ReplayBuffer;
        switch (replayStage_) {
            case 0:
                R.actions[REPLAY_ACTION_PANEL] = 1;
                replayStage_ = 1;
                break;
            case 1:
                R.actions[REPLAY_ACTION_RECORD] = 1;
                replayStage_ = 2;
                break;
            case 2:
                R.actions[REPLAY_ACTION_RECORD] = 0;
                if (R.recording) {
                    replayStage_ = 3;
                } else if (racePolls_ > 1000) {
                    Fail("the replay panel did not start recording");
                    replayStage_ = kReplayDone;
                }
                break;
            case 3:
                if (RacePhase == RACE_PHASE_RESULT_WAIT) {
                    R.actions[REPLAY_ACTION_STOP] = 1;
                    replayStage_ = 4;
                }
                break;
            case 4:
                R.actions[REPLAY_ACTION_STOP] = 0;
                R.actions[REPLAY_ACTION_SLOT1 + session_.replaySlot - 1] = 1;
                replayStage_ = 5;
                break;
            case 5:
                R.actions[REPLAY_ACTION_SLOT1 + session_.replaySlot - 1] = 0;
                recorded_.assign(R.bytes, R.bytes + R.end);
                R.actions[REPLAY_ACTION_SAVE] = 1;
                replayStage_ = 6;
                break;
            case 6:
                CheckReplay(p);
                replayStage_ = kReplayDone;
                break;
            default:
                break;
        }
    }

    // One playback of the buffer's stream onto a copy of the player's body:
    // the motion of every step, the steps whose whole state is the race's,
    // and the largest distance from the race.
    struct Playback {
        std::vector<uint64_t> motion;
        int64_t identical = 0, pushed = 0;
        int64_t firstDifferent = -1;
        std::string difference;   // the fields that differ there
        float largest = 0, last = 0;
    };
    static Playback Play(const BikeBody& player) {
        Playback out;
        BikeBody copy = player;
        copy.kind = BODY_PLAYER;   // past the finish a computer rider may have taken it over
        const int32_t steps = static_cast<int32_t>(Watch.centres.size());
        PlayReplayHeadless(&copy, steps, [&](int32_t step, const BikeBody& b) {
            out.motion.push_back(MotionHash(b));
            const size_t at = static_cast<size_t>(step);
            if (at < Watch.hashes.size() && tools::HashReplayedBody(b) == Watch.hashes[at]) {
                ++out.identical;
            } else if (at < Watch.unsynced.size() && Watch.unsynced[at]) {
                ++out.pushed;
            } else if (out.firstDifferent < 0) {
                out.firstDifferent = step;
                if (at < Watch.fields.size()) {
                    BodyFields raced = Watch.layout;
                    raced.bytes = Watch.fields[at];
                    out.difference = raced.DifferencesFrom(BodyFields::Of(b));
                }
            }
            const Vec3 m = MeanPosition(b), r = Watch.centres[static_cast<size_t>(step)];
            const float dx = m.x - r.x, dy = m.y - r.y, dz = m.z - r.z;
            float d = dx * dx + dy * dy + dz * dz;
            float root = d > 1.0f ? d : 1.0f;
            for (int i = 0; i < 30; ++i) root = 0.5f * (root + d / root);
            d = d > 0.0f ? root : 0.0f;
            out.largest = std::max(out.largest, d);
            out.last = d;
        });
        return out;
    }

    // The stream as recorded plays; saved, loaded back from the slot's file it
    // must be the same bytes, and both playbacks must give the race's whole
    // state after every step, bit for bit. Only a step in which another
    // object (a computer rider, the crashed rider) pushed the bike may differ:
    // the stream holds no pushes, and the keyframe after one puts it right.
    void CheckReplay(RiderEntity* p) {
        ReplayBufferRecord& R = ReplayBuffer;
        ++totals_.replays;
        const std::string name = "replay " + std::to_string(totals_.replays);
        const std::string path = DemoSlotPath(session_.replaySlot);
        if (path.empty() || !fs::exists(path)) {
            Fail(name + ": slot " + std::to_string(session_.replaySlot) + " was not saved");
            return;
        }
        if (!p || !p->body || Watch.centres.empty()) {
            Fail(name + ": nothing was recorded");
            return;
        }
        const Playback recorded = Play(*p->body);
        std::memset(R.bytes, 0, R.end);
        if (LoadDemoFile(path.c_str()) != DEMO_LOADED) {
            Fail(name + ": " + path + " does not load");
            return;
        }
        if (R.end != recorded_.size() || std::memcmp(R.bytes, recorded_.data(), R.end) != 0) {
            Fail(name + ": the loaded stream differs from the recorded one");
            return;
        }
        const Playback loaded = Play(*p->body);
        for (size_t i = 0; i < recorded.motion.size(); ++i) {
            if (i >= loaded.motion.size() || loaded.motion[i] != recorded.motion[i]) {
                Fail(name + ": the file's playback differs from the recording's at step " + std::to_string(i));
                return;
            }
        }
        totals_.replaySteps += static_cast<int64_t>(loaded.motion.size());
        totals_.replayStepsIdentical += loaded.identical;
        totals_.replayStepsPushed += loaded.pushed;
        totals_.replayLargest = std::max(totals_.replayLargest, loaded.largest);
        for (const Playback* b : {&recorded, &loaded}) {
            if (b->firstDifferent >= 0) {
                Fail(name + ": the " + (b == &recorded ? "recording's" : "file's") +
                     " playback differs from the race at step " + std::to_string(b->firstDifferent) +
                     (b->difference.empty() ? std::string() : " in " + b->difference));
                return;
            }
        }
        ++totals_.replaysIdentical;
        if (!options_.quiet)
            std::printf("%s: slot %d, %zu steps, %" PRId64 " the race's bit for bit, %" PRId64
                        " pushed by another object; %.3f units from the race at most, %.3f at the end\n",
                        name.c_str(), session_.replaySlot, loaded.motion.size(), loaded.identical, loaded.pushed,
                        static_cast<double>(loaded.largest), static_cast<double>(loaded.last));
    }

    const Options& options_;
    os::ScriptedInputSource& input_;
    os::RecordingRenderDevice& device_;
    os::RecordingAudioDevice& audio_;
    os::ScriptedWindow& window_;

    std::vector<Session> plan_;
    size_t next_ = 0;
    Session session_;
    bool sessionRunning_ = false, quitting_ = false, aborted_ = false;
    int32_t sessionRaces_ = 0;
    int64_t sessionStartMs_ = 0, simulatedMs_ = 0;
    std::deque<Action> script_;
    std::vector<std::pair<int32_t, int32_t>> momentary_;
    bool held_[4] = {};
    int64_t polls_ = 0;
    int32_t lastScreen_ = -2, screenPolls_ = 0;
    int32_t lastPhase_ = 0, racePolls_ = 0, racingPolls_ = 0, replayStage_ = 0;
    bool retiring_ = false;
    int32_t bailAt_ = -1;  // polls into the racing phase
    Vec3 lastCentre_{};
    std::vector<uint8_t> recorded_;
    Totals totals_;
    std::vector<Census> census_;
    uint64_t peakRss_ = 0;
    os::SystemClock wall_;
    uint32_t startMs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: trelk_soak [--races N] [--championships M] [--replays K] [--minutes T] [--laps L]\n"
                     "                  [--data FOLDER] [--quiet] [--trace]\n");
        return 2;
    }
    if (options.data.empty()) options.data = os::ExecutableFolder();
    if (!options.data.empty() && options.data.back() != '/') options.data += '/';
    os::TempFolder folder;
    if (!PrepareFolder(options.data, folder.Path())) return 1;
    setenv("TRELK_PROGRAM_FOLDER", folder.Path().c_str(), 1);
    unsetenv("TRELK_DATA_ROOT");

    os::ManualClock clock{1000};
    os::ScriptedWindow window;
    os::RecordingMessageBoxes boxes;
    os::HostPathResolver paths;
    os::FileRegistry registry(folder.Path() + "registry");
    os::RecordingRenderDevice device;
    os::RecordingAudioDevice audio;
    os::ScriptedInputSource input;
    os::Services services;
    services.clock = &clock;
    services.window = &window;
    services.messageBoxes = &boxes;
    services.paths = &paths;
    services.registry = &registry;
    services.render = &device;
    services.audio = &audio;
    services.input = &input;
    os::ServicesScope scope(services);

    Config = DefaultConfigRecord();
    Shell.runSetup = [&](const char*, uint8_t* driver, uint8_t* device3D, uint8_t*, int32_t, const char*) {
        FreeDisplayDeviceLists();
        EnumerateDisplayDevices(nullptr);
        std::memset(driver, 0, 16);
        std::memcpy(device3D, os::kHardwareDeviceGuid.bytes.data(), 16);
        // The soak's event settings: short races against three riders.
        Config.laps = options.laps;
        Config.timeLimit = 1;
        Config.computerRiders = 3;
        Config.eventMode = 1;
        // The performance test's own loop would wait for the manual clock for ever.
        Config.runPerformanceTest = 0;
        return 1;
    };
    int endStatus = -1;
    Shell.endProcess = [&](int status) { endStatus = status; };

    WatchFields = options.trace;
    Player player(options, input, device, audio, window);
    const auto savedPoll = Frame.pollInput;
    Frame.pollInput = [&] {
        if (savedPoll) savedPoll();
        if (!window.focused && window.Exists()) window.focused = true;
        player.Poll();
    };
    // Each frame of either loop is one 10 ms step of the manual clock.
    const auto savedEnter = Frame.enterFastFpu;
    Frame.enterFastFpu = [&] {
        clock.Advance(10);
        if (savedEnter) savedEnter();
    };
    const auto savedBegin = Frame.beginRender;
    Frame.beginRender = [&] { return player.DrawThisFrame() ? savedBegin() : -1; };
    const auto savedCamera = Frame.setRenderCamera;
    Frame.setRenderCamera = [&](RenderContext* c) {
        if (player.DrawThisFrame()) savedCamera(c);
    };

    const uint64_t rssStart = os::ResidentBytes();
    const int status = WinMain(nullptr, nullptr, "Trelk2000 /NOCONFIG", 0);
    const Census end = Census::Take(audio);

    const Totals& t = player.totals();
    std::vector<std::string> problems = t.problems;
    if (status != 0 || endStatus != 0)
        problems.push_back("the program ended with " + std::to_string(status) + "/" + std::to_string(endStatus));
    for (const os::RecordingMessageBoxes::Shown& b : boxes.shown) problems.push_back("message box: " + b.text);
    if (end.textures || end.textureHandles || end.sounds || end.samples || end.voices || end.bindings || end.objects)
        problems.push_back("after quitting: " + end.GrowthOver(Census{}));

    const std::vector<Census>& c = player.census();
    std::printf("\nsessions %d: %d single races, %d championships (%d races); %.1f simulated minutes\n", t.sessions,
                t.races - t.championshipRaces, t.championships, t.championshipRaces,
                static_cast<double>(t.simulatedMs) / 60000.0);
    std::printf("replays %d saved, reloaded and played; %d bit-identical to their race from memory and from the file; "
                "steps %" PRId64 ", %" PRId64 " identical, %" PRId64
                " pushed by another object; largest distance of a playback from its race %.3f units\n",
                t.replays, t.replaysIdentical, t.replaySteps, t.replayStepsIdentical, t.replayStepsPushed,
                static_cast<double>(t.replayLargest));
    if (!c.empty()) {
        std::printf("resident memory: %.1f MB at start, %.1f MB after the first session, %.1f MB after the last, "
                    "peak %.1f MB\n",
                    Mb(rssStart), Mb(c.front().rss), Mb(c.back().rss),
                    Mb(std::max(os::PeakResidentBytes(), player.peakRss())));
        std::printf("open files %d -> %d; textures %d -> %d; sounds %d -> %d; bindings %d -> %d; objects %d -> %d\n",
                    c.front().fds, c.back().fds, c.front().textures, c.back().textures, c.front().sounds,
                    c.back().sounds, c.front().bindings, c.back().bindings, c.front().objects, c.back().objects);
    }
    std::printf("races retired on tracks without a path: %d; bails: %d scripted, %d of a stuck rider\n", t.retired,
                t.scriptedBails, t.bails);
    for (const std::string& p : problems) std::printf("problem: %s\n", p.c_str());
    std::printf("%s\n", problems.empty() && !player.aborted() ? "soak clean" : "soak found problems");
    unsetenv("TRELK_PROGRAM_FOLDER");
    return problems.empty() && !player.aborted() ? 0 : 1;
}
