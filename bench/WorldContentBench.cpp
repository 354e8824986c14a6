// The demo track's fences, moving objects and water. Pairs to read as
// ratios in the same run: a bike-sized body against a tape stretch to the
// same body against the world objects' densest cell; the water query to the
// terrain height query; a frame of RenderWorld (processor time, draw calls
// counted) and a simulation step of UpdateSceneObjects with these modules to
// the same world without them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/ConfigRecord.h"
#include "os/RecordingRenderDevice.h"
#include "os/Services.h"
#include "os/WindowScripted.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "tools/gendemo/DemoTrack.h"
#include "tools/gendemo/DemoWorldContent.h"
#include "world/DynamicObjects.h"
#include "world/Fences.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/Water.h"
#include "world/World.h"
#include "world/WorldObjects.h"

namespace {

// Transforms on the processor; the triangles are counted and go nowhere.
class CountingAdapter : public RenderDeviceAdapter {
public:
    // Runs on across frames; RenderFrame sets it to zero before its loop and divides by the
    // iterations after it.
    int64_t draws = 0;
    int32_t DrawIndexedTriangles(int32_t, int32_t, const TLVertex*, int32_t, const uint16_t*, uint32_t) override {
        ++draws;
        return 0;
    }
    int32_t SetRenderState(int32_t, int32_t) override { return 0; }
    int32_t SetTableTexture(TextureTable*, int32_t) override { return 0; }
};

// Reads a byte vector that it refers to but does not copy, so the vector must outlive the stream
// and keep its size.
class BytesStream : public DataStream {
public:
    explicit BytesStream(const std::vector<uint8_t>& b) : bytes_(b) {}
    int32_t IsOpen() override { return 1; }
    int32_t Read(void* out, uint32_t n) override {
        // Comparing with the bytes left avoids the overflow that pos_ + n could have, and relies
        // on pos_ never being past the end. A request for more than is left fails as a whole:
        // nothing is copied and the position stays.
        if (n > bytes_.size() - pos_) return kStreamReadError;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, static_cast<uint8_t*>(out));
        pos_ += n;
        return kStreamOk;
    }
    int32_t Size() override { return static_cast<int32_t>(bytes_.size()); }
    int32_t Tell() override { return static_cast<int32_t>(pos_); }
    int32_t Seek(int32_t offset, int32_t whence) override {
        // Worked out in signed 64 bits so that negative offsets count backwards: with 100 bytes,
        // offset -8 from SEEK_END gives 92.
        pos_ = static_cast<size_t>(
            (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(pos_) : static_cast<int64_t>(bytes_.size())) +
            offset);
        return kStreamOk;
    }
    int32_t Close() override { return kStreamOk; }

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

// The demo world, whole or without its fence, dynamic-object and water chunks.
std::vector<uint8_t> World(bool content) {
    const std::vector<uint8_t> whole = tools::BuildDemoTrackWorld();
    if (content) return whole;
    // The first 8 bytes are the file header. Its size field, bytes 4 to 7, is rewritten below once
    // the kept chunks are known.
    std::vector<uint8_t> out(whole.begin(), whole.begin() + 8);
    // Walks the chunks, each a 4-byte tag, a 4-byte size and then the data, with no padding
    // between them. A chunk of size 100 moves the position on by 108.
    for (size_t at = 8; at + 8 <= whole.size();) {
        // The size is little-endian. The top byte is widened to unsigned before the shift, because
        // shifting it by 24 as an int could run into the sign bit.
        const uint32_t size = whole[at + 4] | whole[at + 5] << 8 | whole[at + 6] << 16 | uint32_t(whole[at + 7]) << 24;
        const std::string tag(reinterpret_cast<const char*>(&whole[at]), 4);
        if (tag != "FENC" && tag != "DYNO" && tag != "WATR")
            out.insert(out.end(), whole.begin() + static_cast<std::ptrdiff_t>(at),
                       whole.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
        at += 8 + size;
    }
    // The header's size leaves out the header's own 8 bytes, and is written back low byte first.
    const uint32_t rest = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(rest >> (8 * i));
    return out;
}

// Everything the benchmarks here share: a started render device, both versions of the world as
// bytes, and the colliding body. The adapters and the body point at its members, so it must stay
// at one address; TheRig keeps it in a static.
struct Rig {
    int loaded = -1;   // 1 with the content, 0 without
    std::vector<uint8_t> worlds[2];
    Matrix4 identity{};
    CountingAdapter counting;
    CollisionSphere spheres[8] = {};
    CollisionBody body{};
    Rig() {
        BuildMathTables();
        // The recording device has to be in the services before the render adapter is set up and
        // the device started below.
        os::GetServices().render = new os::RecordingRenderDevice();
        CreateImageHeap();
        Config = DefaultConfigRecord();
        InitRenderDeviceAdapter();
        EnumerateDisplayDevices(nullptr);
        uint8_t primary[16] = {};
        StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), 640, 480, 16, new os::ScriptedWindow(), 0);
        SetIdentityMatrix4(&identity);
        counting.viewProjection = &identity;
        gRenderDeviceAdapter.viewProjection = &identity;
        worlds[0] = World(false);
        worlds[1] = World(true);
        // A row of eight spheres along y from -1.5 to 1.65, with z cycling through 0.6, 0.9 and
        // 1.2. The last reaches furthest: its centre is about 1.88 from the origin, and with the
        // radius of 0.6 that makes 2.48, just inside the bounding radius of 2.5.
        for (int i = 0; i < 8; ++i) {
            spheres[i].centre = {0.0f, -1.5f + 0.45f * static_cast<float>(i), 0.6f + 0.3f * static_cast<float>(i % 3)};
            spheres[i].radius = 0.6f;
        }
        body.spheres = spheres;
        body.sphereCount = 8;
        body.boundingRadius = 2.5f;
    }
    // Switches between the two worlds, and returns at once if the wanted one is in place, so
    // repeated calls of one benchmark don't load again. On a switch the old world is unloaded
    // before its object manager is shut down, and a new manager exists before the next load.
    void Load(bool content) {
        if (loaded == (content ? 1 : 0)) return;
        UnloadWorld();
        ShutdownObjectManager();
        InitObjectManager(0, 8, 8, 2, -2000, -2000, -100, 2200, 2200, 600);
        BytesStream stream(worlds[content ? 1 : 0]);
        LoadWorldFromStream(&stream, &gRenderDeviceAdapter, nullptr);
        loaded = content ? 1 : 0;
    }
    // The start straight's view, 2000 units of ground round the start.
    RenderContext View() {
        // Call after Load, as the eye height comes from the loaded terrain. The context returned
        // points at the rig's own adapter and matrix.
        float x, y;
        tools::DemoTrackCentre(tools::DemoLineAt(0.0f), &x, &y);
        RenderContext c{};
        c.adapter = &counting;
        c.cameraMatrix = &identity;
        c.position = {x, y, GetTerrainHeight(x, y) + 5.0f};
        c.groundMinX = x - 1000.0f, c.groundMaxX = x + 1000.0f;
        c.groundMinY = y - 1000.0f, c.groundMaxY = y + 1000.0f;
        c.farDistance = 2000.0f;
        return c;
    }
};

