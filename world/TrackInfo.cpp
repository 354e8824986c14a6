#include "world/TrackInfo.h"

#include <bit>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "render/RenderDeviceAdapter.h"

TrackInfoRecord TrackInfo;

namespace {

// Reads little-endian fields and remembers the first failure.
struct FieldReader {
    DataStream* stream;
    int32_t status = 0;
    bool Bytes(void* out, uint32_t n) {
        if (status == 0 && n > 0) status = stream->Read(out, n);
        return status == 0;
    }
    uint32_t U32() {
        uint8_t b[4] = {};
        if (!Bytes(b, 4)) return 0;
        return ReadU32LE(b);
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
};

int32_t Clamp255(int32_t c) { return c < 0 ? 0 : (c > 255 ? 255 : c); }

}  // namespace

uint32_t PackTrackColour(int32_t red, int32_t green, int32_t blue) {
    return 0xFF000000u | static_cast<uint32_t>(Clamp255(red)) << 16 | static_cast<uint32_t>(Clamp255(green)) << 8 |
           static_cast<uint32_t>(Clamp255(blue));
}

static void ReleaseTextures(RenderDeviceAdapter* adapter) {
    if (adapter) {
        for (int32_t n : TrackInfo.textures) {
            if (n != 0) adapter->ReleaseTableTexture(TrackInfo.textureTable, n);
        }
    }
    TrackInfo.textures.clear();
}

int32_t LoadTrackInfo(DataStream* stream, uint32_t bodySize, RenderDeviceAdapter* adapter, TextureTable* table) {
    if (!stream) return TRACK_INFO_E_DAMAGED;
    const int32_t start = stream->Tell();
    FieldReader r{stream};
    r.U32();  // version
    r.U32();  // block word
    r.U32();  // block length
    const uint32_t count = r.U32();
    if (r.status != 0) return r.status;
    // Each texture chunk needs at least its tag and name.
    if (count > bodySize / 132) return TRACK_INFO_E_DAMAGED;
    // A second chunk replaces the first one's textures.
    ReleaseTextures(adapter);
    TrackInfo.textureTable = table;
    TrackInfo.valid = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t number = 0;
        const int32_t status = adapter ? adapter->CreateTableTextureFromStream(table, stream, &number, 1, 0) : -1;
        if (status < 0) return status;
        TrackInfo.textures.push_back(number);
    }
    r.U32();  // reserved
    TrackInfo.trackId = r.U32();
    TrackInfo.category = r.U32();
    r.Bytes(TrackInfo.name, TRACK_NAME_SIZE);
    TrackInfo.name[TRACK_NAME_SIZE - 1] = 0;
    const uint32_t textLength = r.U32();
    const uint32_t used = static_cast<uint32_t>(stream->Tell() - start);
    if (r.status != 0 || textLength > TRACK_TEXT_LIMIT || used > bodySize || textLength > bodySize - used)
        return TRACK_INFO_E_DAMAGED;
    std::string text(textLength, '\0');
    r.Bytes(text.data(), textLength);
    TrackInfo.description.assign(text.c_str());  // ends at its NUL
    const int32_t sr = r.I32(), sg = r.I32(), sb = r.I32();
    TrackInfo.sunColour = PackTrackColour(sr, sg, sb);
    TrackInfo.sunIntensity = r.F32();
    const int32_t ar = r.I32(), ag = r.I32(), ab = r.I32();
    TrackInfo.ambientColour = PackTrackColour(ar, ag, ab);
    TrackInfo.ambientIntensity = r.F32();
    for (float& d : TrackInfo.sunDirection) d = r.F32();
    const uint32_t hasImage = r.U32();
    if (r.status != 0) return TRACK_INFO_E_DAMAGED;
    DestroyImage(TrackInfo.preview);
    TrackInfo.preview = nullptr;
    if (hasImage != 0) {
        TrackInfo.preview = ReadImageFromStream(stream, 0);
        if (!TrackInfo.preview) return TRACK_INFO_E_NO_IMAGE;
    }
    TrackInfo.valid = 1;
    return 0;
}

void FreeTrackInfo(RenderDeviceAdapter* adapter) {
    ReleaseTextures(adapter);
    DestroyImage(TrackInfo.preview);
    TrackInfo.preview = nullptr;
    TrackInfo.description.clear();
    TrackInfo.valid = 0;
}

int32_t BindTrackInfoTexture(RenderDeviceAdapter* adapter) {
    if (!adapter || TrackInfo.textures.empty() || TrackInfo.textures[0] == 0) return 1;
    return adapter->SetTableTexture(TrackInfo.textureTable, TrackInfo.textures[0]);
}

void GetSunDirection(float* out) {
    if (!TrackInfo.valid || !out) return;
    for (int i = 0; i < 3; ++i) out[i] = TrackInfo.sunDirection[i];
}
uint32_t GetSunColour() { return TrackInfo.valid ? TrackInfo.sunColour : 0; }
uint32_t GetAmbientColour() { return TrackInfo.valid ? TrackInfo.ambientColour : 0; }
float GetSunIntensity() { return TrackInfo.valid ? TrackInfo.sunIntensity : 0.0f; }
float GetAmbientIntensity() { return TrackInfo.valid ? TrackInfo.ambientIntensity : 0.0f; }
