// A headless player of a network game: it hosts or joins a session on an
// address of its own, waits in a scripted lobby, races the demo track
// through the game flow's network race with the riding line as autopilot,
// and prints the results. Nothing is drawn (a recording device stands in for
// the screen); the game runs on a manual clock paced against real time, and
// the session's timers (pings, a silent peer dropped) at half that pace.
//
//   trelk_netpeer host [options]          hosts on --bind and waits for --players
//   trelk_netpeer join --connect ADDRESS  joins the host at ADDRESS
// Options: --bind 127.0.0.N (default 127.0.0.1 for a host, 127.0.0.2 to join)
//          --port P (game port, P+1 discovery; default 27910)
//          --players N (the host starts with N players, 2-8; default 2)
//          --mode 0-2 --laps 3-8 (the host's race settings; default 1 and 3)
//          --name NAME  --pace 10-100 (throttle held below this share of full speed)
//          --speed X (game time runs at most X times real time; default 8)
//          --limit S (gives up after S real seconds; default 240)
// A bad link, through a relay of this peer's own (both directions spoiled):
//          --loss PCT (0-90)  --reorder PCT  --duplicate PCT (0-100)
//          --delay MS (0-1000)  --fault-seed N (default 1)
//          --vanish-after S (drops off the network without leaving S real
//          seconds after the start, and exits with status 4)
// Prints "slot S", then per result "result PLACE SLOT BESTLAP_MS", then "done";
// a peer that lost the host prints "session lost". Exit status: 0 a race was
// finished, 1 usage or set-up failure, 2 out of time, 3 the session was lost,
// 4 vanished on purpose.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "base/Maths.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "game/FrontEnd.h"
#include "game/GameFlow.h"
#include "game/GameMain.h"
#include "game/Menu.h"
#include "game/NetRace.h"
#include "game/RaceSession.h"
#include "net/DPlayTransport.h"
#include "net/NetSession.h"
#include "os/Clock.h"
#include "os/ClockManual.h"
#include "os/InputScripted.h"
#include "os/PathsTempFolder.h"
#include "os/RecordingRenderDevice.h"
#include "os/SessionEnet.h"
#include "os/SessionFaultRelay.h"
#include "os/SessionSettings.h"
#include "platform/Input.h"
#include "render/QuadBatcher.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderEntity.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/ModuleScope.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/AiTrack.h"
#include "world/WorldList.h"

namespace {

struct Options {
    bool host = true;
    std::string bind, connect, name;
    uint16_t port = 27910;
    int32_t players = 2, mode = 1, laps = 3, pace = 100;
    double speed = 8.0;
    uint32_t limitSeconds = 240;
    os::RelayFaults faults;
    uint32_t vanishAfterSeconds = 0;  // 0: never

