// The kit's soak world and its rounds: three authentication servers, three
// plain directory servers and one answering through authenticated sockets, all
// on loopback, with the kit's sockets behind the fault-injecting table. Each
// round switches one fault mode on, drives the kit's calls (logins, adding,
// renewing, publishing and removing an entry, listings, single reads, the
// game's host and browse threads) and notes every status against the one the
// mode leads to, under the hang watch.
#pragma once

#include "BoreaApi/IPSocket.h"
#include "tools/kitsoak/HangWatch.h"
#include "tools/kitsoak/Tally.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kitsoak {

struct Round {
    std::string name;
    std::function<void()> run;
};

class SoakWorld {
public:
    SoakWorld(HangWatch& watch, Tally& tally);
    ~SoakWorld();
    SoakWorld(const SoakWorld&) = delete;
    SoakWorld& operator=(const SoakWorld&) = delete;

    // Keys, servers and the logged-in identities; false when any fails.
    bool Start();
    void Stop();
    std::vector<Round> Rounds();
    // Waits until the kit holds no socket; false when some stays.
    bool KitSocketsGone(uint32_t waitMs);
    // The test servers' logs forgotten: they are the fixture's, not the kit's memory.
    void ForgetServerLogs();
    // What the kit holds, for a report.
    std::string KitSockets();

    struct World;

private:
    HangWatch& watch_;
    Tally& tally_;
    std::unique_ptr<World> w_;
};

}  // namespace kitsoak
