/*
 * Runs the program from display mode to exit: GameMain starts the front end, then alternates
 * between the menu loop and a game session until the program ends. A session puts the local player
 * in slot 0 of EntrantTable and runs a single event, a championship or a network race. A race is
 * loaded, run in the message loop and unloaded. Its exit travels in Flow.code, from which GameMain
 * chooses between menus and exit, and its outcome in RaceResultState, which decides on result
 * screens. The menu world and a race world take turns, so one is unloaded before the other loads.
 */
#include "game/GameMain.h"

#include <cstring>
#include <string>

#include "base/AppState.h"
#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "frame/MoviePlayback.h"
#include "game/BikeSetup.h"
#include "game/ControlsScreen.h"
#include "game/FlowMovies.h"
#include "game/EventListScreen.h"
#include "game/Standings.h"
#include "game/FrontEnd.h"
#include "game/GameFlow.h"
#include "game/MainMenu.h"
#include "game/NetRace.h"
#include "game/Menu.h"
#include "game/PerformanceTest.h"
#include "game/Profile.h"
#include "game/RaceSession.h"
#include "sim/SkinSet.h"
#include "sim/BikeSounds.h"
#include "sim/RiderEntity.h"
#include "game/TrackSelect.h"
#include "net/GameDirectory.h"
#include "net/NetSession.h"
#include "net/NetSession.h"
#include "os/Log.h"
#include "platform/Music.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/PlayerInput.h"
#include "sim/RiderEntity.h"
#include "world/AiTrack.h"
#include "world/Camera.h"
#include "world/World.h"
#include "world/WorldList.h"

GameSessionCounts GameSessions;

