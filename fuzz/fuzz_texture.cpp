// Texture chunks ("TXTR", "TXTA") and the texture block of world chunks, read
// from a data stream over the fuzzer's bytes with a display started on the
// recording device, so every picture also becomes a device surface. The
// first input byte picks no-mips, half-size and which reader runs.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "os/RecordingRenderDevice.h"
#include "os/Services.h"
#include "os/WindowScripted.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "render/TextureBlock.h"
#include "base/ConfigRecord.h"

using namespace fuzz;

namespace {
os::RecordingRenderDevice* gDevice = nullptr;
os::ScriptedWindow* gWindow = nullptr;
bool gStarted = false;

void ReleaseEverything() {
    gRenderDeviceAdapter.ReleaseAllTextures();
    ReleaseAllTextureHandles();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gDevice = new os::RecordingRenderDevice();
    gWindow = new os::ScriptedWindow();
    os::GetServices().render = gDevice;
    CreateImageHeap();
    Config = DefaultConfigRecord();
    InitRenderDeviceAdapter();
    EnumerateDisplayDevices(nullptr);
    uint8_t primary[16] = {};
    gStarted = StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), 640, 480, 16, gWindow, 0) == 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 21)) return 0;
    const uint8_t mode = data[0];
    const std::string& path = ScratchPath("texture");
    if (!WriteScratchFile(path, data + 1, size - 1)) return 0;
    DataStream stream;
    if (stream.Open(path.c_str(), "rb", 0) != kStreamOk) return 0;
    const int32_t noMips = mode & 1;
    const int32_t halfSize = (mode >> 1) & 1;

    switch ((mode >> 2) % 3) {
        case 0: {
            // Chunk after chunk by name, until one does not read.
            for (int i = 0; i < 64; ++i) {
                const char* name = nullptr;
                if (CreateTextureFromStream(&stream, &name, noMips, halfSize) != 0) break;
            }
            break;
        }
        case 1: {
            // Through the handle table.
            for (int i = 0; i < 64; ++i) {
                TextureHandle handle = 0;
                if (CreateTextureHandleFromStream(&stream, &handle, noMips, halfSize) != 0) break;
                if (handle) SetCurrentTexture(handle);
            }
            break;
        }
        default: {
            // The world chunks' block, through the adapter into its table.
            std::vector<int32_t> numbers;
            ReadTextureBlock(&stream, &gRenderDeviceAdapter, nullptr, noMips, halfSize, ADAPTER_TABLE_SLOTS, &numbers);
            for (int32_t n : numbers) {
                if (n) gRenderDeviceAdapter.SetTexture(n);
            }
            break;
        }
    }
    InvalidateAllTextures();
    ReleaseEverything();
    gDevice->ClearLog();
    (void)gStarted;
    return 0;
}
