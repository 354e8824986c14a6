/*
 * Runs one race from loading to results. RaceLoad fills the shared RaceSession record, installs
 * four frame-loop hooks and starts the phase sequence. From then on the loop drives everything:
 * RaceUpdate before a simulation step, RaceTick after it, the world and overlay draws around
 * rendering. RacePhase decides what a step does, and SetRacePhase is the usual way to change it,
 * because it also informs the other machines in a network race. Messages from the receive thread
 * wait in a locked queue until RaceUpdate applies them. RaceUnload must follow a successful
 * RaceLoad, while a failed one cleans up after itself.
 */
#include "game/RaceSession.h"

#include "sim/StuntState.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/AppState.h"
#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/Standings.h"
#include "game/FrontEnd.h"
#include "game/FrontEndCalls.h"
#include "game/RaceHud.h"
#include "game/ReplayBuffer.h"
#include "game/Shuffle.h"
#include "sim/SkinSet.h"
#include "net/NetSession.h"
#include "net/NetSession.h"
#include "os/Clock.h"
#include "os/Log.h"
#include "os/Rand.h"
#include "os/Services.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "platform/Music.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/SurfaceImage.h"
#include "sim/BikeBody.h"
#include "sim/LapTimes.h"
#include "sim/PlayerInput.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderControllers.h"
#include "sim/SimRandom.h"
#include "render/DynamicLights.h"
#include "render/LensFlare.h"
#include "render/ParticleSystems.h"
#include "render/RaceEffects.h"
#include "sim/BikeModel.h"
#include "sim/BikeSounds.h"
#include "sim/RaceCamera.h"
#include "sim/RiderModel.h"
#include "sim/RiderVoices.h"
#include "world/AiTrack.h"
#include "world/EventSounds.h"
#include "world/RaceLights.h"
#include "world/Camera.h"
#include "world/TrackInfo.h"
#include "world/World.h"
#include "world/WorldList.h"
#include "world/WorldObjects.h"

RaceSessionRecord RaceSession;
// Zero makes RaceLoad take a seed from the clock. Any other value is used as it is, so the same
// value seeds SimRand the same way again.
uint32_t NextRaceSeed = 0;

// The targets point straight into RaceSession.keyFlags. RaceLoad resets the record by assignment,
// so these addresses stay valid from race to race. Whoever acts on a flag sets it back to 0,
// otherwise one press would be handled again on the next step or frame.
KeyBinding RaceKeyBindings[RACE_KEY_BINDING_COUNT] = {
    {7, KeyTarget(&RaceSession.keyFlags[RACE_KEY_F9]), 67},
    {7, KeyTarget(&RaceSession.keyFlags[RACE_KEY_F10]), 68},
    {3, KeyTarget(&RaceSession.keyFlags[RACE_KEY_ESC]), 1},
    {3, KeyTarget(&RaceSession.keyFlags[RACE_KEY_W]), 17},
    {3, KeyTarget(&RaceSession.keyFlags[RACE_KEY_Q]), 16},
    {3, KeyTarget(&RaceSession.keyFlags[RACE_KEY_E]), 18},
};

// Indexed by phase minus 4, so the order must follow phases 4 to 7. The first four numbers are
// screen edges as fractions of the picture: 0.375 to 0.625 covers x 240 to 400 on a 640 wide
// screen. The other four cut the matching figure out of the texture. The last entry has a larger
// box, x 200 to 440.
const CountdownQuadRect CountdownQuads[4] = {
    {{0.375f, 0.375f, 0.625f, 0.625f}, {0.05859375f, 0.015625f, 0.33203125f, 0.44921875f}},
    {{0.375f, 0.375f, 0.625f, 0.625f}, {0.35546875f, 0.01953125f, 0.625f, 0.4453125f}},
    {{0.375f, 0.375f, 0.625f, 0.625f}, {0.671875f, 0.01171875f, 0.90234375f, 0.4453125f}},
    {{0.3125f, 0.25f, 0.6875f, 0.70833333f}, {0.0859375f, 0.47265625f, 0.89453125f, 0.9765625f}},
};

