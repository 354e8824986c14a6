// Points by place and field size, the orders of the result tables, the
// shuffles, and the computer riders' freestyle scores with the rating.
#include "net/NetSession.h"
#include "game/Standings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "base/ConfigRecord.h"
#include "game/Profile.h"
#include "os/Rand.h"
#include "world/WorldList.h"

namespace {

// Drives the scoring, sorting, shuffling and rating functions, which share global tables: a test
// fills RaceResults or ChampionshipTotals and RiderCount, makes a call, then reads back points,
// places or ResultOrder. ResultOrder holds table indexes in finishing order, so a sort must run,
// or the test must fill it by hand, before anything that goes by standing. The fixture gives each
// test blank tables, eight riders and a fixed random seed. Afterwards it restores Config, the
// network state and the profile pointer, since those globals also steer the results and would
// carry over into the next test.
struct StandingsTest : ::testing::Test {
    ConfigRecord savedConfig = Config;
    void SetUp() override {
        for (ResultEntry* t : {RaceResults, ChampionshipTotals, ChampionshipBonus})
            for (int i = 0; i < RACE_SLOTS; ++i) t[i] = ResultEntry{};
        RiderCount = 8;
        // With a fixed seed the shuffle counts come out the same on every run, so the tolerance
        // check cannot fail by chance now and then.
        os::SeedRand(1);
    }
    void TearDown() override {
        Config = savedConfig;
        // A state left at 1 would make SortRaceResults renumber places in later tests.
        NetSession.state = 0;
        // The profile a test points this at is a local of its body and is gone by now.
        CurrentProfile = nullptr;
    }
};

// The award depends on the field as well as the place: first of eight earns 100, first of four 40,
// and a lone rider nothing.
TEST_F(StandingsTest, RacePointsByPlaceAndFieldSize) {
    struct Case {
        int riders;
        std::array<int, 8> expected;  // by place 1-8
    };
    const Case cases[] = {
        {8, {100, 60, 30, 0, 0, 0, 0, 0}}, {3, {20, 10, 0, 0, 0, 0, 0, 0}}, {1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {4, {40, 20, 10, 0, 0, 0, 0, 0}},  {6, {70, 40, 20, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RiderCount = c.riders;
        // All eight slots get a place even in a small field, so places beyond the field are
        // checked for 0 as well. Points are not cleared between cases: place 1 going from 100 to
        // 20 shows that the award overwrites and does not add.
        for (int i = 0; i < RACE_SLOTS; ++i) RaceResults[i].place = i + 1;
        AwardRacePoints();
        for (int i = 0; i < RACE_SLOTS; ++i) EXPECT_EQ(RaceResults[i].points, c.expected[i]) << c.riders << " riders, place " << i + 1;
    }
    // Places outside 1-8 and a field size of 0 or 9 stay inside the table.
    RiderCount = 0;
    RaceResults[0].place = 0;
    RaceResults[1].place = 9;
    RaceResults[2].place = -5;
    AwardRacePoints();
    EXPECT_EQ(RaceResults[0].points, 0);
    EXPECT_EQ(RaceResults[1].points, 0);
    EXPECT_EQ(RaceResults[2].points, 0);
    // Nine riders count as a full field of eight, so place 1 earns 100 again.
    RiderCount = 9;
    RaceResults[0].place = 1;
    AwardRacePoints();
    EXPECT_EQ(RaceResults[0].points, 100);
}

TEST_F(StandingsTest, ChampionshipBonusByFinalStanding) {
    RiderCount = 8;
    // The order is reversed so that standing and table index differ: entry 7 stands first and must
    // get the 500, entry 6 the 300. A bonus given by index would fail here.
    for (int i = 0; i < RACE_SLOTS; ++i) ResultOrder[i] = 7 - i;
    AwardChampionshipPoints();
    const int expected[8] = {500, 300, 150, 100, 50, 0, 0, 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(ChampionshipBonus[7 - k].points, expected[k]) << "standing " << k + 1;
    // Cleared so that the values checked next come from the second call; entry 6 still held 300.
    for (ResultEntry& e : ChampionshipBonus) e.points = 0;
    RiderCount = 2;
    AwardChampionshipPoints();
    EXPECT_EQ(ChampionshipBonus[7].points, 50);
    EXPECT_EQ(ChampionshipBonus[6].points, 0);
}

TEST_F(StandingsTest, OrdersPutRidersWithoutResultLastAndKeepTiesInOrder) {
    RiderCount = 6;
    // Riders 1 and 4 have a score of -1, which means no result. Rider 1 therefore goes behind the
    // others in the race order although its place is 1, and riders 2 and 3, tied on place 2 and on
    // score 50, keep their index order.
    const int places[6] = {3, 1, 2, 2, 5, 4};
    const int scores[6] = {10, -1, 50, 50, -1, 70};
    for (int i = 0; i < 6; ++i) {
        RaceResults[i].place = places[i];
        RaceResults[i].score = scores[i];
    }
    SortRaceResults();
    EXPECT_EQ((std::vector<int>(ResultOrder, ResultOrder + 6)), (std::vector<int>{2, 3, 0, 5, 1, 4}));
    SortFreestyleResults();
    EXPECT_EQ((std::vector<int>(ResultOrder, ResultOrder + 6)), (std::vector<int>{5, 2, 3, 0, 1, 4}));
    // Slots past the six riders hold their own index, so ResultOrder stays a full permutation.
    EXPECT_EQ(ResultOrder[6], 6);
    EXPECT_EQ(ResultOrder[7], 7);
    // Strict weak ordering: irreflexive, asymmetric, -1 against -1 equal.
    for (auto cmp : {CompareRaceResults, CompareFreestyleScores, CompareChampionshipPoints})
        for (int a = 0; a < 6; ++a) {
            EXPECT_EQ(cmp(a, a), 0);
            for (int b = 0; b < 6; ++b) EXPECT_EQ(cmp(a, b) < 0, cmp(b, a) > 0) << a << " " << b;
        }
    // Their places are 1 and 5, yet they compare equal: without a result the place does not count.
    EXPECT_EQ(CompareRaceResults(1, 4), 0);
    // Gives 0, 10, 20, 0, 10, 20, that is three tied pairs, each of which must come out with the
    // lower index first.
    for (int i = 0; i < 6; ++i) ChampionshipTotals[i].points = (i % 3) * 10;
    SortChampionshipStandings();
    EXPECT_EQ((std::vector<int>(ResultOrder, ResultOrder + 6)), (std::vector<int>{2, 5, 1, 4, 0, 3}));
}

// Claimed places 4, 2 and 7 have gaps; the sort closes them to 2, 1 and 3 in the entries
// themselves, not just in ResultOrder.
TEST_F(StandingsTest, NetworkPlayRenumbersPlacesInOrder) {
    RiderCount = 3;
    RaceResults[0].place = 4;
    RaceResults[1].place = 2;
    RaceResults[2].place = 7;
    NetSession.state = 1;
    SortRaceResults();
    EXPECT_EQ(RaceResults[1].place, 1);
    EXPECT_EQ(RaceResults[0].place, 2);
    EXPECT_EQ(RaceResults[2].place, 3);
}

// Two riders who finish within the network's delay both claim a place. Each
// peer lists itself first, and every peer must still give the same order:
// the faster best lap first, then the lower player index.
TEST_F(StandingsTest, NetworkPlayOrdersTiedClaimsAlikeOnEveryPeer) {
    struct Rider {
        int player, place, bestLap;
    };
    // Players 0 and 2 both claim place 1, and 2 wins with 105820 against 107950. Players 4 and 5
    // share place 3 with equal laps, so the index decides; the peer of player 5 lists 5 ahead of
    // 4, which a merely stable sort would keep.
    const std::vector<Rider> riders = {{0, 1, 107950}, {1, 2, 122020}, {2, 1, 105820}, {3, 4, 161210},
                                       {4, 3, 0},      {5, 3, 0}};
    NetSession.state = 1;
    RiderCount = static_cast<int32_t>(riders.size());
    std::vector<int> first;
    for (size_t own = 0; own < riders.size(); ++own) {
        // Entry 0 is the peer's own rider, the others by player index.
        std::vector<Rider> order = {riders[own]};
        for (size_t i = 0; i < riders.size(); ++i)
            if (i != own) order.push_back(riders[i]);
        for (size_t i = 0; i < order.size(); ++i) {
            RaceResults[i] = ResultEntry{};
            RaceResults[i].playerIndex = order[i].player;
            RaceResults[i].place = order[i].place;
            RaceResults[i].bestLap = order[i].bestLap;
        }
        SortRaceResults();
        std::vector<int> players;
        // Entry numbers differ from peer to peer, so the orders are compared by player index.
        for (size_t i = 0; i < order.size(); ++i) players.push_back(RaceResults[ResultOrder[i]].playerIndex);
        if (own == 0) first = players;
        EXPECT_EQ(players, first) << "the peer of player " << own;
    }
    EXPECT_EQ(first, (std::vector<int>{2, 0, 1, 4, 5, 3}));
}

TEST_F(StandingsTest, RandomPlacesPutThePlayerLastAndShareTheRest) {
    for (int n = 1; n <= 8; ++n)
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            os::SeedRand(seed);
            RiderCount = n;
            AssignRandomPlaces();
            EXPECT_EQ(RaceResults[0].place, n);
            std::set<int> others;
            for (int i = 1; i < n; ++i) others.insert(RaceResults[i].place);
            // With n - 1 distinct values, a smallest of 1 and a largest of n - 1, the others hold
            // each place from 1 to n - 1 exactly once.
            EXPECT_EQ(static_cast<int>(others.size()), n - 1);
            if (n > 1) {
                EXPECT_EQ(*others.begin(), 1);
                EXPECT_EQ(*others.rbegin(), n - 1);
            }
        }
    RiderCount = 0;  // held to one rider
    AssignRandomPlaces();
    EXPECT_EQ(RaceResults[0].place, 1);
}

TEST_F(StandingsTest, ShufflesAreNearUniformAndNamesComeFromTheTable) {
    RiderCount = 8;
    int counts[8][8] = {};
    const int runs = 8000;
    for (int r = 0; r < runs; ++r) {
        ShuffleRunOrder();
        for (int i = 0; i < 8; ++i) ++counts[i][ResultOrder[i]];
    }
    // Each rider is expected in each position 8000 / 8 = 1000 times, give or take 200. The spread
    // of such a count is about 30, so a fair shuffle stays well within that.
    for (auto& row : counts)
        for (int c : row) EXPECT_NEAR(c, runs / 8, runs / 8 / 5);

    ShuffleAiNicknames();
    std::set<std::string> names;
    for (ResultEntry* t : {RaceResults, ChampionshipTotals, ChampionshipBonus}) {
        // Entry 0 is the player and gets no nickname. GetAiNickname counts computer riders from 0,
        // hence the i - 1.
        EXPECT_EQ(t[0].name, nullptr);
        for (int i = 1; i < RACE_SLOTS; ++i) {
            ASSERT_NE(t[i].name, nullptr);
            EXPECT_STREQ(t[i].name, AiNicknames[i]);
            EXPECT_STREQ(GetAiNickname(i - 1), AiNicknames[i]);
            names.insert(t[i].name);
        }
    }
    // Seven names from three tables of seven: the tables agree, and no two computer riders share a
    // name.
    EXPECT_EQ(names.size(), 7u);
    std::set<std::string> all(AiNicknames, AiNicknames + AI_NICKNAME_COUNT);
    // The table itself is shuffled in place; it must still hold every name once.
    EXPECT_EQ(all.size(), static_cast<size_t>(AI_NICKNAME_COUNT));
}

WorldListEntry WithDescription(const std::string& block) {
    WorldListEntry w;
    w.description = block;
    return w;
}

TEST_F(StandingsTest, ReferenceValueRunLengthAndDamagedInputs) {
    using namespace std::string_literals;
    struct Case {
        std::string block;
        double r;
    };
    // The value is the fifth zero-terminated string of the block, and anything but a finite
    // positive number gives 1.0. The literals are split before the digits because "\02" would be
    // read as one octal escape, and the s suffix keeps the embedded zeros.
    const Case cases[] = {
        {"a\0b\0c\0d\0" "2.5\0"s, 2.5}, {"a\0b\0c\0d\0" "2.5"s, 2.5}, {"a\0b\0c\0d\0" "x\0"s, 1.0},
        {"a\0b\0c\0"s, 1.0},           {""s, 1.0},                 {"a\0b\0c\0d\0" "0\0"s, 1.0},
        {"a\0b\0c\0d\0" "-3\0"s, 1.0}, {"a\0b\0c\0d\0" "nan\0"s, 1.0}, {"a\0b\0c\0d\0" "inf\0"s, 1.0},
        {"a\0b\0c\0d\0"s, 1.0},
    };
    for (const Case& c : cases) {
        const WorldListEntry w = WithDescription(c.block);
        EXPECT_DOUBLE_EQ(FreestyleReference(&w), c.r) << c.block.size();
    }
    EXPECT_DOUBLE_EQ(FreestyleReference(nullptr), 1.0);
    // The configured limit is held to 1 to 20 minutes.
    const int runs[][2] = {{0, 1}, {-4, 1}, {1, 1}, {7, 7}, {20, 20}, {21, 20}, {INT32_MAX, 20}};
    for (const auto& m : runs) {
        Config.timeLimit = m[0];
        EXPECT_EQ(FreestyleRunMinutes(), m[1]);
    }
}

TEST_F(StandingsTest, RatingsStayInRangeAndGrowWithTheScore) {
    EXPECT_EQ(FreestyleRating(0, 1.0, 1), 0);
    EXPECT_EQ(FreestyleRating(-1, 1.0, 1), 0);
    EXPECT_EQ(FreestyleRating(FREESTYLE_SCORE_MAX, 1.0, 1), 100);
    EXPECT_EQ(FreestyleRating(1, 1.0, 1), 0);  // ln 1 = 0
    // An unusable reference counts as 1.0 and zero minutes as one.
    EXPECT_EQ(FreestyleRating(100, std::nan(""), 0), FreestyleRating(100, 1.0, 1));
    int last = 0;
    for (int s = 1; s < 2000000; s += 997) {
        const int r = FreestyleRating(s, 1.0, 5);
        EXPECT_GE(r, last) << s;
        EXPECT_LE(r, 100);
        last = r;
    }
    // ln(x)^3 / 6.3: x = 5000 gives 98.
    EXPECT_EQ(FreestyleRating(5000, 1.0, 1), static_cast<int>(std::pow(std::log(5000.0), 3) * 0.1587301539245438));

    RiderCount = 3;
    RaceResults[0].score = -1;
    RaceResults[1].score = 5000;
    RaceResults[2].score = 2000000000;
    Config.timeLimit = 1;
    // No world entry means a reference of 1.0, which with the one-minute limit makes rider 1 match
    // the direct call below. The score of rider 2 is cut down in the table itself.
    RateFreestyleScores(nullptr);
    EXPECT_EQ(RaceResults[0].points, 0);
    EXPECT_EQ(RaceResults[0].score, -1);
    EXPECT_EQ(RaceResults[1].points, FreestyleRating(5000, 1.0, 1));
    EXPECT_EQ(RaceResults[2].score, FREESTYLE_SCORE_MAX);
    EXPECT_EQ(RaceResults[2].points, 100);
}

TEST_F(StandingsTest, ComputerScoresAreSeededRepeatableAndRiseWithThePlayersRecord) {
    ProfileRecord profile{};
    InitProfile(profile);
    CurrentProfile = &profile;
    Config.timeLimit = 2;
    // The count is needed because the constructor would otherwise stop at the first zero; 13 is 8
    // bytes of short strings, 4 for the value and the literal's own terminator.
    const WorldListEntry w = WithDescription(std::string("a\0b\0c\0d\0" "1.3\0", 13));
    // Reseeding on each call leaves the profile as the only thing that can change the scores for a
    // given seed.
    auto scores = [&](uint32_t seed) {
        os::SeedRand(seed);
        ComputeAiFreestyleScores(&w);
        std::array<int, 8> s{};
        for (int i = 0; i < 8; ++i) s[i] = RaceResults[i].score;
        return s;
    };
    const auto a = scores(5), b = scores(5);
    EXPECT_EQ(a, b);
    for (int v : a) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, FREESTYLE_SCORE_MAX);
    }
    auto mean = [](const std::array<int, 8>& s) {
        double m = 0;
        for (int v : s) m += v;
        return m / 8;
    };
    double low = 0, high = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) low += mean(scores(seed));
    // Statistics total 17 is the sum of the points cells.
    AddProfileValue(profile, 2, 500.0f);
    ASSERT_GT(GetProfileValue(profile, 17), 0.0f);
    // The same thirty seeds as before, so the rise comes from the record and not from luckier
    // draws.
    for (uint32_t seed = 1; seed <= 30; ++seed) high += mean(scores(seed));
    EXPECT_GT(high, low);

    // A damaged total: negative or not a number counts as none.
    SetProfileValue(profile, 17, -1e30f);
    const auto neg = scores(9);
    SetProfileValue(profile, 17, std::numeric_limits<float>::quiet_NaN());
    const auto nan = scores(9);
    SetProfileValue(profile, 17, 0.0f);
    const auto zero = scores(9);
    for (int i = 0; i < 8; ++i) {
        EXPECT_GE(neg[i], 0);
        EXPECT_GE(nan[i], 0);
    }
    // Total 17 is a sum of other cells, so the test does not count on a direct write reading back;
    // the two runs are compared only if it did.
    if (GetProfileValue(profile, 17) == 0.0f) {
        EXPECT_EQ(nan, zero);
    }
}

}  // namespace