    bool Faulty() const {
        return faults.lossPercent || faults.reorderPercent || faults.duplicatePercent || faults.delayMs;
    }
};

// Exit statuses.
constexpr int kFinished = 0, kFailed = 1, kOutOfTime = 2, kSessionLost = 3, kVanished = 4;

int Usage() {
    std::fprintf(stderr,
                 "usage: trelk_netpeer host|join [--bind ADDRESS] [--connect ADDRESS] [--port P] [--players N]\n"
                 "                     [--mode 0-2] [--laps 3-8] [--name NAME] [--pace 10-100] [--speed X] [--limit S]\n"
                 "                     [--loss 0-90] [--reorder 0-100] [--duplicate 0-100] [--delay 0-1000]\n"
                 "                     [--fault-seed N] [--vanish-after S]\n");
    return kFailed;
}

bool Parse(int argc, char** argv, Options* o) {
    if (argc < 2) return false;
    const std::string verb = argv[1];
    if (verb != "host" && verb != "join") return false;
    o->host = verb == "host";
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        const int n = std::atoi(v.c_str());
        // A whole decimal number, for the values where 0 is allowed.
        char* end = nullptr;
        const unsigned long u = std::strtoul(v.c_str(), &end, 10);
        const bool whole = !v.empty() && v[0] != '-' && end && *end == 0 && u <= 0xFFFFFFFFul;
        if (k == "--bind") o->bind = v;
        else if (k == "--connect") o->connect = v;
        else if (k == "--name") o->name = v;
        else if (k == "--port" && n > 0 && n < 65535) o->port = static_cast<uint16_t>(n);
        else if (k == "--players" && n >= 2 && n <= 8) o->players = n;
        else if (k == "--mode" && n >= 0 && n <= 2) o->mode = n;
        else if (k == "--laps" && n >= 3 && n <= 8) o->laps = n;
        else if (k == "--pace" && n >= 10 && n <= 100) o->pace = n;
        else if (k == "--speed" && std::atof(v.c_str()) > 0.0) o->speed = std::atof(v.c_str());
        else if (k == "--limit" && n > 0) o->limitSeconds = static_cast<uint32_t>(n);
        else if (k == "--loss" && whole && u <= 90) o->faults.lossPercent = static_cast<uint32_t>(u);
        else if (k == "--reorder" && whole && u <= 100) o->faults.reorderPercent = static_cast<uint32_t>(u);
        else if (k == "--duplicate" && whole && u <= 100) o->faults.duplicatePercent = static_cast<uint32_t>(u);
        else if (k == "--delay" && whole && u <= 1000) o->faults.delayMs = static_cast<uint32_t>(u);
        else if (k == "--fault-seed" && whole) o->faults.seed = static_cast<uint32_t>(u);
        else if (k == "--vanish-after" && whole && u > 0) o->vanishAfterSeconds = static_cast<uint32_t>(u);
        else return false;
    }
    if ((argc - 2) % 2 != 0) return false;
    if (!o->host && o->connect.empty()) return false;
    if (o->bind.empty()) o->bind = o->host ? "127.0.0.1" : "127.0.0.2";
    if (o->name.empty()) o->name = o->host ? "Host" : "Guest";
    return true;
}

// Throttle, brake, left, right towards the body's target point; the
// throttle is let go above the pace's share of full speed.
void FollowLine(const BikeBody& b, const Vec3& aim, int32_t pace, bool* keys) {
    const float dx = aim.x - b.centre.x, dy = aim.y - b.centre.y;
    const float cross = b.forward.x * dy - b.forward.y * dx;
    const float dot = b.forward.x * dx + b.forward.y * dy;
    const float len = FastSqrt(dx * dx + dy * dy) + 1e-6f;
    const float sine = cross / len;
    keys[0] = pace >= 100 || b.speed < 1.2f * static_cast<float>(pace);
    keys[1] = false;
    keys[2] = sine > 0.04f;
    keys[3] = sine < -0.04f;
    if (dot < 0.0f || sine > 0.5f || sine < -0.5f) keys[0] = b.speed < 40.0f;
    // A target behind (the next course point after one just reached) lies
    // almost dead astern, where the sine gives no side: turn round slowly,
    // towards the nearer side, rather than ride on away from it.
    if (dot < 0.0f) {
        keys[2] = cross >= 0.0f;
        keys[3] = !keys[2];
        keys[0] = b.speed < 25.0f;
    }
}

// A course point straight across country may lie past ground a bike cannot
// cross (deep water beside the track); the game puts a crashed rider back at
// his last place inside the track area and he tries the same line for ever.
// After a second put-back on the way to one point the autopilot keeps to the
// riding line, node after node, until the point is near.
struct Detour {
    int32_t target = -1;   // the course point being aimed at
    int32_t putBacks = 0;  // put-backs on the way to it
    int32_t node = -1;     // the riding line's node aimed at while detouring
    Vec3 last{};
    bool seen = false;
};