namespace {

struct Thumbnail {
    uint32_t id;
    const char* file;
};
// Searched from front to back by RaceThumbnailName. The ids have gaps, and an id without an entry
// gets the generic picture, so a new track works before it has a row here.
constexpr Thumbnail kThumbnails[] = {
    {1001, "mx_forest.bmp"},   {1002, "mx_mud.bmp"},       {1003, "mx_ice.bmp"},      {1004, "mx_desert.bmp"},
    {1005, "mx_volcano.bmp"},  {1006, "mx_quarry.bmp"},    {1007, "mx_mount.bmp"},    {1008, "mx_fantasy.bmp"},
    {1009, "mx_hell.bmp"},     {2002, "sx_6.bmp"},         {2003, "sx_3.bmp"},        {2004, "sx_4.bmp"},
    {2005, "sx_8.bmp"},        {2006, "sx_9.bmp"},         {2007, "sx_10.bmp"},       {2008, "sx_1.bmp"},
    {3001, "fs_flatlands.bmp"}, {3002, "fs_badlands.bmp"}, {3003, "fs_ice.bmp"},      {3004, "fs_oasis.bmp"},
    {3005, "fs_underworld.bmp"}, {3006, "fs_quake.bmp"},   {3007, "fs_paris.bmp"},    {4001, "fs_high.bmp"},
    {4002, "fs_wall.bmp"},     {4003, "fs_babel.bmp"},
};

// Indexed by the language number. Entry 0 is null because that language has no overlay, so the
// index must be checked before the entry is formatted into a path.
constexpr const char* kLanguageOverlayFolders[4] = {nullptr, "FrontEnd\\LoadSpanish\\", "FrontEnd\\LoadFrench\\",
                                                    "FrontEnd\\LoadGermain\\"};
constexpr float kCountdownDepth = 0.00001f;
// Row of the loading picture, in pixels, where the translated strip is pasted.
constexpr int32_t kOverlayY = 333;

// Receive-thread messages for the main thread.
std::mutex MessageLock;
// Guarded by MessageLock. Each entry is a private copy of one message, so the receive buffer can
// be reused as soon as QueueRaceMessage returns.
std::vector<std::vector<uint8_t>> MessageQueue;
constexpr size_t kMessageQueueLimit = 256;

// RaceSession.network is 0 for a race on one machine, 2 for the host and 1 for a machine that
// follows the host's phases.
bool SinglePlay() { return RaceSession.network == 0; }
bool IsHost() { return RaceSession.network == 2; }

// Some handling words of an entrant hold the bits of a float. Copying the bytes keeps the bits as
// they are, where a cast would convert the number and a pointer cast would break the aliasing
// rules.
float FloatOfWord(int32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}
int32_t WordOfFloat(float f) {
    int32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// The race's phase changes and their sounds, on the main thread.
void ApplyRacePhase(uint32_t phase) {
    RacePhase = static_cast<int32_t>(phase);
    // Phases 4, 5 and 6 share the beep and 7 has the start sound; the others are silent. RaceLoad
    // enters its first phase before these sounds are loaded, which works because phases 1 and 3
    // need none.
    SoundObject* sound = phase >= 4 && phase <= 6 ? RaceSession.beepSound : phase == 7 ? RaceSession.startSound : nullptr;
    if (!sound) return;
    // Elements 12 to 14 of the matrix are the camera's position. Placing the sound there makes it
    // come from the viewer and not from some spot on the track. If the matrix can't be read, the
    // sound keeps its last position.
    if (RaceSession.camera && RaceSession.camera->object) {
        float m[16];
        if (GetSceneObjectMatrix(RaceSession.camera->object, m) == 0) sound->SetPosition({m[12], m[13], m[14]});
    }
    // The same beep serves three phases in a row, so it is stopped and rewound first. Otherwise a
    // beep still sounding could swallow the next one.
    sound->Stop();
    sound->SetPlayPosition(0);
    sound->Play(0);
}

// Turns a racer into a computer rider in place, keeping its entity, slot and times. With hold it
// is also put back to waiting as before the start. That lasts only if the caller leaves the racing
// phase too, since RaceUpdate clears beforeStart for everyone on each racing step.
void HandOverToComputer(RiderEntity* racer, bool hold) {
    BikeBody* b = racer->body;
    if (!b) return;
    b->kind = BODY_COMPUTER;
    b->handling.controlScheme = 0;
    if (racer->object) SetSceneObjectBehaviour(racer->object, UpdateAiRider);
    if (hold) b->beforeStart = 1;
}

// Clears both pointers, so a second call does nothing. RaceLoad calls it when the bar is full, and
// ReleaseRaceContent calls it again for a load that failed halfway.
void ReleaseLoadingImages() {
    RenderDeviceAdapter* a = RaceSession.adapter;
    if (a && RaceSession.loadingPicture) a->ReleaseSurfaceImage(RaceSession.loadingPicture);
    if (a && RaceSession.loadingBar) a->ReleaseSurfaceImage(RaceSession.loadingBar);
    RaceSession.loadingPicture = RaceSession.loadingBar = nullptr;
}

// Draws the whole loading screen anew and presents it at once, because LoadWorld is still busy and
// no frame loop is drawing. Width is the filled part of the bar in pixels; at 0 only the picture
// shows.
void DrawLoadingFrame(int32_t width) {
    RenderDeviceAdapter* a = RaceSession.adapter;
    if (!a) return;
    if (RaceSession.loadingPicture) a->BlitSurfaceImageScaled(RaceSession.loadingPicture, nullptr, nullptr);
    if (RaceSession.loadingBar && width > 0) {
        const SurfaceRect source = {0, 0, width, static_cast<int32_t>(LOADING_BAR_HEIGHT)};
        // Fractions of a 640 by 480 screen, with the bar starting at x 72, y 433. The right edge
        // moves with the width cut from the source, so the bar is uncovered and not stretched:
        // width 100 ends at 172 / 640 = 0.26875.
        const float dest[4] = {72.0f / 640.0f, 433.0f / 480.0f, static_cast<float>(width + 72) / 640.0f, 454.0f / 480.0f};
        a->BlitSurfaceImageScaled(RaceSession.loadingBar, &source, dest);
    }
    ++RaceSession.loadingBarDraws;
    RaceSession.loadingBarLastWidth = width;
    a->PresentFrame();
}

// RaceSession.adapter must already be set to the same adapter, since the DrawLoadingFrame call at
// the end reads it from there. A bitmap that isn't found is left out and loading goes on without
// it.
void LoadLoadingScreen(RenderDeviceAdapter* adapter, uint32_t worldId) {
    const char* name = RaceThumbnailName(worldId);
    char path[128];
    std::snprintf(path, sizeof path, "FrontEnd\\Loading\\%s", name);
    if (ImageBuffer* image = LoadCachedBitmap(path)) RaceSession.loadingPicture = adapter->CreateSurfaceImage(image);
    if (ImageBuffer* bar = LoadCachedBitmap("FrontEnd\\Loading bar.bmp")) RaceSession.loadingBar = adapter->CreateSurfaceImage(bar);
    const int32_t language = GetLanguage();
    if (RaceSession.loadingPicture && language >= 1 && language <= 3) {
        std::snprintf(path, sizeof path, "%s%s", kLanguageOverlayFolders[language], name);
        if (ImageBuffer* overlay = LoadCachedBitmap(path)) {
            if (SurfaceImage* o = adapter->CreateSurfaceImage(overlay)) {
                // Clipped to the picture: an overlay taller than the space below y 333 is cut.
                const int32_t h = RaceSession.loadingPicture->height - kOverlayY;
                // A picture 480 rows high leaves 480 - 333 = 147 rows, so an overlay of 200 rows
                // loses its last 53. A picture of 333 rows or fewer has no room, and nothing is
                // pasted.
                if (h > 0) {
                    const int32_t w = o->width < RaceSession.loadingPicture->width ? o->width : RaceSession.loadingPicture->width;
                    const int32_t oh = o->height < h ? o->height : h;
                    const SurfaceRect source = {0, 0, w, oh};
                    const SurfaceRect dest = {0, kOverlayY, w, kOverlayY + oh};
                    adapter->BlitSurfaceImage(o, &source, RaceSession.loadingPicture, &dest);
                }
                // The overlay's pixels are now part of the loading picture, so its own surface can
                // go.
                adapter->ReleaseSurfaceImage(o);
            }
        }
    }
    DrawLoadingFrame(0);
}

// A skin index no racer so far has, while the set has enough; repeats when
// it has fewer skins than racers, 0 when it has none.
int32_t DrawSkin(const SkinSet& set, bool bike) {
    const int32_t count = GetSkinCount(set);
    if (count <= 0) return 0;
    int32_t used = 0;
    for (RiderEntity* r : RaceSession.racers) used += r ? 1 : 0;
    for (;;) {
        const int32_t s = os::Rand() % count;
        // Checked before the search, because with as many racers as skins there may be no free one
        // and the loop would not end. With fewer racers than skins at least one is free: 3 racers
        // can hold at most 3 of 5 skins, and drawing goes on until a free one turns up.
        if (used >= count) return s;
        bool taken = false;
        for (RiderEntity* r : RaceSession.racers) {
            if (!r) continue;
            // The bike skin is kept on the racer, the rider skin on its model. A racer without a
            // model counts as -1, which matches no drawn skin.
            const int32_t have = bike ? r->bikeSkin : (r->model ? r->model->skin : -1);
            if (have == s) taken = true;
        }
        if (!taken) return s;
    }
}

// Takes the lowest free slot. On false the racer was not stored and still belongs to the caller;
// RaceLoad limits its counts to RACE_SLOTS so that this doesn't arise.
bool AddRacer(RiderEntity* racer) {
    for (RiderEntity*& slot : RaceSession.racers) {
        if (!slot) {
            slot = racer;
            ++RaceSession.racerCount;
            return true;
        }
    }
    return false;
}

// Releases what surrounds the race but leaves the racers and the world alone, so RaceUnload can
// still read the results afterwards. Pointers and flags are cleared as it goes, so it also copes
// with a race that was only partly set up.
void ReleaseRaceSetUp() {
    StopMusic();
    delete RaceSession.startSound;
    delete RaceSession.beepSound;
    RaceSession.startSound = RaceSession.beepSound = nullptr;
    ReleaseLensFlare();
    if (RaceSession.ambientLight) RemoveLight(RaceSession.ambientLight);
    if (RaceSession.sunLight) RemoveLight(RaceSession.sunLight);
    RaceSession.ambientLight = RaceSession.sunLight = nullptr;
    if (RaceSession.countdownTexture && RaceSession.adapter) RaceSession.adapter->ReleaseTexture(RaceSession.countdownTexture);
    RaceSession.countdownTexture = 0;
    // The hooks go before the camera and, in both callers, before the racers and the world, so
    // that no step or frame can reach something already freed.
    SetPreStepHook(nullptr);
    SetPostStepHook(nullptr);
    SetPreRenderHook(nullptr);
    SetPostRenderHook(nullptr);
    if (RaceSession.keysBound)
        for (KeyBinding& b : RaceKeyBindings) UnbindKey(&b);
    RaceSession.keysBound = 0;
    if (RaceSession.camera) DestroyCamera(RaceSession.camera);
    RaceSession.camera = nullptr;
    RaceCameraPausedFlag = nullptr;
}

// Destroys the racers and everything loaded for the race. Results must have been copied out
// before, because place, best lap and score live in the rider entities.
void ReleaseRaceContent() {
    for (RiderEntity*& r : RaceSession.racers) {
        if (r) DestroyRiderEntity(r);
        r = nullptr;
    }
    RaceSession.racerCount = 0;
    FreeReplayBuffer();
    UnloadWorld();
    FreeParticleSystems();
    FreeRaceOverlays();
    FreeEventSounds();
    FreeRiderVoices();
    UnbindCameraKeys();
    ReleaseLoadingImages();
}

void StepHookRaceUpdate(int32_t ms) { RaceUpdate(ms); }
void StepHookRaceTick(int32_t ms) { RaceTick(ms); }
void RenderHookWorld(RenderContext* c) { RaceRenderWorld(c); }
void RenderHookOverlay(RenderContext* c) { RaceRenderOverlay(c); }

// Steps to the next occupied slot in the given direction. It tries at most RACE_SLOTS steps, so it
// ends even when all slots are empty. With racers in slots 0 and 3 only, going forward from 0
// tries 1 and 2 and stops at 3.
void MoveWatched(int32_t direction) {
    uint32_t w = RaceSession.watchedRacer;
    for (int32_t i = 0; i < RACE_SLOTS; ++i) {
        if (direction > 0) {
            w = (w + 1) % RACE_SLOTS;
        } else {
            // Back from 0 goes to racer count - 1, as the director always did.
            w = w == 0 ? (RaceSession.racerCount ? RaceSession.racerCount - 1 : 0) : w - 1;
        }
        if (RaceSession.racers[w]) break;
    }
    RaceSession.watchedRacer = w;
}

void UpdateWatchedRacer() {
    int32_t* k = RaceSession.keyFlags;
    // A racer who left the network race leaves an empty slot behind. Moving on first keeps the
    // view on somebody.
    if (RaceSession.racers[RaceSession.watchedRacer % RACE_SLOTS] == nullptr) MoveWatched(1);
    if (k[RACE_KEY_W]) {
        k[RACE_KEY_W] = 0;
        MoveWatched(1);
    }
    if (k[RACE_KEY_Q]) {
        k[RACE_KEY_Q] = 0;
        MoveWatched(-1);
    }
    if (k[RACE_KEY_E]) {
        k[RACE_KEY_E] = 0;
        RaceSession.watchedRacer = 0;
        if (!RaceSession.racers[0]) MoveWatched(1);
    }
    // Set on every step and not just after a key, so the camera drops a racer that RaceUpdate has
    // destroyed in the same step.
    if (RaceSession.camera) RaceSession.camera->target = RaceSession.racers[RaceSession.watchedRacer % RACE_SLOTS];
}

// A racer that is done gets its final place once, from its position now.
void MarkFinished(RiderEntity* r) {
    // A finishPlace of 0 means still racing, so a place that was not computed yet is stored as 1
    // and not as 0. Later calls leave the stored value alone, although places may still change.
    if (r->finishPlace == 0) r->finishPlace = r->place > 0 ? r->place : 1;
}

// Each phase from 3 to 7 has its own timer, at index phase minus 3. On a machine with network 1,
// SetRacePhase changes nothing, so the timer only runs on here and the next phase begins when the
// host's message arrives.
void CountdownPhase(int32_t phase, int32_t step) {
    int32_t* t = RaceSession.countdownTimers;
    const int32_t i = phase - 3;
    t[i] += step;
    if (phase == 3) {
        if (t[0] > 3000) {
            // The time beyond the 3 seconds is carried into the first beep phase, so step length
            // doesn't delay the countdown: 3010 ms starts phase 4 with 10 ms already counted.
            const int32_t excess = t[0] - 3000;
            for (int32_t j = 0; j < 5; ++j) t[j] = 0;
            t[1] = excess;
            SetRacePhase(4, 0);
        }
        return;
    }
    if (phase >= 4 && phase <= 6) {
        if (t[i] > 1000) {
            // The same carry for the one-second phases: 1005 ms in phase 4 starts phase 5 with 5
            // ms. Taking 1000 off the current timer makes a machine that waits for the host try
            // again a second later and not on every step.
            t[i + 1] = t[i] - 1000;
            t[i] -= 1000;
            SetRacePhase(static_cast<uint32_t>(phase + 1), 0);
        }
        return;
    }
    // Phase 7: the others go 150 ms before the player's slot 0.
    if (t[4] > 850)
        for (int32_t s = 1; s < RACE_SLOTS; ++s)
            if (RaceSession.racers[s] && RaceSession.racers[s]->body) RaceSession.racers[s]->body->beforeStart = 0;
    if (t[4] > 1000) {
        if (RaceSession.racers[0] && RaceSession.racers[0]->body) RaceSession.racers[0]->body->beforeStart = 0;
        SetRacePhase(8, 0);
    }
}

void ApplyLapFromMessage(const uint8_t* m, size_t size) {
    if (size != GM_LAP_TIME_BYTES) return;
    // The sender's number starts at 1 and netSlot at 0, so sender 3 is the racer with netSlot 2.
    const int32_t sender = m[2];
    const int32_t place = LapMessagePlace(m, size);
    for (RiderEntity* r : RaceSession.racers) {
        if (!r || r->netSlot != sender - 1) continue;
        r->place = place;
        ApplyLapMessage(r, m, size);
        // The sender's last word is its final place once it has one.
        if (r->finishPlace) r->finishPlace = place;
    }
}

}  // namespace

// Returns the bare file name; the caller adds the folder. Id 0, which RaceLoad passes when there
// is no event, gives generic.bmp.
const char* RaceThumbnailName(uint32_t worldId) {
    for (const Thumbnail& t : kThumbnails)
        if (t.id == worldId) return t.file;
    return "generic.bmp";
}

// Picks a track from 2 up to trackCount, or 0 when there are fewer than two, which RaceLoad takes
// as no music. Only the low 15 bits of r count, scaled by a shift: with 5 tracks, 0 gives 2 and
// 32767 gives (4 * 32767 >> 15) + 2 = 5. The 64-bit product can't overflow.
uint32_t RaceMusicTrack(uint32_t trackCount, uint32_t r) {
    if (trackCount < 2) return 0;
    return static_cast<uint32_t>(((static_cast<uint64_t>(trackCount) - 1) * (r & 0x7FFFu)) >> 15) + 2;
}

// Laps end up in 1 to 8, the time limit in 1 to 20 minutes and the event mode in 0 to 2. RaceLoad
// calls this before it reads the event mode to decide on computer riders.
void ClampRaceSettings() {
    Config.laps = Config.laps < 1 ? 1 : Config.laps > 8 ? 8 : Config.laps;
    Config.timeLimit = Config.timeLimit < 1 ? 1 : Config.timeLimit > 20 ? 20 : Config.timeLimit;
    Config.eventMode = Config.eventMode < 0 ? 0 : Config.eventMode > 2 ? 2 : Config.eventMode;
}

// Called from the receive thread. The first byte must equal the real size, and only the two kinds
// that RunQueuedRaceMessages handles get in. When 256 messages wait, further ones are dropped
// without notice, so the queue can't grow without bound while the main thread is busy.
void QueueRaceMessage(const uint8_t* message, size_t size) {
    if (!message || size < GM_HEADER_BYTES || message[0] != size) return;
    if (message[1] != GM_RACE_PHASE && message[1] != GM_LAP_TIME) return;
    std::lock_guard<std::mutex> lock(MessageLock);
    if (MessageQueue.size() < kMessageQueueLimit) MessageQueue.emplace_back(message, message + size);
}

size_t QueuedRaceMessageCount() {
    std::lock_guard<std::mutex> lock(MessageLock);
    return MessageQueue.size();
}

void ClearRaceMessages() {
    std::lock_guard<std::mutex> lock(MessageLock);
    MessageQueue.clear();
}

void RunQueuedRaceMessages() {
    std::vector<std::vector<uint8_t>> taken;
    {
        std::lock_guard<std::mutex> lock(MessageLock);
        // The swap empties the queue while the lock is held for a moment only. The messages are
        // then applied without it, so the receive thread isn't held up, and a handler that queues
        // a message can't deadlock on the mutex.
        taken.swap(MessageQueue);
    }
    for (const auto& m : taken) {
        if (m[1] == GM_RACE_PHASE) {
            // A phase message has exactly 8 bytes, with the phase in bytes 4 to 7, low byte first.
            // Size and range are checked here because QueueRaceMessage looks only at the header.
            if (m.size() != 8) continue;
            const uint32_t phase = ReadU32LE(m.data() + 4);
            if (phase >= 1 && phase <= 11) ApplyRacePhase(phase);
        } else if (m[1] == GM_LAP_TIME) {
            ApplyLapFromMessage(m.data(), m.size());
        }
    }
}

// There are three ways through. Forced puts the change in the queue, and it takes effect at the
// next RunQueuedRaceMessages, even on a machine that follows a host. Unforced does nothing on such
// a machine. On the host it sends the phase to the others and then applies it, and in single play
// it is just applied. A phase outside 1 to 11 is ignored.
int32_t SetRacePhase(uint32_t phase, int32_t forced) {
    if (phase < 1 || phase > 11) return 0;
    if (forced) {
        // The handler of the host's phase message runs on the receive thread.
        uint8_t m[8] = {8, GM_RACE_PHASE, 0, 0};
        WriteU32LE(m + 4, phase);
        QueueRaceMessage(m, sizeof m);
        return 0;
    }
    if (RaceSession.network == 1) return 0;
    if (IsHost()) {
        uint8_t m[8] = {8, GM_RACE_PHASE, 0, 0};
        WriteU32LE(m + 4, phase);
        SendGameMessage(m, sizeof m, 0, 1, 0);
    }
    ApplyRacePhase(phase);
    return 0;
}

// Gives each racer a place by counting how many have a key at least as high, itself included. Lap
// 2 at progress 300 makes 2300 and beats lap 1 at 900, which makes 1900. Racers with equal keys
// share the lower place: two level leaders are both second.
void ComputeRacePositions() {
    float keys[RACE_SLOTS] = {};
    for (int32_t i = 0; i < RACE_SLOTS; ++i) {
        const RiderEntity* r = RaceSession.racers[i];
        if (!r) continue;
        keys[i] = static_cast<float>(r->lapIndex) * 1000.0f + r->trackProgress;
        // First place adds 70000, second 60000 and eighth nothing. Steps of 10000 against 1000 per
        // lap keep the finishers in the order they came in, whatever their bikes do afterwards.
        if (r->finishPlace) keys[i] += (8.0f - static_cast<float>(r->finishPlace)) * 10000.0f;
    }
    for (int32_t i = 0; i < RACE_SLOTS; ++i) {
        RiderEntity* r = RaceSession.racers[i];
        if (!r) continue;
        int32_t place = 0;
        for (int32_t j = 0; j < RACE_SLOTS; ++j)
            if (RaceSession.racers[j] && keys[j] >= keys[i]) ++place;
        r->place = place;
    }
}

// LoadWorld calls this while it works, with the share done from 0 to 1. RaceLoad passes it only
// when there is an adapter to draw with.
void LoadingBarProgress(float fraction) {
    // NaN and anything past the ends draw as the nearest end.
    if (!(fraction > 0.0f)) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    DrawLoadingFrame(FloatToInt32(fraction * static_cast<float>(LOADING_BAR_WIDTH)));
}

int32_t RaceLoad(RenderDeviceAdapter* adapter, WorldListEntry* event, EntrantSlot* entrants, uint32_t humanCount,
                 uint32_t computerCount) {
    // Forgets every pointer of the last race without freeing anything, so RaceUnload must have run
    // before.
    RaceSession = RaceSessionRecord{};
    RaceSession.network = GetNetSessionState();
    // Done before the subtraction further down: with more humans than slots, RACE_SLOTS -
    // humanCount would wrap to a huge unsigned number. It also bounds the reads from entrants.
    if (humanCount > RACE_SLOTS) humanCount = RACE_SLOTS;
    ClearRaceMessages();
    BindCameraKeys();
    RacePhase = RACE_PHASE_LOADED;
    if (RaceSession.network == 1) ClampRaceSettings();
    if (Config.eventMode == 2 || (event && event->category == 2)) computerCount = 0;
    // Humans keep their places and computer riders fill what is left.
    if (humanCount + computerCount > RACE_SLOTS) computerCount = RACE_SLOTS - humanCount;
    RaceSession.event = event;
    RaceSession.adapter = adapter;
    CurrentEvent = event;
    RaceSession.seed = NextRaceSeed;
    if (RaceSession.seed == 0) {
        os::Clock* clock = os::GetServices().clock;
        // Setting the lowest bit keeps the seed from being 0, which stands for no seed: 1000
        // becomes 1001.
        RaceSession.seed = (clock ? clock->NowMs() : 1u) | 1u;
    }
    SeedSimRandom(RaceSession.seed);
    // Nothing of the last race may steer this one: the shared stunt state and
    // the race camera start afresh.
    ResetStuntState();
    ResetRaceCamera();

    LoadEventSounds();
    LoadRiderVoices();
    if (adapter) LoadLoadingScreen(adapter, event ? event->trackId : 0);
    if (adapter) {
        if (ImageBuffer* numbers = LoadCachedBitmap("numbers\\321go.bmp")) {
            adapter->LoadTexture("Wibra321Stuff", numbers, &RaceSession.countdownTexture, 0);
            if (RaceSession.countdownTexture) {
                if (ImageBuffer* alpha = LoadCachedBitmap("numbers\\321go-a.bmp"))
                    adapter->SetTextureAlpha(RaceSession.countdownTexture, alpha, 1);
            }
        }
    }
    for (KeyBinding& b : RaceKeyBindings) BindKey(&b);
    RaceSession.keysBound = 1;
    // From here on the frame loop can call into this race, so each way out of it has to go through
    // ReleaseRaceSetUp, which takes the hooks off again.
    SetPreStepHook(StepHookRaceUpdate);
    SetPostStepHook(StepHookRaceTick);
    SetPreRenderHook(RenderHookWorld);
    SetPostRenderHook(RenderHookOverlay);
    InitRaceOverlays(adapter);
    if (const int32_t n = ParticlePoolSizeForDetail(Config.particleDetail); n > 0) LoadParticleSystems(adapter, n);
    LoadLensFlare(adapter);
    AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES);
    RewindReplay();
    if (adapter) adapter->InvalidateAllTextures();

