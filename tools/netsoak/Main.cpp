// Soak run of network play: four trelk_netpeer processes on loopback (the
// host on 127.0.0.B, its clients on B+1..B+3) race back to back, each race
// with its own mix of lost, reordered, duplicated and delayed datagrams, and
// in some races a peer ended mid-race: a client or the host killed outright,
// or a client dropping off the network on purpose. After each race it checks
// that every peer still there agrees on the places, that the clients of a
// killed host gave up within their time, that nothing hung, crashed or
// tripped a sanitizer, and that what the peers hold (resident memory, open
// files) stays flat from race to race. Not a test of the suite.
//
//   trelk_netsoak [--races N] [--from K] [--seed S] [--port P] [--base B] [--speed X]
//                 [--laps L] [--mode 0-2|mix] [--limit S] [--peer PATH]
//                 [--max-loss PCT] [--max-delay MS]
//                 [--logs FOLDER] [--faults on|off] [--kills on|off]
//                 [--vanish on|off] [--quiet] [--trace]
//
// K runs the races from the K-th of the seed's plan (the same faults and
// kills as in a run from the first), to look again at one that failed.
// --trace has the peers write their lobby and race to their logs.
// PATH is the peer program (default: trelk_netpeer beside this one). The
// peers' output of a race that failed is kept in FOLDER (default a folder
// under /tmp, removed when every race passed). Exit status 0 when every race
// passed, 1 when one failed, 2 for bad arguments.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/Process.h"
#include "os/ProcessStats.h"
#include "os/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPeers = 4;
constexpr double kGraceSeconds = 20.0;  // past a peer's own limit before it counts as hung

// The netpeer's exit statuses.
constexpr int kFinished = 0, kGaveUp = 2, kSessionLost = 3, kVanished = 4;

struct Options {
    int32_t races = 50;
    int32_t from = 1;  // the first race run: earlier ones are only drawn, to run a failed one again
    uint32_t seed = 1;
    int32_t port = 0;  // 0: a random one
    int32_t base = 141;
    double speed = 8.0;
    int32_t laps = 3;
    int32_t mode = 1;  // -1: races alternate between 1 and 2
    int32_t limit = 180;
    int32_t maxLoss = 10, maxDelay = 60;  // per relay, the most a race draws
    std::string peer, logs;
    bool faults = true, kills = true, vanish = true, quiet = false, trace = false;
};

bool OnOff(const std::string& v, bool* out) {
    if (v != "on" && v != "off") return false;
    *out = v == "on";
    return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quiet" || a == "--trace") {
            (a == "--quiet" ? o->quiet : o->trace) = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        const int n = std::atoi(v.c_str());
        if (a == "--races" && n > 0) o->races = n;
        else if (a == "--from" && n > 0) o->from = n;
        else if (a == "--seed") o->seed = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        else if (a == "--port" && n >= 1024 && n < 65534) o->port = n;
        else if (a == "--base" && n >= 2 && n + kPeers - 1 <= 254) o->base = n;
        else if (a == "--speed" && std::atof(v.c_str()) > 0.0) o->speed = std::atof(v.c_str());
        else if (a == "--laps" && n >= 3 && n <= 8) o->laps = n;
        else if (a == "--mode" && v == "mix") o->mode = -1;
        else if (a == "--mode" && v.size() == 1 && n >= 0 && n <= 2) o->mode = n;
        else if (a == "--limit" && n >= 10) o->limit = n;
        else if (a == "--max-loss" && n >= 0 && n <= 90 && !v.empty() && v[0] != '-') o->maxLoss = n;
        else if (a == "--max-delay" && n >= 0 && n <= 1000 && !v.empty() && v[0] != '-') o->maxDelay = n;
        else if (a == "--peer") o->peer = v;
        else if (a == "--logs") o->logs = v;
        else if (a == "--faults" && OnOff(v, &o->faults)) {}
        else if (a == "--kills" && OnOff(v, &o->kills)) {}
        else if (a == "--vanish" && OnOff(v, &o->vanish)) {}
        else return false;
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: trelk_netsoak [--races N] [--from K] [--seed S] [--port P] [--base B] [--speed X]\n"
                 "                     [--laps L] [--mode 0-2|mix] [--limit S] [--peer PATH] [--logs FOLDER]\n"
                 "                     [--max-loss PCT (10)] [--max-delay MS (60)]\n"
                 "                     [--faults on|off] [--kills on|off] [--vanish on|off] [--quiet] [--trace]\n");
    return 2;
}

