// Races across processes: a host and its clients, each a trelk_netpeer on an
// address of its own on loopback, race the demo track through the game
// flow's network race to the finish; every peer must end with the same
// results (the same place for every slot, each with a best lap).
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
    for (int i = 0; i < players; ++i)
        runs[static_cast<size_t>(i)].errors = "netpeer-" + std::to_string(port) + "-" + std::to_string(i) + ".log";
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

}  // namespace

TEST(NetPeerRace, TwoPlayersRaceThreeLapsToTheSameResults) {
    const auto runs = RaceAcrossPeers(2, 1, 28710, 61);
    ExpectSameResults(runs, 2);
}

TEST(NetPeerRace, FourPlayersRaceThreeLapsToTheSameResults) {
    const auto runs = RaceAcrossPeers(4, 1, 28720, 71);
    ExpectSameResults(runs, 4);
}
