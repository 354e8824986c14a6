/*
 * Keeps one playable sound: its sample data, its device voice and its place in the sound system's
 * lists. SetSampleData loads a new sample, and Duplicate makes another sound that shares it by
 * reference count; both get their voice from CreateBuffer. Play and Stop only record a request,
 * while frequency and cursor changes go straight to the voice. Each sound is in the list of all
 * sounds for life and in one state list at a time.
 */
#include "platform/SoundObject.h"

#include <cstring>

#include "platform/SoundSystem.h"

namespace {

// A sound without a predecessor is the head, so the list's own head pointer is moved instead. A
// sound in no list is left alone.
void UnlinkFromStateList(SoundObject* s) {
    if (!s->stateList) return;
    if (s->prevInState)
        s->prevInState->nextInState = s->nextInState;
    else
        *s->stateList = s->nextInState;
    if (s->nextInState) s->nextInState->prevInState = s->prevInState;
    s->nextInState = s->prevInState = nullptr;
    s->stateList = nullptr;
}

os::AudioFormat AudioFormatOf(const WaveFormat& f) {
    os::AudioFormat a;
    a.rate = f.samplesPerSec;
    a.bits = f.bitsPerSample;
    a.channels = f.channels;
    return a;
}

// What the voices can play: PCM, 8 or 16 bits, mono or stereo, a rate.
bool IsPlayableFormat(const WaveFormat& f) {
    return f.formatTag == WAVE_FORMAT_PCM && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
           (f.channels == 1 || f.channels == 2) && f.samplesPerSec > 0;
}

}  // namespace

// Puts the sound at the front and keeps the address of the list's head pointer, which a later
// unlink needs. Moving a sound to the list it is already in just brings it to the front.
void MoveSoundToList(SoundObject* sound, SoundObject** list) {
    UnlinkFromStateList(sound);
    sound->nextInState = *list;
    sound->prevInState = nullptr;
    if (*list) (*list)->prevInState = sound;
    *list = sound;
    sound->stateList = list;
}

// The owner must not be null: the sound enters the owner's lists at once, before it has a sample
// or voice.
SoundObject::SoundObject(SoundSystem* owner, int32_t priorityValue) : system(owner), priority(priorityValue) {
    next = system->allSounds;
    if (next) next->prev = this;
    system->allSounds = this;
    MoveSoundToList(this, &system->idleSounds);
}

SoundObject::~SoundObject() {
    ReleaseBuffers();
    if (prev)
        prev->next = next;
    else
        system->allSounds = next;
    if (next) next->prev = prev;
    UnlinkFromStateList(this);
    // Only sounds that were fully set up were counted, so deleting a half-made one leaves the
    // total right.
    if (counted) --system->soundCount;
}

// Works once per sample: a sound that already has one is refused. If the voice cannot be made, the
// sample stays attached until ReleaseBuffers or the destructor lets it go.
int32_t SoundObject::SetSampleData(const SoundDescription& desc, const uint8_t* bytes) {
    if (!system->started || system->device == nullptr) return -1;
    if (sample != nullptr) return -1;
    // A format the voices cannot play (or with no bytes per frame) is refused
    // here, before anything divides by its frame size.
    if (!IsPlayableFormat(desc.format)) return os::AUDIO_ERR_BAD_FORMAT;
    if (desc.dataSize > 0 && bytes == nullptr) return -1;

    sample = new (std::nothrow) SoundSample;
    if (!sample) return -1;
    try {
        sample->bytes.assign(bytes, bytes + desc.dataSize);
    } catch (const std::bad_alloc&) {
        delete sample;
        sample = nullptr;
        return -1;
    }
    sample->refCount = 1;
    system->sampleBytes += desc.dataSize;

    format = desc.format;
    dataSize = desc.dataSize;
    const int32_t result = CreateBuffer();
    if (result != 0) return result;

    std::memcpy(name, desc.name, sizeof name);
    name[sizeof name - 1] = '\0';
    // 16-bit stereo has 2 * 2 = 4 bytes per frame, so 44100 bytes make 11025 frames; an incomplete
    // last frame is not counted.
    bytesPerFrame = (format.bitsPerSample / 8u) * format.channels;
    sampleFrames = dataSize / bytesPerFrame;
    volume = 0;
    // Start at the sample's own rate.
    SetFrequency(format.samplesPerSec);
    ++system->soundCount;
    counted = true;
    return 0;
}

int32_t SoundObject::Create3DInterfaces() {
    // Positioned voices exist only in 3D mode; there is no voice manager to ask.
    has3D = buffer != 0 && system->use3D != 0;
    return 0;
}

