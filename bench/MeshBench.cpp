// Mesh models: drawing the demo tyre stack with and without its
// coincident-vertex list, frame blending, the detail-level builder at three
// sizes and loading a long animation. Each group carries its own baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/Process.h"
#include "platform/DataStream.h"
#include "render/MeshModel.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "tools/ByteWriter.h"
#include "tools/MeshShapes.h"
#include "tools/gendemo/DemoMeshes.h"

namespace {

// Transforms for real; the triangle calls stop here.
class BenchAdapter : public RenderDeviceAdapter {
public:
    // The maths tables are built before any matrix or mesh work uses them. viewProjection points
    // at this object's own matrix, so the adapter has to outlive the models drawn through it, and
    // a copy would still refer to the original's matrix.
    BenchAdapter() {
        BuildMathTables();
        SetIdentityMatrix4(&identity);
        identity.m[11] = 0.01f;
        viewProjection = &identity;
    }
    int32_t DrawIndexedTriangles(int32_t, int32_t, const TLVertex* v, int32_t, const uint16_t*, uint32_t) override {
        // Passing the vertex pointer on keeps the compiler from dropping the transform work that
        // produced it.
        benchmark::DoNotOptimize(v);
        return 0;
    }
    int32_t SetRenderState(int32_t, int32_t) override { return 0; }
    int32_t SetTexture(int32_t) override { return 0; }
    Matrix4 identity;
};

std::string TempPath(const char* name) {
    // The process id keeps two runs at the same time from overwriting each other's files.
    return "/tmp/trelk_bench_" + std::to_string(os::ProcessId()) + "_" + name;
}

// Takes the mesh through a real file, so the benchmarks work on what the loader produces. The file
// is removed whether or not loading succeeded, and only a result of 1 counts as success.
bool LoadSource(MeshModel& mesh, const tools::MeshSource& source, int32_t lods) {
    const std::string path = TempPath("mesh.JM5");
    tools::WriteFileBytes(path, tools::WriteJm5(source));
    const int32_t ok = mesh.Load(path.c_str(), lods);
    std::remove(path.c_str());
    return ok == 1;
}

// Argument 1: with the list; 0: every vertex transformed.
void BM_MeshDrawTyreStack(benchmark::State& state) {
    BenchAdapter adapter;
    MeshModel mesh(&adapter);
    if (!LoadSource(mesh, tools::DemoTyreStack(), 0)) {
        state.SkipWithError("no mesh");
        return;
    }
    // The list is dropped after loading, so both arguments draw the same mesh and differ only in
    // this.
    if (state.range(0) == 0) mesh.coincident.clear();
    Matrix4 at;
    SetTranslationMatrix4(&at, 0.0f, 30.0f, 0.0f);
    for (auto _ : state) {
        mesh.Draw(nullptr, &at, 0, nullptr);
        benchmark::DoNotOptimize(mesh.transformed.data());
    }
    // Every vertex is counted in both cases, even those the list spares, so the two rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * mesh.vertexCount);
}
BENCHMARK(BM_MeshDrawTyreStack)->Arg(0)->Arg(1);

tools::MeshSource Animated(int32_t vertices, uint32_t frames) {
    tools::MeshBuilder b;
    const uint16_t m = b.AddMaterial("m", 0);
    // Steps by whole triangles and leaves out a remainder: 300 and 301 vertices both give 100
    // triangles. Each triangle has three vertices of its own, set apart along x so that none
    // coincide with a neighbour's.
    for (int32_t i = 0; i + 2 < vertices; i += 3) {
        const float x = static_cast<float>(i);
        b.AddTriangle(b.AddVertex({x, 0, 0}, {0, 0, 1}, 0, 0), b.AddVertex({x + 1, 0, 0}, {0, 0, 1}, 1, 0),
                      b.AddVertex({x, 1, 0}, {0, 0, 1}, 0, 1), m);
    }
    return b.Build(frames, tools::SpinAbout({0, 0, 0}, {0, 0, 1}, frames));
}

// Baseline: selecting a stored frame (no copy); then a blend of 300 vertices.
void BM_MeshBlendFrames300(benchmark::State& state) {
    BenchAdapter adapter;
    MeshModel mesh(&adapter);
    if (!LoadSource(mesh, Animated(300, 8), 0)) {
        state.SkipWithError("no mesh");
        return;
    }
    // 2.0 lands exactly on a stored frame, while 2.25 lies a quarter of the way from frame 2 to
    // frame 3 and forces a blend. Both lie within the 8 frames.
    const float t = state.range(0) ? 2.25f : 2.0f;
    for (auto _ : state) {
        mesh.BlendFrames(t);
        benchmark::DoNotOptimize(mesh.currentFrame);
        // Makes the compiler assume the blended vertices are read, so their writes are not
        // optimised away.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * mesh.vertexCount);
}
BENCHMARK(BM_MeshBlendFrames300)->Arg(0)->Arg(1);

// A torus of about n triangles; 1k is the baseline of the growth.
void BM_MeshBuildLods(benchmark::State& state) {
    const auto triangles = static_cast<int32_t>(state.range(0));
    constexpr int32_t sides = 20;
    tools::MeshBuilder b;
    const uint16_t m = b.AddMaterial("m", 0);
    // Each ring has 20 quads of two triangles, so 1000 triangles need 1000 / 40 = 25 rings. The
    // registered sizes divide evenly, giving 25, 100 and 400 rings.
    b.AddTorus({0, 0, 0}, 30.0f, 6.0f, triangles / (2 * sides), sides, m);
    BenchAdapter adapter;
    MeshModel mesh(&adapter);
    if (!LoadSource(mesh, b.Build(), 0)) {
        state.SkipWithError("no mesh");
        return;
    }
    for (auto _ : state) {
        mesh.BuildLods();
        benchmark::DoNotOptimize(mesh.lodCount);
    }
    state.counters["children"] = mesh.lodCount;
    state.SetItemsProcessed(state.iterations() * mesh.triangleCount);
}
BENCHMARK(BM_MeshBuildLods)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// Argument 0: the file read whole through a data stream (the baseline);
// 1: the mesh loaded from it.
void BM_MeshLoad723Frames(benchmark::State& state) {
    const std::string path = TempPath("long.JM5");
    // Written once before the loop and removed after it, so both cases read the same file and
    // neither times the writing.
    tools::WriteFileBytes(path, tools::WriteJm5(Animated(300, 723)));
    BenchAdapter adapter;
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            DataStream stream;
            stream.Open(path.c_str(), "rb", 1, 0, -1);
            // The buffer lives outside the loop, so after the first pass this resize allocates
            // nothing and the baseline is mostly file access.
            buffer.resize(static_cast<size_t>(stream.Size()));
            stream.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
            benchmark::DoNotOptimize(buffer.data());
        } else {
            // A new model for each pass makes every load start from empty; its destruction is
            // timed as well.
            MeshModel mesh(&adapter);
            benchmark::DoNotOptimize(mesh.Load(path.c_str(), 0));
        }
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_MeshLoad723Frames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
