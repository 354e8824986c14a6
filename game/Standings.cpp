/*
 * Turns places and scores into points, ratings and listing orders. The sort functions leave the
 * result tables in slot order and write the riders' indices, best first, to ResultOrder; in a
 * network session SortRaceResults also rewrites the places. AwardChampionshipPoints reads
 * ResultOrder, so a sort must come before it, while AwardRacePoints reads the places stored in
 * RaceResults. The run order uses ResultOrder too and replaces any earlier sort. For freestyle,
 * the computer scores and the ratings share one reference value and run length.
 */
#include "game/Standings.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/ConfigRecord.h"
#include "game/Profile.h"
#include "game/Shuffle.h"
#include "net/NetSession.h"
#include "os/Rand.h"
#include "world/WorldList.h"

const int32_t RacePointsTable[3][RACE_SLOTS] = {
    {0, 1, 2, 4, 6, 7, 8, 10},
    {0, 0, 1, 2, 3, 4, 5, 6},
    {0, 0, 0, 1, 1, 2, 2, 3},
};

const int32_t ChampionshipPointsTable[5][RACE_SLOTS] = {
    {0, 5, 10, 20, 30, 35, 40, 50},
    {0, 0, 5, 10, 15, 20, 25, 30},
    {0, 0, 0, 5, 5, 10, 10, 15},
    {0, 0, 0, 0, 0, 5, 5, 10},
    {0, 0, 0, 0, 0, 0, 0, 5},
};

const char* AiNicknames[AI_NICKNAME_COUNT] = {
    "DUSTY", "RAZOR", "MONGO", "TWIST", "BLAZE", "SKIDS", "GRIT", "TURBO", "ROOST", "BERM",
    "WHIP", "SCRUB", "HOLESHOT", "STONEY", "CLUTCH", "SPROCKET", "MUDDY", "FLINT", "RUTS", "GASSER",
    "KNOBBY", "TORQUE", "SLINGER", "DIESEL", "HOOK", "CHAIN", "BANDIT", "ROCKET", "SPIKE", "DOZER",
    "BUZZ", "HAMMER", "LOFTY", "WOLF", "CRASH", "TRIPLE", "NITRO"};

namespace {

// Keeps the field size within 1-8, so n - 1 is a valid column of the points tables even when
// RiderCount is not.
int32_t Riders() { return RiderCount < 1 ? 1 : RiderCount > RACE_SLOTS ? RACE_SLOTS : RiderCount; }

// Order the first RiderCount riders; riders that compare equal keep their order.
void SortOrder(int32_t (*compare)(int32_t, int32_t)) {
    // Starting from the plain index order means that riders who compare equal end up by slot
    // number. Slots past the field keep their own index.
    for (int32_t i = 0; i < RACE_SLOTS; ++i) ResultOrder[i] = i;
    std::stable_sort(ResultOrder, ResultOrder + Riders(), [compare](int32_t a, int32_t b) { return compare(a, b) < 0; });
}

// The callers subtract in 64 bits, so extreme values cannot overflow and flip the order.
int32_t Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int32_t ValidIndex(int32_t i) { return i >= 0 && i < RACE_SLOTS; }

}  // namespace

const char* GetAiNickname(int32_t index) {
    // Wraps any index, negative ones too, into 1-36: 0 gives 1, 35 gives 36, 36 gives 1 again and
    // -1 gives 36. Name 0 is never handed out.
    const int32_t i = 1 + (index % (AI_NICKNAME_COUNT - 1) + (AI_NICKNAME_COUNT - 1)) % (AI_NICKNAME_COUNT - 1);
    return AiNicknames[i];
}

void AwardRacePoints() {
    const int32_t n = Riders();
    for (int32_t i = 0; i < RACE_SLOTS; ++i) {
        // Second place among 4 riders reads row 1, column 3, which is 2, and scores 20.
        const int32_t place = RaceResults[i].place;
        // Places outside the table score nothing.
        RaceResults[i].points = place >= 1 && place <= 3 ? 10 * RacePointsTable[place - 1][n - 1] : 0;
    }
}