float Distance2(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

Vec3 AimFor(const BikeBody& b, Detour& d) {
    if (d.target != b.targetSequence) d = Detour{b.targetSequence, 0, -1, b.centre, true};
    // A jump of the body between frames is a put-back.
    if (d.seen && Distance2(d.last, b.centre) > 150.0f * 150.0f) {
        ++d.putBacks;
        d.node = -1;
    }
    d.last = b.centre;
    d.seen = true;
    const int32_t largest = GetAiTrackMaxSequence();
    if (Config.eventMode != 2 || d.putBacks < 2 || largest < 1 || Distance2(b.centre, b.targetPoint) < 250.0f * 250.0f)
        return b.targetPoint;
    if (d.node < 0) {
        float best = -1.0f;
        for (int32_t s = 0; s <= largest; ++s)
            if (const AiTrackNode* n = GetAiTrackNode(s, 0)) {
                const float e = Distance2(n->target, b.centre);
                if (best < 0.0f || e < best) best = e, d.node = s;
            }
        if (d.node < 0) return b.targetPoint;
    }
    const AiTrackNode* n = GetAiTrackNode(d.node, 0);
    if (n && Distance2(n->target, b.centre) < 40.0f * 40.0f) {
        d.node = d.node + 1 > largest ? 0 : d.node + 1;
        n = GetAiTrackNode(d.node, 0);
    }
    return n ? n->target : b.targetPoint;
}

// A bike can wedge itself against a fence or a rail on the way to a course
// point and sit there with the throttle open. Like a player, the autopilot
// then backs off and rides away square to its line for a while, each time to
// the other side and farther, before aiming again: round the end of a rail.
struct Unstick {
    uint64_t checkedAt = 0;  // game ms
    Vec3 checkedFrom{};
    uint64_t backUntil = 0, asideUntil = 0;
    Vec3 asideAim{};
    int32_t target = -1, wedges = 0;  // wedged on the way to this course point
    Vec3 wedgedAt{};
    int32_t pinned = 0;  // wedges in a row on the very same spot
    bool left = false, primed = false, bail = false;
};

constexpr uint64_t kStuckCheckMs = 3000, kBackMs = 1500, kAsideMs = 2500;

// Overrides the keys while getting clear; false when the autopilot has the bike.
// Wedged on the way to one point counts as a put-back: after two the detour
// along the riding line takes over, and a wedge on it moves on a node.
bool GetClear(const BikeBody& b, const Vec3& aim, int32_t pace, uint64_t now, Unstick& u, Detour& d, bool* keys) {
    if (u.target != b.targetSequence) {
        u.target = b.targetSequence;
        u.wedges = 0;
    }
    // A fallen rider lies still until the game puts him back: not stuck.
    if (!u.primed || !b.riding || b.bail) {
        u.primed = true;
        u.checkedAt = now;
        u.checkedFrom = b.centre;
    }
    if (now >= u.checkedAt + kStuckCheckMs) {
        const bool stuck = now >= u.asideUntil && Distance2(u.checkedFrom, b.centre) < 20.0f * 20.0f;
        u.checkedAt = now;
        u.checkedFrom = b.centre;
        if (stuck) {
            // A bike caught in a fence does not move even backing off: the
            // rider bails, and the game puts him back clear of it.
            u.pinned = u.wedges > 0 && Distance2(u.wedgedAt, b.centre) < 3.0f * 3.0f ? u.pinned + 1 : 0;
            u.wedgedAt = b.centre;
            if (u.pinned >= 2) {
                u.pinned = 0;
                u.bail = true;
            }
            ++d.putBacks;
            if (d.node >= 0) d.node = d.node + 1 > GetAiTrackMaxSequence() ? 0 : d.node + 1;
            ++u.wedges;
            u.left = !u.left;
            u.backUntil = now + kBackMs;
            u.asideUntil = u.backUntil + kAsideMs * static_cast<uint64_t>(std::min(u.wedges, 4));
            const float dx = aim.x - b.centre.x, dy = aim.y - b.centre.y;
            const float len = FastSqrt(dx * dx + dy * dy) + 1e-6f;
            const float side = u.left ? 1.0f : -1.0f;
            u.asideAim = {b.centre.x - side * dy / len * 1000.0f, b.centre.y + side * dx / len * 1000.0f, b.centre.z};
        }
    }
    if (now < u.backUntil) {
        // Backing, the front swings the other way.
        keys[0] = false;
        keys[1] = true;
        keys[2] = !u.left;
        keys[3] = u.left;
        return true;
    }
    if (now < u.asideUntil) {
        FollowLine(b, u.asideAim, pace, keys);
        return true;
    }
    return false;
}

// The session's clock: real time sped up (as the game is), so a peer that
// falls silent is dropped within a test's time. Sleeps stay real.
class PacedClock final : public os::Clock {
public:
    explicit PacedClock(double speed) : speed_(speed) {}
    uint32_t NowMs() override {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        return static_cast<uint32_t>(static_cast<uint64_t>(ms * speed_));
    }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    double speed_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

struct Peer {
    Options opt;
    std::optional<PacedClock> sessionClock;
    std::unique_ptr<os::SessionFaultRelay> relay;
    std::unique_ptr<os::SessionService> service;
    std::optional<DPlayTransport> transport;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    uint64_t gameMs = 0;
    bool joined = false, startSent = false, raced = false, timedOut = false, failed = false, lost = false;
    int32_t lobbyFrames = 0;
    double raceStartedAt = 0.0;
    double allInAt = 0.0;
    double backAt = 0.0;

    double RealMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
};

Peer* The = nullptr;

void SessionLost(Peer& p) {
    if (!p.lost) std::printf("session lost\n");
    std::fflush(stdout);
    p.lost = p.failed = true;
    RequestLoopExit(LOOP_EXIT_QUIT);
}

// Off the network without a word: no leave reaches the others, they only
// find the silence.
[[noreturn]] void Vanish(Peer& p) {
    std::fprintf(stderr, "netpeer: vanishing from the session\n");
    std::fflush(stdout);
    std::fflush(stderr);
    if (p.relay) p.relay->Vanish();
    std::_Exit(kVanished);
}

int32_t CountPlayers() {
    const NetPlayerInfo* t = LockPlayerTable();
    int32_t n = 1;
    for (int32_t p = 0; p < NET_PLAYERS; ++p) n += t[p].inUse ? 1 : 0;
    UnlockPlayerTable();
    return n;
}

// Players whose join has finished: they asked for the race settings.
int32_t CountInLobby() {
    int32_t n = 1;
    for (const auto& f : DefaultNetSession().inLobby) n += f.load() ? 1 : 0;
    return n;
}

// A client's word to the host, as a chat line, that it has its results.
constexpr const char* kResultsTaken = "results taken";

void SayResultsTaken() {
    const size_t n = std::strlen(kResultsTaken);
    uint8_t m[64] = {static_cast<uint8_t>(n + 6), GM_CHAT, static_cast<uint8_t>(GetLocalSlot()), 0,
                     static_cast<uint8_t>(n + 1)};
    std::memcpy(m + 5, kResultsTaken, n);
    SendGameMessage(m, static_cast<uint32_t>(n + 6), 1, 1, 0);
}

int32_t CountResultsTaken() {
    ChatLines chat;
    CopyChatLines(&chat);
    int32_t n = 0;
    for (const auto& line : chat.lines) n += std::strcmp(line, kResultsTaken) == 0 ? 1 : 0;
    return n;
}

void PrintResults() {
    std::printf("slot %d\n", GetLocalSlot());
    for (int32_t i = 0; i < RiderCount; ++i) {
        const ResultEntry& e = RaceResults[i];
        std::printf("result %d %d %d\n", e.place, e.playerIndex + 1, e.bestLap);
    }
    std::printf("done\n");
    std::fflush(stdout);
}

// The lobby: the host starts once every player is in; a client starts when
// the host says so; after the race both print the results and quit.
void LobbyUpdate(int32_t) {
    Peer& p = *The;
    ++p.lobbyFrames;
    if (std::getenv("TRELK_NETPEER_TRACE") && p.lobbyFrames % 100 == 1)
        std::fprintf(stderr, "netpeer: lobby slot %d state %d players %d start %d track %u loaded %d failed %d\n",
                     GetLocalSlot(), GetNetSessionState(), CountPlayers(), StartRequested.load(), NetTrackId.load(),
                     GameSessions.racesLoaded, GameSessions.racesFailed);
    if (GetLocalSlot() <= 0 || GetNetSessionState() == 0) {
        // After the race the host's leaving is the end of the game.
        if (p.raced) {
            RequestLoopExit(LOOP_EXIT_QUIT);
            return;
        }
        std::fprintf(stderr, "netpeer: the session is gone\n");
        SessionLost(p);
        return;
    }
    if (GameSessions.racesLoaded > 0) {
        // Everyone's results are taken from the players still in the session,
        // and on a bad link some come back from the race long after others:
        // each client tells the host it has its results, the host leaves
        // once every client still there has said so, and a client leaves
        // when the host has gone (or after a minute without a word).
        if (!p.raced) {
            p.raced = true;
            p.backAt = p.RealMs();
            PrintResults();
            if (!p.opt.host) SayResultsTaken();
        }
        const bool late = p.RealMs() >= 1000.0 * p.opt.limitSeconds;
        if (p.opt.host && CountPlayers() > 1 && CountResultsTaken() < CountPlayers() - 1 && !late) return;
        if (!p.opt.host && p.RealMs() - p.backAt < 60000.0 && !late) return;
        RequestLoopExit(LOOP_EXIT_QUIT);
        return;
    }
    if (p.opt.host) {
        // A joiner is in the lobby once its join request came; then a moment
        // more for its own view of the others to settle.
        if (CountPlayers() < p.opt.players || CountInLobby() < p.opt.players) {
            p.allInAt = 0.0;
            return;
        }
        if (p.allInAt == 0.0) p.allInAt = p.RealMs();
        if (p.RealMs() - p.allInAt < 1000.0) return;
        const uint8_t start[4] = {4, GM_START_RACE, 1, 0};
        SendGameMessage(start, sizeof start, 0, 1, 0);
        ResetRaceNetState();
        RequestLoopExit(LOOP_EXIT_START);
        return;
    }
    if (StartRequested.load() && NetTrackId.load() != 0) {
        StartRequested = 0;
        ResetRaceNetState();
        RequestLoopExit(LOOP_EXIT_START);
    }
}

bool OpenSession(Peer& p) {
    if (InitNetSession(0) != 0) return false;
    NetPlayerSettings settings;
    if (p.opt.host) {
        NetTrackId = tools::kDemoTrackId;
        return HostGame(p.opt.name.c_str(), settings, "netpeer", p.opt.players, nullptr) == 0;
    }
    uint32_t address = 0;
    if (!os::ParseIpv4(p.opt.connect, &address)) return false;
    uint16_t port = p.opt.port;
    if (p.opt.Faulty()) {
        // The host is reached through this peer's relay, on its own address.
        uint32_t own = 0;
        if (!os::ParseIpv4(p.opt.bind, &own)) return false;
        p.relay = std::make_unique<os::SessionFaultRelay>(own, 0, address, p.opt.port, p.opt.faults);
        if (!p.relay->Ok()) return false;
        address = own;
        port = p.relay->Port();
    }
    const uint32_t addresses[4] = {address, 0, 0, 0};
    // The host may still be starting; on a bad link an attempt that timed out
    // may hold a place in the session until the host gives up on it (a
    // minute at most): try again for a while, within the time limit.
    const double until = std::min(90000.0, 1000.0 * p.opt.limitSeconds);
    for (int attempt = 1;; ++attempt) {
        if (JoinGame(p.opt.name.c_str(), settings, os::SessionGuid{}, addresses, nullptr, port) == 0) return true;
        std::fprintf(stderr, "netpeer: join attempt %d failed after %.1f s\n", attempt, p.RealMs() / 1000.0);
        if (p.RealMs() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 20 ? 250 : 1000));
    }
}

}  // namespace