    const int32_t status = event ? LoadWorld(event->fileName.c_str(), adapter, adapter ? LoadingBarProgress : nullptr)
                                 : WORLD_E_NOT_LISTED;
    if (status != 0) {
        os::Log(os::LogLevel::Error, "race", "the world %s could not be loaded (0x%08X)",
                event ? event->fileName.c_str() : "(none)", static_cast<uint32_t>(status));
        // Nothing of the set-up may outlive a race that never started.
        ReleaseRaceSetUp();
        ReleaseRaceContent();
        RacePhase = 0;
        return status;
    }
    AddRaceLights(&RaceSession.ambientLight, &RaceSession.sunLight);
    PrelightWorldObjects();

    RaceCameraPausedFlag = &Paused;
    // Only single play begins with the flyover. A network race starts directly in the countdown at
    // phase 3 and so gets the race camera at once.
    if (SinglePlay()) {
        SetRaceCameraStart(RACE_CAMERA_TRAILING);
        CreateCamera(&RaceSession.camera, "Main Camera", UpdateFlyoverCamera);
    } else {
        SetRaceCameraStart(RACE_CAMERA_TRAILING);
        CreateCamera(&RaceSession.camera, "Main Camera", UpdateRaceCamera);
    }
    if (RaceSession.camera) SetActiveCamera(RaceSession.camera);