enum class Ending { None, KillClient, KillHost, Vanish };

const char* EndingName(Ending e) {
    switch (e) {
        case Ending::None: return "none";
        case Ending::KillClient: return "client killed";
        case Ending::KillHost: return "host killed";
        case Ending::Vanish: return "client vanishes";
    }
    return "?";
}

// What one race is made of, drawn from the soak's seed.
struct RacePlan {
    int32_t number = 0;
    int32_t mode = 1;
    int32_t loss = 0, reorder = 0, duplicate = 0, delay = 0;
    uint32_t faultSeed = 1;
    Ending ending = Ending::None;
    int32_t victim = -1;       // peer index (0 the host)
    double endAtShare = 0.0;   // of a whole race's length, for a kill or a vanish
};

// The first race runs clean as the yardstick; then every fourth race loses
// a client to a kill, every tenth its host, every tenth (others) a client
// vanishes; the rest run to the end with only faults.
RacePlan PlanRace(const Options& o, int32_t number, std::mt19937& rng) {
    RacePlan p;
    p.number = number;
    p.mode = o.mode >= 0 ? o.mode : 1 + (number % 2 == 0);
    auto pick = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    p.faultSeed = static_cast<uint32_t>(rng());
    if (o.faults && number > 1) {
        // Each peer's relay spoils its datagrams both ways, so a message
        // between clients passes four of them. The delay is real time while
        // the session's timers run at the game's pace: at a speed of X a
        // delay of D ms is one of X * D ms in a game at real speed.
        p.loss = pick(0, o.maxLoss);
        p.reorder = pick(0, 15);
        p.duplicate = pick(0, 10);
        p.delay = pick(0, o.maxDelay);
    }
    const int32_t victim = pick(1, kPeers - 1);
    p.endAtShare = std::uniform_real_distribution<double>(0.25, 0.75)(rng);
    if (number > 1 && o.kills && number % 10 == 7) {
        p.ending = Ending::KillHost;
        p.victim = 0;
    } else if (number > 1 && o.kills && number % 4 == 2) {
        p.ending = Ending::KillClient;
        p.victim = victim;
    } else if (number > 1 && o.vanish && number % 10 == 5) {
        p.ending = Ending::Vanish;
        p.victim = victim;
    }
    return p;
}

struct Peer {
    int32_t index = 0;
    std::vector<std::string> args;
    std::string outPath, errPath;
    int pid = -1;
    bool running = false, killedByUs = false, hung = false;
    os::ProgramEnd end;
    double endedAt = 0.0;
    uint64_t lastRss = 0, peakRss = 0;
    int32_t lastFds = -1, peakFds = -1;
};

struct Result {
    int place = 0, slot = 0, bestLap = 0;
};

struct PeerReport {
    bool done = false, sessionLost = false;
    int ownSlot = -1;
    std::map<int, Result> results;  // by slot
    std::vector<std::string> sanitizer;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

PeerReport ReadPeer(const Peer& p) {
    PeerReport r;
    std::istringstream out(ReadText(p.outPath));
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream words(line);
        std::string w;
        words >> w;
        if (w == "done") r.done = true;
        else if (line == "session lost") r.sessionLost = true;
        else if (w == "slot") words >> r.ownSlot;
        else if (w == "result") {
            Result e;
            words >> e.place >> e.slot >> e.bestLap;
            r.results[e.slot] = e;
        }
    }
    std::istringstream err(ReadText(p.errPath));
    while (std::getline(err, line))
        if (line.find("Sanitizer") != std::string::npos || line.find("runtime error:") != std::string::npos)
            if (r.sanitizer.size() < 3) r.sanitizer.push_back(line);
    return r;
}

std::string Addr(int32_t octet) { return "127.0.0." + std::to_string(octet); }

