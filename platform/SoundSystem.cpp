/*
 * Runs the mixing device and, once per frame, turns the state set on the sounds into calls on
 * their voices. The constructor fills the device table, Start picks an entry and opens it, and
 * Update then walks allSounds to carry out stops, make voices and work out loudness. That walk
 * sorts sounds into the idle and audible lists; a second walk, over the audible list, ranks them
 * by loudnessKey and hands out the limited voices. Losing the device or switching 3D mode releases
 * the voices, and Update makes them again.
 */
#include "platform/SoundSystem.h"

#include <cstring>

#include "os/Services.h"
#include "platform/SoundObject.h"
#include "base/ConfigRecord.h"

// Code 0x3011 has rate field 3, size field 1 and channel field 1: 22050 Hz, 16 bits, 2 channels,
// so blockAlign is 4 and the byte rate 88200. Bits 8 to 11 are not looked at. A bad field leaves
// out untouched, and a null out merely tests the code.
int32_t DecodeSoundFormat(uint32_t code, WaveFormat* out) {
    static const uint32_t rates[] = {0, 44100, 33075, 22050, 11025};
    const uint32_t rateField = (code >> 12) & 0xF;
    const uint32_t sizeField = (code >> 4) & 0xF;
    const uint32_t channelField = code & 0xF;
    if (rateField < 1 || rateField > 4 || sizeField < 1 || sizeField > 2 || channelField < 1 || channelField > 2)
        return SOUND_ERR_INVALID;
    WaveFormat f;
    f.formatTag = WAVE_FORMAT_PCM;
    f.channels = channelField == 1 ? 2 : 1;
    f.samplesPerSec = rates[rateField];
    f.bitsPerSample = sizeField == 1 ? 16 : 8;
    f.blockAlign = static_cast<uint16_t>(f.bitsPerSample / 8 * f.channels);
    f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
    f.extraSize = 0;
    if (out) *out = f;
    return 0;
}

SoundSystem::SoundSystem() : SoundSystem(os::GetServices().audio) {}

SoundSystem::SoundSystem(os::AudioDevice* audio) : device(audio) {
    candidates_.reserve(SOUND_VOICES_2D + 1);
    if (!device) return;
    // The default device is added without a GUID, which is how Start finds it when it is given
    // none.
    for (const os::AudioDeviceInfo& info : device->ListDevices()) {
        const bool isDefault = os::IsDefaultAudioDeviceId(info.id);
        AddDevice(isDefault ? nullptr : info.id.data(), info.name.c_str(), "");
    }
}

SoundSystem::~SoundSystem() {
    voiceManager = 0;
    hasListener = false;
    if (started && device) device->Close();
    started = false;
    devices.clear();
    deviceCount = 0;
}

int32_t SoundSystem::AddDevice(const uint8_t* guid, const char* description, const char*) {
    if (!device) return SOUND_ERR_FAILED;
    SoundDeviceEntry entry;
    os::AudioDeviceId id{};
    if (guid) {
        std::memcpy(id.data(), guid, 16);
        std::memcpy(entry.guid, guid, 16);
        entry.hasGuid = true;
    }
    // A device that cannot be opened is left out of the table.
    if (!device->QueryCaps(id, &entry.caps)) return SOUND_ERR_FAILED;
    if (description) {
        std::strncpy(entry.description, description, sizeof entry.description - 1);
        entry.description[sizeof entry.description - 1] = '\0';
    }
    devices.push_back(entry);
    deviceCount = static_cast<int32_t>(devices.size());
    return 0;
}

// The pointer goes into the devices vector, so it must not be kept across an AddDevice call, which
// may move the entries.
const SoundDeviceEntry* SoundSystem::GetDevice(int32_t index) const {
    if (index < 0 || index >= deviceCount) return nullptr;
    return &devices[static_cast<size_t>(index)];
}

int32_t SoundSystem::Start(os::Window* window, const uint8_t* guid, uint32_t formatCode, int32_t want3D) {
    if (deviceCount == 0) return SOUND_ERR_INVALID;
    for (int32_t i = 0; i < deviceCount; ++i) {
        const SoundDeviceEntry& e = devices[static_cast<size_t>(i)];
        const bool match = guid ? std::memcmp(e.guid, guid, 16) == 0 : !e.hasGuid;
        if (match) return StartDevice(window, i, formatCode, want3D);
    }
    return SOUND_ERR_INVALID;
}

