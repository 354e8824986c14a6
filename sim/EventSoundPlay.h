// How the simulation plays the event sound bank's shared sounds: a hit only
// when its sound is not already sounding, loops started and stopped by the
// one body that uses them. A null sound (sound off, file missing) is skipped.
#pragma once

#include "base/Maths.h"
#include "world/EventSounds.h"

class SoundObject;

void PlayEventHit(SoundObject* sound, const Vec3& at);
void PlayEventLoop(SoundObject* sound, const Vec3& at);
void StopEventSound(SoundObject* sound);
