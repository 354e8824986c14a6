// The "TINF" chunk: the track's identity for the track list, its lighting,
// and textures the in-race display uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataStream;
class RenderDeviceAdapter;
struct ImageBuffer;
struct TextureTable;

constexpr uint32_t TRACK_NAME_SIZE = 256;
// A description longer than this is refused (the chunk is damaged).
constexpr uint32_t TRACK_TEXT_LIMIT = 1u << 20;

struct TrackInfoRecord {
    int32_t valid = 0;
    std::vector<int32_t> textures;   // numbers in textureTable (0 = none)
    TextureTable* textureTable = nullptr;  // the table of the last load (the adapter's own when none)
    uint32_t trackId = 0;
    uint32_t category = 0;
    char name[TRACK_NAME_SIZE] = {};
    std::string description;
    uint32_t sunColour = 0;          // 0xFFRRGGBB
    uint32_t ambientColour = 0;
    float sunIntensity = 0.0f;
    float ambientIntensity = 0.0f;
    float sunDirection[3] = {};
    ImageBuffer* preview = nullptr;  // owned, may be absent
};
extern TrackInfoRecord TrackInfo;

constexpr int32_t TRACK_INFO_E_NO_IMAGE = -1;
constexpr int32_t TRACK_INFO_E_DAMAGED = static_cast<int32_t>(0x8123F6FDu);

// The textures go into `table` (the adapter's own when none).
int32_t LoadTrackInfo(DataStream* stream, uint32_t bodySize, RenderDeviceAdapter* adapter, TextureTable* table);
void FreeTrackInfo(RenderDeviceAdapter* adapter);
int32_t BindTrackInfoTexture(RenderDeviceAdapter* adapter);
void GetSunDirection(float* out);
uint32_t GetSunColour();
uint32_t GetAmbientColour();
float GetSunIntensity();
float GetAmbientIntensity();
// The fields after the textures, shared by the loader and the track list.
struct TrackInfoFields {
    uint32_t trackId = 0;
    uint32_t category = 0;
    char name[TRACK_NAME_SIZE] = {};  // always ends in a NUL
    std::string text;                 // the description up to its NUL
    int32_t sun[3] = {};
    float sunIntensity = 0.0f;
    int32_t ambient[3] = {};
    float ambientIntensity = 0.0f;
    float sunDirection[3] = {};
    uint32_t hasImage = 0;
};
// Reads from the stream's position (the reserved word after the textures) up
// to the image flag; bodyEnd is the stream offset where the chunk ends.
// Non-finite intensities and sun coordinates read as 0. 0, the stream's
// status, or TRACK_INFO_E_DAMAGED when a field runs past the chunk.
int32_t ReadTrackInfoFields(DataStream* stream, int32_t bodyEnd, TrackInfoFields* out);

// A colour of three components, each clamped to 0..255, as 0xFFRRGGBB.
uint32_t PackTrackColour(int32_t red, int32_t green, int32_t blue);
