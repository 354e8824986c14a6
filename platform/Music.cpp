#include "platform/Music.h"

MusicState Music;

int32_t StartMusicThread(const char*) {
    Music.threadRunning = 1;
    Music.paused = 0;
    return 0;
}

void StopMusicThread() {
    Music.threadRunning = 0;
    Music.paused = 0;
}

void StopMusic() { ++Music.stopCount; }

void PauseMusic() {
    if (Music.threadRunning) Music.paused = 1;
}

void ResumeMusic() { Music.paused = 0; }
