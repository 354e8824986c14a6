// The race effects, each against a baseline of the same run:
// - lighting a batch by the pool (ambient, sun, two point lights) per vertex,
//   beside the plain vertex transform of the same batch;
// - prelighting the demo track's objects, beside transforming their vertices;
// - 512 particles updated and turned into quads, as a share of a 16.7 ms frame;
// - the lens flare with its depth read on the GL device, beside an empty GL frame;
// - building the track list of the demo data, beside reading its files raw.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "os/Process.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "os/gl/GlRenderDevice.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "render/DisplayLists.h"
#include "render/DynamicLights.h"
#include "render/LensFlare.h"
#include "render/MeshModel.h"
#include "render/ParticleSystems.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "tools/ByteWriter.h"
#include "tools/gendemo/DemoArenas.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoObjects.h"
#include "tools/gendemo/DemoTrack.h"
#include "tools/WorldObjectWriter.h"
#include "world/WorldList.h"
#include "world/WorldObjects.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The generator has a fixed seed, so a given n yields the same vertices in every run. Each vertex
// takes six draws, three for the normal and then three for a position in [-10, 10) on each axis.
// The last two fields stay 0.
std::vector<MeshVertex> Batch(int32_t n) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    std::vector<MeshVertex> v;
    for (int32_t i = 0; i < n; ++i) {
        Vec3 nrm{u(rng), u(rng), u(rng)};
        NormalizeVec3(&nrm);
        v.push_back({u(rng), u(rng), u(rng), nrm.x, nrm.y, nrm.z, 0, 0});
    }
    return v;
}

// The light pool must exist before this is called, so both callers run CreateLightPool first and
// FreeLightPool at the end. The one called "Sun" is also a LIGHT_POINT, so three of the four are
// point lights and one is ambient.
void AddBenchLights() {
    const LightDesc lights[4] = {
        {0, 0, 0, 0, 0, 1, 255, 255, 255, 0.4f, LIGHT_AMBIENT, 100, 100, "Ambient Light", nullptr},
        {0, 0, 500, 0, 0, -1, 255, 200, 100, 1.0f, LIGHT_POINT, 10000, 10000, "Sun", nullptr},
        {5, 5, 8, 0, 0, -1, 255, 120, 40, 1.0f, LIGHT_POINT, 4, 30, "Lamp 1", nullptr},
        {-6, 2, 6, 0, 0, -1, 40, 120, 255, 1.0f, LIGHT_POINT, 4, 30, "Lamp 2", nullptr},
    };
    for (const LightDesc& d : lights) AddLight(&d, nullptr);
}

// Lighting and transform run back to back in each iteration and add up in separate sums, so both
// sides of the ratio see the same machine load and the same vertices.
void BM_LightVerticesVsTransform(benchmark::State& state) {
    BuildMathTables();
    SetLightObjectCalls(nullptr);
    CreateLightPool(LIGHT_POOL_VERTICES, LIGHT_POOL_LIGHTS);
    AddBenchLights();
    const int32_t n = 4096;
    const std::vector<MeshVertex> in = Batch(n);
    std::vector<TLVertex> out(static_cast<size_t>(n));
    Matrix4 object, identity;
    // The object matrix only translates and the view projection is identity. The adapter keeps a
    // pointer to identity, so that matrix has to outlive the adapter's last use.
    SetTranslationMatrix4(&object, 1.0f, 2.0f, 3.0f);
    SetIdentityMatrix4(&identity);
    RenderDeviceAdapter adapter;
    adapter.viewProjection = &identity;
    double light = 0, transform = 0;
    // The mode is entered once around the loop and left once after it, so switching costs are in
    // neither sum.
    EnterFastFpu();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        LightVertices(&object, 100.0f, in.data(), out.data(), n, 255);
        // Without this the compiler could treat the output as unread and drop the work being
        // timed.
        benchmark::DoNotOptimize(out.data());
        const auto t1 = Clock::now();
        // The transform writes to the same out array that the lighting has just filled.
        adapter.TransformVertices(&object, out.data(), n, in.data(), TRANSFORM_KEEP_DIFFUSE);
        benchmark::DoNotOptimize(out.data());
        const auto t2 = Clock::now();
        light += Seconds(t0, t1);
        transform += Seconds(t1, t2);
    }
    LeaveFastFpu();
    FreeLightPool();
    const double iterations = static_cast<double>(state.iterations());
    // The sum covers all iterations of n vertices. For example, 0.5 s over 1000 iterations of 4096
    // vertices gives 5e8 / 1000 / 4096, about 122 ns per vertex.
    state.counters["light_ns_per_vertex"] = light * 1e9 / iterations / n;
    // Both sums cover the same iterations and vertices, so these counts cancel out and need no
    // division here.
    state.counters["ratio_to_transform"] = light / transform;
}
BENCHMARK(BM_LightVerticesVsTransform);