    const uint32_t total = humanCount + computerCount;
    for (uint32_t i = 0; i < RACE_SLOTS; ++i) RaceSession.gridOrder[i] = i;
    // Only the first total entries are mixed, so each rider gets a start position within the
    // field. In a network race the order stays 0, 1, 2 and so on, and riderId alone decides the
    // position, without the machines having to agree on a shuffle.
    if (SinglePlay()) ShuffleItems(RaceSession.gridOrder, total, SimRand);

    for (uint32_t h = 0; h < humanCount; ++h) {
        EntrantSlot& e = entrants[h];
        // The cast turns a negative id into a large number, so one comparison catches both ends; a
        // bad id uses the first grid entry.
        const uint32_t gridIndex = static_cast<uint32_t>(e.riderId) < RACE_SLOTS ? static_cast<uint32_t>(e.riderId) : 0;
        Vec3 at{}, facing{};
        GetStartPosition(static_cast<int32_t>(RaceSession.gridOrder[gridIndex]), static_cast<int32_t>(total), &at, &facing);
        e.startX = at.x;
        e.startY = at.y;
        e.startZ = at.z;
        e.facing = facing;
        e.markerColour = e.kind == RIDER_KIND_PLAYER ? 0xFFFF0000u : 0xFFFFFFFFu;
        // Noted before the racer exists. The slots are filled from the front with no gaps at this
        // point, so the current count is the slot AddRacer will choose.
        if (e.kind == RIDER_KIND_PLAYER) RaceSession.playerRacer = RaceSession.racerCount;
        if (RiderEntity* r = CreateRiderEntity(&e)) {
            AddRacer(r);
        } else {
            os::Log(os::LogLevel::Error, "race", "racer %u could not be created", h);
        }
    }
    // Computer riders need a track to follow, and each starts as a copy of the first human
    // entrant, so without a human there is nothing to copy.
    if (GetAiTrackNodeCount() > 3 && computerCount > 0 && humanCount > 0) {
        for (uint32_t c = 0; c < computerCount && RaceSession.racerCount < RACE_SLOTS; ++c) {
            EntrantSlot e = entrants[0];
            e.kind = RIDER_KIND_AI;
            e.markerColour = 0xFFFFFFFFu;
            // The copy still holds the human's input, which must not steer a computer rider as
            // well.
            e.input = nullptr;
            e.name = GetAiNickname(static_cast<int32_t>(c));
            e.handling[0] = 0;
            // Written as a negated test so that NaN is caught too: 0.1 and NaN both become 0.2,
            // while 0.5 stays.
            if (!(FloatOfWord(e.handling[1]) >= 0.2f)) e.handling[1] = WordOfFloat(0.2f);
            Vec3 at{}, facing{};
            GetStartPosition(static_cast<int32_t>(RaceSession.gridOrder[RaceSession.racerCount]), static_cast<int32_t>(total),
                             &at, &facing);
            e.startX = at.x;
            e.startY = at.y;
            e.startZ = at.z;
            e.facing = facing;
            // DrawSkin compares with the racers already in their slots, so each rider has to be
            // added before the skins for the next one are drawn.
            e.bikeSkin = DrawSkin(BikeSkinSet, true);
            e.riderSkin = DrawSkin(RiderSkinSet, false);
            if (RiderEntity* r = CreateRiderEntity(&e)) AddRacer(r);
        }
    }
    if (RaceSession.camera) RaceSession.camera->target = RaceSession.racers[RaceSession.playerRacer];
    RaceSession.watchedRacer = RaceSession.playerRacer;
    ResetRaceClock();
    for (RiderEntity* r : RaceSession.racers)
        if (r) {
            ResetLapTimes(r);
            r->place = 0;
            r->finishPlace = 0;
        }
    // The lap times were just reset, so these places give the HUD something to show before the
    // first RaceTick.
    ComputeRacePositions();