int32_t SoundSystem::StartDevice(os::Window*, int32_t index, uint32_t formatCode, int32_t want3D) {
    if (index < 0 || index >= deviceCount || !device) return SOUND_ERR_INVALID;
    // The running context is closed before the format code is checked, so a bad code or a failed
    // open leaves the system stopped.
    if (started) {
        device->Close();
        started = false;
    }
    int32_t result = SetPrimaryFormat(formatCode);
    if (result != 0) return result;
    os::AudioDeviceId id{};
    std::memcpy(id.data(), devices[static_cast<size_t>(index)].guid, 16);
    os::AudioFormat mix;
    mix.rate = primaryFormat.samplesPerSec;
    mix.bits = primaryFormat.bitsPerSample;
    mix.channels = primaryFormat.channels;
    result = device->Open(id, mix);
    if (result != 0) return result;
    started = true;
    result = MakePrimaryBuffer(want3D);
    if (result != 0) {
        device->Close();
        started = false;
        return result;
    }
    // No hardware voice manager exists here: the device runs without it.
    voiceManager = 0;
    return 0;
}

int32_t SoundSystem::SetPrimaryFormat(uint32_t formatCode) {
    // Decoding into a local keeps the old format in force when the code is bad.
    WaveFormat f;
    const int32_t result = DecodeSoundFormat(formatCode, &f);
    if (result != 0) return result;
    // The mixing format is fixed when the device opens; a later change takes
    // effect at the next start.
    primaryFormatCode = formatCode;
    primaryFormat = f;
    return 0;
}

// Creates no device object: it records the mode, which sets the voice limit to 8 in 3D or 12 in
// 2D. It runs after a successful open and on a mode switch.
int32_t SoundSystem::MakePrimaryBuffer(int32_t want3D) {
    use3D = want3D != 0 ? 1 : 0;
    hasListener = use3D != 0;
    voiceLimit = use3D ? SOUND_VOICES_3D : SOUND_VOICES_2D;
    // No roll-off and no Doppler: the distance rule below does all attenuation.
    if (hasListener && device) device->SetListenerRolloff(0.0f, 0.0f);
    return 0;
}

int32_t SoundSystem::RecreatePrimaryBuffer(int32_t want3D) {
    // Here -1 means the mode is already the one asked for; the voices are left alone.
    if ((want3D != 0) == (use3D != 0)) return -1;
    for (SoundObject* s = allSounds; s; s = s->next) {
        s->ReleaseVoice();
        s->playing = 0;
        s->restart = s->loop;
        // A one-shot that was playing is over; it must not be chosen again
        // with last frame's loudness.
        if (!s->restart) MoveSoundToList(s, &idleSounds);
    }
    hasListener = false;
    return MakePrimaryBuffer(want3D);
}

// Every voice and device sample goes; the sounds keep their sample bytes and
// make their voices again lazily. Loops carry on, one-shots are over.
void SoundSystem::ForgetDeviceObjects() {
    for (SoundObject* s = allSounds; s; s = s->next) {
        s->ReleaseVoice();
        s->playing = 0;
        s->restart = s->loop;
        if (!s->restart) MoveSoundToList(s, &idleSounds);
    }
    // A second pass, because duplicates share one sample: the voices are released before a sample
    // is destroyed, and zeroing deviceSample keeps the next holder from destroying it again.
    for (SoundObject* s = allSounds; s; s = s->next) {
        if (s->sample && s->sample->deviceSample != 0) {
            device->DestroySample(s->sample->deviceSample);
            s->sample->deviceSample = 0;
        }
    }
}

