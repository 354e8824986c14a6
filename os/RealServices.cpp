/*
 * Builds the concrete services and lends them to a Services record as plain pointers, while a
 * single process-wide Owned keeps the ownership. Filling skips members that are already set, and
 * removal clears a member only if it still points to the object made here. The order of both
 * matters, since some services use others.
 */
#include "os/RealServices.h"

#include "os/Clock.h"
#include "os/InputSource.h"
#include "os/MessageBox.h"
#include "os/Paths.h"
#include "os/Registry.h"
#include "os/SessionEnet.h"
#include "os/SessionSettings.h"
#include "os/SetupDialogViewGtk.h"
#include "os/SocketTable.h"
#include "os/UrlOpener.h"
#include "os/ffmpeg/FfmpegMoviePlayer.h"
#include "os/sndfile/FolderMusicDisc.h"
#include "os/gl/GlRenderDevice.h"
#include "os/openal/OpenAlDevice.h"
#include "os/sdl/SdlWindow.h"

#include <memory>

namespace os {

namespace {

// Should these still be alive at process exit, members are destroyed in reverse order, so the
// render device goes before the window. Keep window above its users.
struct Owned {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Window> window;
    std::unique_ptr<MessageBoxes> messageBoxes;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<PathResolver> paths;
    std::unique_ptr<AudioDevice> audio;
    std::unique_ptr<RenderDevice> render;
    std::unique_ptr<InputSource> input;
    std::unique_ptr<UrlOpener> urls;
    std::unique_ptr<SetupDialogView> setupDialog;
    std::unique_ptr<SocketTable> sockets;
    std::unique_ptr<MoviePlayer> movies;
    std::unique_ptr<MusicDisc> music;
    std::unique_ptr<SessionService> session;
};

// There is one set for the whole process, so only one record should be filled from it at a time.
Owned& Made() {
    static Owned owned;
    return owned;
}

// Runs make only for an empty slot; a service installed beforehand therefore leaves own empty,
// which Drop relies on.
template <typename Member, typename Make>
void Fill(std::unique_ptr<Member>& own, Member*& slot, Make make) {
    if (slot) return;
    own = make();
    slot = own.get();
}

// The slot is compared first, so a service that someone else put there stays in the record.
// Dropping again changes nothing, because own is then empty.
template <typename Member>
void Drop(std::unique_ptr<Member>& own, Member*& slot) {
    if (own && slot == own.get()) slot = nullptr;
    own.reset();
}

}  // namespace

void CreateRealServices(Services& s) {
    Owned& o = Made();
    Fill(o.clock, s.clock, [] { return std::make_unique<SystemClock>(); });
    Fill(o.window, s.window, [] { return std::make_unique<SdlWindow>(); });
    Fill(o.messageBoxes, s.messageBoxes, [] { return std::make_unique<SystemMessageBoxes>(); });
    Fill(o.registry, s.registry, [] { return std::make_unique<FileRegistry>(); });
    Fill(o.paths, s.paths, [] { return std::make_unique<HostPathResolver>(); });
    Fill(o.audio, s.audio, [] { return std::make_unique<OpenAlAudioDevice>(); });
    Fill(o.render, s.render, [] { return CreateGlRenderDevice(); });
    Fill(o.input, s.input, [] { return CreateSdlInputSource(); });
    Fill(o.urls, s.urls, [] { return std::make_unique<SystemUrlOpener>(); });
    Fill(o.setupDialog, s.setupDialog, [] { return CreateGtkSetupDialogView(); });
    Fill(o.sockets, s.sockets, [] { return std::make_unique<PosixSocketTable>(); });
    Fill(o.movies, s.movies, [] { return std::make_unique<FfmpegMoviePlayer>(); });
    Fill(o.music, s.music, [] { return std::make_unique<FolderMusicDisc>(); });
    // Must come after the registry is filled, because the settings are read from whichever
    // registry the record holds by now.
    Fill(o.session, s.session, [&s] { return MakeEnetSession(ReadSessionNetSettings(s.registry)); });
}

// DestroyRealServices may still be called later; it finds the render device already gone and skips
// it.
void ReleaseWindowUsers(Services& s) { Drop(Made().render, s.render); }

void DestroyRealServices(Services& s) {
    // Users first, the window they draw into last.
    Owned& o = Made();
    Drop(o.sockets, s.sockets);
    Drop(o.music, s.music);
    Drop(o.session, s.session);
    Drop(o.movies, s.movies);
    Drop(o.setupDialog, s.setupDialog);
    Drop(o.urls, s.urls);
    Drop(o.input, s.input);
    Drop(o.render, s.render);
    Drop(o.audio, s.audio);
    Drop(o.paths, s.paths);
    Drop(o.registry, s.registry);
    Drop(o.messageBoxes, s.messageBoxes);
    Drop(o.window, s.window);
    Drop(o.clock, s.clock);
}

}  // namespace os
