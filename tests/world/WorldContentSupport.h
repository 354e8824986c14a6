// Shared pieces of the fence, dynamic-object and water tests: a flat terrain
// loaded without a display, a sound system on the recording audio device, an
// adapter that counts draws, and a contact recorder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/AppState.h"
#include "os/AudioFake.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "render/RenderDeviceAdapter.h"
#include "tests/render/RenderBackendFixture.h"
#include "tools/FlatWorld.h"
#include "tools/WavWriter.h"
#include "world/ObjectManager.h"
#include "world/World.h"

namespace world_content {

// GameSound for the length of a test.
class TestSound {
public:
    TestSound() : system_(&audio_) {
        system_.Start(nullptr, nullptr, SOUND_FORMAT_22K_16_STEREO, 1);
        previous_ = GameSound;
        GameSound = &system_;
    }
    ~TestSound() { GameSound = previous_; }
    TestSound(const TestSound&) = delete;
    TestSound& operator=(const TestSound&) = delete;
    SoundSystem& System() { return system_; }
    // A sound of `frames` samples at 22050 per second.
    SoundObject* Make(const char* name, uint32_t frames = 2205) {
        const std::vector<uint8_t> record =
            tools::BuildWorldSoundRecord(name, tools::WavLayout{}, tools::ToneSamples(frames, 22050, 300.0f, 16, 1));
        MemoryStream stream(record);
        return system_.LoadSoundFromStream(&stream, 0);
    }

private:
    os::RecordingAudioDevice audio_;
    SoundSystem system_;
    SoundSystem* previous_ = nullptr;
};

inline std::vector<uint8_t> SoundRecord(const char* name) {
    return tools::BuildWorldSoundRecord(name, tools::WavLayout{}, tools::ToneSamples(441, 22050, 300.0f, 16, 1));
}

// A flat world of the given height: terrain only.
inline int32_t LoadFlatTerrain(float height = 0.0f) {
    tools::FlatWorldDesc d;
    d.height = height;
    UnloadWorld();
    MemoryStream stream(tools::BuildFlatWorld(d));
    return LoadWorldFromStream(&stream, nullptr, nullptr);
}

class CountingAdapter : public RenderDeviceAdapter {
public:
    int32_t draws = 0, triangles = 0, transforms = 0, cullNone = 0, cullBack = 0;
    std::vector<int32_t> textures;
    int32_t DrawIndexedTriangles(int32_t, int32_t, const TLVertex*, int32_t n, const uint16_t*, uint32_t) override {
        ++draws;
        triangles += n / 3;
        return 0;
    }
    int32_t TransformVertices(const Matrix4*, TLVertex*, int32_t, const void*, uint32_t) override {
        ++transforms;
        return 0;
    }
    int32_t TransformVertexList(const Matrix4* m, TLVertex* out, int32_t count, const void* in, uint32_t f,
                                const int32_t*) override {
        return TransformVertices(m, out, count, in, f);
    }
    int32_t SetRenderState(int32_t state, int32_t value) override {
        if (state == 22 && value == 1) ++cullNone;
        if (state == 22 && value == 3) ++cullBack;
        return 0;
    }
    int32_t SetTableTexture(TextureTable*, int32_t number) override {
        textures.push_back(number);
        return 0;
    }
};

struct Contact {
    int32_t event;
    uint32_t sphere;
    Vec3 point, normal;
    float strength;
};

// Records surface contacts; gives way (strength 0) when asked to.
struct ContactLog {
    std::vector<Contact> contacts;
    bool giveWay = false;
    static int32_t Record(int32_t event, ContactInfo* info, void* user) {
        auto* log = static_cast<ContactLog*>(user);
        log->contacts.push_back({event, info->ownSphereIndex, info->surface.point, info->surface.normal,
                                 info->surface.strength});
        if (log->giveWay) info->surface.strength = 0.0f;
        return 0;
    }
};

}  // namespace world_content