void AwardChampionshipPoints() {
    const int32_t n = Riders();
    for (int32_t k = 0; k < n; ++k) {
        const int32_t rider = ResultOrder[k];
        if (!ValidIndex(rider)) continue;
        // The rank k counts here, not the stored place: the winner among 5 riders gets 10 * 30 =
        // 300. The value replaces the old bonus and is not added to the totals here.
        ChampionshipBonus[rider].points = k < 5 ? 10 * ChampionshipPointsTable[k][n - 1] : 0;
    }
}

int32_t CompareRaceResults(int32_t a, int32_t b) {
    const ResultEntry& ra = RaceResults[a];
    const ResultEntry& rb = RaceResults[b];
    const bool na = ra.score == -1, nb = rb.score == -1;
    // A score of -1 sorts behind all other riders whatever the place, and two such riders are
    // equal.
    if (na || nb) return na == nb ? 0 : na ? 1 : -1;
    const int32_t byPlace = Sign(static_cast<int64_t>(ra.place) - rb.place);
    if (byPlace != 0 || GetNetSessionState() == 0) return byPlace;
    // Two riders who finish within the network's delay of each other both
    // claim the place; every peer must order them alike: the faster best lap
    // (one lap is the whole run to the course points), then the player index.
    const int64_t la = ra.bestLap > 0 ? ra.bestLap : INT64_MAX, lb = rb.bestLap > 0 ? rb.bestLap : INT64_MAX;
    if (la != lb) return la < lb ? -1 : 1;
    return Sign(static_cast<int64_t>(ra.playerIndex) - rb.playerIndex);
}

int32_t CompareFreestyleScores(int32_t a, int32_t b) {
    const ResultEntry& ra = RaceResults[a];
    const ResultEntry& rb = RaceResults[b];
    const bool na = ra.score == -1, nb = rb.score == -1;
    if (na || nb) return na == nb ? 0 : na ? 1 : -1;
    return Sign(static_cast<int64_t>(rb.score) - ra.score);
}

int32_t CompareChampionshipPoints(int32_t a, int32_t b) {
    return Sign(static_cast<int64_t>(ChampionshipTotals[b].points) - ChampionshipTotals[a].points);
}

void SortRaceResults() {
    SortOrder(CompareRaceResults);
    // Two riders who both claim place 2 become 2 and 3 here. Race points awarded after this sort
    // then differ from those awarded before it.
    if (GetNetSessionState() != 0)
        for (int32_t i = 0; i < Riders(); ++i) RaceResults[ResultOrder[i]].place = i + 1;
}

void SortFreestyleResults() { SortOrder(CompareFreestyleScores); }
void SortChampionshipStandings() { SortOrder(CompareChampionshipPoints); }

void ShuffleAiNicknames() {
    ShuffleItems(AiNicknames, AI_NICKNAME_COUNT, os::Rand);
    for (ResultEntry* t : {RaceResults, ChampionshipTotals, ChampionshipBonus})
        for (int32_t i = 0; i < RACE_SLOTS; ++i) {
            // Wipes the results, the championship totals and the bonuses, so this must not run in
            // the middle of a championship. Slot 0 is left without a name.
            t[i] = ResultEntry{};
            if (i > 0) SetResultName(t[i], AiNicknames[i]);
        }
}

void ShuffleRunOrder() {
    for (int32_t i = 0; i < RACE_SLOTS; ++i) ResultOrder[i] = i;
    ShuffleItems(ResultOrder, static_cast<size_t>(Riders()), os::Rand);
}

void AssignRandomPlaces() {
    const int32_t n = Riders();
    int32_t places[RACE_SLOTS];
    for (int32_t i = 0; i < RACE_SLOTS; ++i) places[i] = i + 1;
    // The others share places 1..n-1; the local player comes last.
    ShuffleItems(places, static_cast<size_t>(n - 1), os::Rand);
    places[n - 1] = places[0];
    places[0] = n;
    for (int32_t i = 0; i < RACE_SLOTS; ++i) RaceResults[i].place = places[i];
}

