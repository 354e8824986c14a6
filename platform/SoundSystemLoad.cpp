// The three sound makers: a world-file sound record, a loose WAV file and a
// WAV member of the packed data file.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "platform/LoadCache.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"

namespace {

constexpr uint32_t WORLD_SOUND_NAME_SIZE = 64;
constexpr uint32_t WORLD_SOUND_WORDS_SIZE = 20;
constexpr uint32_t WORLD_SOUND_DATA_SIZE_AT = 8;  // the third word of the block
// Nothing the game plays comes near this; a larger claim is a damaged record.
constexpr uint32_t MAX_SOUND_DATA = 64u * 1024u * 1024u;

void CopyName(char (&to)[64], const char* from) {
    std::memset(to, 0, sizeof to);
    if (from) std::strncpy(to, from, sizeof to - 1);
}

// Constructs the sound and gives it its sample; none on failure.
SoundObject* MakeSound(SoundSystem* system, const SoundDescription& desc, const uint8_t* bytes, int32_t priority) {
    auto* sound = new (std::nothrow) SoundObject(system, priority);
    if (!sound) return nullptr;
    if (sound->SetSampleData(desc, bytes) != 0) {
        delete sound;
        return nullptr;
    }
    return sound;
}

// The format a world record falls back to when its own is not a complete record.
WaveFormat DefaultWorldSoundFormat() {
    WaveFormat f;
    f.formatTag = WAVE_FORMAT_PCM;
    f.channels = 1;
    f.samplesPerSec = 22100;
    f.avgBytesPerSec = 44200;
    f.blockAlign = 2;
    f.bitsPerSample = 16;
    f.extraSize = 18;
    return f;
}

}  // namespace

SoundObject* SoundSystem::LoadSoundFromStream(DataStream* stream, int32_t priority) {
    if (!stream) return nullptr;
    uint8_t name[WORLD_SOUND_NAME_SIZE];
    uint8_t words[WORLD_SOUND_WORDS_SIZE];
    uint8_t format[WAVE_FORMAT_RECORD_SIZE];
    if (stream->Read(name, sizeof name) != 0 || stream->Read(words, sizeof words) != 0 ||
        stream->Read(format, sizeof format) != 0)
        return nullptr;

    SoundDescription desc;
    desc.dataSize = ReadU32LE(words + WORLD_SOUND_DATA_SIZE_AT);
    desc.format = DecodeWaveFormat(format);
    if (desc.format.extraSize != 18) desc.format = DefaultWorldSoundFormat();
    std::memcpy(desc.name, name, sizeof desc.name);
    desc.name[sizeof desc.name - 1] = '\0';

    // The record's size must fit in what is left of the stream.
    const int32_t size = stream->Size();
    const int32_t at = stream->Tell();
    if (desc.dataSize > MAX_SOUND_DATA || at < 0 || size < at ||
        desc.dataSize > static_cast<uint32_t>(size - at))
        return nullptr;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(desc.dataSize);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (stream->Read(bytes.data(), desc.dataSize) != 0) return nullptr;
    return MakeSound(this, desc, bytes.data(), priority);
}

SoundObject* SoundSystem::LoadWaveFile(const char* path, int32_t priority) {
    if (!path) return nullptr;
    std::vector<uint8_t> data;
    std::vector<uint8_t> format;
    if (LoadWaveData(path, &data, &format) != 0 || format.size() < WAVE_FORMAT_RECORD_SIZE) return nullptr;
    SoundDescription desc;
    desc.dataSize = static_cast<uint32_t>(data.size());
    desc.format = DecodeWaveFormat(format.data());
    CopyName(desc.name, path);
    return MakeSound(this, desc, data.data(), priority);
}

SoundObject* SoundSystem::LoadSound(const char* memberName, int32_t priority) {
    if (!memberName) return nullptr;
    uint32_t size = 0;
    auto* block = static_cast<uint8_t*>(LoadFile(memberName, nullptr, &size));
    if (!block) return nullptr;

    SoundObject* sound = nullptr;
    SoundDescription desc;
    const uint8_t* data = nullptr;
    if (FindWaveInBlock(block, size, &desc.format, &data, &desc.dataSize) == 0 &&
        desc.format.formatTag == WAVE_FORMAT_PCM) {
        CopyName(desc.name, memberName);
        sound = MakeSound(this, desc, data, priority);
    }
    std::free(block);
    return sound;
}
