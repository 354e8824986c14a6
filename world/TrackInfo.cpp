/*
 * Loads one track's description from a stream into the global TrackInfo and hands out its sun and
 * ambient light. LoadTrackInfo reads a short header, creates the textures, parses the fields
 * through ReadTrackInfoFields, then takes an optional preview image and passes the sun on to the
 * lens flare. The valid flag is cleared once the header is accepted and set after the last read,
 * so a load that fails in between leaves the colour and intensity getters returning zero.
 */
#include "world/TrackInfo.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "render/LensFlare.h"
#include "render/RenderDeviceAdapter.h"

TrackInfoRecord TrackInfo;

namespace {

// Reads little-endian fields and remembers the first failure.
struct FieldReader {
    DataStream* stream;
    int32_t status = 0;
    // After a failure further reads are skipped and numbers come back as 0, so a run of fields can
    // be read first and status checked once at its end.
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

float Finite(float f) { return std::isfinite(f) ? f : 0.0f; }

int32_t Clamp255(int32_t c) { return c < 0 ? 0 : (c > 255 ? 255 : c); }

}  // namespace

// Channels are clamped before packing so that none spills into its neighbour: 300, -5, 128 becomes
// 0xFFFF0080.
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

int32_t ReadTrackInfoFields(DataStream* stream, int32_t bodyEnd, TrackInfoFields* out) {
    if (!stream || !out) return TRACK_INFO_E_DAMAGED;
    FieldReader r{stream};
    TrackInfoFields f;
    r.U32();  // reserved
    f.trackId = r.U32();
    f.category = r.U32();
    r.Bytes(f.name, TRACK_NAME_SIZE);
    f.name[TRACK_NAME_SIZE - 1] = 0;
    const uint32_t textLength = r.U32();
    if (r.status != 0) return r.status;
    const int64_t left = static_cast<int64_t>(bodyEnd) - stream->Tell();
    // The length is held against both the limit and the bytes left before any memory is reserved
    // for it.
    if (textLength > TRACK_TEXT_LIMIT || left < 0 || static_cast<int64_t>(textLength) > left) return TRACK_INFO_E_DAMAGED;
    std::string text(textLength, '\0');
    r.Bytes(text.data(), textLength);
    f.text.assign(text.c_str());  // ends at its NUL, or at the length
    for (int32_t& c : f.sun) c = r.I32();
    f.sunIntensity = Finite(r.F32());
    for (int32_t& c : f.ambient) c = r.I32();
    f.ambientIntensity = Finite(r.F32());
    for (float& d : f.sunDirection) d = Finite(r.F32());
    f.hasImage = r.U32();
    if (r.status != 0) return r.status;
    // Covers the fields after the text, which the length test above did not include. The caller's
    // record is written once everything has passed.
    if (stream->Tell() > bodyEnd) return TRACK_INFO_E_DAMAGED;
    *out = std::move(f);
    return 0;
}

int32_t LoadTrackInfo(DataStream* stream, uint32_t bodySize, RenderDeviceAdapter* adapter, TextureTable* table) {
    if (!stream) return TRACK_INFO_E_DAMAGED;
    const int32_t start = stream->Tell();
    const int64_t end = static_cast<int64_t>(start) + bodySize;
    // Keeps the later positions within int32_t, which the casts below rely on.
    if (start < 0 || end > INT32_MAX) return TRACK_INFO_E_DAMAGED;
    FieldReader r{stream};
    r.U32();  // version
    r.U32();  // block word
    const uint32_t blockLength = r.U32();
    const uint32_t count = r.U32();
    if (r.status != 0) return r.status;
    // Each texture chunk needs at least its tag and name.
    if (count > bodySize / 132 || blockLength < 4 || blockLength > bodySize - 12) return TRACK_INFO_E_DAMAGED;
    // A second chunk replaces the first one's textures.
    ReleaseTextures(adapter);
    // Replaced after the release above, which needs the old table to go with the old numbers.
    TrackInfo.textureTable = table;
    TrackInfo.valid = 0;
    if (!adapter) {
        // Headless (tools, tests): the textures are skipped, the rest is read.
        if (count > 0 && stream->Seek(start + 12 + static_cast<int32_t>(blockLength), SEEK_SET) != kStreamOk)
            return TRACK_INFO_E_DAMAGED;
    }
    for (uint32_t i = 0; adapter && i < count; ++i) {
        int32_t number = 0;
        const int32_t status = adapter->CreateTableTextureFromStream(table, stream, &number, 1, 0);
        // Textures made so far stay listed, so FreeTrackInfo or the next load can release them.
        if (status < 0) return status;
        TrackInfo.textures.push_back(number);
    }
    // The track list skips the textures by the block length: both must agree.
    if (stream->Tell() != start + 12 + static_cast<int32_t>(blockLength)) return TRACK_INFO_E_DAMAGED;
    TrackInfoFields f;
    // Stream errors are reported as damage too. The descriptive fields of TrackInfo are not
    // touched until the parse has succeeded.
    if (const int32_t status = ReadTrackInfoFields(stream, static_cast<int32_t>(end), &f); status != 0)
        return status == TRACK_INFO_E_DAMAGED ? status : TRACK_INFO_E_DAMAGED;
    TrackInfo.trackId = f.trackId;
    TrackInfo.category = f.category;
    std::memcpy(TrackInfo.name, f.name, TRACK_NAME_SIZE);
    TrackInfo.description = std::move(f.text);
    TrackInfo.sunColour = PackTrackColour(f.sun[0], f.sun[1], f.sun[2]);
    TrackInfo.sunIntensity = f.sunIntensity;
    TrackInfo.ambientColour = PackTrackColour(f.ambient[0], f.ambient[1], f.ambient[2]);
    TrackInfo.ambientIntensity = f.ambientIntensity;
    for (int i = 0; i < 3; ++i) TrackInfo.sunDirection[i] = f.sunDirection[i];
    DestroyImage(TrackInfo.preview);
    // Cleared because a track without an image would otherwise keep pointing at the destroyed one.
    TrackInfo.preview = nullptr;
    if (f.hasImage != 0) {
        TrackInfo.preview = ReadImageFromStream(stream, 0);
        // The fields are already filled in at this point, but valid stays 0.
        if (!TrackInfo.preview) return TRACK_INFO_E_NO_IMAGE;
    }
    TrackInfo.valid = 1;
    // The flare reads the sun direction as a world point.
    SetLensFlareSun({TrackInfo.sunDirection[0], TrackInfo.sunDirection[1], TrackInfo.sunDirection[2]},
                    TrackInfo.sunColour);
    return 0;
}

void FreeTrackInfo(RenderDeviceAdapter* adapter) {
    ReleaseTextures(adapter);
    DestroyImage(TrackInfo.preview);
    TrackInfo.preview = nullptr;
    TrackInfo.description.clear();
    TrackInfo.valid = 0;
    SetLensFlareSun(LensFlare.sunPoint, 0);
}

int32_t BindTrackInfoTexture(RenderDeviceAdapter* adapter) {
    // 1 means there was nothing to bind; otherwise the adapter's own status is returned.
    if (!adapter || TrackInfo.textures.empty() || TrackInfo.textures[0] == 0) return 1;
    return adapter->SetTableTexture(TrackInfo.textureTable, TrackInfo.textures[0]);
}

void GetSunDirection(float* out) {
    // Leaves the array as it was when no track is loaded, so a caller must fill in a default
    // first.
    if (!TrackInfo.valid || !out) return;
    for (int i = 0; i < 3; ++i) out[i] = TrackInfo.sunDirection[i];
}
uint32_t GetSunColour() { return TrackInfo.valid ? TrackInfo.sunColour : 0; }
uint32_t GetAmbientColour() { return TrackInfo.valid ? TrackInfo.ambientColour : 0; }
float GetSunIntensity() { return TrackInfo.valid ? TrackInfo.sunIntensity : 0.0f; }
float GetAmbientIntensity() { return TrackInfo.valid ? TrackInfo.ambientIntensity : 0.0f; }