namespace {

// Cells 0 to 8 hold three values for each of categories 0 to 2: points in category 1 land in cell
// 2 + 3 x 1 = 5. The championship cells from 12 on have no category.
constexpr int32_t kStatRacesStarted = 0;     // + 3 x category
constexpr int32_t kStatPodiums = 1;
constexpr int32_t kStatPoints = 2;
constexpr int32_t kStatChampionships = 12;
constexpr int32_t kStatChampionshipPodiums = 13;
constexpr int32_t kStatChampionshipPoints = 14;
constexpr uint32_t kReadyPollMs = 200;
constexpr uint32_t kGridPollMs = 100;

// Carries values between the steps of a session: bikeClass goes from FillLocalEntrant to
// LoadBikeSounds, and code holds the last race loop's exit for GameMain.
struct FlowState {
    RenderDeviceAdapter* adapter = nullptr;
    int32_t bikeClass = 1;
    int32_t code = 0;
};
FlowState Flow;

void AddStat(int32_t index, float amount) {
    if (CurrentProfile) AddProfileValue(*CurrentProfile, index, amount);
}

void SaveCurrentProfile() {
    if (!CurrentProfile || ProfileFolderFailed) return;
    SaveProfile(*CurrentProfile, GetProfileName(*CurrentProfile));
    ++GameSessions.profileSaves;
}

// The statistics cell of a category, or -1 for category 3 and beyond.
int32_t StatOf(const WorldListEntry* w, int32_t base) {
    return w && w->category <= 2 ? base + 3 * static_cast<int32_t>(w->category) : -1;
}

// Runs a full front-end loop inside the race flow, so the caller goes on only when that loop has
// ended.
void ShowScreen(int32_t screen) {
    GotoScreen(screen);
    FrontEndLoop();
    LeaveScreen();
    ++GameSessions.resultScreens;
}

// Packs the encoded setup into the first six handling words, low byte first: bytes 10 27 00 00
// (hex) give 0x2710, which is 10000. The other six stay 0. NetworkRace reads words 0 and 5 of a
// remote player's setup at the same offsets, 0 and 20.
void SetAppearance(EntrantSlot& e, const BikeSetup& setup) {
    uint8_t bytes[BIKE_SETUP_SIZE];
    EncodeBikeSetup(setup, bytes);
    for (int32_t i = 0; i < 12; ++i) e.handling[i] = 0;
    for (int32_t i = 0; i < 6; ++i) {
        const uint8_t* p = bytes + 4 * i;
        e.handling[i] = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
}

}  // namespace

// Rebuilds slot 0 from scratch, so anything set in it earlier is lost; NetworkRace calls this
// before it copies the slot for the other players. Without a profile the skins keep their defaults
// and the controller is created without one. The bike class is returned and also kept in Flow.
int32_t FillLocalEntrant(int32_t playerIndex, const char* name) {
    EntrantSlot& e = EntrantTable[0];
    e = EntrantSlot{};
    e.name = name;
    e.kind = RIDER_KIND_PLAYER;
    if (CurrentProfile) {
        e.bikeSkin = FindSkinIndex(BikeSkinSet, GetProfileBikeSkin(*CurrentProfile)) & 0xFFFF;
        e.riderSkin = FindSkinIndex(RiderSkinSet, GetProfileRiderSkin(*CurrentProfile)) & 0xFFFF;
    }
    e.riderId = playerIndex;
    e.netSlot = playerIndex;
    e.input = CurrentProfile ? CreateControllerDevice(*CurrentProfile) : CreateControllerDevice();
    FillPlayerRiderSlot();
    BikeSetup setup{};
    Flow.bikeClass = ComputeBikeSetup(setup);
    SetAppearance(e, setup);
    return Flow.bikeClass;
}

namespace {

// One race of a single event or a championship; false when its world could
// not be raced (nothing of it then counts).
bool RunRace(WorldListEntry* w) {
    ShowNextLoadingScreen();
    LoadBikeSounds(Flow.bikeClass);
    bool ran = false;
    if (w) {
        const uint32_t computers = Config.computerRiders < 0 ? 0u : static_cast<uint32_t>(Config.computerRiders);
        if (RaceLoad(Flow.adapter, w, EntrantTable, 1, computers) == 0) {
            RaceRunning = 1;
            ++GameSessions.racesLoaded;
            // The grid is placed after the load because dropping it to the ground needs the race
            // world.
            if (Config.eventMode == 2) {
                int32_t count = 0;
                PickRandomStartGrid(&count);
                DropStartGridToGround(GetStartGrid());
            }
            Flow.code = RunMessageLoop();
            // A freestyle event's other riders are scored without racing:
            // they stay in the results though the run had the player alone.
            if (!(w->category == 2 && Config.eventMode != 2)) RiderCount = static_cast<int32_t>(RaceSession.racerCount);
            // The session's racer count has to be read before this call ends the race.
            RaceUnload(RaceResults);
            RaceRunning = 0;
            if (FrontEnd.menuCamera) SetActiveCamera(FrontEnd.menuCamera);
            ran = true;
        }
    }
    if (!ran) ++GameSessions.racesFailed;
    FreeBikeSounds();
    return ran;
}

// In mode 1 the computer riders of a freestyle event get their scores before the player rides, and
// screen 17 follows the shuffle of the run order.
void FreestylePrelude(WorldListEntry* w) {
    if (!w || w->category != 2 || Config.eventMode != 1) return;
    ComputeAiFreestyleScores(w);
    RateFreestyleScores(w);
    ShuffleRunOrder();
    ShowScreen(17);
}

bool FreestyleTrack(const WorldListEntry* w) { return w && w->category == 2 && Config.eventMode != 2; }

void RaceResultsScreen(WorldListEntry* w) {
    if (FreestyleTrack(w)) {
        RateFreestyleScores(w);
        SortFreestyleResults();
        ShowScreen(18);
    } else {
        SortRaceResults();
        AwardRacePoints();
        ShowScreen(16);
    }
}

// Slot 0 is the player. The podium count rises for any non-zero points; the points are kept in
// tenths, so 250 adds 25.
void AddPodiumAndPoints(const WorldListEntry* w) {
    if (Config.eventMode != 1) return;
    const int32_t podium = StatOf(w, kStatPodiums), points = StatOf(w, kStatPoints);
    if (podium >= 0 && RaceResults[0].points != 0) AddStat(podium, 1.0f);
    if (points >= 0) AddStat(points, static_cast<float>(RaceResults[0].points) / 10.0f);
}

// Called before the race runs, so a retired or failed one is counted too.
void CountRaceStarted(const WorldListEntry* w) {
    if (Config.eventMode != 1) return;
    if (const int32_t s = StatOf(w, kStatRacesStarted); s >= 0) AddStat(s, 1.0f);
}

// Runs one race, on the given world or on the track chosen in the menus. Results appear only for a
// finished mode 1 race from the menus; a direct start skips them. A race that could not run is
// passed to the movie as abandoned. On a quit the movie and screens are skipped, but the profile
// is still saved.
void SingleEvent(WorldListEntry* direct) {
    WorldListEntry* w = direct ? direct : FindWorldById(SelectedTrackId);
    CurrentEvent = w;
    FreestylePrelude(w);
    CountRaceStarted(w);
    const bool ran = RunRace(w);
    if (Flow.code != LOOP_EXIT_QUIT) {
        PlayGameOverMovie(ran ? RaceResultState : RACE_RESULT_ABANDONED);
        if (!direct && ran && RaceResultState == RACE_RESULT_FINISHED && Config.eventMode == 1) {
            RaceResultsScreen(w);
            AddPodiumAndPoints(w);
        }
        GotoScreen(0);
    }
    SaveCurrentProfile();
    ReleaseRaceControls(1);
}

// Runs the listed events in order and adds up their points in ChampionshipTotals. RaceResultState
// steers the loop: finished and retired races lead on to the standings, while an abandoned one
// ends the championship. A quit leaves at once, before that race's points are added. The last
// event awards the bonus points and shows screen 20 instead of 19.
void Championship() {
    AddStat(kStatChampionships, 1.0f);
    RaceResultState = RACE_RESULT_FINISHED;
    const int32_t events = EventCount < 0 ? 0 : EventCount > EventListTotal ? EventListTotal : EventCount;
    for (int32_t i = 0; i < events && RaceResultState != RACE_RESULT_ABANDONED; ++i) {
        RaceResultState = RACE_RESULT_FINISHED;
        WorldListEntry* w = GetWorldEntry(EventList[i]);
        CurrentEvent = w;
        FreestylePrelude(w);
        CountRaceStarted(w);
        if (!RunRace(w)) {
            // A race that never ran gives no results: the championship ends here.
            os::Log(os::LogLevel::Error, "game", "championship event %d could not be raced; the championship ends", i + 1);
            RaceResultState = RACE_RESULT_ABANDONED;
            break;
        }
        if (Flow.code == LOOP_EXIT_QUIT) break;
        const bool last = i == events - 1;
        if (RaceResultState == RACE_RESULT_FINISHED) {
            if (!last) PlayRewardMovie();
            else PlayGameOverMovie(0);
            if (Config.eventMode == 1) RaceResultsScreen(w);
            AddPodiumAndPoints(w);
        }
        // A retired player still needs a result for the standings: in freestyle his score becomes
        // 0, otherwise places are drawn at random before the sorting and the points.
        if (RaceResultState == RACE_RESULT_RETIRED) {
            if (FreestyleTrack(w)) {
                RaceResults[0].score = 0;
                RateFreestyleScores(w);
                SortFreestyleResults();
                ShowScreen(18);
            } else {
                AssignRandomPlaces();
                SortRaceResults();
                AwardRacePoints();
                ShowScreen(16);
            }
        }
        for (int32_t r = 0; r < RiderCount && r < RACE_SLOTS; ++r) ChampionshipTotals[r].points += RaceResults[r].points;
        if (RaceResultState != RACE_RESULT_ABANDONED) {
            SortChampionshipStandings();
            if (last) {
                // ResultOrder maps a standing to a rider, with the player as rider 0: an order
                // starting 3, 0, 5 gives podium 1, which is second place. It is read after
                // SortChampionshipStandings has run.
                int32_t podium = -1;
                for (int32_t k = 0; k < 3 && k < RiderCount; ++k)
                    if (ResultOrder[k] == 0) podium = k;
                AwardChampionshipPoints();
                if (podium >= 0 && ChampionshipBonus[0].points != 0) {
                    PlayPodiumMovie(podium);
                    AddStat(kStatChampionshipPodiums, 1.0f);
                }
                AddStat(kStatChampionshipPoints, static_cast<float>(ChampionshipBonus[0].points) / 10.0f);
                ShowScreen(20);
            } else {
                ShowScreen(19);
            }
        }
    }
    if (Flow.code != LOOP_EXIT_QUIT) GotoScreen(0);
    SaveCurrentProfile();
    ReleaseRaceControls(1);
}

// Local slots count from 1, with 0 for none, hence the GetLocalSlot() - 1 wherever an index is
// needed.
bool StillConnected() { return GetLocalSlot() != 0 && GetNetSessionState() != 0; }

// Waits for a condition between sleeps; false when the connection went or
// the wait ran out. Window events are taken meanwhile.
template <typename Done>
bool NetWait(uint32_t pollMs, Done done) {
    // waited adds up the sleeps, not real time: at 200 ms a wait gives up after 300 sleeps. The
    // connection is tested first, so a condition met after a disconnect still fails.
    for (uint32_t waited = 0;; waited += pollMs) {
        if (!StillConnected()) return false;
        if (done()) return true;
        if (waited >= NET_WAIT_LIMIT_MS) {
            os::Log(os::LogLevel::Warning, "game", "gave up waiting for the other players after %u s", waited / 1000);
            return false;
        }
        PumpWindowEvents();
        RunQueuedNetMessages();
        NetWaitSleep(pollMs);
    }
}

bool RacerOfPlayer(int32_t p) {
    for (const RiderEntity* r : RaceSession.racers)
        if (r && r->riderId == p) return true;
    return false;
}

// Moves the first event to the spare list, kept in ascending order, and makes the next one
// current. Events 7, 3, 9 with spares 2, 5, 8 become 3, 9 and 2, 5, 7, 8. A single remaining event
// is not taken out, so it repeats. When the spare list is full, the event leaves the playlist
// without being added to it.
void AdvancePlaylist() {
    if (EventCount > 1 && NetTrackId != 0) {
        const int32_t first = EventList[0];
        for (int32_t i = 1; i < EventCount; ++i) EventList[i - 1] = EventList[i];
        --EventCount;
        int32_t at = 0;
        while (at < SpareTrackCount && SpareTrackList[at] <= first) ++at;
        if (SpareTrackCount < EventListTotal) {
            for (int32_t i = SpareTrackCount; i > at; --i) SpareTrackList[i] = SpareTrackList[i - 1];
            SpareTrackList[at] = first;
            ++SpareTrackCount;
        }
    }
    if (EventCount > 0)
        if (const WorldListEntry* w = GetWorldEntry(EventList[0])) NetTrackId = w->trackId;
}

// Runs one race of a network session, as host or client. The roster is copied from the player
// table, the world is loaded, and the start is settled by ready messages and, in mode 2, the
// host's grid. The race unloads into ChampionshipTotals, from which RaceResults is then built for
// the players still present.
void NetworkRace() {
    RegisterNetRaceHandlers();
    RaceRunning = 1;
    UpdateHostDirectoryEntry();
    ShowNextLoadingScreen();
    StartRequested = 0;
    bool loaded = false;
    if (StillConnected()) {
        const int32_t local = GetLocalSlot() - 1;
        const char* profileName = CurrentProfile ? GetProfileName(*CurrentProfile) : nullptr;
        // Results of an earlier race (or a racer gone since) must not linger.
        for (ResultEntry& e : ChampionshipTotals) e = ResultEntry{};
        FillLocalEntrant(local, profileName);
        SetResultName(ChampionshipTotals[0], profileName);
        Flow.code = LOOP_EXIT_DONE;
        RaceResultState = RACE_RESULT_FINISHED;
        // Static, because EntrantTable may still point to these names after this function returns.
        static char names[RACE_SLOTS][32];
        NetPlayerInfo* table = LockPlayerTable();
        RiderCount = 1;
        for (int32_t p = 0; p < NET_PLAYERS && RiderCount < RACE_SLOTS; ++p) {
            NetPlayerInfo& pl = table[p];
            if (!pl.inUse || p == local) continue;
            EntrantSlot& e = EntrantTable[RiderCount];
            // The local entry serves as a template; input must then be cleared, or the remote
            // rider would keep the local controller.
            e = EntrantTable[0];
            e.kind = RIDER_KIND_REMOTE;
            e.input = nullptr;
            e.bikeSkin = FindSkinIndex(BikeSkinSet, pl.settings.bikeSkinId) & 0xFFFF;
            e.riderSkin = FindSkinIndex(RiderSkinSet, pl.settings.riderSkinId) & 0xFFFF;
            e.handling[0] = ReadI32LE(pl.settings.setup);
            e.handling[5] = ReadI32LE(pl.settings.setup + 20);
            e.riderId = p;
            e.netSlot = p;
            // The player table may change under the race: the race keeps copies.
            std::snprintf(names[RiderCount], sizeof names[RiderCount], "%s", pl.name);
            e.name = names[RiderCount];
            SetResultName(ChampionshipTotals[RiderCount], names[RiderCount]);
            pl.inRace = 1;
            ++RiderCount;
        }
        UnlockPlayerTable();
        LoadBikeSounds(Flow.bikeClass);
        WorldListEntry* w = nullptr;
        if (NetTrackId != 0) w = FindWorldById(NetTrackId);
        if (!w) ShutdownNetSession();
        CurrentEvent = w;
        RaceResultState = RACE_RESULT_RETIRED;
        if (w && RaceLoad(Flow.adapter, w, EntrantTable, static_cast<uint32_t>(RiderCount), 0) == 0) {
            loaded = true;
            ++GameSessions.racesLoaded;
            RaceResultState = RACE_RESULT_FINISHED;
            const bool host = GetNetSessionState() == 2;
            bool go = StillConnected();
            if (go && !host) {
                SendReady();
                // The host sends its grid without waiting for anyone, so a client can wait for it
                // here.
                if (Config.eventMode == 2) {
                    go = NetWait(kGridPollMs, [] { return GridReceived != 0; });
                    if (go) TakeReceivedStartGrid();
                }
            }
            if (go && host) {
                if (Config.eventMode == 2) {
                    int32_t count = 0;
                    PickRandomStartGrid(&count);
                    DropStartGridToGround(GetStartGrid());
                    for (int32_t i = 0; i < 5 && GetNetSessionState() == 2; ++i) SendStartGrid(Config.raceCount, GetStartGrid());
                }
                go = NetWait(kReadyPollMs, [] {
                    const NetPlayerInfo* table = LockPlayerTable();
                    // A player who joined after the roster was built has no racer here and is not
                    // waited for.
                    bool waiting = false;
                    for (int32_t p = 0; p < NET_PLAYERS; ++p)
                        if (table[p].inUse && p != GetLocalSlot() - 1 && RacerOfPlayer(p) && !ReadyFlags[p])
                            waiting = true;
                    UnlockPlayerTable();
                    return !waiting;
                });
            }
            if (go) {
                Flow.code = RunMessageLoop();
            } else {
                RaceResultState = RACE_RESULT_ABANDONED;
            }
            RaceUnload(ChampionshipTotals);
            if (FrontEnd.menuCamera) SetActiveCamera(FrontEnd.menuCamera);
        } else {
            ++GameSessions.racesFailed;
        }
        RaceRunning = 0;
        UpdateHostDirectoryEntry();
        if (GetNetSessionState() == 2) AdvancePlaylist();
        if (loaded && RaceResultState != RACE_RESULT_ABANDONED && StillConnected()) {
            for (ResultEntry& e : RaceResults) e.score = -1;
            RiderCount = 0;
            const NetPlayerInfo* table = LockPlayerTable();
            for (int32_t p = 0; p < NET_PLAYERS; ++p) {
                if (!(table[p].inUse && table[p].inRace) && p != local) continue;
                for (const ResultEntry& e : ChampionshipTotals) {
                    // Cleared entries hold playerIndex 0 and would match player 0; having neither
                    // place nor name gives them away. The local player's name may be null, so his
                    // entry is exempt.
                    if (e.playerIndex != p || (e.place == 0 && e.name == nullptr && p != local)) continue;
                    RaceResults[RiderCount] = e;
                    // The struct copy still points at the source entry's name buffer; this gives
                    // the row its own.
                    SetResultName(RaceResults[RiderCount], e.name);
                    ++RiderCount;
                    break;
                }
            }
            UnlockPlayerTable();
            if (RiderCount != 0) {
                if (FreestyleTrack(w)) {
                    RateFreestyleScores(w);
                    SortFreestyleResults();
                    ShowScreen(21);
                } else {
                    SortRaceResults();
                    AwardRacePoints();
                    ShowScreen(22);
                }
            }
        }
        FreeBikeSounds();
        ReleaseRaceControls(1);
    }
    RaceRunning = 0;
    if (Flow.code == LOOP_EXIT_QUIT) return;
    // Screen 13 follows while the connection holds and the race was completed or never loaded; an
    // abandoned race or a lost connection leads to screen 0.
    GotoScreen(StillConnected() && loaded && RaceResultState != RACE_RESULT_ABANDONED ? 13 : 0);
    if (StillConnected() && !loaded) GotoScreen(13);
}

void GameSession(WorldListEntry* direct) {
    ++GameSessions.sessions;
    FreeFrontEndTextures();
    for (EntrantSlot& e : EntrantTable) e = EntrantSlot{};
    if (GetNetSessionState() != 0) {
        NetworkRace();
        return;
    }
    ShuffleAiNicknames();
    FillLocalEntrant(0, nullptr);
    // Set before the race: if it cannot be loaded, Flow.code stays as it is here and GameMain
    // returns to the menus.
    Flow.code = LOOP_EXIT_DONE;
    RaceResultState = RACE_RESULT_FINISHED;
    RiderCount = Config.computerRiders + 1;
    if (GameType == GAME_TYPE_CHAMPIONSHIP && !direct) Championship();
    else SingleEvent(direct);
}

// A leading / marks a full path. Any other name is appended to TracksFolder directly, with no
// separator added.
std::string StartupWorldPath(const char* startupWorld) {
    const std::string name = startupWorld;
    return name[0] == '/' ? name : std::string(TracksFolder) + name;
}

void LoadMenuWorld() {
    if (const int32_t status = LoadWorld(MENU_WORLD_FILE, Flow.adapter, nullptr); status != 0) {
        os::Log(os::LogLevel::Warning, "game", "no menu world %s (0x%08X)", MENU_WORLD_FILE, static_cast<uint32_t>(status));
        UnloadWorld();
    }
}

}  // namespace

int32_t GameMain(const char* startupWorld) {
    Flow = FlowState{};
    GameSessions = GameSessionCounts{};
    RaceRunning = 0;
    RegisterNetRaceHandlers();
    if (SetDisplayMode(Config.screenWidth, Config.screenHeight, Config.colourDepth) != 0) {
        const int32_t width = Config.screenWidth, height = Config.screenHeight, depth = Config.colourDepth;
        if (SetDisplayMode(640, 480, 16) != 0) {
            os::Log(os::LogLevel::Error, "game", "no display mode could be set (%d x %d x %d, then 640 x 480 x 16)",
                    width, height, depth);
            return 0;
        }
        os::Log(os::LogLevel::Warning, "game", "the display mode %d x %d x %d could not be set; using 640 x 480 x 16",
                width, height, depth);
        Config.screenWidth = 640;
        Config.screenHeight = 480;
        Config.colourDepth = 16;
    }
    ResizeDisplay(Config.screenWidth, Config.screenHeight);
    Flow.adapter = &gRenderDeviceAdapter;
    // The opening movies wait while the window looks inactive: take its focus in first.
    Frame.checkActivation();
    FrontEndInit(Flow.adapter);
    Frame.checkActivation();

    WorldListEntry* direct = nullptr;
    uint32_t directId = 0;
    if (startupWorld && startupWorld[0]) {
        direct = AddWorldFileToList(StartupWorldPath(startupWorld).c_str(), Flow.adapter);
        // Categories 0, 1 and 2 give game types 1, 2 and 3, and higher ones also give 3, so a
        // direct start is not of the championship type.
        if (!direct) os::Log(os::LogLevel::Error, "game", "no world file %s", startupWorld);
        else GameType = static_cast<int32_t>(direct->category < 3 ? direct->category : 2) + 1;
        if (direct) directId = static_cast<uint32_t>(direct - GetWorldEntry(0));
    }
    LoadMenuWorld();
    // Without its scene (the program's wiring installs it) the test would
    // count nothing and turn every detail down; the field stays set then.
    if (Config.runPerformanceTest && PerformanceTestScene.advanceRider) {
        RunPerformanceAutoDetect();
        if (PerformanceTestScene.saveConfig) PerformanceTestScene.saveConfig();
    }
    if (!direct) {
        GotoScreen(0);
        ScreenAfterProfile = 0;
    }
    StartRequested = 0;

    // One turn is a menu visit, or the direct start, followed by a session. LOOP_EXIT_DONE leads
    // back to the menus; any other code after a session ends the program. A quit from the menus
    // plays the outro, while a quit during a race goes straight to the release.
    for (;;) {
        if (FrontEnd.menuCamera) SetActiveCamera(FrontEnd.menuCamera);
        int32_t code;
        if (!direct) {
            PlayMusicTrack(1, 1);
            code = FrontEndLoop();
            StopMusic();
            SaveCurrentProfile();
        } else {
            code = LOOP_EXIT_START;
            SelectedTrackId = direct->trackId;
            SelectedTrackCategory = direct->category;
        }
        LeaveScreen();
        // The menu world has to go before a race loads its own.
        UnloadWorld();
        if (code == LOOP_EXIT_QUIT) {
            StopMusic();
            PlayFlowMovie(OUTRO_MOVIE);
            FrontEndRelease();
            return 1;
        }
        RaceRunning = 0;
        if (code == LOOP_EXIT_START) {
            // The list may have moved; the direct entry is found again by its place.
            GameSession(direct ? GetWorldEntry(static_cast<int32_t>(directId)) : nullptr);
            code = Flow.code;
        }
        // Cleared so that the race's loop exit does not carry over into the next menu loop.
        AppState.loopExitFlag = 0;
        if (code == LOOP_EXIT_DONE) {
            // A direct start happens once; after it the menus take over.
            if (direct) GotoScreen(0);
            direct = nullptr;
            LoadMenuWorld();
            continue;
        }
        FrontEndRelease();
        return code;
    }
}