Rig& TheRig() {
    // Built on first use and then shared, so the device setup runs once however often the
    // benchmarks are called.
    static Rig rig;
    return rig;
}

// Contact callback that drops the contact, so the collision benchmarks measure the search and not
// a response.
int32_t Ignore(int32_t, ContactInfo*, void*) { return 0; }

// Beside the tape at the side of the start straight, within its reach.
Vec3 BesideTheTape() {
    const float s = tools::DemoLineAt(300.0f);
    float x, y, ax, ay;
    tools::DemoTrackCentre(s, &x, &y);
    // A second point slightly further along the line gives the direction of the track there.
    tools::DemoTrackCentre(s + 0.0005f, &ax, &ay);
    const float len = std::hypot(ax - x, ay - y);
    // The direction turned 90 degrees to the left and scaled to length 1: a step of (3, 4) gives
    // the normal (-0.8, 0.6).
    const float nx = -(ay - y) / len, ny = (ax - x) / len;
    // Stops 3 units short of the tape's offset from the centre line.
    const float px = x + nx * (tools::kDemoTapeOffset - 3.0f), py = y + ny * (tools::kDemoTapeOffset - 3.0f);
    return {px, py, GetTerrainHeight(px, py) + 1.0f};
}

void BM_CollideWithFencesTapeStretch(benchmark::State& state) {
    Rig& rig = TheRig();
    rig.Load(true);
    // Set after Load, because BesideTheTape asks the terrain for its height.
    rig.body.position = BesideTheTape();
    rig.body.contact = Ignore;
    for (auto _ : state) benchmark::DoNotOptimize(CollideWithFences(&rig.body));
}

