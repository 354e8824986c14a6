// Races across processes: a host and its clients, each a trelk_netpeer on an
// address of its own on loopback, race the demo track through the game
// flow's network race to the finish; every peer must end with the same
// results (the same place and best lap for every slot).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct PeerRun {
    std::string command;
    std::string output;
    int status = -1;
};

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
    FILE* p = popen((run->command + " 2>/dev/null").c_str(), "r");
    if (!p) return;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) run->output += buffer;
    run->status = pclose(p);
}

// Host on 127.0.0.<base>, clients on the next addresses, all at once; the
// clients at lower paces so the places are clear. The game runs at six
// times real time, so four peers on a loaded machine keep up.
std::vector<PeerRun> RaceAcrossPeers(int players, int mode, int port, int base) {
    std::vector<PeerRun> runs(static_cast<size_t>(players));
    const std::string common = " --port " + std::to_string(port) + " --mode " + std::to_string(mode) + " --limit 240 --speed 6";
    runs[0].command = "./trelk_netpeer host --bind 127.0.0." + std::to_string(base) + " --players " +
                      std::to_string(players) + " --laps 3" + common;
    for (int i = 1; i < players; ++i)
        runs[static_cast<size_t>(i)].command = "./trelk_netpeer join --bind 127.0.0." + std::to_string(base + i) +
                                               " --connect 127.0.0." + std::to_string(base) + " --name Guest" +
                                               std::to_string(i) + " --pace " + std::to_string(85 - 15 * i) + common;
    std::vector<std::thread> threads;
    for (PeerRun& r : runs) {
        threads.emplace_back(Run, &r);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (std::thread& t : threads) t.join();
    return runs;
}

void ExpectSameResults(const std::vector<PeerRun>& runs, size_t players) {
    bool done = false;
    const std::map<int, Result> first = ParseResults(runs[0].output, &done);
    ASSERT_TRUE(done) << runs[0].command << "\n" << runs[0].output;
    ASSERT_EQ(first.size(), players) << runs[0].output;
    std::vector<int> places;
    for (const auto& [slot, r] : first) {
        places.push_back(r.place);
        EXPECT_GT(r.bestLap, 0) << "slot " << slot;
    }
    std::sort(places.begin(), places.end());
    for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], static_cast<int>(i + 1)) << "places 1 to n";
    for (const PeerRun& r : runs) {
        EXPECT_EQ(r.status, 0) << r.command << "\n" << r.output;
        bool peerDone = false;
        EXPECT_EQ(ParseResults(r.output, &peerDone), first) << r.command << "\n" << r.output << "\nhost:\n" << runs[0].output;
        EXPECT_TRUE(peerDone) << r.command;
    }
}

}  // namespace

TEST(NetPeerRace, TwoPlayersRaceThreeLapsToTheSameResults) {
    const auto runs = RaceAcrossPeers(2, 1, 28710, 61);
    ExpectSameResults(runs, 2);
}

TEST(NetPeerRace, FourPlayersRaceThreeLapsToTheSameResults) {
    const auto runs = RaceAcrossPeers(4, 1, 28720, 71);
    ExpectSameResults(runs, 4);
}
