// CD music. For now there is no music thread: the calls keep their state so
// the rest of the game runs as it will with music, and nothing plays.
#pragma once

#include <cstdint>

// Starts the music thread over the disc found under discRoot; 0 on success.
int32_t StartMusicThread(const char* discRoot);
// Stops the thread and waits for it; nothing when it does not run.
void StopMusicThread();
void StopMusic();
void PauseMusic();
void ResumeMusic();

// What the calls did, for the shell's own checks.
struct MusicState {
    int32_t threadRunning = 0;
    int32_t paused = 0;
    int32_t stopCount = 0;
};
extern MusicState Music;
