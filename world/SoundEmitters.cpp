/*
 * Plays the world's positioned sounds, either looped or as single plays with fixed or random
 * pauses. LoadSoundEmitters reads the sounds and then the emitter records, and gives each accepted
 * record its own duplicate of a sound. SetSoundEmitterTime collects elapsed time, and
 * UpdateSoundEmitters spends it on the timers of the emitters within reach of the camera. They
 * share the global SoundEmitters, which FreeSoundEmitters empties.
 */
#include "world/SoundEmitters.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "base/AppState.h"
#include "base/ByteOrder.h"
#include "os/Log.h"
#include "os/Rand.h"
#include "platform/DataStream.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "render/RenderContext.h"

SoundEmitterState SoundEmitters;

namespace {

constexpr int32_t kEmitterPriority = 0x80;
constexpr uint32_t kDataSizeAt = 64 + 8;

bool HasSoundSystem() { return GameSound && GameSound->started && GameSound->device; }

float Fraction() { return static_cast<float>(os::Rand()) / static_cast<float>(os::RAND_LIMIT); }

// Linear in the volume: 1 gives 0, 0.5 gives -5000 and 0 gives -10000.
int32_t Millibels(float volume) { return static_cast<int32_t>(FloatToInt((1.0f - volume) * -10000.0f)); }

// The pause that follows a play, in ms.
float PauseMs(const SoundEmitterRecord& r) {
    if (r.triggerMode == EMITTER_FIXED_PAUSE) return static_cast<float>(FloatToInt(r.fixedPause * 1000.0f));
    // The random part is whole seconds: with pauses of 2 to 5.5 s and a fraction of 0.9, 3.15
    // becomes 3 and the pause 5000 ms.
    const int64_t extra = FloatToInt(Fraction() * (r.longestPause - r.shortestPause));
    return (static_cast<float>(extra) + r.shortestPause) * 1000.0f;
}

void StartOnce(SoundEmitter& e) {
    const uint32_t hz = PickSoundEmitterFrequency(e.record, e.sound->format.samplesPerSec);
    e.sound->SetFrequency(hz);
    // The play time depends on the rate just picked, so it is worked out at every start: 44100
    // samples at 22050 Hz last 2000 ms.
    e.playingTimer = e.lengthSamples / static_cast<float>(hz) * 1000.0f;
    if (e.record.triggerMode == EMITTER_RANDOM_PAUSE) {
        e.sound->Stop();
        e.sound->SetPlayPosition(0);
    }
    e.sound->Play(0);
}

void DeleteSounds(std::vector<SoundObject*>& sounds) {
    for (SoundObject*& s : sounds) {
        delete s;
        s = nullptr;
    }
}

// Reads the S sound records; a record that does not make a sound keeps a
// null in its place. False when the records do not fit in the body.
bool ReadChunkSounds(DataStream* stream, int32_t bodyEnd, uint32_t count, std::vector<SoundObject*>* sounds) {
    // On failure the sounds made so far stay in the vector, and the caller has to delete them.
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t start = stream->Tell();
        uint8_t header[WORLD_SOUND_HEADER_SIZE];
        // Comparing the difference avoids adding to a position near the integer limit.
        if (start < 0 || bodyEnd - start < static_cast<int32_t>(WORLD_SOUND_HEADER_SIZE) ||
            stream->Read(header, sizeof header) != kStreamOk)
            return false;
        const uint32_t data = ReadU32LE(header + kDataSizeAt);
        // In 64 bits a huge data size cannot wrap round to an end that seems to fit.
        const int64_t end = static_cast<int64_t>(start) + WORLD_SOUND_HEADER_SIZE + data;
        if (end > bodyEnd) return false;
        // Back to the record's start, since the header was read here only to learn the size.
        if (stream->Seek(start, SEEK_SET) != kStreamOk) return false;
        sounds->push_back(GameSound->LoadSoundFromStream(stream, 0));
        // Whatever the maker read, the next record starts after this one's bytes.
        if (stream->Seek(static_cast<int32_t>(end), SEEK_SET) != kStreamOk) return false;
    }
    return true;
}

}  // namespace

// Decodes 15 little-endian words, so b must hold at least 60 bytes. Nothing is checked here;
// IsUsableSoundEmitter does that.
SoundEmitterRecord ReadSoundEmitterRecord(const uint8_t* b) {
    SoundEmitterRecord r;
    r.position = {ReadF32LE(b), ReadF32LE(b + 4), ReadF32LE(b + 8)};
    r.minDistance = ReadF32LE(b + 12);
    r.maxDistance = ReadF32LE(b + 16);
    r.soundIndex = ReadU32LE(b + 20);
    r.volume = ReadF32LE(b + 24);
    r.triggerMode = static_cast<int32_t>(ReadU32LE(b + 28));
    r.fixedPause = ReadF32LE(b + 32);
    r.shortestPause = ReadF32LE(b + 36);
    r.longestPause = ReadF32LE(b + 40);
    r.frequencyMode = static_cast<int32_t>(ReadU32LE(b + 44));
    r.fixedFrequency = ReadU32LE(b + 48);
    r.lowestFrequency = static_cast<int32_t>(ReadU32LE(b + 52));
    r.highestFrequency = static_cast<int32_t>(ReadU32LE(b + 56));
    return r;
}

