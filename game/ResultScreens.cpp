/*
 * Fills and runs the result screens 16 to 22 and the pause screen. InstallResultScreens puts the
 * functions into the Screens table. On entering a result screen its enter function sets the title
 * and builds the whole table as text in ResultText; ResultsScreenDraw then only draws that text,
 * and ResultsScreenUpdate waits for the player to leave. The seven result screens share
 * ResultItems and ResultText, so each enter function has to set both title and table anew.
 */
#include "game/ResultScreens.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/AppState.h"
#include "frame/FrameLoop.h"
#include "game/FrontEnd.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/Profile.h"
#include "game/RaceSession.h"
#include "net/NetSession.h"
#include "platform/LanguageText.h"
#include "platform/SoundObject.h"
#include "world/WorldList.h"

ResultScreenText ResultText;

namespace {

// Item 0 is the title that the enter functions rewrite; ResultsScreenUpdate tests item 1 by its
// index.
MenuItem ResultItems[] = {
    {.type = 22, .x = 30, .y = 19, .labelTextId = 166},
    {.type = 5, .x = 269, .y = 424, .labelTextId = 11},
    {},
};

// PauseScreenUpdate finds these by index, 1 to 6, so a new order here needs the same change there.
MenuItem PauseItems[] = {
    {.type = 22, .x = 28, .y = 18, .labelTextId = 54},
    {.type = 6, .x = 122, .y = 119, .labelTextId = 55},
    {.type = 6, .x = 122, .y = 175, .labelTextId = 56},
    {.type = 6, .x = 122, .y = 233, .labelTextId = 57},
    {.type = 6, .x = 372, .y = 119, .labelTextId = 13},
    {.type = 6, .x = 372, .y = 175, .labelTextId = 14},
    {.type = 6, .x = 372, .y = 233, .labelTextId = 15},
    {},
};

// Characters in ResultText.table without the closing zero; it stays at or below RESULT_TABLE_SIZE
// - 1.
int32_t TableLength = 0;

// Appends to the table; a line that does not fit is cut at the table's end.
void Append(const char* format, ...) {
    if (TableLength >= RESULT_TABLE_SIZE - 1) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(ResultText.table + TableLength, static_cast<size_t>(RESULT_TABLE_SIZE - TableLength),
                                 format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length the full text would have had. With 10 bytes left, a line of 30
    // writes 9 characters and a zero but returns 30, hence the clamp below.
    TableLength += n;
    if (TableLength > RESULT_TABLE_SIZE - 1) TableLength = RESULT_TABLE_SIZE - 1;
}

// "@" and line ends in a name would break the table's lines.
void SafeName(const char* in, char* out, size_t size) {
    // "A@B" comes out as "A*B". A null name gives an empty string; size has to be at least 1 for
    // the closing zero.
    size_t i = 0;
    for (; in && in[i] && i + 1 < size; ++i) out[i] = in[i] == '@' || in[i] == '\r' || in[i] == '\n' ? '*' : in[i];
    out[i] = 0;
}

// An entry without a name takes the current profile's name, or an empty one when no profile is
// set.
void RiderName(const ResultEntry& e, char* out, size_t size) {
    const char* name = e.name ? e.name : CurrentProfile ? GetProfileName(*CurrentProfile) : "";
    SafeName(name, out, size);
}

// Held between 0 and RACE_SLOTS, because the enter functions use it as the bound for reading the
// result arrays.
int32_t Riders() { return RiderCount < 0 ? 0 : RiderCount > RACE_SLOTS ? RACE_SLOTS : RiderCount; }

// An entry outside the slots falls back to slot 0, so the result can index the arrays directly.
int32_t OrderAt(int32_t r) {
    const int32_t i = ResultOrder[r];
    return i >= 0 && i < RACE_SLOTS ? i : 0;
}

// Has to run before the first Append of a screen: it sets the length back to 0, and without that
// the new rows would follow the old table.
void StartTable(int32_t headingId) {
    ResultText.table[0] = 0;
    TableLength = 0;
    ResultText.tableX = RESULT_TABLE_X;
    const char* heading = GetText(headingId);
    Append("%s@@", heading ? heading : "");
}

void BuiltTitle(int32_t textId) {
    char track[RESULT_TITLE_SIZE];
    EventTrackName(track, sizeof track);
    char safe[RESULT_TITLE_SIZE];
    SafeName(track, safe, sizeof safe);
    const char* text = GetText(textId);
    // The title is cut to its field; a longer one is meant to end there.
    if (std::snprintf(ResultText.title, sizeof ResultText.title, "\"%s\" %s", safe, text ? text : "") < 0)
        ResultText.title[0] = '\0';
    // The item points at the shared title buffer, so the text it shows changes with the next
    // BuiltTitle.
    ResultItems[0].text = ResultText.title;
    ResultItems[0].labelTextId = 0;
}

void ChampionshipTitle() {
    // Screen 16's built title would otherwise stay in the shared item.
    ResultItems[0].text = nullptr;
    ResultItems[0].labelTextId = 172;
}

// Times are in milliseconds: 83456 gives 1 minute, 23 seconds and 45 hundredths, the last digit
// being dropped. Zero or less means no lap and shows dashes.
void BestLapText(int32_t t, char* out, size_t size) {
    if (t <= 0)
        std::snprintf(out, size, "--'--\"--");
    else
        std::snprintf(out, size, "%2d'%02d\"%02d", t / 60000, t % 60000 / 1000, t % 1000 / 10);
}

bool Activated(const MenuItem& item) { return (item.state & ITEM_ACTIVATED) != 0; }

void PlayBack() {
    if (SoundObject* s = MenuSounds.back) {
        s->Stop();
        s->SetPlayPosition(0);
        s->Play(0);
    }
}

// Points are kept in tenths: 87 prints as 8.7.
void ScoreText(char* out, size_t size, int32_t score, int32_t points) {
    std::snprintf(out, size, "%9d  %2d.%1d", score, points / 10, (points % 10 + 10) % 10);
}

}  // namespace

// Picks the event's name for the current language. With "Alps", zero, "Alpen", zero, language 1
// gives "Alpen", while language 2 finds nothing after the last zero and falls back to "Alps".
// Without a current event the result is an empty string.
const char* EventTrackName(char* out, int32_t size) {
    if (!out || size <= 0) return out;
    out[0] = 0;
    const WorldListEntry* w = CurrentEvent;
    if (!w) return out;
    const std::string& names = w->name;
    // One name per language, each ended by a zero byte; fewer than the
    // language asks for: the first.
    int32_t language = GetLanguage();
    size_t at = 0;
    for (int32_t k = 0; k < language; ++k) {
        const size_t end = names.find('\0', at);
        if (end == std::string::npos || end + 1 >= names.size()) {
            at = 0;
            break;
        }
        at = end + 1;
    }
    const size_t end = names.find('\0', at);
    const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::snprintf(out, static_cast<size_t>(size), "%s", name.c_str());
    return out;
}

// Rows follow ResultOrder, not the slot numbers. Points are in tenths, and the division by 10
// shows whole points only.
void RaceResultsEnter() {
    BuiltTitle(166);
    StartTable(169);
    for (int32_t r = 0; r < Riders(); ++r) {
        const ResultEntry& e = RaceResults[OrderAt(r)];
        char name[RIDER_NAME_SIZE], lap[24];
        RiderName(e, name, sizeof name);
        BestLapText(e.bestLap, lap, sizeof lap);
        Append(" %d  %-16s   %2d   %-8s@@", e.place, name, e.points / 10, lap);
    }
}

void FreestyleRoundEnter() {
    BuiltTitle(167);
    StartTable(170);
    bool ridden = true;
    for (int32_t r = 0; r < Riders(); ++r) {
        const int32_t i = OrderAt(r);
        const ResultEntry& e = RaceResults[i];
        // The local player and everyone after have not ridden yet.
        if (i == 0) ridden = false;
        char name[RIDER_NAME_SIZE], part[40];
        RiderName(e, name, sizeof name);
        if (ridden)
            ScoreText(part, sizeof part, e.score, e.points);
        else
            std::snprintf(part, sizeof part, "---------   -.-");
        Append("%-16s   %s@@", name, part);
    }
}

void FreestyleResultsEnter() {
    BuiltTitle(168);
    StartTable(170);
    for (int32_t r = 0; r < Riders(); ++r) {
        const ResultEntry& e = RaceResults[OrderAt(r)];
        char name[RIDER_NAME_SIZE], part[40];
        RiderName(e, name, sizeof name);
        ScoreText(part, sizeof part, e.score, e.points);
        Append("%-16s   %s@@", name, part);
    }
}

// Names come from ChampionshipBonus and totals from ChampionshipTotals, both read at the same
// slot. The bonus column shows question marks here; ChampionshipFinalEnter fills it in.
void ChampionshipStandingsEnter() {
    ChampionshipTitle();
    StartTable(176);
    for (int32_t r = 0; r < Riders(); ++r) {
        const int32_t i = OrderAt(r);
        char name[RIDER_NAME_SIZE], part[40];
        RiderName(ChampionshipBonus[i], name, sizeof name);
        const int32_t t = ChampionshipTotals[i].points;
        std::snprintf(part, sizeof part, "%3d.%1d      ??", t / 10, (t % 10 + 10) % 10);
        Append("%-16s   %s@@", name, part);
    }
}

void ChampionshipFinalEnter() {
    ChampionshipTitle();
    StartTable(176);
    for (int32_t r = 0; r < Riders(); ++r) {
        const int32_t i = OrderAt(r);
        char name[RIDER_NAME_SIZE], part[40];
        RiderName(ChampionshipBonus[i], name, sizeof name);
        const int32_t t = ChampionshipTotals[i].points;
        std::snprintf(part, sizeof part, "%3d.%1d      %2d", t / 10, (t % 10 + 10) % 10, ChampionshipBonus[i].points / 10);
        Append("%-16s   %s@@", name, part);
    }
}

void ResultsScreenDraw(RenderContext* context) {
    DrawFontText(context, ResultText.tableX, 90, ResultText.table, 3, 0, 50);
}

void ResultsScreenUpdate(int32_t) {
    const bool network = GetNetSessionState() != 0;
    // StartRequested ends the screen only in a network session; the item and the return key work
    // in both.
    if (!Activated(ResultItems[1]) && !MenuKeyFlags[MENU_KEY_RETURN] && !(network && StartRequested)) return;
    // The key flag and the activated bit are taken here, so one press does not act again on a
    // later update.
    MenuKeyFlags[MENU_KEY_RETURN] = 0;
    ResultItems[1].state &= ~ITEM_ACTIVATED;
    PlayBack();
    // A network race keeps the profile as it was; single play saves it
    // when the profiles folder is there.
    if (!network && CurrentProfile && !ProfileFolderFailed) SaveProfile(*CurrentProfile, GetProfileName(*CurrentProfile));
    RequestLoopExit(LOOP_EXIT_DONE);
}

// Sets up the items for the session on every update, then acts on at most one of them. Items 2 and
// 3 depend on the net state: 0 shows item 3 only in a championship, 2 shows both, and other values
// hide item 2.
void PauseScreenUpdate(int32_t) {
    const int32_t net = GetNetSessionState();
    const bool host = net == 2;
    if (net == 0) {
        PauseItems[2].flags &= ~ITEM_HIDDEN;
        if (GameType == GAME_TYPE_CHAMPIONSHIP)
            PauseItems[3].flags &= ~ITEM_HIDDEN;
        else
            PauseItems[3].flags |= ITEM_HIDDEN;
        PauseItems[3].labelTextId = 57;
    } else if (!host) {
        PauseItems[2].flags |= ITEM_HIDDEN;
        PauseItems[3].flags &= ~ITEM_HIDDEN;
        PauseItems[3].labelTextId = 3;
    } else {
        PauseItems[2].flags &= ~ITEM_HIDDEN;
        PauseItems[3].flags &= ~ITEM_HIDDEN;
        PauseItems[3].labelTextId = 3;
    }
    // A hidden item does not act even if its activated bit is set; a visible one gives up the bit,
    // so each activation counts once.
    auto take = [](int32_t i) {
        if ((PauseItems[i].flags & ITEM_HIDDEN) || !Activated(PauseItems[i])) return false;
        PauseItems[i].state &= ~ITEM_ACTIVATED;
        return true;
    };
    if (take(1) || MenuKeyFlags[MENU_KEY_RETURN] || MenuKeyFlags[MENU_KEY_ESC]) {
        MenuKeyFlags[MENU_KEY_RETURN] = 0;
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        RequestLoopExit(LOOP_EXIT_START);
    } else if (take(2)) {
        SetRacePhase(RACE_PHASE_LEAVE, 0);
        // Only single play marks the race as retired here; in a network session RaceResultState
        // stays as it is.
        if (net == 0) RaceResultState = RACE_RESULT_RETIRED;
        RequestLoopExit(LOOP_EXIT_DONE);
    } else if (take(3)) {
        RaceResultState = RACE_RESULT_ABANDONED;
        RequestLoopExit(LOOP_EXIT_DONE);
    } else if (take(4)) {
        GotoScreen(2);
    } else if (take(5)) {
        GotoScreen(3);
    } else if (take(6)) {
        GotoScreen(4);
    }
}

void InstallResultScreens() {
    void (*const enters[7])() = {RaceResultsEnter,          FreestyleRoundEnter,    FreestyleResultsEnter,
                                 ChampionshipStandingsEnter, ChampionshipFinalEnter, FreestyleResultsEnter,
                                 RaceResultsEnter};
    // Screen s takes enters[s - 16]: 16 and 22 show race results, 18 and 21 freestyle results, and
    // 17, 19 and 20 have a function of their own.
    for (int32_t s = 16; s <= 22; ++s) {
        Screens[s].items = ResultItems;
        Screens[s].enter = enters[s - 16];
        Screens[s].draw = ResultsScreenDraw;
        Screens[s].update = ResultsScreenUpdate;
        Screens[s].leave = nullptr;
    }
    Screens[PAUSE_SCREEN].items = PauseItems;
    Screens[PAUSE_SCREEN].update = PauseScreenUpdate;
    Screens[PAUSE_SCREEN].draw = nullptr;
    Screens[PAUSE_SCREEN].enter = nullptr;
}
