// One race, from the loading screen back to the game flow: the race phases,
// the four frame hooks, the countdown, the watched racer, places, and the
// load and unload of everything a race owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/GameFlow.h"
#include "platform/Input.h"

class RenderDeviceAdapter;
class SoundObject;
struct CameraObject;
struct DynamicLight;
struct RenderContext;
struct RiderEntity;
struct SurfaceImage;
struct WorldListEntry;

// RacePhase itself stays with the simulation (sim/RaceGlobals.h), which reads it.
constexpr int32_t RACE_PHASE_LOADED = 1;
constexpr int32_t RACE_PHASE_FLYOVER = 2;
constexpr int32_t RACE_PHASE_COUNTDOWN_WAIT = 3;
constexpr int32_t RACE_PHASE_THREE = 4;
constexpr int32_t RACE_PHASE_GO = 7;
constexpr int32_t RACE_PHASE_RACING = 8;
constexpr int32_t RACE_PHASE_FINISHED = 9;
constexpr int32_t RACE_PHASE_RESULT_WAIT = 10;
constexpr int32_t RACE_PHASE_LEAVE = 11;

constexpr int32_t RACE_KEY_ESC = 0;
constexpr int32_t RACE_KEY_F9 = 1;
constexpr int32_t RACE_KEY_F10 = 2;
constexpr int32_t RACE_KEY_W = 3;
constexpr int32_t RACE_KEY_Q = 4;
constexpr int32_t RACE_KEY_E = 5;
constexpr int32_t RACE_KEY_COUNT = 6;
constexpr int32_t RACE_KEY_BINDING_COUNT = 6;

constexpr uint32_t RACE_REPLAY_BUFFER_BYTES = 1048576;
constexpr uint32_t LOADING_BAR_WIDTH = 496;
constexpr uint32_t LOADING_BAR_HEIGHT = 21;
constexpr int32_t CONFIRM_LEAVE_MS = 5000;
inline constexpr const char* CONFIRM_LEAVE_TEXT = "PRESS ESC AGAIN TO CONFIRM";

struct RaceSessionRecord {
    RenderDeviceAdapter* adapter = nullptr;
    WorldListEntry* event = nullptr;
    RiderEntity* racers[RACE_SLOTS] = {};
    uint32_t racerCount = 0;
    uint32_t playerRacer = 0;
    uint32_t watchedRacer = 0;
    uint32_t gridOrder[RACE_SLOTS] = {};
    CameraObject* camera = nullptr;
    DynamicLight* ambientLight = nullptr;
    DynamicLight* sunLight = nullptr;
    int32_t countdownTexture = 0;
    SoundObject* beepSound = nullptr;
    SoundObject* startSound = nullptr;
    SurfaceImage* loadingPicture = nullptr;
    SurfaceImage* loadingBar = nullptr;
    int32_t countdownTimers[5] = {};  // phases 3-7
    uint32_t endTimer = 0;
    int32_t particleTime = 0;
    int32_t keyFlags[RACE_KEY_COUNT] = {};
    int32_t confirmTimer = 0;
    int32_t hudToggles[2] = {1, 1};
    int32_t keysBound = 0;
    int32_t network = 0;             // 0 single play, 1 client, 2 host: fixed at load
    uint32_t seed = 0;               // of the simulation stream for this race
    uint32_t loadingBarDraws = 0;    // frames the bar was drawn in
    int32_t loadingBarLastWidth = 0;
    int32_t musicTrack = 0;          // last track asked for, 0 none
};
extern RaceSessionRecord RaceSession;
extern KeyBinding RaceKeyBindings[RACE_KEY_BINDING_COUNT];

// The countdown quads of phases 4-7 and the loading screens by world id.
struct CountdownQuadRect {
    float screen[4];
    float texture[4];
};
extern const CountdownQuadRect CountdownQuads[4];
// The loading picture's name for a world id ("generic.bmp" for any other).
const char* RaceThumbnailName(uint32_t worldId);

// Seed of the next race's simulation stream; 0 takes one from the clock.
extern uint32_t NextRaceSeed;

int32_t SetRacePhase(uint32_t phase, int32_t forced);
int32_t RaceLoad(RenderDeviceAdapter* adapter, WorldListEntry* event, EntrantSlot* entrants, uint32_t humanCount,
                 uint32_t computerCount);
void RaceUnload(ResultEntry* results);
int32_t RaceUpdate(int32_t stepMs);
int32_t RaceTick(int32_t stepMs);
int32_t RaceRenderWorld(RenderContext* context);
int32_t RaceRenderOverlay(RenderContext* context);
void LoadingBarProgress(float fraction);
// Places of every racer from laps, progress and final places.
void ComputeRacePositions();
// The music track for a random r (0-32767) and an audio track count: 2 to
// the count, 0 (none) under 2 tracks.
uint32_t RaceMusicTrack(uint32_t trackCount, uint32_t r);
// Clamps the race settings a host may have sent: laps 1-8, minutes 1-20, event mode 0-2.
void ClampRaceSettings();

// Phase and lap messages arrive on the receive thread; they wait here until
// the race's next step takes them on the main thread.
void QueueRaceMessage(const uint8_t* message, size_t size);
void RunQueuedRaceMessages();
size_t QueuedRaceMessageCount();
void ClearRaceMessages();