void SoundSystem::RecoverLostDevice() {
    constexpr int32_t REOPEN_INTERVAL = 200;  // updates between tries, a few seconds
    // The teardown happens once per loss. With the countdown at 0, the first try to reopen follows
    // in the same update.
    if (!deviceLost) {
        ForgetDeviceObjects();
        device->Close();
        started = false;
        deviceLost = true;
        reopenCountdown = 0;
    }
    if (reopenCountdown > 0) {
        --reopenCountdown;
        return;
    }
    os::AudioFormat mix;
    mix.rate = primaryFormat.samplesPerSec;
    mix.bits = primaryFormat.bitsPerSample;
    mix.channels = primaryFormat.channels;
    if (device->Open(os::AudioDeviceId{}, mix) != 0) {
        // The next 200 updates only count down; the one after them tries again.
        reopenCountdown = REOPEN_INTERVAL;
        return;
    }
    started = true;
    deviceLost = false;
    // The mode is unchanged, but the newly opened context has to be given the listener roll-off
    // again.
    MakePrimaryBuffer(use3D);
}

// Update reads the matrix by rows: right at 0, forward at 4, up at 8, position at 12. A null
// matrix keeps the last one.
int32_t SoundSystem::SetListenerMatrix(const Matrix4* matrix) {
    if (matrix) std::memcpy(listenerMatrix, matrix->m, sizeof listenerMatrix);
    return 0;
}

namespace {

// Takes a sound off the voices: a looping one stays wanted and comes back
// when a voice frees up.
void DropSound(SoundSystem* sys, SoundObject* s) {
    // No list links change here, so Update can call this while it walks the audible list.
    if (s->playing) {
        if (s->buffer && sys->device) sys->device->Stop(s->buffer);
        s->restart = 1;
        s->playing = s->loop;
    }
}

}  // namespace