// Pauses are checked only for the mode that uses them. An unknown trigger mode passes, but neither
// the loader nor UpdateSoundEmitters ever starts such an emitter.
bool IsUsableSoundEmitter(const SoundEmitterRecord& r) {
    const float fields[] = {r.position.x, r.position.y, r.position.z, r.minDistance, r.maxDistance, r.volume,
                            r.fixedPause, r.shortestPause, r.longestPause};
    for (float f : fields)
        if (!std::isfinite(f)) return false;
    if (r.minDistance < 0.0f || r.maxDistance <= r.minDistance) return false;
    // This range keeps Millibels between -10000 and 0.
    if (r.volume < 0.0f || r.volume > 1.0f) return false;
    auto pauseOk = [](float p) { return p >= 0.0f && p <= SOUND_EMITTER_MAX_PAUSE_S; };
    if (r.triggerMode == EMITTER_FIXED_PAUSE && !pauseOk(r.fixedPause)) return false;
    if (r.triggerMode == EMITTER_RANDOM_PAUSE &&
        (!pauseOk(r.shortestPause) || !pauseOk(r.longestPause) || r.longestPause < r.shortestPause))
        return false;
    return true;
}

// Mode 0 takes the fixed rate, mode 1 a random one, others 22050. A range of 20000 to 24000 with a
// fraction of 0.5 gives 22000. A fixed rate of 0 ends up as the sound's own sample rate.
uint32_t PickSoundEmitterFrequency(const SoundEmitterRecord& r, uint32_t sampleRate) {
    int64_t hz = 22050;
    if (r.frequencyMode == 0) {
        hz = r.fixedFrequency;
    } else if (r.frequencyMode == 1) {
        // Wide enough that neither the range nor the sum can wrap.
        const double range = static_cast<double>(r.highestFrequency) - static_cast<double>(r.lowestFrequency);
        hz = static_cast<int64_t>(static_cast<double>(Fraction()) * range) + r.lowestFrequency;
    }
    // Nothing plays at 0 Hz or below; beyond this no device plays either.
    if (hz <= 0 || hz > 1000000) hz = sampleRate > 0 ? sampleRate : 22050;
    return static_cast<uint32_t>(hz);
}

