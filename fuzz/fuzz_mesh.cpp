// Meshes of the fuzzer's bytes: the first byte picks the ".JM5" file reader
// (through a scratch file) or the embedded form (through a data stream), and
// the frame times. A mesh that loads has its detail levels built, is blended
// and drawn near and far on an adapter that reads every vertex a triangle
// call names, then scaled and drawn again.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "platform/DataStream.h"
#include "render/MeshModel.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"

using namespace fuzz;

namespace {

// Transforms as the real adapter does; triangle calls are checked here
// instead of reaching a device.
class CheckingAdapter : public RenderDeviceAdapter {
public:
    CheckingAdapter() {
        SetIdentityMatrix4(&identity);
        viewProjection = &identity;
    }
    int32_t DrawIndexedTriangles(int32_t, int32_t vertexCount, const TLVertex* vertices, int32_t indexCount,
                                 const uint16_t* indices, uint32_t) override {
        if (vertexCount <= 0 || indexCount <= 0 || indexCount % 3 != 0) __builtin_trap();
        for (int32_t i = 0; i < indexCount; ++i) {
            if (indices[i] >= vertexCount) __builtin_trap();
            sink += vertices[indices[i]].x;
        }
        return 0;
    }
    int32_t SetRenderState(int32_t, int32_t) override { return 0; }
    int32_t SetTexture(int32_t) override { return 0; }
    Matrix4 identity;
    float sink = 0.0f;
};

CheckingAdapter* gAdapter = nullptr;
constexpr int32_t MAX_LOD_TRIANGLES = 3000;

void Exercise(MeshModel& mesh, uint8_t times) {
    if (mesh.triangleCount <= MAX_LOD_TRIANGLES) mesh.BuildLods();
    const float frames[4] = {static_cast<float>(times & 7) * 0.37f, -1.0f, NAN, 1e9f};
    RenderContext context{};
    Matrix4 at;
    SetIdentityMatrix4(&at);
    for (float t : frames) {
        mesh.BlendFrames(t);
        for (float d : {0.0f, 70.0f, 500.0f, 5000.0f}) {
            context.position = {d, 0.0f, 0.0f};
            mesh.Draw(&context, &at, times & 7, nullptr);
        }
    }
    if (mesh.triangleCount <= MAX_LOD_TRIANGLES) {
        mesh.Scale(2.0f, -0.5f, 1.0f);
        mesh.Draw(&context, &at, 0, nullptr);
    }
    float bounds[6];
    mesh.GetBounds(bounds);
    mesh.SetBounds(bounds);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BuildMathTables();
    gAdapter = new CheckingAdapter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t head = data[0];
    const std::string& path = ScratchPath((head & 1) ? "mesh.bin" : "mesh.JM5");
    if (!WriteScratchFile(path, data + 1, size - 1)) return 0;
    MeshModel mesh(gAdapter);
    if (head & 1) {
        DataStream stream;
        if (stream.Open(path.c_str(), "rb", 0) != kStreamOk) return 0;
        const int32_t status = mesh.LoadFromStream(&stream, 0);
        if (status != 0 && !mesh.Empty()) __builtin_trap();  // a failure leaves nothing behind
    } else {
        const int32_t status = mesh.Load(path.c_str(), 0);
        if (status != 1 && !mesh.Empty()) __builtin_trap();
    }
    Exercise(mesh, static_cast<uint8_t>(head >> 1));
    return 0;
}
