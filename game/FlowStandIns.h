// What the front end, the game flow and the race session call in modules
// this build does not have yet. Each keeps the contract its callers rely on
// and does nothing more; the modules replace them one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/Maths.h"
#include "world/ObjectManager.h"

class RenderDeviceAdapter;
struct RenderContext;
struct RiderEntity;
struct WorldListEntry;

// ---- The race camera director and the fly-over -----------------------------------------------
struct RaceCameraStateRecord {
    int32_t viewMode = 0;      // 0-4
    float chase[3] = {};
    int32_t nextViewRequest = 0;
    int32_t flyoverMs = 0;
};
extern RaceCameraStateRecord RaceCameraState;
// How long the stand-in fly-over circles the track.
constexpr int32_t FLYOVER_STANDIN_MS = 3000;
int32_t UpdateFlyoverCamera(SceneObject* object, uint32_t stepMs, void* data);
int32_t UpdateRaceCamera(SceneObject* object, uint32_t stepMs, void* data);
// The director's next view: (mode + 1) mod 3.
void RequestNextRaceView();

// ---- Sounds: bike engines, rider voices, the event sound bank -----------------------------------
struct FlowSoundCounts {
    int32_t bikeSoundsLoaded = 0;  // LoadBikeSounds minus FreeBikeSounds
    int32_t engineClass = -1;
    int32_t voicesLoaded = 0;
    int32_t eventSoundsLoaded = 0;
};
extern FlowSoundCounts FlowSounds;
int32_t LoadBikeSounds(int32_t count, int32_t engineClass);
void FreeBikeSounds();
void UpdateBikeSounds(int32_t stepMs);
void LoadRiderVoices();
void FreeRiderVoices();
void LoadEventSounds();
void FreeEventSounds();

// ---- Lights, particles, lens flare ------------------------------------------------------------
struct LightDesc {
    Vec3 position;
    Vec3 direction;
    float red, green, blue;
    float intensity;
    int32_t kind;
    float innerRange, outerRange;
    const char* name;
};
struct LightRecord {
    LightDesc desc;
    char name[32];
};
int32_t AddLight(const LightDesc* desc, LightRecord** out);
int32_t RemoveLight(LightRecord* light);
struct FlowEffectCounts {
    int32_t lights = 0;
    int32_t particlePool = 0;    // 0: not loaded
    int32_t particleUpdates = 0;
    int32_t lensFlare = 0;
};
extern FlowEffectCounts FlowEffects;
void LoadParticleSystems(RenderDeviceAdapter* adapter, int32_t poolSize);
void FreeParticleSystems();
void UpdateParticleSystems(int32_t ms);
void DrawParticleSystems(RenderContext* context, RenderDeviceAdapter* adapter);
void LoadLensFlare(RenderDeviceAdapter* adapter);
void ReleaseLensFlare();
void DrawLensFlare(RenderContext* context);

// ---- Rider and bike meshes: nothing to page in ----------------------------------------------------
void PageInRiderModel();
void PageInBikeModel();

// ---- HUD: one line of lap, place and race clock --------------------------------------------------
struct HudStandInRecord {
    int32_t loaded = 0;
    int32_t draws = 0;
    char lastLine[96] = {};
};
extern HudStandInRecord HudStandIn;
void InitRaceOverlays(RenderDeviceAdapter* adapter);
void FreeRaceOverlays();
void DrawRaceHud(RiderEntity** racers, uint32_t racerCount, uint32_t playerRacer, RenderContext* context);

// ---- Track list: the loose world files of the tracks folder ------------------------------------------
// Ids and categories of the demo's track files by name; any other world gets
// an id from 9001 on and category 3.
int32_t BuildWorldList(const char* trackArchivePath, const char* tracksFolder, RenderDeviceAdapter* adapter);
WorldListEntry* AddWorldFileToList(const char* path, RenderDeviceAdapter* adapter);
// The n-th entry of a category; null when none.
WorldListEntry* GetWorldEntryInCategory(int32_t n, uint32_t category);

// ---- Menu choices that the track selection and event list screens make ------------------------------
extern uint32_t SelectedTrackId;
extern uint32_t SelectedTrackCategory;
constexpr int32_t EVENT_LIST_SIZE = 16;
extern int32_t EventList[EVENT_LIST_SIZE];   // world-list indices
extern int32_t EventCount;
extern int32_t SpareTrackList[EVENT_LIST_SIZE];
extern int32_t SpareTrackCount;
extern int32_t ScreenAfterProfile;

// ---- Events, championships and points: names, and orders by place -------------------------------------
void ShuffleAiNicknames();
const char* GetAiNickname(int32_t index);
void SortRaceResults();
void AwardRacePoints();
void SortFreestyleResults();
void RateFreestyleScores(const WorldListEntry* world);
void ComputeAiFreestyleScores(const WorldListEntry* world);
void ShuffleRunOrder();
void AssignRandomPlaces();
void SortChampionshipStandings();
void AwardChampionshipPoints();

// ---- Movies and session clean-up: the calls without the movies ----------------------------------------
struct FlowMovieCounts {
    int32_t gameOver = 0;
    int32_t lastGameOverState = -1;
    int32_t reward = 0;
    int32_t podium = 0;
};
extern FlowMovieCounts FlowMovies;
constexpr int32_t REWARD_MOVIE_COUNT = 13;
constexpr int32_t GAME_OVER_MOVIE_COUNT = 8;
extern const char* RewardMovies[REWARD_MOVIE_COUNT];
extern const char* GameOverMovies[GAME_OVER_MOVIE_COUNT];
void PlayGameOverMovie(int32_t raceResultState);
void PlayRewardMovie();
void PlayPodiumMovie(int32_t place);
void FreeFrontEndTextures();
void ReleaseRaceControls(int32_t all);
// Publishes the profile's bike choice (BikeChoice) for the local entrant.
void FillPlayerRiderSlot();

// ---- The network session's player table and race flags ------------------------------------------------
constexpr int32_t NET_PLAYERS = 8;
constexpr uint8_t GM_READY = 25;
constexpr uint8_t GM_PLAYER_PAUSED = 31;
constexpr uint8_t GM_RACE_PHASE = 22;
struct NetPlayerEntry {
    int32_t inUse = 0;
    int32_t inRace = 0;
    char name[32] = {};
    int32_t settings[8] = {};   // words 0, 1 skin ids; 2 and 7 the bike setup words
};
struct NetPlayerTableRecord {
    NetPlayerEntry players[NET_PLAYERS];
};
extern NetPlayerTableRecord NetPlayers;
void LockPlayerTable();
void UnlockPlayerTable();
extern uint32_t NetTrackId;
extern volatile int32_t StartRequested;
extern volatile int32_t GridReceived;
extern volatile int32_t ReadyFlags[NET_PLAYERS];
// Sends GM_PLAYER_PAUSED (1 paused, 0 going on) to all, guaranteed.
void SendPlayerPaused(int32_t paused);
void SendReady();
void SendStartGrid(int32_t count, const Vec3* points);
void UpdateHostDirectoryEntry();
// How long the network waits sleep (tests make it 0).
extern void (*NetWaitSleep)(uint32_t ms);

// ---- Screens 0, 8, 13 and 16-22 -------------------------------------------------------------------------
constexpr int32_t PAUSE_SCREEN_NUMBER = 8;
struct StandInScreenRecord {
    int32_t choice = 0;
    int32_t held[8] = {};
    int32_t entered = 0;
};
extern StandInScreenRecord StandInScreens;
void InstallStandInScreens();
