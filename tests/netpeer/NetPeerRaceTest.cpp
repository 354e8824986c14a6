// Races across processes: a host and its clients, each a trelk_netpeer on an
// address of its own on loopback, race the demo track through the game
// flow's network race to the finish; every peer must end with the same
// results (the same place for every slot, each with a best lap), over a
// clean link and a bad one, and when a client or the host drops off.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct PeerRun {
    std::string command;
    std::string errors;  // file of its messages
    std::string output;
    int status = -1;
};

// The peer's own messages that are about the network or the flow, for a failure's report.
std::string Messages(const PeerRun& run) {
    std::string out, line;
    FILE* f = std::fopen(run.errors.c_str(), "r");
    if (!f) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f)) {
        line = buffer;
        if (line.find("netpeer") != std::string::npos || line.find("session") != std::string::npos ||
            line.find("ERROR") != std::string::npos || line.find("game:") != std::string::npos)
            out += line;
    }
    std::fclose(f);
    return out.size() > 4000 ? out.substr(out.size() - 4000) : out;
}

struct Result {
    int place = 0;
    int bestLap = 0;
    bool operator==(const Result&) const = default;
};

// slot -> result, from the lines "result PLACE SLOT BESTLAP".
std::map<int, Result> ParseResults(const std::string& output, bool* done) {
    std::map<int, Result> out;
    std::istringstream in(output);
    std::string word;
    *done = false;
    while (in >> word) {
        if (word == "done") *done = true;
        if (word != "result") continue;
        int place = 0, slot = 0, best = 0;
        in >> place >> slot >> best;
        out[slot] = {place, best};
    }
    return out;
}

void Run(PeerRun* run) {
    FILE* p = popen((run->command + " 2>" + run->errors).c_str(), "r");
    if (!p) return;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) run->output += buffer;
    run->status = pclose(p);
}

// One race: the host on 127.0.0.<base>, clients on the next addresses, all
// at once; the clients at lower paces so the places are clear. The game runs
// at six times real time, so four peers on a loaded machine keep up.
struct RaceSetup {
    int players = 2;
    int mode = 1;
    int port = 0;
    int base = 0;
    std::vector<std::string> extra;  // options of peer i (0 the host)
    int limitSeconds = 240;          // within the test's own time-out
};

std::vector<PeerRun> RaceAcrossPeers(const RaceSetup& setup) {
    const int players = setup.players;
    std::vector<PeerRun> runs(static_cast<size_t>(players));
    const std::string common = " --port " + std::to_string(setup.port) + " --mode " + std::to_string(setup.mode) +
                               " --limit " + std::to_string(setup.limitSeconds) + " --speed 6";
    auto own = [&](int i) {
        return static_cast<size_t>(i) < setup.extra.size() ? " " + setup.extra[static_cast<size_t>(i)] : std::string();
    };
    runs[0].command = "./trelk_netpeer host --bind 127.0.0." + std::to_string(setup.base) + " --players " +
                      std::to_string(players) + " --laps 3" + common + own(0);
    for (int i = 1; i < players; ++i)
        runs[static_cast<size_t>(i)].command = "./trelk_netpeer join --bind 127.0.0." + std::to_string(setup.base + i) +
                                               " --connect 127.0.0." + std::to_string(setup.base) + " --name Guest" +
                                               std::to_string(i) + " --pace " + std::to_string(85 - 15 * i) + common +
                                               own(i);
    for (int i = 0; i < players; ++i)
        runs[static_cast<size_t>(i)].errors = "netpeer-" + std::to_string(setup.port) + "-" + std::to_string(i) + ".log";
    std::vector<std::thread> threads;
    for (PeerRun& r : runs) {
        threads.emplace_back(Run, &r);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (std::thread& t : threads) t.join();
    return runs;
}

std::vector<PeerRun> RaceAcrossPeers(int players, int mode, int port, int base) {
    RaceSetup setup;
    setup.players = players;
    setup.mode = mode;
    setup.port = port;
    setup.base = base;
    return RaceAcrossPeers(setup);
}

// The exit status in pclose's wait status; -1 when the peer did not exit by itself.
// On a link this bad a join can run out of its time on a loaded machine
// and the race never starts; what is tested comes after it, so the players
// try once more, as players would, on ports of their own.
std::vector<PeerRun> RaceOverABadLink(RaceSetup setup) {
    auto runs = RaceAcrossPeers(setup);
    const bool raced = std::any_of(runs.begin(), runs.end(),
                                   [](const PeerRun& r) { return r.output.find("done") != std::string::npos; });
    if (raced) return runs;
    for (const PeerRun& r : runs) std::fprintf(stderr, "no race, again: %s\n%s", r.command.c_str(), Messages(r).c_str());
    setup.port = setup.port >= 31990 ? 30000 : setup.port + 8;
    return RaceAcrossPeers(setup);
}

int ExitStatus(const PeerRun& r) { return r.status >= 0 && (r.status & 0x7F) == 0 ? (r.status >> 8) & 0xFF : -1; }

void ExpectSameResults(const std::vector<PeerRun>& runs, size_t players) {
    bool done = false;
    const std::map<int, Result> first = ParseResults(runs[0].output, &done);
    ASSERT_TRUE(done) << runs[0].command << "\n" << runs[0].output << Messages(runs[0]);
    ASSERT_EQ(first.size(), players) << runs[0].output;
    std::vector<int> places;
    for (const auto& [slot, r] : first) {
        places.push_back(r.place);
        EXPECT_GT(r.bestLap, 0) << "slot " << slot;
    }
    std::sort(places.begin(), places.end());
    for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], static_cast<int>(i + 1)) << "places 1 to n";
    // Places must agree. A best lap comes in a lap message sent five times in
    // one step, which the transport carries in one datagram: a peer that
    // loses it keeps the rider's best lap before, so best laps need only be there.
    for (const PeerRun& r : runs) {
        EXPECT_EQ(r.status, 0) << r.command << "\n" << r.output << Messages(r);
        bool peerDone = false;
        const std::map<int, Result> mine = ParseResults(r.output, &peerDone);
        EXPECT_TRUE(peerDone) << r.command;
        ASSERT_EQ(mine.size(), first.size()) << r.command << "\n" << r.output;
        for (const auto& [slot, result] : first) {
            ASSERT_TRUE(mine.count(slot)) << "slot " << slot << " missing in " << r.command;
            EXPECT_EQ(mine.at(slot).place, result.place) << "slot " << slot << ": " << r.command << "\n" << r.output
                                                         << "\nhost:\n" << runs[0].output;
            EXPECT_GT(mine.at(slot).bestLap, 0) << "slot " << slot << ": " << r.command;
        }
    }
}