// Returns 0 without loading when there is no sound system, and -1 for a damaged chunk or failed
// allocation; by then the former emitters are already gone.
int32_t LoadSoundEmitters(DataStream* stream, uint32_t size) {
    if (!HasSoundSystem() || !stream) return 0;
    FreeSoundEmitters();
    const int32_t bodyStart = stream->Tell();
    if (bodyStart < 0 || size > static_cast<uint32_t>(INT32_MAX - bodyStart)) return -1;
    const int32_t bodyEnd = bodyStart + static_cast<int32_t>(size);

    uint8_t head[(SNDM_HEADER_WORDS + 1) * 4];
    if (size < sizeof head || stream->Read(head, sizeof head) != kStreamOk) return -1;
    const uint32_t soundCount = ReadU32LE(head + SNDM_HEADER_WORDS * 4);
    // Each record holds at least its header: a count beyond that is damage.
    if (soundCount > (size - sizeof head) / WORLD_SOUND_HEADER_SIZE) {
        os::Log(os::LogLevel::Warning, "sound", "\"SNDM\" claims %u sounds in %u bytes", soundCount, size);
        return -1;
    }
    std::vector<SoundObject*> sounds;
    if (!ReadChunkSounds(stream, bodyEnd, soundCount, &sounds)) {
        DeleteSounds(sounds);
        return -1;
    }
    uint8_t word[4];
    const int32_t at = stream->Tell();
    if (at < 0 || bodyEnd - at < 4 || stream->Read(word, 4) != kStreamOk) {
        DeleteSounds(sounds);
        return -1;
    }
    const uint32_t emitterCount = ReadU32LE(word);
    if (emitterCount > static_cast<uint32_t>(bodyEnd - at - 4) / SOUND_EMITTER_RECORD_SIZE) {
        DeleteSounds(sounds);
        return -1;
    }
    // Sized for all records; the accepted ones fill the front, and `made` says how many are valid.
    SoundEmitter* emitters = emitterCount ? new (std::nothrow) SoundEmitter[emitterCount]() : nullptr;
    if (emitterCount && !emitters) {
        DeleteSounds(sounds);
        return -1;
    }
    int32_t made = 0;
    int32_t dropped = 0;
    for (uint32_t i = 0; i < emitterCount; ++i) {
        uint8_t bytes[SOUND_EMITTER_RECORD_SIZE];
        // A short read ends the list but keeps the emitters made so far.
        if (stream->Read(bytes, sizeof bytes) != kStreamOk) break;
        const SoundEmitterRecord r = ReadSoundEmitterRecord(bytes);
        SoundObject* shared = r.soundIndex < sounds.size() ? sounds[r.soundIndex] : nullptr;
        // A duplicate of its own lets each emitter have a separate position, volume and rate even
        // when several name the same sound.
        SoundObject* own = shared && IsUsableSoundEmitter(r) ? shared->Duplicate(kEmitterPriority) : nullptr;
        if (!own) {
            ++dropped;
            continue;
        }
        SoundEmitter& e = emitters[made++];
        e.record = r;
        e.sound = own;
        own->SetPriority(kEmitterPriority);
        own->SetPosition(r.position);
        own->SetVolume(Millibels(r.volume));
        own->SetDistances(r.minDistance, r.maxDistance);
        e.lengthSamples = static_cast<float>(own->sampleFrames);
        // With both timers at 0, a pausing emitter starts on its first update within reach.
        e.playingTimer = e.pauseTimer = 0.0f;
        if (r.triggerMode == EMITTER_LOOP) {
            own->SetVolume(Millibels(r.volume));
            own->SetPosition(r.position);
            own->SetFrequency(PickSoundEmitterFrequency(r, own->format.samplesPerSec));
            own->Play(1);
        }
    }
    if (dropped) os::Log(os::LogLevel::Warning, "sound", "%d sound emitters dropped", dropped);
    // The originals were only templates, so the duplicates must stay usable without them.
    DeleteSounds(sounds);
    if (made == 0) {
        delete[] emitters;
        emitters = nullptr;
    }
    SoundEmitters.emitters = emitters;
    SoundEmitters.count = made;
    SoundEmitters.pendingMs = 0;
    return 0;
}

// Resetting the whole state leaves a null array and a zero count, so calling it again does
// nothing.
void FreeSoundEmitters() {
    for (int32_t i = 0; i < SoundEmitters.count; ++i) {
        if (SoundObject* s = SoundEmitters.emitters[i].sound) {
            s->Stop();
            delete s;
        }
    }
    delete[] SoundEmitters.emitters;
    SoundEmitters = SoundEmitterState{};
}

void SetSoundEmitterTime(int32_t ms) {
    if (!HasSoundSystem() || SoundEmitters.count == 0) return;
    SoundEmitters.lastStepMs = ms;
    // Adding up keeps the time of several steps that fall between two updates.
    if (ms > 0) SoundEmitters.pendingMs += ms;
}

void UpdateSoundEmitters(const RenderContext* context) {
    if (!context || !HasSoundSystem() || SoundEmitters.count == 0) return;
    const float dt = static_cast<float>(SoundEmitters.pendingMs);
    // Cleared once, before the loop: emitters out of reach miss this time, and their timers stand
    // still.
    SoundEmitters.pendingMs = 0;
    const Vec3 c = context->position;
    for (int32_t i = 0; i < SoundEmitters.count; ++i) {
        SoundEmitter& e = SoundEmitters.emitters[i];
        const SoundEmitterRecord& r = e.record;
        const float dx = c.x - r.position.x, dy = c.y - r.position.y, dz = c.z - r.position.z;
        // Compares squares to spare the root; the negated form also skips an emitter when the
        // camera position is NaN.
        if (!(dx * dx + dy * dy + dz * dz < r.maxDistance * r.maxDistance)) continue;
        if (r.triggerMode == EMITTER_LOOP) {
            e.sound->Play(1);
        } else if (r.triggerMode == EMITTER_FIXED_PAUSE || r.triggerMode == EMITTER_RANDOM_PAUSE) {
            if (e.playingTimer > 0.0f) {
                e.playingTimer -= dt;
                if (e.playingTimer <= 0.0f) {
                    // playingTimer is zero or negative here, so the overshoot shortens the pause:
                    // 30 ms left and a step of 50 leave -20, and a pause of 2000 becomes 1980.
                    e.pauseTimer = PauseMs(r) + e.playingTimer;
                    e.playingTimer = 0.0f;
                }
            } else {
                e.pauseTimer -= dt;
                if (e.pauseTimer <= 0.0f) StartOnce(e);
            }
        }
    }
}