int main(int argc, char** argv) {
    Peer peer;
    if (!Parse(argc, argv, &peer.opt)) return Usage();
    The = &peer;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    os::SessionNetSettings net;
    if (!os::ParseIpv4(peer.opt.bind, &net.bindAddress)) return Usage();
    net.gamePort = peer.opt.port;
    net.discoveryPort = static_cast<uint16_t>(peer.opt.port + 1);
    net.discoveryTargets = {net.bindAddress};
    if (peer.opt.host && peer.opt.Faulty()) {
        // The session listens on a port of its own; the relay takes the game
        // port, so every client comes in through it.
        net.gamePort = os::FreeUdpPort(net.bindAddress);
        if (net.gamePort == 0) return kFailed;
        peer.relay = std::make_unique<os::SessionFaultRelay>(net.bindAddress, peer.opt.port, net.bindAddress,
                                                             net.gamePort, peer.opt.faults);
        if (!peer.relay->Ok()) {
            std::fprintf(stderr, "netpeer: cannot listen on port %u\n", peer.opt.port);
            return kFailed;
        }
    }
    peer.service = os::MakeEnetSession(net);
    // At half the game's pace: a peer starved of the processor for a few
    // seconds on a loaded machine is not taken for gone.
    peer.sessionClock.emplace(std::max(1.0, peer.opt.speed / 2.0));
    peer.transport.emplace(peer.service.get(), &*peer.sessionClock);
    SetDefaultTransport(&*peer.transport);

    os::ManualClock clock{1000};
    os::ScriptedInputSource input;
    os::RecordingRenderDevice device;
    int status = 1;
    {
        testsupport::DisplayScope display{&device};
        os::ScriptedWindow& window = display.window;
        os::TempFolder folder;
        if (!display.HeapCreated()) return 1;
        BuildMathTables();
        os::GetServices().clock = &clock;
        os::GetServices().window = &window;
        os::GetServices().input = &input;
        os::GetServices().session = peer.service.get();
        if (!window.Create({})) return 1;
        window.focused = true;
        AppState = AppStateRecord{};
        AppState.window = &window;
        if (display.Start() != 0 || InitQuadBatch(&gRenderDeviceAdapter, 256) != 0) return 1;
        std::optional<testsupport::ObjectManagerScope> objects;
        objects.emplace();
        InitInput(nullptr, &window);
        SetInputActive(1);
        Config = DefaultConfigRecord();
        Config.laps = peer.opt.laps;
        Config.eventMode = peer.opt.mode;
        Config.computerRiders = 0;
        Config.lastProfile[0] = 0;
        const std::vector<uint8_t> world = tools::BuildDemoTrackWorld();
        if (!folder.WriteFile("Tracks/MxValley.wld", std::string(world.begin(), world.end()))) return 1;
        std::snprintf(TracksFolder, sizeof TracksFolder, "%sTracks/", folder.Path().c_str());
        std::snprintf(ProgramPath, sizeof ProgramPath, "%s", folder.Path().c_str());
        TrackArchivePath[0] = 0;
        ResetMenuFramework();
        NetWaitSleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

        bool held[4] = {};
        Detour detour;
        Unstick unstick;
        int returnFrames = 0, bailFrames = 0;
        constexpr int kBailKey = 201;
        const int codes[4] = {54, 157, 203, 205};
        Frame.pollInput = [&] {
            Peer& p = peer;
            clock.Advance(10);
            p.gameMs += 10;
            // Every peer runs the game at the same pace, so none races ahead of the others.
            const double due = static_cast<double>(p.gameMs) / p.opt.speed;
            const double now = p.RealMs();
            if (due > now) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>((due - now) * 1000)));
            if (now > 1000.0 * p.opt.limitSeconds && !p.timedOut) {
                p.timedOut = true;
                std::fprintf(stderr, "netpeer: out of time after %u s\n", p.opt.limitSeconds);
                RequestLoopExit(LOOP_EXIT_QUIT);
            }
            // A network race ends by itself; Esc there would leave it.
            input.ReleaseKey(28);
            if (returnFrames > 0 && --returnFrames > 0) input.PressKey(28);
            if (RacePhase != 0) {
                // Nothing is drawn here, but the racers' track progress, and
                // so the places, come from the pose their drawing works out.
                for (RiderEntity* o : RaceSession.racers)
                    if (o && o->object) DrawRiderEntity(o->object, nullptr);
                if (p.raceStartedAt == 0.0 && RacePhase >= 8) p.raceStartedAt = now;
                if (p.opt.vanishAfterSeconds && p.raceStartedAt > 0.0 &&
                    now - p.raceStartedAt >= 1000.0 * p.opt.vanishAfterSeconds)
                    Vanish(p);
                RiderEntity* r = RaceSession.racers[RaceSession.playerRacer];
                if (r && r->body && std::getenv("TRELK_NETPEER_TRACE") && p.gameMs % 1000 == 0) {
                    const BikeBody& b = *r->body;
                    std::fprintf(stderr,
                                 "netpeer: race phase %d lap %d target %d at (%.0f %.0f %.0f) to (%.0f %.0f %.0f) speed %.1f put-backs %d node %d wedges %d\n",
                                 RacePhase, r->lapIndex, b.targetSequence, b.centre.x, b.centre.y, b.centre.z,
                                 b.targetPoint.x, b.targetPoint.y, b.targetPoint.z, b.speed, detour.putBacks, detour.node, unstick.wedges);
                    for (RiderEntity* o : RaceSession.racers)
                        if (o)
                            std::fprintf(stderr, "netpeer:   racer %d lap %d progress %.2f place %d finish %d\n",
                                         o->netSlot, o->lapIndex, o->trackProgress, o->place, o->finishPlace);
                }
                if (r && r->body) {
                    bool want[4];
                    const Vec3 aim = AimFor(*r->body, detour);
                    FollowLine(*r->body, aim, p.opt.pace, want);
                    if (RacePhase >= 8) GetClear(*r->body, aim, p.opt.pace, p.gameMs, unstick, detour, want);
                    // The bail key for a moment.
                    if (unstick.bail) {
                        unstick.bail = false;
                        bailFrames = 20;
                        input.PressKey(kBailKey);
                    } else if (bailFrames > 0 && --bailFrames == 0) {
                        input.ReleaseKey(kBailKey);
                    }
                    for (int k = 0; k < 4; ++k) {
                        if (want[k] == held[k]) continue;
                        held[k] = want[k];
                        if (want[k]) input.PressKey(codes[k]);
                        else input.ReleaseKey(codes[k]);
                    }
                }
            } else {
                for (int k = 0; k < 4; ++k) {
                    if (held[k]) input.ReleaseKey(codes[k]);
                    held[k] = false;
                }
                if (p.joined && CurrentScreen == GetScreen(0) && !p.failed && !p.raced) {
                    std::fprintf(stderr, "netpeer: back in the main menu, the session is gone\n");
                    SessionLost(p);
                }
                if (!p.joined && CurrentScreen == GetScreen(0)) {
                    p.joined = true;
                    if (!OpenSession(p)) {
                        std::fprintf(stderr, "netpeer: could not %s the session\n", p.opt.host ? "host" : "join");
                        p.failed = true;
                        RequestLoopExit(LOOP_EXIT_QUIT);
                    } else {
                        GetScreen(13)->update = LobbyUpdate;
                        GotoScreen(13);
                    }
                }
                // The results screens wait for Return.
                if ((CurrentScreen == GetScreen(21) || CurrentScreen == GetScreen(22)) && returnFrames == 0) returnFrames = 30;
            }
            PollInput();
        };
        Frame.beginRender = [] { return -1; };
        Frame.setRenderCamera = [](RenderContext*) {};
        GameMain(nullptr);
        ShutdownNetSession();
        if (peer.relay && std::getenv("TRELK_NETPEER_TRACE"))
            std::fprintf(stderr, "netpeer: relay passed %u on, %u back, dropped %u; sends refused %u (last error %d)\n",
                         peer.relay->PassedOn(), peer.relay->PassedBack(), peer.relay->Dropped(),
                         peer.relay->FailedSends(), peer.relay->LastSendError());
        status = peer.raced ? kFinished : peer.lost ? kSessionLost : peer.timedOut ? kOutOfTime : kFailed;
        ReleaseInput();
        FreeQuadBatch();
        objects.reset();
        AppState = AppStateRecord{};
        FreeWorldList();
    }
    SetDefaultTransport(nullptr);
    peer.transport.reset();
    os::GetServices().session = nullptr;
    peer.service.reset();
    peer.relay.reset();
    return status;
}