double FreestyleReference(const WorldListEntry* world) {
    if (!world) return 1.0;
    const std::string& block = world->description;
    size_t at = 0;
    // Steps over four zero-terminated texts to reach the fifth; a block that ends sooner gives
    // 1.0.
    for (int32_t k = 0; k < 4; ++k) {
        const size_t end = block.find('\0', at);
        if (end == std::string::npos) return 1.0;
        at = end + 1;
    }
    if (at >= block.size()) return 1.0;
    const size_t end = block.find('\0', at);
    const std::string text = block.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const double r = std::strtod(text.c_str(), nullptr);
    // Text that is no number parses as 0 and also falls back to 1.0, so callers can divide by the
    // result.
    return std::isfinite(r) && r > 0.0 ? r : 1.0;
}

int32_t FreestyleRunMinutes() {
    const int32_t m = Config.timeLimit;
    return m < 1 ? 1 : m > RUN_LENGTH_MAX_MINUTES ? RUN_LENGTH_MAX_MINUTES : m;
}

void ComputeAiFreestyleScores(const WorldListEntry* world) {
    const double r = FreestyleReference(world);
    double t = CurrentProfile ? static_cast<double>(GetProfileValue(*CurrentProfile, 17)) : 0.0;
    if (!std::isfinite(t) || t < 0.0) t = 0.0;
    const double k = 1300.0 / r;
    // A larger t raises the base and lowers the exponent, which makes high scores likelier. With t
    // 0 and reference 1, the base is 1300 and the exponent about 33.
    const double base = 2.5 * t + k;
    const double m = FreestyleRunMinutes();
    const double exponent = 1.0 / (0.03 + 0.0002 * t);
    for (int32_t i = 0; i < RACE_SLOTS; ++i) {
        const double u1 = (os::Rand() % 100) / 100.0;
        const double u2 = (os::Rand() % 100) / 100.0;
        const double u3 = (os::Rand() % 100) / 100.0;
        const double a = (5550.0 - base) * std::pow(u1, exponent);
        const double s = base + 900.0 * u2 - 450.0 + a;
        // With base 1300, u1 and u2 at 0.5 and u3 at 0, s is about 1300, and 3 minutes give 3900.
        // The fifth power keeps the deduction small unless u3 is near 1.
        double score = std::trunc(m * (s - (base - 1050.0) * u3 * u3 * u3 * u3 * u3));
        // Limited while still a double, since converting an out-of-range value to int32_t is
        // undefined.
        if (!std::isfinite(score) || score < 0.0) score = 0.0;
        if (score > FREESTYLE_SCORE_MAX) score = FREESTYLE_SCORE_MAX;
        RaceResults[i].score = static_cast<int32_t>(score);
    }
}

int32_t FreestyleRating(int32_t score, double reference, int32_t minutes) {
    if (score <= 0) return 0;
    if (!std::isfinite(reference) || reference <= 0.0) reference = 1.0;
    if (minutes < 1) minutes = 1;
    // A score of 3900 in 3 minutes at reference 1 gives x = 1300; its logarithm, about 7.17, cubed
    // and scaled gives 58.5, so the rating is 58. About 5285 reaches 100, and anything below 1
    // gives 0.
    const double x = static_cast<double>(score) * reference / minutes;
    if (!(x > 0.0) || !std::isfinite(x)) return 0;
    const double l = std::log(x);
    double rating = l * l * l * 0.1587301539245438;
    if (!std::isfinite(rating) || rating < 0.0) rating = 0.0;
    if (rating > 100.0) rating = 100.0;
    return static_cast<int32_t>(rating);
}

void RateFreestyleScores(const WorldListEntry* world) {
    const double r = FreestyleReference(world);
    const int32_t m = FreestyleRunMinutes();
    for (int32_t i = 0; i < RACE_SLOTS; ++i) {
        if (RaceResults[i].score > FREESTYLE_SCORE_MAX) RaceResults[i].score = FREESTYLE_SCORE_MAX;
        // A score of -1 rates 0 like any score that is not positive.
        RaceResults[i].points = FreestyleRating(RaceResults[i].score, r, m);
    }
}
