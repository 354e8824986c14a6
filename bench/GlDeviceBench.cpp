// Triangles per second of the GL device (llvmpipe under the offscreen driver):
// indexed triangle lists at 640 x 480, untextured and textured with blending.
#include "os/gl/GlRenderDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Opens a 640 x 480 device with a 16-bit depth buffer and leaves it inside a scene, ready to draw.
struct GlBenchDevice {
    std::unique_ptr<os::RenderDevice> dev;
    bool ok = false;
    GlBenchDevice() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        dev = os::CreateGlRenderDevice({false});
        // Each call returns 0 on success and the chain stops at the first failure, so a later step
        // never runs on a device that is only half set up.
        ok = dev->OpenDriver(nullptr) == 0 && dev->SetCooperativeLevel(nullptr, false) == 0 &&
             dev->CreatePrimarySurface(false) == 0 && dev->CreateBackBuffer(640, 480) == 0 &&
             dev->CreateDepthBuffer({true, 16}) == 0 && dev->CreateDevice3D(os::kHardwareDeviceGuid) == 0 &&
             dev->CreateViewport() == 0 && dev->BeginScene() == 0;
    }
};

// A grid of small triangles covering the screen, as terrain would send them.
void MakeGrid(int cells, std::vector<os::TLVertex>& v, std::vector<uint16_t>& idx) {
    // A row of cells needs one more point than it has cells. Indices are 16 bits wide, so 255
    // cells per side is the limit, with 256 x 256 = 65536 points. The largest grid used here, 100
    // cells, has 10201.
    const int n = cells + 1;
    v.clear();
    idx.clear();
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const float fx = 640.0f * static_cast<float>(x) / static_cast<float>(cells);
            const float fy = 480.0f * static_cast<float>(y) / static_cast<float>(cells);
            // Opaque, with red following the column, green the row and blue fixed at 0x80. The
            // mask wraps the product, so column 7 gives 259 & 0xFF = 3.
            const uint32_t c = 0xFF000000u | static_cast<uint32_t>((x * 37) & 0xFF) << 16 |
                               static_cast<uint32_t>((y * 53) & 0xFF) << 8 | 0x80u;
            v.push_back(os::TLVertex{fx, fy, 0.5f, 1.0f, c, 0xC0000000u, static_cast<float>(x) * 0.25f,
                                     static_cast<float>(y) * 0.25f});
        }
    }
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            // i is the cell's upper left point and r the one below it. With 16 cells per side, the
            // cell at x 2, y 1 has i = 1 * 17 + 2 = 19 and r = 36. Its triangles are 19, 20, 36
            // and 20, 37, 36, which wind the same way.
            const auto i = static_cast<uint16_t>(y * n + x);
            const auto r = static_cast<uint16_t>(i + n);
            idx.insert(idx.end(), {i, static_cast<uint16_t>(i + 1), r, static_cast<uint16_t>(i + 1),
                                   static_cast<uint16_t>(r + 1), r});
        }
    }
}

void BM_GlDrawIndexedTriangles(benchmark::State& state) {
    // Static, so all argument sets share one device, and render states left on would carry over
    // into the next run.
    static GlBenchDevice bench;
    if (!bench.ok) {
        state.SkipWithError("no GL device");
        return;
    }
    os::RenderDevice& dev = *bench.dev;
    const bool textured = state.range(1) != 0;
    std::vector<os::TLVertex> v;
    std::vector<uint16_t> idx;
    MakeGrid(static_cast<int>(state.range(0)), v, idx);
    os::TextureId tex = 0;
    if (textured) {
        // Seven levels make the full chain for a 64 texel side: 64, 32, 16, 8, 4, 2, 1.
        tex = dev.CreateTexture({64, 64, os::TextureFormat::ARGB4444, 7});
        std::vector<uint16_t> texels(64 * 64);
        // Multiplying scatters the index into noise, and 0x8000 sets the top alpha bit, so alpha
        // is at least 8 of 15. Texel 1 becomes 0x4F1B | 0x8000 = 0xCF1B.
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(0x8000u | (i * 2654435761u >> 17));
        // The last argument is the row length in bytes: 64 texels of 2 bytes.
        dev.UploadTexture(tex, 0, texels.data(), 128);
        dev.SetRenderState(os::RS_TEXTUREMIN, os::FILTER_LINEARMIPNEAREST);
        dev.SetRenderState(os::RS_TEXTUREMAG, os::FILTER_LINEAR);
        dev.SetRenderState(os::RS_ALPHABLENDENABLE, 1);
        dev.SetRenderState(os::RS_SRCBLEND, os::BLEND_SRCALPHA);
        dev.SetRenderState(os::RS_DESTBLEND, os::BLEND_INVSRCALPHA);
        dev.SetRenderState(os::RS_FOGENABLE, 1);
    }
    dev.SetTexture(0, tex);
    // All batches lie at the same depth of 0.5. With the test always passing, none is rejected and
    // each one fills the screen, which the pixel rate below relies on.
    dev.SetRenderState(os::RS_ZFUNC, os::CMP_ALWAYS);
    const uint32_t triangles = static_cast<uint32_t>(idx.size() / 3);
    const os::Rect whole{0, 0, 640, 480};
    // Several batches per frame, so the wait for the drawing to finish is shared.
    constexpr int kBatchesPerFrame = 8;
    for (auto _ : state) {
        dev.Clear(whole, os::kClearTarget | os::kClearZBuffer, 0, 1.0f);
        for (int b = 0; b < kBatchesPerFrame; ++b) {
            dev.DrawIndexed(os::PT_TRIANGLELIST, v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                            static_cast<uint32_t>(idx.size()), 0);
        }
        uint32_t pixel = 0;
        dev.ReadColour(os::Rect{0, 0, 1, 1}, &pixel);  // waits for the drawing to finish
        benchmark::DoNotOptimize(pixel);
    }
    // The total is divided by the elapsed time. With 100 cells, one iteration counts 20000
    // triangles x 8 batches = 160000.
    state.counters["triangles/s"] = benchmark::Counter(
        static_cast<double>(triangles) * kBatchesPerFrame * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    // Every batch covers the whole screen once.
    state.counters["pixels/s"] = benchmark::Counter(
        640.0 * 480.0 * kBatchesPerFrame * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The texture is unbound before it is destroyed, and blending and fog are switched off for the
    // next run on the shared device.
    dev.SetTexture(0, 0);
    if (tex != 0) dev.DestroyTexture(tex);
    dev.SetRenderState(os::RS_ALPHABLENDENABLE, 0);
    dev.SetRenderState(os::RS_FOGENABLE, 0);
}
// Arguments: grid cells per side (2 x cells^2 triangles a batch), textured with blending and fog.
BENCHMARK(BM_GlDrawIndexedTriangles)->Args({16, 0})->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
