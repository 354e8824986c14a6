/*
 * Starts and stops shared sounds, setting the position before each start; a hit refused because
 * its sound is running leaves that position alone.
 */
#include "sim/EventSoundPlay.h"

#include "platform/SoundObject.h"

void PlayEventHit(SoundObject* sound, const Vec3& at) {
    if (!sound || sound->IsPlaying(0)) return;
    sound->SetPosition(at);
    sound->Play(0);
}

void PlayEventLoop(SoundObject* sound, const Vec3& at) {
    if (!sound) return;
    sound->SetPosition(at);
    sound->Play(1);
}

void StopEventSound(SoundObject* sound) {
    if (sound) sound->Stop();
}
