/*
 * Plays a movie from the archive in an event loop of its own. PlayMovie opens the movie and a
 * surface of its size, then repeats: take window events, wait until the next frame is due, and let
 * ShowMovieFrame decode it into the surface and blit it to the screen. The movie, its surface and
 * the end flag sit in one file-wide state, so one movie plays at a time. Movie and surface are
 * released on the way out, and a quit met during the movie is posted again.
 */
#include "frame/MoviePlayback.h"

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/FrameCalls.h"
#include "os/Audio.h"
#include "os/Clock.h"
#include "os/MoviePlayer.h"
#include "os/RenderDevice.h"
#include "os/Services.h"
#include "os/Window.h"
#include "platform/MovieArchive.h"
#include "platform/SoundSystem.h"
#include "render/RenderBackend.h"
#include "render/RenderBackendDisplay.h"
#include "render/RenderDeviceAdapter.h"
#include "render/SurfaceImage.h"

#include <algorithm>
#include <memory>

MoviePlaybackStats MovieStats;

namespace {

constexpr uint8_t ESCAPE_CHAR = 27;

// A null movie means nothing is playing, and ShowMovieFrame then does nothing. The surface is a
// plain pointer, so PlayMovie must release it through the adapter.
struct MoviePlaybackState {
    std::unique_ptr<os::Movie> movie;
    SurfaceImage* surface = nullptr;
    bool ended = false;
};
MoviePlaybackState Playback;

void ClearAndShowBlack() {
    os::RenderDevice* device = BackendDevice();
    if (!device) return;
    const os::Rect all{0, 0, std::max(gRenderState.screenWidth, 1), std::max(gRenderState.screenHeight, 1)};
    device->Clear(all, os::kClearTarget, 0xFF000000u, 1.0f);
    BackendShowFrame(0);
}

os::AudioDevice* MovieSoundDevice() {
    SoundSystem* sound = AppState.sound;
    if (!sound || !sound->device || !sound->device->IsOpen()) return nullptr;
    return sound->device;
}

// Escape and Quit both end the movie, but only Quit is passed on afterwards.
enum class EventOutcome { None, Escape, Quit };

// Takes every waiting window event, as the message loop would.
EventOutcome PumpMovieEvents() {
    os::WindowEvent event;
    while (AppState.window && AppState.window->PollEvent(event)) {
        if (event.kind == os::WindowEventKind::Quit) return EventOutcome::Quit;
        // Esc is taken here, so the screen after the movie never sees it.
        if (event.kind == os::WindowEventKind::Char && event.ch == ESCAPE_CHAR) return EventOutcome::Escape;
        Frame.handleWindowEvent(event);
        if (Frame.takeQuitMessage()) return EventOutcome::Quit;
    }
    return EventOutcome::None;
}

void WaitForEvent(uint32_t ms) {
    // The statistic takes the capped request, not the time really slept; a longer wait is made up
    // of several passes of the playing loop.
    ms = std::min(ms, os::kMovieMaxWaitMs);
    MovieStats.longestWaitMs = std::max(MovieStats.longestWaitMs, ms);
    if (AppState.window) {
        AppState.window->WaitEvent(ms);
    } else if (os::Clock* clock = os::GetServices().clock) {
        clock->Sleep(ms);
    }
}

}  // namespace