// The demo objects go through a temporary file because LoadWorldObjects reads from a stream. After
// that each iteration prelights all objects and then transforms their vertices as the baseline.
void BM_PrelightDemoObjectsVsTransform(benchmark::State& state) {
    BuildMathTables();
    tools::WorldObjectsDesc d = tools::DemoWorldObjects();
    d.textureChunks.clear();
    // Each mesh keeps its number of texture entries, but all of them become 0, since the chunks
    // they could refer to were just cleared.
    for (auto& m : d.meshes) m.textures.assign(m.textures.size(), 0);
    // The process id in the name keeps two runs at the same time from writing over each other's
    // file.
    const std::string path = "/tmp/trelk_bench_objects_" + std::to_string(os::ProcessId());
    if (!tools::WriteFileBytes(path, tools::WorldObjectsBody(d))) {
        // Returning is enough here, as neither the objects nor the light pool have been set up
        // yet.
        state.SkipWithError("cannot write the objects");
        return;
    }
    Matrix4 identity;
    SetIdentityMatrix4(&identity);
    RenderDeviceAdapter adapter;
    adapter.viewProjection = &identity;
    {
        DataStream stream;
        stream.Open(path.c_str(), "rb", 0);
        const int32_t status = LoadWorldObjects(&stream, static_cast<uint32_t>(stream.Size()), &adapter, nullptr);
        // Unlike the write failure above, this does not return. A skipped state makes the loop
        // below run zero times, and the function goes on to its cleanup.
        if (status != 0) state.SkipWithError("the objects do not load");
        stream.Close();
        // The file is removed right after loading, whether that worked or not, so the timed loop
        // never touches it.
        std::remove(path.c_str());
    }
    BuildWorldObjects();
    SetLightObjectCalls(nullptr);
    CreateLightPool(LIGHT_POOL_VERTICES, LIGHT_POOL_LIGHTS);
    AddBenchLights();
    double prelight = 0, transform = 0;
    size_t vertices = 0;
    EnterFastFpu();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        PrelightWorldObjects();
        const auto t1 = Clock::now();
        // Reset in each pass, so the counter reports the vertices of one pass and not the sum over
        // all iterations.
        vertices = 0;
        // The walk is over instances and not meshes, so a shared mesh is transformed and counted
        // once per instance: 100 vertices used by three instances count as 300. Its instances also
        // write to the same transformed array, each over the one before.
        for (WorldObjectInstance& i : WorldObjects.instances) {
            MeshModel* m = WorldObjects.meshes[i.file.mesh].model.get();
            // Without a current frame there are no source vertices to transform, so the instance
            // adds neither time nor count.
            if (!m->currentFrame) continue;
            adapter.TransformVertices(&i.world, m->transformed.data(), m->vertexCount, m->currentFrame,
                                      TRANSFORM_KEEP_DIFFUSE);
            vertices += static_cast<size_t>(m->vertexCount);
        }
        const auto t2 = Clock::now();
        prelight += Seconds(t0, t1);
        transform += Seconds(t1, t2);
    }
    LeaveFastFpu();
    // Read while the objects are still loaded. The vertex count is a local variable and can wait
    // until after FreeWorldObjects.
    state.counters["instances"] = static_cast<double>(WorldObjects.instances.size());
    FreeLightPool();
    FreeWorldObjects(&adapter);
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["ratio_to_transform"] = prelight / transform;
}
BENCHMARK(BM_PrelightDemoObjectsVsTransform)->Unit(benchmark::kMillisecond);

void BM_Particles512PerFrame(benchmark::State& state) {
    BuildMathTables();
    LoadParticleSystems(nullptr, 512);
    Matrix4 m = {};
    // Only the diagonal is set, so w stays 1 for every point. The start heights of 300 to 811 used
    // below map to 0.3 to 0.811.
    m.m[0] = 0.02f, m.m[5] = 0.001f, m.m[10] = 0.02f, m.m[15] = 1.0f;
    // Every list builds its quads from the start of this one buffer, over those of the list
    // before. Only the counts are summed, so that loses nothing.
    std::vector<ScreenQuad> quads(1024);
    double seconds = 0;
    for (auto _ : state) {
        // Keep the pool full: top it up, then one update and the quads of every list.
        for (int i = 0; ParticleSystems.freeHead && i < 512; ++i) {
            Particle p;
            MakeDirtParticle(&p, {static_cast<float>(i % 32), 300.0f + static_cast<float>(i), 0.0f}, {1, 2, 3}, i % 3,
                             0.5f, 0xFF806040u);
            // The modulo deals the particles out over all lists in turn, so the loop over the
            // lists below has work in each.
            SpawnParticle(&p, i % PARTICLE_LIST_COUNT);
        }
        // The clock starts after the topping up, so spawning is left out of the share.
        const auto t0 = Clock::now();
        UpdateParticleSystems(40);
        int32_t kept = 0;
        for (const ParticleList& l : ParticleSystems.lists) kept += BuildParticleQuads(l, &m, quads.data(), 1024);
        benchmark::DoNotOptimize(kept);
        seconds += Seconds(t0, Clock::now());
    }
    FreeParticleSystems();
    // The average seconds per iteration divided by the frame's 0.0167 s. An average of 0.0835 ms
    // gives 0.005, half a percent of the frame.
    state.counters["share_of_16_7ms_frame"] = seconds / static_cast<double>(state.iterations()) / 0.0167;
}
BENCHMARK(BM_Particles512PerFrame);

