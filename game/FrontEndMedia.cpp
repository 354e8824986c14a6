/*
 * Brackets the program's run with movies, music and mixer volumes: FrontEndMediaStart saves the
 * volumes that FrontEndMediaQuit restores.
 */
#include "game/FrontEndMedia.h"

#include "os/Rand.h"
#include "platform/Music.h"
#include "base/ConfigRecord.h"
#include "frame/MoviePlayback.h"

void FrontEndMediaStart() {
    SaveMixerVolumes();
    // The settings are percentages: 80 becomes 0.8.
    SetMixerVolume(0, static_cast<float>(Config.musicVolume) * 0.01f);
    SetMixerVolume(1, static_cast<float>(Config.effectsVolume) * 0.01f);
    StopMusic();
    PlayMovie("Caldro.bik");
    PlayMovie("Morvex.bik");
    PlayMovie("Intro.bik");
    PlayMusicTrack(1, 1);
}

void RideMusicStart() {
    const uint32_t count = GetAudioTrackCount();
    if (count < 2) return;
    StopMusic();
    // With 5 tracks and a random 16384, 16384 x 4 >> 15 is 2, giving track 4.
    PlayMusicTrack(2 + static_cast<uint32_t>((static_cast<int64_t>(os::Rand()) * (count - 1)) >> 15), 1);
}

void FrontEndMediaQuit() {
    StopMusic();
    PlayMovie("outro.bik");
    RestoreMixerVolumes();
}