void ShowMovieFrame() {
    os::Movie* movie = Playback.movie.get();
    if (!movie) return;
    BackendRestoreSurfaces();
    os::RenderDevice* device = BackendDevice();
    // An empty scene serves only to find out whether the display is lost.
    bool lost = !device || device->BeginScene() == os::kRenderSurfaceLost;
    if (device && !lost) device->EndScene();
    if (AppState.window) AppState.window->ShowCursor(false);
    // The frame is decoded and the movie moves on even when it cannot be shown,
    // so a lost display never holds the movie up.
    const bool decoded = movie->DecodeFrame();
    movie->NextFrame();
    if (!decoded) {
        Playback.ended = true;
        ++MovieStats.framesSkipped;
        return;
    }
    SurfaceImage* si = Playback.surface;
    // A surface made before a display change is created again for the present generation before it
    // is used.
    if (!lost && si && si->generation != gRenderState.displayGeneration) CreateOffscreenSurface(si);
    if (!lost && si && si->surface) {
        if (device->IsSurfaceLost(si->surface) && device->RestoreSurface(si->surface) != 0) lost = true;
    } else {
        lost = true;
    }
    os::SurfaceLock lock;
    if (!lost && device->LockSurface(si->surface, lock) != 0) {
        // One retry: restore the surface and lock it again; if either fails, the frame is skipped.
        lost = device->RestoreSurface(si->surface) != 0 || device->LockSurface(si->surface, lock) != 0;
    }
    if (lost || !lock.pixels) {
        ++MovieStats.framesSkipped;
        return;
    }
    movie->CopyToBuffer(lock.pixels, lock.pitch, lock.width, lock.height);
    device->UnlockSurface(si->surface);
    // Over the game's view: a full-screen back buffer may be larger than what is shown.
    os::Rect view = device->GetViewport();
    if (view.Width() <= 0 || view.Height() <= 0)
        view = os::Rect{0, 0, std::max(gRenderState.screenWidth, 1), std::max(gRenderState.screenHeight, 1)};
    device->BlitSurface(si->surface, nullptr, 0, &view);
    BackendShowFrame(0);
    ++MovieStats.framesShown;
}

void PlayMovie(const char* name) {
    MovieStats = MoviePlaybackStats{};
    const MovieEntry* entry = FindMovieEntry(name);
    os::MoviePlayer* player = os::GetServices().movies;
    if (!entry || !player || !MovieEntryFits(*entry)) return;

    // Each call clears and shows one buffer, so with two flipped buffers both end up black.
    ClearAndShowBlack();
    ClearAndShowBlack();
    const uint32_t track = MovieSoundTrack(name, Config.language);
    const os::MovieSlice slice{MovieArchiveFile(), entry->offset, entry->size};
    Playback.movie = player->Open(slice, track, MovieSoundDevice(), os::GetServices().clock);
    if (!Playback.movie) return;
    Playback.surface = gRenderDeviceAdapter.CreateBlankSurfaceImage(static_cast<int32_t>(Playback.movie->Width()),
                                                                    static_cast<int32_t>(Playback.movie->Height()));
    if (!Playback.surface) {
        // Without a surface the movie is closed at once, so the state goes back to idle.
        Playback.movie.reset();
        return;
    }
    Playback.ended = false;
    ShowMovieFrame();

    bool quit = false;
    while (!Playback.ended && Playback.movie->CurrentFrame() <= Playback.movie->FrameCount()) {
        const EventOutcome outcome = PumpMovieEvents();
        if (outcome == EventOutcome::Quit) quit = true;
        if (outcome != EventOutcome::None) break;
        if (!AppState.window) break;
        if (!AppState.active) {
            // Pause is called on every pass, here with true and below with false, so it must
            // accept repeated calls.
            Playback.movie->Pause(true);
            WaitForEvent(os::kMovieMaxWaitMs);
            continue;
        }
        Playback.movie->Pause(false);
        const uint32_t due = Playback.movie->MsUntilDue();
        if (due == 0) {
            ShowMovieFrame();
        } else {
            WaitForEvent(due);
        }
    }

    // Every way out of the loop arrives here, so the cleanup runs after Escape, a quit, a lost
    // window and a normal end alike.
    Playback.movie.reset();
    gRenderDeviceAdapter.ReleaseSurfaceImage(Playback.surface);
    Playback.surface = nullptr;
    // The quit belongs to the message loop: hand it on.
    if (quit && AppState.window) AppState.window->PostQuit();
}