// The whole display on the GL device, started as the game starts it.
struct GlDisplay {
    // Members are destroyed in reverse order, so scope ends before the device that its services
    // point to is deleted. Keep device declared ahead of scope.
    std::unique_ptr<os::RenderDevice> device;
    os::Services services;
    std::unique_ptr<os::ServicesScope> scope;
    os::ScriptedWindow window;
    // True only once StartRenderDevice has returned 0. The destructor uses it to decide whether
    // there is a device to stop.
    bool ok = false;
    GlDisplay() {
        // The last argument 0 keeps a driver already chosen in the environment. The variable has
        // to be set before SDL starts its video, so this comes first.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        BuildMathTables();
        device = os::CreateGlRenderDevice({false});
        services.render = device.get();
        scope = std::make_unique<os::ServicesScope>(services);
        CreateImageHeap();
        Config = DefaultConfigRecord();
        gRenderState = RenderState{};
        InitRenderDeviceAdapter();
        gRenderState.windowedAllowed = 1;
        uint8_t primary[16] = {};
        ok = StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), 640, 480, 16, &window, 0) == 0;
        if (ok) {
            // The quad batch is made only on a started device, which is why the destructor frees
            // it under the same condition and before stopping the device.
            InitQuadBatch(&gRenderDeviceAdapter, 256);
            SetQuadBatchScreenSize(640, 480);
        }
    }
    ~GlDisplay() {
        if (ok) {
            FreeQuadBatch();
            StopRenderDevice();
        }
        // From here on the cleanup also runs after a failed start, because the image heap and the
        // render state were set up before the device was tried.
        FreeDisplayDeviceLists();
        gRenderState = RenderState{};
        DestroyImageHeap();
    }
};

void BM_LensFlareVsGlFrame(benchmark::State& state) {
    GlDisplay display;
    if (!display.ok) {
        state.SkipWithError("no GL display");
        return;
    }
    Matrix4 screen = {};
    // x and z pass through unchanged and y is scaled by 0.001, so the sun set below at (400, 500,
    // 150) becomes (400, 0.5, 150) with w at 1. Its 400 and 150 lie within the 640 x 480 viewport.
    screen.m[0] = 1.0f, screen.m[5] = 0.001f, screen.m[10] = 1.0f, screen.m[15] = 1.0f;
    RenderContext context{};
    context.screenMatrix = &screen;
    context.viewportWidth = 640;
    context.viewportHeight = 480;
    context.adapter = &gRenderDeviceAdapter;
    SetLensFlareSun({400, 500, 150}, 0xFFFFE0C0u);
    double flare = 0, frame = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        BeginRender();
        const auto t1 = Clock::now();
        DrawLensFlare(&context);
        const auto t2 = Clock::now();
        EndRender();
        const auto t3 = Clock::now();
        // The frame time includes the flare, so the counter is a share of the whole and cannot
        // pass 1: a flare of 2 ms in a frame of 10 ms gives 0.2.
        frame += Seconds(t0, t3);
        flare += Seconds(t1, t2);
    }
    state.counters["flare_share_of_gl_frame"] = flare / frame;
}
BENCHMARK(BM_LensFlareVsGlFrame)->Unit(benchmark::kMillisecond);

void BM_BuildWorldListVsRawRead(benchmark::State& state) {
    CreateImageHeap();
    const std::string folder = "/tmp/trelk_bench_list_" + std::to_string(os::ProcessId()) + "/";
    tools::DemoDataFile data;
    if (!tools::WriteDemoTracks(folder, data)) {
        state.SkipWithError("cannot write the demo tracks");
        return;
    }
    const std::string archive = folder + tools::kDemoTrackArchiveName, tracks = folder + "Tracks/";
    const std::string loose = tracks + tools::kDemoTrackFileName;
    double build = 0, read = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        size_t bytes = 0;
        for (const std::string& path : {archive, loose}) {
            if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
                // Each file is read in 64 KB pieces and only the lengths are added. A file of
                // 100000 bytes takes three calls: 65536, 34464, and a last one returning 0 that
                // ends the loop.
                std::vector<uint8_t> buffer(1 << 16);
                size_t n;
                while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) bytes += n;
                std::fclose(f);
            }
        }
        benchmark::DoNotOptimize(bytes);
        const auto t1 = Clock::now();
        BuildWorldList(archive.c_str(), tracks.c_str(), nullptr);
        const auto t2 = Clock::now();
        // Freed after the last clock reading, so the cost is not counted and the next iteration
        // builds its list anew.
        FreeWorldList();
        read += Seconds(t0, t1);
        build += Seconds(t1, t2);
    }
    // Files go first, then the Tracks folder, then the folder around it, because a directory can
    // only be removed once it is empty.
    std::remove(loose.c_str());
    std::remove(archive.c_str());
    std::remove(tracks.c_str());
    std::remove(folder.c_str());
    state.counters["ratio_to_raw_read"] = build / read;
}
BENCHMARK(BM_BuildWorldListVsRawRead)->Unit(benchmark::kMillisecond);

}  // namespace