void BM_CollideWithWorldObjectsSamePlace(benchmark::State& state) {
    Rig& rig = TheRig();
    rig.Load(true);
    rig.body.position = BesideTheTape();
    rig.body.contact = Ignore;
    for (auto _ : state) benchmark::DoNotOptimize(CollideWithWorldObjects(&rig.body));
}

void BM_GetWaterHeightOverThePond(benchmark::State& state) {
    TheRig().Load(true);
    float cx, cy, h = 0.0f;
    tools::DemoPondCentre(&cx, &cy);
    int i = 0;
    for (auto _ : state) {
        // Steps through 64 points half a unit apart, from 16 left of the pond's centre to 15.5
        // right of it. The terrain benchmark below uses the same points, so the two times compare
        // like with like.
        const float d = static_cast<float>(i++ & 63) * 0.5f;
        benchmark::DoNotOptimize(GetWaterHeight(cx + d - 16.0f, cy, &h));
    }
}

void BM_GetTerrainHeightOverThePond(benchmark::State& state) {
    TheRig().Load(true);
    float cx, cy;
    tools::DemoPondCentre(&cx, &cy);
    int i = 0;
    for (auto _ : state) {
        const float d = static_cast<float>(i++ & 63) * 0.5f;
        benchmark::DoNotOptimize(GetTerrainHeight(cx + d - 16.0f, cy));
    }
}

void RenderFrame(benchmark::State& state, bool content) {
    Rig& rig = TheRig();
    rig.Load(content);
    RenderContext c = rig.View();
    // The rig outlives this call, so draws left from an earlier run would otherwise be counted in
    // this one.
    rig.counting.draws = 0;
    for (auto _ : state) {
        RenderWorld(&c);
        benchmark::ClobberMemory();
    }
    state.counters["draws_per_frame"] = static_cast<double>(rig.counting.draws) / static_cast<double>(state.iterations());
}
void BM_RenderWorldWithFencesObjectsWater(benchmark::State& state) { RenderFrame(state, true); }
void BM_RenderWorldWithout(benchmark::State& state) { RenderFrame(state, false); }

// The world is not reset between steps: each update goes on from the state the last one left.
void StepObjects(benchmark::State& state, bool content) {
    TheRig().Load(content);
    for (auto _ : state) UpdateSceneObjects(10);
    state.counters["objects"] = ObjectManager.count;
}
void BM_UpdateSceneObjectsWithMovers(benchmark::State& state) { StepObjects(state, true); }
void BM_UpdateSceneObjectsWithout(benchmark::State& state) { StepObjects(state, false); }

BENCHMARK(BM_CollideWithFencesTapeStretch);
BENCHMARK(BM_CollideWithWorldObjectsSamePlace);
BENCHMARK(BM_GetWaterHeightOverThePond);
BENCHMARK(BM_GetTerrainHeightOverThePond);
// In registration order the benchmarks above all use the full world and share one load. From here
// on the world changes with each benchmark, and Load makes the switch before the timed loop
// starts.
BENCHMARK(BM_RenderWorldWithFencesObjectsWater);
BENCHMARK(BM_RenderWorldWithout);
BENCHMARK(BM_UpdateSceneObjectsWithMovers);
BENCHMARK(BM_UpdateSceneObjectsWithout);

}  // namespace