    DrawLoadingFrame(static_cast<int32_t>(LOADING_BAR_WIDTH));
    ReleaseLoadingImages();
    // On a machine that follows a host, the call for phase 3 has no effect, and it stays in the
    // loaded phase until the host's message comes.
    if (SinglePlay()) SetRacePhase(1, 0);
    else SetRacePhase(3, 0);

    if (AppState.sound) {
        RaceSession.beepSound = AppState.sound->LoadSound("ColSounds\\1-2-3.wav", 1000);
        RaceSession.startSound = AppState.sound->LoadSound("ColSounds\\Start.wav", 1000);
        if (RaceSession.beepSound) RaceSession.beepSound->SetDistances(1000000.0f, 1000000.0f);
        if (RaceSession.startSound) RaceSession.startSound->SetDistances(1000000.0f, 1000000.0f);
    }
    if (const uint32_t track = RaceMusicTrack(GetAudioTrackCount(), static_cast<uint32_t>(os::Rand())); track != 0) {
        RaceSession.musicTrack = static_cast<int32_t>(track);
        PlayMusicTrack(track, 1);
    }
    PageInRiderModel();
    PageInBikeModel();
    PageInRiderModel();
    PageInBikeModel();
    return 0;
}

int32_t RaceUpdate(int32_t step) {
    const uint32_t ustep = static_cast<uint32_t>(step);
    // Comes first, so that a phase sent by the host already governs this step.
    RunQueuedRaceMessages();
    if (!SinglePlay()) {
        // Slot 0 means this machine has no place in the network game any more, so the race ends
        // before the player table is read.
        if (GetLocalSlot() == 0) {
            RequestLoopExit(LOOP_EXIT_DONE);
            return 0;
        }
        const NetPlayerInfo* table = LockPlayerTable();
        for (int32_t p = 0; p < NET_PLAYERS; ++p) {
            // Local slots count from 1 and the table from 0, so slot 3 is entry 2. The machine's
            // own rider is skipped here and stays even if its entry is marked free.
            if (table[p].inUse || p == GetLocalSlot() - 1) continue;
            for (RiderEntity*& r : RaceSession.racers) {
                if (r && r->riderId == p) {
                    DestroyRiderEntity(r);
                    r = nullptr;
                }
            }
        }
        UnlockPlayerTable();
    }
    // Has to follow the removal above, since the camera may still be aimed at a rider that was
    // just destroyed.
    UpdateWatchedRacer();
    AnimateWorld(step);
    ReplayMenuUpdate(step);
    RaceSession.particleTime += step;
    // Particles advance in fixed steps of 40 ms, at most one per call, and the remainder is kept:
    // a step of 50 ms runs one update and leaves 10.
    if (RaceSession.particleTime > 40) {
        UpdateParticleSystems(40);
        RaceSession.particleTime -= 40;
    }
    // Decides how the race ends: by the clock if true, by laps if false. The time limit is in
    // minutes, so 3 gives 180000 ms.
    const bool freestyle = RaceSession.event && RaceSession.event->category == 2 && Config.eventMode != 2;
    const uint32_t limitMs = static_cast<uint32_t>(Config.timeLimit) * 60000u;
    if (RacePhase == RACE_PHASE_RACING) {
        for (RiderEntity* r : RaceSession.racers)
            if (r && r->body) r->body->beforeStart = 0;
        if (SinglePlay()) {
            if (freestyle) {
                if (GetRaceClock() >= limitMs) {
                    for (RiderEntity* r : RaceSession.racers)
                        if (r && r->body && r->body->kind == BODY_PLAYER) HandOverToComputer(r, true);
                    SetRacePhase(9, 0);
                }
            } else {
                for (RiderEntity* r : RaceSession.racers) {
                    if (!r) continue;
                    AddLapTime(r, ustep);
                    // The computer riders' laps count as well, so each gets its finish place here,
                    // but only the player's finish ends the race. Once handed over, the player is
                    // no longer BODY_PLAYER, so phase 9 is requested just once.
                    if (!RacerLapsDone(r)) continue;
                    MarkFinished(r);
                    if (r->body && r->body->kind == BODY_PLAYER) {
                        HandOverToComputer(r, false);
                        SetRacePhase(9, 0);
                    }
                }
            }
        }
        AddRaceClock(ustep);
    }
    if (!SinglePlay() && (RacePhase == 8 || RacePhase == 9)) {
        if (freestyle) {
            if (GetRaceClock() >= limitMs) {
                for (RiderEntity* r : RaceSession.racers)
                    if (r) HandOverToComputer(r, true);
                SetRacePhase(10, 0);
            }
        } else {
            bool all = true;
            for (RiderEntity* r : RaceSession.racers) {
                if (!r) continue;
                AddLapTime(r, ustep);
                if (!RacerLapsDone(r)) {
                    all = false;
                    continue;
                }
                if (r->body && r->body->kind == BODY_PLAYER && RacePhase != RACE_PHASE_FINISHED) {
                    // The finish may have fixed its place already, as its lap message said.
                    if (r->finishPlace == 0) r->finishPlace = r->place;
                    // Set directly and not through SetRacePhase, because only this machine's
                    // player has finished. The call would send the phase to everyone from the host
                    // and do nothing elsewhere.
                    RacePhase = RACE_PHASE_FINISHED;
                }
            }
            // Reached when no racer has laps left. The host's call moves all machines on together,
            // the others wait for its message.
            if (all) SetRacePhase(10, 0);
        }
    }
    UpdateBikeSounds(step);
    ReplayMenuUpdate(step);

    // Reads the phase afresh, so a change made earlier in this call is already handled in the same
    // step.
    switch (RacePhase) {
    case 1:
        ResetKeyEdges();
        break;
    case 3: case 4: case 5: case 6: case 7:
        CountdownPhase(RacePhase, step);
        break;
    case 9:
        if (SinglePlay()) {
            // Repeats the request on each step until the camera has come round to mode 0, and then
            // leaves it there.
            if (RaceCamera.mode != 0) RaceCamera.requests[CAMERA_FLAG_VIEW] = 1;
            // This timer is not reset between phases 9 and 10. Single play leaves phase 9 after 2
            // seconds and then waits for Esc, whereas a network race leaves phase 10 by itself
            // after 5 seconds.
            RaceSession.endTimer += ustep;
            if (RaceSession.endTimer > 2000) {
                SetRacePhase(10, 0);
                ResetKeyEdges();
            }
        }
        break;
    case 10:
        if (SinglePlay()) {
            if (RaceCamera.mode != 0) RaceCamera.requests[CAMERA_FLAG_VIEW] = 1;
            RaceSession.endTimer += ustep;
            if (RaceSession.keyFlags[RACE_KEY_ESC]) {
                RaceSession.keyFlags[RACE_KEY_ESC] = 0;
                SetRacePhase(11, 0);
            }
        } else {
            RaceSession.endTimer += ustep;
            if (RaceSession.endTimer > 5000) SetRacePhase(11, 0);
        }
        break;
    default:
        break;
    }
    if (RacePhase == RACE_PHASE_LEAVE) RequestLoopExit(LOOP_EXIT_DONE);

    if (RaceSession.keyFlags[RACE_KEY_ESC]) {
        RaceSession.keyFlags[RACE_KEY_ESC] = 0;
        if (SinglePlay()) {
            if (RacePhase == RACE_PHASE_RACING) {
                // The race stands still until the menu returns. Any code other than the two exit
                // codes means carry on racing.
                const int32_t code = PauseMenu();
                if (code == LOOP_EXIT_QUIT) RequestLoopExit(LOOP_EXIT_QUIT);
                else if (code == LOOP_EXIT_DONE) RequestLoopExit(LOOP_EXIT_DONE);
            }
        } else {
            // The first Esc only shows the question and starts the timer; a second one before it
            // runs out leaves the race.
            if (RaceSession.confirmTimer > 0) {
                RequestLoopExit(LOOP_EXIT_DONE);
                SetRacePhase(10, 0);
                // Puts the timer at its limit, so that the next step in phase 10 goes straight on
                // to phase 11 without the 5 second wait.
                RaceSession.endTimer = 5000;
                if (RaceSession.network == 1) RaceResultState = RACE_RESULT_ABANDONED;
            }
            if (RiderEntity* w = RaceSession.racers[RaceSession.watchedRacer % RACE_SLOTS]) {
                std::snprintf(w->messageText, sizeof w->messageText, "%s", CONFIRM_LEAVE_TEXT);
                w->messageTime = CONFIRM_LEAVE_MS;
            }
            RaceSession.confirmTimer = CONFIRM_LEAVE_MS;
        }
    }
    if (RaceSession.confirmTimer > 0) {
        RaceSession.confirmTimer -= step;
        if (RaceSession.confirmTimer < 0) RaceSession.confirmTimer = 0;
    }
    // Drops an Esc that was set since the check above, for example while the pause menu was open,
    // so it doesn't act on the next step.
    RaceSession.keyFlags[RACE_KEY_ESC] = 0;
    return 0;
}