// Gives up the voice but keeps the sample, so CreateBuffer can make a new voice from it.
void SoundObject::ReleaseVoice() {
    if (buffer != 0 && system->device) system->device->DestroyVoice(buffer);
    buffer = 0;
    has3D = false;
}

void SoundObject::ReleaseBuffers() {
    ReleaseVoice();
    if (sample) {
        // The last sound to share the sample frees it and its device copy. The voice is already
        // gone by then, so it cannot play from a destroyed sample.
        if (--sample->refCount <= 0) {
            if (sample->deviceSample != 0 && system->device) system->device->DestroySample(sample->deviceSample);
            system->sampleBytes -= sample->bytes.size();
            delete sample;
        }
        sample = nullptr;
    }
}

// The device sample is made once and then reused by each sound that shares it; only the voice
// belongs to a single sound.
int32_t SoundObject::CreateBuffer() {
    if (!sample || !system->device || !system->started) return -1;
    os::AudioDevice* dev = system->device;
    if (sample->deviceSample == 0) {
        sample->deviceSample = dev->CreateSample(AudioFormatOf(format), sample->bytes.data(), sample->bytes.size());
        if (sample->deviceSample == 0) return os::AUDIO_ERR_BAD_FORMAT;
    }
    buffer = dev->CreateVoice(sample->deviceSample, system->use3D != 0);
    if (buffer == 0) return os::AUDIO_ERR_NO_VOICE;
    const int32_t result = Create3DInterfaces();
    if (result != 0) return result;
    // A voice made again (after a 3D switch) keeps the rate the game last set.
    if (frequency != 0) dev->SetFrequency(buffer, frequency);
    return 0;
}

SoundObject* SoundObject::Duplicate(int32_t newPriority) {
    if (!system->started || !system->device || !sample) return nullptr;
    auto* dup = new (std::nothrow) SoundObject(system, newPriority);
    if (!dup) return nullptr;
    dup->position = position;
    dup->minDistance = minDistance;
    dup->maxDistance = maxDistance;
    dup->dataSize = dataSize;
    dup->format = format;
    dup->sampleFrames = sampleFrames;
    dup->bytesPerFrame = bytesPerFrame;
    std::memcpy(dup->name, name, sizeof name);
    dup->volume = volume;
    // Copied before CreateBuffer, which gives a nonzero rate to the new voice.
    dup->frequency = frequency;
    dup->sample = sample;
    // Counted before CreateBuffer can fail, because deleting the duplicate takes one reference
    // away again.
    ++sample->refCount;
    if (dup->CreateBuffer() != 0) {
        delete dup;
        return nullptr;
    }
    ++system->soundCount;
    dup->counted = true;
    return dup;
}

// No device call is made here; IsPlaying already answers 1 while the request stands.
int32_t SoundObject::Play(int32_t loopFlag) {
    stopCounter = 0;
    loop = loopFlag;
    playRequest = 1;
    return 0;
}

// Withdraws the request and marks the stop; the voice itself is not touched here.
int32_t SoundObject::Stop() {
    stopCounter = 1;
    playRequest = 0;
    return 0;
}

void SoundObject::SetVolume(int32_t millibels) { volume = millibels; }

void SoundObject::SetPosition(const Vec3& p) { position = p; }

void SoundObject::SetDistances(float minDist, float maxDist) {
    minDistance = minDist;
    maxDistance = maxDist;
}

// The rate is remembered even without a voice, and CreateBuffer applies it later.
int32_t SoundObject::SetFrequency(uint32_t hz) {
    frequency = hz;
    if (buffer != 0 && system->device) system->device->SetFrequency(buffer, hz);
    return 0;
}

int32_t SoundObject::SetPlayPosition(uint32_t frame) {
    if (buffer == 0 || !system->device) return 0;
    // With 4 bytes per frame, frame 100 is byte 400. The product is made in 64 bits so that a huge
    // frame number cannot wrap below dataSize; the end of the data itself is refused.
    const uint64_t byte = static_cast<uint64_t>(frame) * bytesPerFrame;
    if (byte >= dataSize) return SOUND_ERR_INVALID;
    system->device->SetCursor(buffer, static_cast<uint32_t>(byte));
    return 0;
}

void SoundObject::SetPriority(int32_t) {
    // Voice priorities belong to a hardware voice manager; there is none, so
    // the loudness key keeps the priority given at construction.
}

// With ask at 0, or without a voice, the last known device answer is used. A pending request
// counts as playing even before the voice starts.
int32_t SoundObject::IsPlaying(int32_t ask) {
    if (ask != 0 && buffer != 0 && system->device) playing = system->device->IsPlaying(buffer) ? 1 : 0;
    return (playRequest != 0 || playing != 0) ? 1 : 0;
}
