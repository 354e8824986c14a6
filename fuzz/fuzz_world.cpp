// A whole world file of the fuzzer's bytes (raw or compressed; the stream
// decides), loaded chunk by chunk into every world module with the display on
// the recording device and the sound system on the recording audio device,
// then animated, collided against, drawn from a camera and unloaded.
#include <cstdint>
#include <cstdio>

#include "fuzz/FuzzSupport.h"
#include "os/AudioFake.h"
#include "os/RecordingRenderDevice.h"
#include "os/Services.h"
#include "os/WindowScripted.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "platform/SoundSystem.h"
#include "world/Camera.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "world/ObjectManager.h"
#include "world/World.h"
#include "world/WorldList.h"

using namespace fuzz;

namespace {
os::RecordingRenderDevice* gDevice = nullptr;
os::ScriptedWindow* gWindow = nullptr;
os::RecordingAudioDevice* gAudio = nullptr;
CameraObject* gCamera = nullptr;
SceneObject* gProbe = nullptr;
// Static storage, because the probe's body is pointed at this array once at start-up and goes on
// using it for every later input.
CollisionSphere gProbeSpheres[2] = {};
uint32_t gProgressCalls = 0;

// The range test is negated as a whole so that a NaN fraction, which fails both comparisons, traps
// as well.
void Progress(float fraction) {
    // Fractions of the file read so far.
    if (!(fraction >= 0.0f && fraction <= 1.0f)) __builtin_trap();
    ++gProgressCalls;
}

// The probe body's contact callback: an event outside 2 to 4, or a missing contact record, stops
// the run.
int32_t OnProbeContact(int32_t event, ContactInfo* info, void*) {
    if (event < 2 || event > 4 || !info) __builtin_trap();
    return 0;
}

// A sphere pair swept across the world box, colliding with whatever loaded.
void SweepProbe() {
    // Null when the probe could not be created at start-up; the input then goes on without the
    // collision step.
    if (!gProbe) return;
    const float fx[3] = {0.1f, 0.5f, 0.9f};
    for (float f : fx) {
        // x and y share one fraction, so the probe moves along the box's diagonal at half height.
        // With x from -2000 to 2200 the three stops are -1580, 100 and 1780.
        const float x = WorldBounds.minX + (WorldBounds.maxX - WorldBounds.minX) * f;
        const float y = WorldBounds.minY + (WorldBounds.maxY - WorldBounds.minY) * f;
        const float z = WorldBounds.minZ + (WorldBounds.maxZ - WorldBounds.minZ) * 0.5f;
        // Saved before the move, so that each step has a start and an end. The probe outlives the
        // input, so the first step starts from wherever it was left.
        gProbe->body.previousPosition = gProbe->body.position;
        SetSceneObjectPosition(gProbe, x, y, z);
        gProbe->body.position = Vec3{x, y, z};
        CollideObjectWithWorld(gProbe, 0);
    }
}

void ReleaseTextures() {
    gRenderDeviceAdapter.ReleaseAllTextures();
    ReleaseAllTextureHandles();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BuildMathTables();
    gDevice = new os::RecordingRenderDevice();
    gWindow = new os::ScriptedWindow();
    gAudio = new os::RecordingAudioDevice();
    os::GetServices().render = gDevice;
    os::GetServices().audio = gAudio;
    CreateImageHeap();
    Config = DefaultConfigRecord();
    InitRenderDeviceAdapter();
    EnumerateDisplayDevices(nullptr);
    uint8_t primary[16] = {};
    StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), 640, 480, 16, gWindow, 0);
    GameSound = new SoundSystem(gAudio);
    GameSound->Start(nullptr, nullptr, SOUND_FORMAT_22K_16_STEREO, 1);
    InitObjectManager(0, 16, 16, 4, -4100, -4100, -2000, 8100, 8100, 7000);
    SetViewportSize(640, 480);
    CreateCamera(&gCamera, "FuzzCamera", nullptr);
    SetActiveCamera(gCamera);
    WorldListEntry entry;
    entry.name = "Fuzz";
    // The same scratch path every input is written to, so this one entry, added once, serves all
    // later loads by name.
    entry.fileName = ScratchPath("world");
    AddWorldListEntry(entry);
    SceneObjectDesc desc{};
    std::snprintf(desc.name, sizeof desc.name, "FuzzProbe");
    if (CreateSceneObject(&gProbe, &desc) == 0 && gProbe) {
        // The first sphere keeps its zero centre and reaches 2 from the origin, the second reaches
        // 1.5 + 1 = 2.5, so the bounding radius of 4 encloses both.
        gProbeSpheres[0].radius = 2.0f;
        gProbeSpheres[1].centre = Vec3{0.0f, 0.0f, 1.5f};
        gProbeSpheres[1].radius = 1.0f;
        gProbe->body.spheres = gProbeSpheres;
        gProbe->body.sphereCount = 2;
        gProbe->body.contact = OnProbeContact;
        gProbe->body.boundingRadius = 4.0f;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    const std::string& path = ScratchPath("world");
    if (!WriteScratchFile(path, data, size)) return 0;

    int32_t status = 0;
    // The lowest bit of the size picks the route: 4097 bytes load by name, 4096 through a stream
    // opened here.
    if (size & 1) {
        // By name, as a race loads it: a loose file of the world list.
        status = LoadWorld(path.c_str(), &gRenderDeviceAdapter, Progress);
    } else {
        DataStream stream;
        if (stream.Open(path.c_str(), "rb", 0) != kStreamOk) return 0;
        status = LoadWorldFromStream(&stream, &gRenderDeviceAdapter, Progress);
        stream.Close();
    }
    // Only a world that loaded completely is animated, collided against and drawn; a refused one
    // goes straight to the unloading below.
    if (status == 0) {
        for (int i = 0; i < 3; ++i) {
            AnimateWorld(10);
            UpdateSceneObjects(10);
        }
        SweepProbe();
        if (gCamera) {
            SetSceneObjectPosition(gCamera->object, WorldBounds.minX, WorldBounds.minY, WorldBounds.maxZ);
            RenderContext context{};
            // The context starts zeroed and is drawn with only after the view matrix succeeds and
            // the adapter is set.
            if (UpdateViewMatrix(&context) == 0) {
                context.adapter = &gRenderDeviceAdapter;
                gRenderDeviceAdapter.BeginFrame();
                RenderWorld(&context);
                DrawSceneObjects(&context);
                gRenderDeviceAdapter.EndFrame();
            }
        }
    }
    // Reached after a failed load too, so that whatever chunks were read before the failure do not
    // carry over into the next input.
    UnloadWorld();
    ReleaseTextures();
    GameSound->Update();
    // The recording devices live as long as the process, so their logs are emptied after each
    // input to keep them from growing.
    gDevice->ClearLog();
    gAudio->log.clear();
    return 0;
}
