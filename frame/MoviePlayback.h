// Full-screen movie playback from the movie archive. Playing blocks the
// caller until the movie ends or the player presses Esc.
#pragma once

#include <cstdint>

// Plays the named movie; nothing when the archive lacks it or it cannot be opened.
void PlayMovie(const char* name);
// Decodes the current frame into the movie surface and shows it.
void ShowMovieFrame();

// What the last PlayMovie did, for the shell's own checks.
struct MoviePlaybackStats {
    uint32_t framesShown = 0;
    uint32_t framesSkipped = 0;  // surface lost, or decoding failed
    uint32_t longestWaitMs = 0;
};
extern MoviePlaybackStats MovieStats;