// Runs after the simulation step, when the bodies have moved, so collisions and places use the new
// positions.
int32_t RaceTick(int32_t step) {
    for (RiderEntity* r : RaceSession.racers) {
        if (!r) continue;
        r->messageTime -= step;
        if (r->messageTime < 0) r->messageTime = 0;
        if (r->object) CollideObjectWithWorld(r->object, 0x11);
    }
    // Places follow the simulation's steps, not the frames drawn.
    if (RacePhase < RACE_PHASE_FINISHED) ComputeRacePositions();
    return 0;
}

int32_t RaceRenderWorld(RenderContext* context) { return RenderWorld(context); }

int32_t RaceRenderOverlay(RenderContext* context) {
    RenderDeviceAdapter* a = context ? context->adapter : nullptr;
    if (!a) return 0;
    // Queued triangles are drawn before the states change, otherwise they would come out with the
    // overlay's settings.
    a->FlushAlphaTriangles();
    a->SetRenderState(RS_CULLMODE, CULL_CCW);
    a->SetRenderState(RS_COLORKEYENABLE, 0);
    a->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 0);
    a->SetRenderState(RS_ALPHABLENDENABLE, 1);
    DrawRaceEffects(context, a);
    a->SetRenderState(RS_ALPHABLENDENABLE, 0);
    a->FlushAlphaTriangles();
    a->SetRenderState(RS_CULLMODE, CULL_CCW);
    a->SetRenderState(RS_COLORKEYENABLE, 0);
    a->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 0);
    a->SetRenderState(RS_FOGENABLE, 0);
    a->EnableFog(0);
    a->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
    a->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    a->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    // With the depth test and depth writes off, the panels cover the scene whatever lies in front,
    // and later elements simply paint over earlier ones.
    a->SetRenderState(RS_ZFUNC, CMP_ALWAYS);
    a->SetRenderState(RS_ZWRITEENABLE, 0);
    a->SetRenderState(RS_ZENABLE, 0);
    // Counted anew for each frame, because RaceUpdate empties the slots of departed riders without
    // lowering the count.
    RaceSession.racerCount = 0;
    const float w = WorldBounds.maxX - WorldBounds.minX, h = WorldBounds.maxY - WorldBounds.minY;
    for (RiderEntity* r : RaceSession.racers) {
        if (!r) continue;
        // A flat or broken world box puts every dot in the middle.
        const float mx = (r->body ? r->body->centre.x : 0.0f) - WorldBounds.minX;
        const float my = (r->body ? r->body->centre.y : 0.0f) - WorldBounds.minY;
        // The rider's position as a share of the world box: with x from -500 to 1500, a rider at 0
        // gets 500 / 2000 = 0.25.
        r->mapPosition[0] = w > 0.0f && std::isfinite(w) ? mx / w : 0.5f;
        r->mapPosition[1] = h > 0.0f && std::isfinite(h) ? my / h : 0.5f;
        if (!std::isfinite(r->mapPosition[0])) r->mapPosition[0] = 0.5f;
        if (!std::isfinite(r->mapPosition[1])) r->mapPosition[1] = 0.5f;
        ++RaceSession.racerCount;
    }
    if (RaceSession.keyFlags[RACE_KEY_F9]) {
        RaceSession.keyFlags[RACE_KEY_F9] = 0;
        RaceSession.hudToggles[0] = !RaceSession.hudToggles[0];
    }
    if (RaceSession.keyFlags[RACE_KEY_F10]) {
        RaceSession.keyFlags[RACE_KEY_F10] = 0;
        RaceSession.hudToggles[1] = !RaceSession.hudToggles[1];
    }
    DrawRaceHud(RaceSession.racers, RaceSession.racerCount, RaceSession.playerRacer, context);
    // Without its picture the countdown shows nothing rather than blank boxes.
    if (RacePhase >= 4 && RacePhase <= 7 && RaceSession.countdownTexture) {
        const CountdownQuadRect& q = CountdownQuads[RacePhase - 4];
        a->SetTexture(RaceSession.countdownTexture);
        const ScreenQuad quad = {q.screen[0], q.screen[1], q.screen[2], q.screen[3], kCountdownDepth, 0xFFFFFFFFu, q.texture};
        DrawQuad(&quad);
    }
    a->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 0);
    // One and zero as blend factors draw opaque again, so the blending of the overlay doesn't
    // carry over into the next frame's scene.
    a->SetRenderState(RS_SRCBLEND, BLEND_ONE);
    a->SetRenderState(RS_DESTBLEND, BLEND_ZERO);
    return 0;
}

// The results are copied between the two release steps, while the riders still exist. Entry k
// belongs to slot k, and entries of empty slots are left untouched, so the caller has to
// initialise them. A racer who never finished is given its current place.
void RaceUnload(ResultEntry* results) {
    ReleaseRaceSetUp();
    if (results) {
        for (int32_t k = 0; k < RACE_SLOTS; ++k) {
            const RiderEntity* r = RaceSession.racers[k];
            if (!r) continue;
            results[k].place = r->finishPlace ? r->finishPlace : r->place;
            results[k].bestLap = r->bestLap;
            results[k].score = r->stuntScore;
            results[k].playerIndex = r->riderId;
        }
    }
    ReleaseRaceContent();
    ClearRaceMessages();
    RacePhase = 0;
}
