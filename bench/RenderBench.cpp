// The vertex transform of the adapter and a mixed frame on the recording device.

#include <benchmark/benchmark.h>

#include <vector>

#include "os/RecordingRenderDevice.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "platform/ImageBuffer.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "base/ConfigRecord.h"

namespace {

// Lays the vertices out in rows of 64, with x from -32 to 31 and y rising from 20. Vertex 130 has
// column 130 % 64 = 2 and row 130 / 64 = 2, so it lands at x = -30, y = 22.
std::vector<TLVertex> Grid(int32_t count) {
    std::vector<TLVertex> v(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        v[i] = TLVertex{static_cast<float>(i % 64) - 32.0f, 20.0f + static_cast<float>(i / 64), 1.0f, 0,
                        0xFFFFFFFFu, 0, 0.5f, 0.5f};
    }
    return v;
}

// A plain directional light, standing in for the light pool.
void BenchLights(const Matrix4*, float, const void* in, TLVertex* out, int32_t count, int32_t alpha) {
    const TLVertex* v = static_cast<const TLVertex*>(in);
    for (int32_t i = 0; i < count; ++i) {
        // A positive input z gives 0.3 + 0.7 = 1.0, a grey of 255; otherwise 0.3 + 0.35 = 0.65,
        // which truncates to 165. Grid sets z to 1, so its vertices take the bright case.
        float l = 0.3f + 0.7f * (v[i].z > 0 ? 1.0f : 0.5f);
        const uint32_t c = static_cast<uint32_t>(l * 255.0f);
        // Alpha goes in the top byte and the same grey in the other three: alpha 255 with grey 165
        // gives 0xFFA5A5A5. The cast comes before the shift because 255 << 24 does not fit a
        // signed 32-bit integer.
        out[i].diffuse = static_cast<uint32_t>(alpha) << 24 | c << 16 | c << 8 | c;
    }
}

void BM_TransformVertices(benchmark::State& state) {
    const bool fog = state.range(0) != 0;
    const bool lights = state.range(1) != 0;
    BuildMathTables();
    RenderContext context{};
    SetRenderCamera(&context);
    RenderDeviceAdapter& a = gRenderDeviceAdapter;
    a.EnableFog(fog ? 1 : 0);
    a.SetFogRange(10.0f, 400.0f);
    // The light function and the TRANSFORM_LIGHT flag are switched on together. Both this pointer
    // and the adapter's fog are global, so they are put back after the loop for whatever runs
    // next.
    AdapterLightVertices = lights ? BenchLights : nullptr;
    const int32_t count = 4096;
    // Input and output are separate arrays, so each iteration transforms the same source vertices
    // and not the last result.
    const std::vector<TLVertex> in = Grid(count);
    std::vector<TLVertex> out(in.size());
    Matrix4 object;
    SetTranslationMatrix4(&object, 1.0f, 2.0f, 3.0f);
    EnterFastFpu();
    for (auto _ : state) {
        a.TransformVertices(&object, out.data(), count, in.data(), lights ? TRANSFORM_LIGHT : 0);
        benchmark::DoNotOptimize(out.data());
    }
    LeaveFastFpu();
    AdapterLightVertices = nullptr;
    a.EnableFog(0);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TransformVertices)->ArgNames({"fog", "lights"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// Immediate batches with texture changes plus deferred alpha triangles,
// flushed at the frame end.
void BM_MixedFrame(benchmark::State& state) {
    os::RecordingRenderDevice device;
    os::Services services;
    // The recording device has to be in the services before the scope installs them, and the scope
    // has to be in place before StartRenderDevice.
    services.render = &device;
    os::ServicesScope scope(services);
    CreateImageHeap();
    Config = DefaultConfigRecord();
    gRenderState.windowedAllowed = 0;
    os::ScriptedWindow window;
    uint8_t primary[16] = {};
    StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), 640, 480, 16, &window, 0);
    TextureHandle textures[4] = {};
    for (int32_t t = 0; t < 4; ++t) {
        ImageBuffer* image = CreateImage(16, 16, IMAGE_RGB24, "");
        std::fill(image->pixels, image->pixels + 16 * 16 * 3, static_cast<uint8_t>(t * 60));
        // Each texture gets its own name, bench0 to bench3, and its own shade, so the batches
        // below switch between four distinct textures.
        CreateNamedTexture(("bench" + std::to_string(t)).c_str(), image, &textures[t], 1);
    }
    const int32_t perBatch = 300;  // triangles
    std::vector<TLVertex> v = Grid(perBatch * 3);
    for (size_t i = 0; i < v.size(); ++i) v[i].z = static_cast<float>(i % 97) / 97.0f;
    std::vector<uint16_t> idx(v.size());
    // Indices simply count up. The 900 vertices stay well within the 16-bit index range; a
    // perBatch above 21845 would not.
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint16_t>(i);
    const int32_t vertexCount = static_cast<int32_t>(v.size());
    for (auto _ : state) {
        BeginFrame();
        for (int32_t b = 0; b < 8; ++b) {
            SetCurrentTexture(textures[b % 4]);
            SetRenderStateCached(RS_COLORKEYENABLE, b & 1);
            DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, vertexCount, v.data(), vertexCount, idx.data(), 0);
        }
        SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
        for (int32_t b = 0; b < 4; ++b) {
            SetCurrentTexture(textures[b % 2]);
            DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, vertexCount, v.data(), vertexCount, idx.data(), 0);
        }
        // Blending goes off again so that the next frame's first eight batches start out opaque.
        SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
        EndFrame();
        // The log is emptied with the clock stopped, which keeps it from growing across iterations
        // without adding to the frame's time.
        state.PauseTiming();
        device.ClearLog();
        state.ResumeTiming();
    }
    for (TextureHandle t : textures) ReleaseTextureHandle(t);
    StopRenderDevice();
    FreeDisplayDeviceLists();
    DestroyImageHeap();
    // Items are triangles: 8 opaque and 4 blended batches of 300 make 3600 a frame.
    state.SetItemsProcessed(state.iterations() * 12 * perBatch);
}
BENCHMARK(BM_MixedFrame);

}  // namespace
