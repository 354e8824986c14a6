// The world of a track: the chunk container file, the reader that hands each
// chunk to its module, the post-load passes, and the world-wide unload,
// render, animate and collide operations.
#pragma once

#include <cstdint>

#include "render/RenderDeviceAdapter.h"

class DataStream;
struct RenderContext;
struct SceneObject;

// Status codes of the world file.
constexpr int32_t WORLD_E_NOT_LISTED = -1;
constexpr int32_t WORLD_E_BAD_FILE = static_cast<int32_t>(0x8123F6FDu);   // header or chunks damaged
constexpr int32_t WORLD_E_CANNOT_OPEN = static_cast<int32_t>(0x8123F6FFu);
constexpr int32_t WORLD_E_TEXTURE_TAG = static_cast<int32_t>(0x8123F800u);

// Chunk tags as little-endian words (the four characters as they stand in the file).
constexpr uint32_t WorldTag(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}
constexpr uint32_t WORLD_TAG_XZED = WorldTag("XZED");
constexpr uint32_t WORLD_TAG_FOG = WorldTag("FOG ");
constexpr uint32_t WORLD_TAG_SLND = WorldTag("SLND");
constexpr uint32_t WORLD_TAG_TINF = WorldTag("TINF");
constexpr uint32_t WORLD_TAG_SKY = WorldTag("SKY.");
constexpr uint32_t WORLD_TAG_LMAP = WorldTag("LMAP");
constexpr uint32_t WORLD_TAG_PHYS = WorldTag("PHYS");
constexpr uint32_t WORLD_TAG_CAMR = WorldTag("CAMR");
constexpr uint32_t WORLD_TAG_FLAT = WorldTag("FLAT");
constexpr uint32_t WORLD_TAG_OBJT = WorldTag("OBJT");
constexpr uint32_t WORLD_TAG_COLL = WorldTag("COLL");
constexpr uint32_t WORLD_TAG_DYNO = WorldTag("DYNO");
constexpr uint32_t WORLD_TAG_FENC = WorldTag("FENC");
constexpr uint32_t WORLD_TAG_AITK = WorldTag("AITK");
constexpr uint32_t WORLD_TAG_WATR = WorldTag("WATR");
constexpr uint32_t WORLD_TAG_SNDM = WorldTag("SNDM");

constexpr uint32_t WORLD_FILE_HEADER_SIZE = 8;
constexpr uint32_t WORLD_CHUNK_HEADER_SIZE = 8;
constexpr uint32_t WORLD_BOUNDS_SIZE = 24;

// The world box of the loaded world (x/y ground plane, z up).
struct WorldBoundsRecord {
    float minX, minY, minZ;
    float maxX, maxY, maxZ;
};
extern WorldBoundsRecord WorldBounds;

// Texture tables of the texture-using world modules.
constexpr int32_t TERRAIN_TEXTURE_SLOTS = 511;
constexpr int32_t FENCE_TEXTURE_SLOTS = 127;
constexpr int32_t FLAT_TEXTURE_SLOTS = 255;
constexpr int32_t SKY_TEXTURE_SLOTS = 127;
constexpr int32_t WORLD_OBJECT_TEXTURE_SLOTS = 255;
constexpr int32_t WATER_TEXTURE_SLOTS = 127;
constexpr int32_t TRACK_INFO_TEXTURE_SLOTS = 127;
extern TextureTable TerrainTextures;
extern TextureTable FenceTextures;
extern TextureTable FlatTextures;
extern TextureTable SkyTextures;
extern TextureTable WorldObjectTextures;
extern TextureTable WaterTextures;
extern TextureTable TrackInfoTextures;

using WorldProgressCallback = void (*)(float fraction);
// What the terrain and world-object readers get to report progress.
using WorldProgressRelay = void (*)(DataStream* stream);

struct WorldReaderState {
    RenderDeviceAdapter* adapter = nullptr;   // of the last LoadWorld
    WorldProgressCallback progress = nullptr;
    uint32_t totalSize = 0;                   // of the open world file
    int32_t loadedOnce = 0;                   // a LoadWorld has run
};
extern WorldReaderState WorldReader;

// Flag bits of CollideObjectWithWorld.
constexpr uint32_t WORLD_COLLIDE_SKIP_OBJECTS = 2;
constexpr uint32_t WORLD_COLLIDE_SKIP_FENCES = 8;

int32_t LoadWorld(const char* name, RenderDeviceAdapter* adapter, WorldProgressCallback progress);
// Reads an opened world file (the part of LoadWorld after the lookup); the
// stream stays open.
int32_t LoadWorldFromStream(DataStream* stream, RenderDeviceAdapter* adapter, WorldProgressCallback progress);
void RelayWorldLoadProgress(DataStream* stream);
int32_t UnloadWorld();
// Draws with the context's adapter (nothing without one).
int32_t RenderWorld(RenderContext* context);
int32_t AnimateWorld(int32_t ms);
int32_t CollideObjectWithWorld(SceneObject* object, uint32_t flags);
TextureTable* GetWorldObjectTextureTable();