int32_t SoundSystem::Update() {
    if (device && (deviceLost || (started && device->IsLost()))) {
        RecoverLostDevice();
        // With no device open the sounds are not visited, so their play and stop requests wait
        // until it is back.
        if (!started) return 0;
    }
    const float lx = listenerMatrix[12], ly = listenerMatrix[13], lz = listenerMatrix[14];
    const float rx = listenerMatrix[0], ry = listenerMatrix[1], rz = listenerMatrix[2];

    for (SoundObject* s = allSounds; s; s = s->next) {
        // A stop wins over a play request made for the same update. New sounds start with a
        // positive counter, so unless it is changed first, their first update ends here and files
        // them as idle.
        if (s->stopCounter > 0) {
            if (s->buffer && device) device->Stop(s->buffer);
            s->playRequest = 0;
            s->stopCounter = 0;
            s->playing = 0;
            s->loop = 0;
            // A stopped sound must not come back on its own.
            s->restart = 0;
            MoveSoundToList(s, &idleSounds);
            continue;
        }
        // A negative counter is a delay: at -3 the sound is passed over for three updates and
        // handled in the fourth.
        if (s->stopCounter < 0) {
            ++s->stopCounter;
            continue;
        }
        // This comes before the test for being wanted, so idle sounds get their voice here too.
        if (s->buffer == 0 && s->CreateBuffer() != 0) {
            // Nothing to play it on: out of the running until a voice can be made.
            s->playing = 0;
            MoveSoundToList(s, &idleSounds);
            continue;
        }
        // A voice that has run out makes its sound idle; if the sound is still wanted and loud
        // enough, it is moved back to the audible list below.
        if (s->playing && s->IsPlaying(1) == 0) MoveSoundToList(s, &idleSounds);
        if (!s->playRequest && !s->playing && !s->restart) continue;
        s->playRequest = 0;

        const float vx = s->position.x - lx, vy = s->position.y - ly, vz = s->position.z - lz;
        const float d2 = vx * vx + vy * vy + vz * vz;
        // At the listener's own position there is no direction: straight ahead.
        float dx = 0.0f, dy = 0.0f, dz = 0.0f;
        if (d2 > 0.0f) {
            const float root = FastSqrt(d2);
            // Guards the division in case the root of a tiny d2 comes out as 0.
            if (root > 0.0f) {
                const float inv = 1.0f / root;
                dx = vx * inv;
                dy = vy * inv;
                dz = vz * inv;
            }
        }
        if (s->has3D) {
            device->SetPosition(s->buffer, s->position.x, s->position.y, s->position.z);
            device->SetDistances(s->buffer, s->minDistance, s->maxDistance);
        } else {
            // Without 3D, the pan is the direction's share along the listener's right: with a unit
            // right row, 10000 is fully right, 0 ahead or behind, and about 7071 at 45 degrees.
            int32_t pan = static_cast<int32_t>(FloatToInt((dx * rx + dy * ry + dz * rz) * 10000.0f));
            if (Config.reverseStereo) pan = -pan;
            device->SetPan(s->buffer, pan);
        }

        const float min2 = s->minDistance * s->minDistance;
        const float max2 = s->maxDistance * s->maxDistance;
        // Squared distances spare a root. The sound stays in its list, so if it is in the audible
        // one, the voice choice below sees the silent key and stops it. Passing this test with d2
        // above min2 also means max2 exceeds min2, so the fade never divides by zero.
        if (d2 >= max2 || s->volume < SOUND_SILENT_KEY) {
            s->loudnessKey = SOUND_SILENT_KEY;
            continue;
        }
        // With volume 0, distances 20 and 200 and the sound 100 away, x is 1 - 9600 / 39600, about
        // 0.758, and the voice gets about -727.
        float x = 1.0f - static_cast<float>(s->volume) * -0.0001f;
        // Past the minimum distance the sound fades from its own volume.
        if (d2 > min2) x = x * (1.0f - (d2 - min2) / (max2 - min2));
        const int32_t bufferVolume = static_cast<int32_t>(FloatToInt((1.0f - x) * -3000.0f));
        // Priority affects the ranking, not what is heard: priority 5 turns -727 into a key of
        // -627.
        s->loudnessKey = bufferVolume + 20 * s->priority;
        device->SetVolume(s->buffer, bufferVolume);
        MoveSoundToList(s, &audibleSounds);
    }

    // Voice choice: the loudest few, loudest first.
    std::vector<SoundObject*>& cand = candidates_;
    cand.clear();
    const size_t limit = static_cast<size_t>(voiceLimit > 0 ? voiceLimit : 0);
    for (SoundObject* s = audibleSounds; s; s = s->nextInState) {
        if (s->loudnessKey <= SOUND_SILENT_KEY || limit == 0) {
            DropSound(this, s);
        } else if (cand.empty()) {
            cand.push_back(s);
        } else if (cand.back()->loudnessKey > s->loudnessKey) {
            if (cand.size() < limit)
                cand.push_back(s);
            else
                DropSound(this, s);
        } else {
            // The list is kept loudest first. With keys -100, -300, -600 and a newcomer at -200,
            // the first quieter entry is at index 1, so it goes in there. If nothing before the
            // last entry is quieter, it takes the last entry's place.
            size_t at = cand.size() - 1;
            for (size_t i = 0; i + 1 < cand.size(); ++i) {
                if (cand[i]->loudnessKey < s->loudnessKey) {
                    at = i;
                    break;
                }
            }
            // Making room before the insert keeps the list within the limit; the index stays valid
            // because it is at most the old last position.
            if (cand.size() >= limit) {
                DropSound(this, cand.back());
                cand.pop_back();
            }
            cand.insert(cand.begin() + static_cast<std::ptrdiff_t>(at), s);
        }
    }
    for (SoundObject* s : cand) {
        // Chosen sounds that already play are not started again. The losers were stopped during
        // the walk above, before new voices start.
        if (!s->playing) {
            if (s->buffer && device) device->Play(s->buffer, s->loop != 0);
            s->restart = 0;
            s->playing = 1;
        }
    }

    // In 2D the listener matters only for pan and distance, which are already done; in 3D the
    // result of Commit becomes the result of Update.
    if (hasListener && device && started) {
        device->SetListenerPosition(lx, ly, lz);
        // The game's frames are right-handed like the mixer's: forward is row 1, up row 2.
        const float at[3] = {listenerMatrix[4], listenerMatrix[5], listenerMatrix[6]};
        const float up[3] = {listenerMatrix[8], listenerMatrix[9], listenerMatrix[10]};
        device->SetListenerOrientation(at, up);
        return device->Commit();
    }
    return 0;
}