// Other trees on this machine may race their peers at the same time: each
// run takes ports of its own.
int RunPort() { return 30000 + 2 * static_cast<int>(std::random_device{}() % 1000); }

}  // namespace

TEST(NetPeerRace, TwoPlayersRaceThreeLapsToTheSameResults) {
    const auto runs = RaceAcrossPeers(2, 1, RunPort(), 61);
    ExpectSameResults(runs, 2);
}

TEST(NetPeerRace, FourPlayersRaceThreeLapsToTheSameResults) {
    const auto runs = RaceAcrossPeers(4, 1, RunPort(), 71);
    ExpectSameResults(runs, 4);
}

// Event mode 2: every rider rides the host's random course points in turn.
// One lap is the whole run, so each rider sends a single lap message: a peer
// that let the rider's state (which carries the lap too) pass for that
// message, or a peer's places worked out from a pose never updated, parted
// the results here.
TEST(NetPeerRace, FourPlayersRaceToTheCoursePointsToTheSameResults) {
    const auto runs = RaceAcrossPeers(4, 2, RunPort(), 81);
    ExpectSameResults(runs, 4);
}

// A bad link between every client and the host (the client's own relay,
// both ways): a fifth of the datagrams lost, some held back, some twice, all
// late. Guaranteed messages still come once and in order, so the race ends
// with the same places everywhere.
std::string BadLink(int seed) {
    return "--loss 20 --reorder 10 --duplicate 10 --delay 150 --fault-seed " + std::to_string(seed);
}

TEST(NetPeerRace, TwoPlayersFinishOverABadLinkWithTheSameResults) {
    RaceSetup setup;
    setup.players = 2;
    setup.port = RunPort();
    setup.base = 91;
    setup.limitSeconds = 190;  // a bad link's guaranteed messages take their time; twice within the time-out
    // Here the host's relay stands in front of its session instead.
    setup.extra = {BadLink(3), ""};
    ExpectSameResults(RaceOverABadLink(setup), 2);
}

TEST(NetPeerRace, FourPlayersFinishOverABadLinkWithTheSameResults) {
    RaceSetup setup;
    setup.players = 4;
    setup.port = RunPort();
    setup.base = 101;
    setup.limitSeconds = 190;  // a bad link's guaranteed messages take their time; twice within the time-out
    setup.extra = {"", BadLink(7), BadLink(11), BadLink(13)};
    ExpectSameResults(RaceOverABadLink(setup), 4);
}

// A client drops off the network mid-race without a word: the host drops it
// once it has been silent long enough, and the others finish without it.
TEST(NetPeerRace, AClientVanishingMidRaceLeavesTheOthersToFinishAlike) {
    RaceSetup setup;
    setup.players = 3;
    setup.port = RunPort();
    setup.base = 111;
    setup.extra = {"", "", "--vanish-after 6"};
    auto runs = RaceAcrossPeers(setup);
    EXPECT_EQ(ExitStatus(runs[2]), 4) << runs[2].command << "\n" << runs[2].output << Messages(runs[2]);
    bool done = false;
    ParseResults(runs[2].output, &done);
    EXPECT_FALSE(done) << "the vanished peer prints no results";
    runs.pop_back();
    ExpectSameResults(runs, 2);
}

// The host drops off mid-race: every client reports the session lost and
// ends within its time limit.
TEST(NetPeerRace, TheHostVanishingMidRaceEndsEveryClientsSession) {
    RaceSetup setup;
    setup.players = 3;
    setup.port = RunPort();
    setup.base = 121;
    setup.extra = {"--vanish-after 6"};
    const auto started = std::chrono::steady_clock::now();
    const auto runs = RaceAcrossPeers(setup);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(ExitStatus(runs[0]), 4) << runs[0].command << "\n" << Messages(runs[0]);
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_EQ(ExitStatus(runs[i]), 3) << runs[i].command << "\n" << runs[i].output << Messages(runs[i]);
        EXPECT_NE(runs[i].output.find("session lost\n"), std::string::npos) << runs[i].output;
        bool done = false;
        ParseResults(runs[i].output, &done);
        EXPECT_FALSE(done) << runs[i].command;
    }
    EXPECT_LT(seconds, 240.0);
}