double Mb(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// What one peer position held, race after race.
struct Holdings {
    uint64_t firstRss = 0, minRss = 0, maxRss = 0;  // peak resident size of a race
    int32_t firstFds = -1, minFds = -1, maxFds = -1;  // open files near a race's end
    int32_t firstPeakFds = -1, maxPeakFds = -1;       // most open files at once in a race
    int32_t races = 0;
};

struct RaceOutcome {
    std::vector<std::string> problems;
    std::string holdings;  // each peer's peak resident size and files
    double seconds = 0.0;
    double firstDoneAt = 0.0;  // when the first peer ended with results
};

class Soak {
public:
    explicit Soak(const Options& o) : opt_(o), rng_(o.seed) {}

    int Run();

private:
    RaceOutcome RunRace(const RacePlan& plan);
    std::vector<Peer> MakePeers(const RacePlan& plan, const std::string& stem) const;
    void Check(const RacePlan& plan, std::vector<Peer>& peers, RaceOutcome* outcome);
    void Account(const RacePlan& plan, const std::vector<Peer>& peers, RaceOutcome* outcome);

    Options opt_;
    std::mt19937 rng_;
    double raceLength_ = 0.0;  // real seconds of a whole race, from the first clean one

    // Until a clean race has been timed: three laps of the demo track as the peers pace them.
    double RaceLength() const { return raceLength_ > 0.0 ? raceLength_ : 6.0 + 385.0 / opt_.speed; }
    Holdings held_[2][kPeers];  // on a clean link, on a bad one
};

std::vector<Peer> Soak::MakePeers(const RacePlan& plan, const std::string& stem) const {
    std::vector<Peer> peers(kPeers);
    char speed[32];
    std::snprintf(speed, sizeof speed, "%g", opt_.speed);
    for (int32_t i = 0; i < kPeers; ++i) {
        Peer& p = peers[static_cast<size_t>(i)];
        p.index = i;
        p.outPath = stem + "-peer" + std::to_string(i) + ".out";
        p.errPath = stem + "-peer" + std::to_string(i) + ".err";
        std::vector<std::string>& a = p.args;
        if (i == 0) {
            a = {"host", "--players", std::to_string(kPeers), "--laps", std::to_string(opt_.laps), "--mode",
                 std::to_string(plan.mode)};
        } else {
            // The clients at lower paces, so the places are clear.
            a = {"join", "--connect", Addr(opt_.base), "--name", "Guest" + std::to_string(i), "--pace",
                 std::to_string(85 - 15 * i)};
        }
        const std::vector<std::string> common = {"--bind", Addr(opt_.base + i), "--port", std::to_string(opt_.port),
                                                 "--speed", speed, "--limit", std::to_string(opt_.limit)};
        a.insert(a.end(), common.begin(), common.end());
        if (plan.loss || plan.reorder || plan.duplicate || plan.delay) {
            const std::vector<std::string> faults = {
                "--loss", std::to_string(plan.loss), "--reorder", std::to_string(plan.reorder),
                "--duplicate", std::to_string(plan.duplicate), "--delay", std::to_string(plan.delay),
                "--fault-seed", std::to_string((plan.faultSeed + static_cast<uint32_t>(i)) % 1000000000u + 1)};
            a.insert(a.end(), faults.begin(), faults.end());
        }
        if (plan.ending == Ending::Vanish && plan.victim == i) {
            // Seconds of racing, which the peer counts from its race's start.
            const double at = std::max(2.0, plan.endAtShare * (RaceLength() - 6.0));
            a.push_back("--vanish-after");
            a.push_back(std::to_string(static_cast<int>(at)));
        }
    }
    return peers;
}

RaceOutcome Soak::RunRace(const RacePlan& plan) {
    RaceOutcome outcome;
    const std::string stem = opt_.logs + "race" + std::to_string(plan.number);
    std::vector<Peer> peers = MakePeers(plan, stem);
    const Clock::time_point start = Clock::now();
    auto seconds = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    // The host first, the clients a moment apart, as players would come.
    for (Peer& p : peers) {
        p.pid = os::StartProgram(opt_.peer, p.args, p.outPath, p.errPath,
                                 opt_.trace ? std::vector<std::string>{"TRELK_NETPEER_TRACE=1"} : std::vector<std::string>{});
        p.running = p.pid > 0;
        if (!p.running) outcome.problems.push_back("peer " + std::to_string(p.index) + " could not be started");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const double killAt = plan.endAtShare * RaceLength();
    const double deadline = opt_.limit + kGraceSeconds;
    bool killDone = plan.ending != Ending::KillClient && plan.ending != Ending::KillHost;
    for (;;) {
        int32_t running = 0;
        for (Peer& p : peers) {
            if (!p.running) continue;
            if (os::ProgramEnded(p.pid, &p.end)) {
                p.running = false;
                p.endedAt = seconds();
                p.peakRss = std::max(p.peakRss, p.end.peakResidentBytes);
                continue;
            }
            ++running;
            const uint64_t rss = os::ResidentBytesOf(p.pid);
            const int32_t fds = os::OpenFileCountOf(p.pid);
            if (rss > 0) p.lastRss = rss;
            if (fds >= 0) p.lastFds = fds;
            p.peakFds = std::max(p.peakFds, fds);
            p.peakRss = std::max(p.peakRss, rss);
        }
        if (running == 0) break;
        const double now = seconds();
        if (!killDone && now >= killAt) {
            killDone = true;
            Peer& victim = peers[static_cast<size_t>(plan.victim)];
            if (victim.running) {
                os::KillProgram(victim.pid);
                victim.killedByUs = true;
            } else {
                outcome.problems.push_back("peer " + std::to_string(plan.victim) + " had ended before its kill at " +
                                           std::to_string(static_cast<int>(killAt)) + " s");
            }
        }
        if (now > deadline) {
            for (Peer& p : peers) {
                if (!p.running) continue;
                p.hung = true;
                os::KillProgram(p.pid);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    outcome.seconds = seconds();
    for (const Peer& p : peers) {
        char part[64];
        std::snprintf(part, sizeof part, "%s%.0f MB %d", p.index ? " | " : "", Mb(p.peakRss), p.peakFds);
        outcome.holdings += part;
    }
    Check(plan, peers, &outcome);
    Account(plan, peers, &outcome);
    if (outcome.problems.empty()) {
        std::error_code ec;
        for (const Peer& p : peers) {
            fs::remove(p.outPath, ec);
            fs::remove(p.errPath, ec);
        }
    }
    return outcome;
}

void Soak::Check(const RacePlan& plan, std::vector<Peer>& peers, RaceOutcome* outcome) {
    std::vector<std::string>& problems = outcome->problems;
    std::vector<PeerReport> reports;
    for (const Peer& p : peers) reports.push_back(ReadPeer(p));
    const bool hostKilled = peers[0].killedByUs;
    const PeerReport* reference = nullptr;  // the first survivor's results
    for (const Peer& p : peers) {
        const PeerReport& r = reports[static_cast<size_t>(p.index)];
        char at[32];
        std::snprintf(at, sizeof at, " (at %.1f s)", p.endedAt);
        const std::string who = "peer " + std::to_string(p.index);
        for (const std::string& s : r.sanitizer) problems.push_back(who + ": " + s);
        if (p.hung) {
            problems.push_back(who + " still ran " + std::to_string(static_cast<int>(kGraceSeconds)) +
                               " s past its limit: killed");
            continue;
        }
        if (p.killedByUs) continue;
        if (p.end.killed) {
            problems.push_back(who + " died of signal " + std::to_string(p.end.signal));
            continue;
        }
        const int status = p.end.status;
        if (plan.ending == Ending::Vanish && plan.victim == p.index) {
            if (status != kVanished)
                problems.push_back(who + " was to vanish but exited with " + std::to_string(status) + at);
            continue;
        }
        if (status == kFinished && r.done) {
            if (outcome->firstDoneAt == 0.0 || p.endedAt < outcome->firstDoneAt) outcome->firstDoneAt = p.endedAt;
            if (!reference) reference = &r;
            continue;
        }
        if (hostKilled && status == kSessionLost) {
            if (!r.sessionLost) problems.push_back(who + " exited as having lost the session without saying so");
            continue;
        }
        if (status == kFinished) problems.push_back(who + " exited 0 without its results" + at);
        else if (status == kGaveUp) problems.push_back(who + " gave up at its limit of " + std::to_string(opt_.limit) + " s");
        else if (status == kSessionLost) problems.push_back(who + " lost the session while its host ran" + at);
        else problems.push_back(who + " exited with " + std::to_string(status) + at);
    }
    // Every finisher saw the same places; the host's table holds everyone
    // still there. Without a host the clients' tables may part ways.
    if (hostKilled) return;
    if (!reference) {
        problems.push_back("no peer finished the race");
        return;
    }
    const std::map<int, Result>& ref = reference->results;
    std::vector<int> places;
    for (const auto& [slot, e] : ref) places.push_back(e.place);
    std::sort(places.begin(), places.end());
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i] != static_cast<int>(i + 1)) {
            problems.push_back("the places are not 1 to " + std::to_string(places.size()));
            break;
        }
    for (const Peer& p : peers) {
        const PeerReport& r = reports[static_cast<size_t>(p.index)];
        if (&r == reference || !r.done || p.killedByUs || p.hung) continue;
        const std::string who = "peer " + std::to_string(p.index);
        if (r.results.size() != ref.size()) {
            problems.push_back(who + " has " + std::to_string(r.results.size()) + " results, the first finisher " +
                               std::to_string(ref.size()));
            continue;
        }
        for (const auto& [slot, e] : ref) {
            const auto it = r.results.find(slot);
            if (it == r.results.end() || it->second.place != e.place) {
                problems.push_back(who + " places slot " + std::to_string(slot) + " " +
                                   (it == r.results.end() ? std::string("nowhere") : std::to_string(it->second.place)) +
                                   ", the first finisher " + std::to_string(e.place));
            }
        }
    }
    for (const Peer& p : peers) {
        const PeerReport& r = reports[static_cast<size_t>(p.index)];
        if (r.done && r.ownSlot > 0 && !ref.count(r.ownSlot))
            problems.push_back("peer " + std::to_string(p.index) + "'s own slot " + std::to_string(r.ownSlot) +
                               " is missing from the results");
    }
}

// Resident memory and open files of the peers that ran to their own end,
// against the first race that peer position did so on a link as clean or as
// bad (a bad link's relay holds a socket more per peer it carries).
void Soak::Account(const RacePlan& plan, const std::vector<Peer>& peers, RaceOutcome* outcome) {
    const bool faulty = plan.loss || plan.reorder || plan.duplicate || plan.delay;
    for (const Peer& p : peers) {
        if (p.killedByUs || p.hung || p.end.killed || p.peakRss == 0) continue;
        Holdings& h = held_[faulty][p.index];
        if (h.races == 0) {
            h.firstRss = h.minRss = h.maxRss = p.peakRss;
            h.firstFds = h.minFds = h.maxFds = p.lastFds;
            h.firstPeakFds = h.maxPeakFds = p.peakFds;
        }
        ++h.races;
        h.minRss = std::min(h.minRss, p.peakRss);
        h.maxRss = std::max(h.maxRss, p.peakRss);
        h.minFds = std::min(h.minFds, p.lastFds);
        h.maxFds = std::max(h.maxFds, p.lastFds);
        h.maxPeakFds = std::max(h.maxPeakFds, p.peakFds);
        const std::string who = "peer " + std::to_string(p.index);
        // A peer's memory moves with the traffic it queued; a leak shows as
        // far more than that.
        if (p.peakRss > h.firstRss + h.firstRss / 4 + (16u << 20)) {
            char line[160];
            std::snprintf(line, sizeof line, "%s peaked at %.1f MB resident, %.1f MB in its first race", who.c_str(),
                          Mb(p.peakRss), Mb(h.firstRss));
            outcome->problems.push_back(line);
        }
        // Near its end a peer may already have closed some: only the most
        // held at once is held against it.
        if (p.peakFds > h.firstPeakFds + 4)
            outcome->problems.push_back(who + " had " + std::to_string(p.peakFds) + " files open at once, " +
                                        std::to_string(h.firstPeakFds) + " at most in its first race");
    }
}

int Soak::Run() {
    const Clock::time_point start = Clock::now();
    int32_t failed = 0, passed = 0, clientKills = 0, hostKills = 0, vanishes = 0, faulty = 0;
    std::vector<std::string> failures;
    std::printf("netsoak: %d races of %d peers on %s-%s port %d, speed %g, %d laps, seed %u, limit %d s\n",
                opt_.races, kPeers, Addr(opt_.base).c_str(), Addr(opt_.base + kPeers - 1).c_str(), opt_.port,
                opt_.speed, opt_.laps, opt_.seed, opt_.limit);
    for (int32_t n = 1; n < opt_.from + opt_.races; ++n) {
        const RacePlan plan = PlanRace(opt_, n, rng_);
        if (n < opt_.from) continue;
        const RaceOutcome outcome = RunRace(plan);
        if (raceLength_ == 0.0 && plan.ending == Ending::None) raceLength_ = outcome.firstDoneAt;
        clientKills += plan.ending == Ending::KillClient;
        hostKills += plan.ending == Ending::KillHost;
        vanishes += plan.ending == Ending::Vanish;
        faulty += plan.loss || plan.reorder || plan.duplicate || plan.delay;
        const bool ok = outcome.problems.empty();
        ok ? ++passed : ++failed;
        if (!opt_.quiet || !ok) {
            std::printf("race %3d mode %d  loss %2d reorder %2d dup %2d delay %3d  %-15s", n, plan.mode, plan.loss,
                        plan.reorder, plan.duplicate, plan.delay, EndingName(plan.ending));
            if (plan.victim >= 0) std::printf(" (peer %d)", plan.victim);
            std::printf("  %5.1f s  %s  [peak MB, files: %s]\n", outcome.seconds, ok ? "ok" : "FAILED",
                        outcome.holdings.c_str());
        }
        for (const std::string& p : outcome.problems) {
            std::printf("  problem: %s\n", p.c_str());
            failures.push_back("race " + std::to_string(n) + ": " + p);
        }
        if (!ok) std::printf("  the peers' output: %srace%d-peer*.out/.err\n", opt_.logs.c_str(), n);
        std::fflush(stdout);
    }
    const double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60.0;
    std::printf("\nraces %d in %.1f minutes: %d passed, %d failed\n", opt_.races, minutes, passed, failed);
    std::printf("with faults %d; clients killed %d, hosts killed %d, clients vanished %d\n", faulty, clientKills,
                hostKills, vanishes);
    for (int32_t faulty = 0; faulty < 2; ++faulty)
        for (int32_t i = 0; i < kPeers; ++i) {
            const Holdings& h = held_[faulty][i];
            if (h.races == 0) continue;
            std::printf("peer %d (%s, %s link): peak resident %.1f MB (first race %.1f, smallest %.1f); open files "
                        "near the end %d-%d (first race %d), at most %d at once (first race %d); %d races to its end\n",
                        i, i == 0 ? "host" : "client", faulty ? "bad" : "clean", Mb(h.maxRss), Mb(h.firstRss),
                        Mb(h.minRss), h.minFds, h.maxFds, h.firstFds, h.maxPeakFds, h.firstPeakFds, h.races);
        }
    for (const std::string& f : failures) std::printf("failure: %s\n", f.c_str());
    std::printf("%s\n", failed == 0 ? "netsoak clean" : "netsoak found problems");
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!ParseOptions(argc, argv, &opt)) return Usage();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (opt.peer.empty()) opt.peer = os::ExecutableFolder() + "trelk_netpeer";
    if (opt.port == 0) opt.port = 30000 + 2 * static_cast<int32_t>(std::random_device{}() % 1000);
    const bool ownLogs = opt.logs.empty();
    if (ownLogs) opt.logs = (fs::temp_directory_path() / ("trelk_netsoak." + std::to_string(os::ProcessId()))).string();
    if (opt.logs.back() != '/') opt.logs += '/';
    std::error_code ec;
    fs::create_directories(opt.logs, ec);
    if (ec) {
        std::fprintf(stderr, "trelk_netsoak: cannot make %s: %s\n", opt.logs.c_str(), ec.message().c_str());
        return 2;
    }
    if (!fs::exists(opt.peer)) {
        std::fprintf(stderr, "trelk_netsoak: no peer program at %s\n", opt.peer.c_str());
        return 2;
    }
    Soak soak(opt);
    const int status = soak.Run();
    if (status == 0 && ownLogs) fs::remove_all(opt.logs, ec);
    return status;
}
