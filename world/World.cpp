/*
 * Loads a track's container file and runs the world's modules together. LoadWorld finds the file
 * in the world list and opens it; LoadWorldFromStream checks the header, walks the chunks and
 * gives each to DispatchWorldChunk, and the post-load passes follow once the whole file has been
 * read. WorldReader keeps the adapter, so UnloadWorld can release textures with the one that
 * loaded them. RenderWorld, AnimateWorld and CollideObjectWithWorld then call the modules in a
 * fixed order.
 */
#include "world/World.h"
#include "os/Log.h"

#include <cstdio>
#include <cstring>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "world/AiTrack.h"
#include "world/CameraZones.h"
#include "world/CollisionMesh.h"
#include "world/DynamicObjects.h"
#include "world/Fences.h"
#include "world/FlatRecords.h"
#include "world/Fog.h"
#include "world/GroundMaps.h"
#include "world/LightMaps.h"
#include "world/Sky.h"
#include "world/SoundEmitters.h"
#include "world/Terrain.h"
#include "world/TrackInfo.h"
#include "world/Water.h"
#include "world/ObjectManager.h"
#include "world/WorldList.h"
#include "world/WorldObjects.h"

WorldBoundsRecord WorldBounds = {};
WorldReaderState WorldReader;

// One table per module, so emptying a table before its chunk is read does not disturb the texture
// numbers of the others.
TextureTable TerrainTextures(TERRAIN_TEXTURE_SLOTS);
TextureTable FenceTextures(FENCE_TEXTURE_SLOTS);
TextureTable FlatTextures(FLAT_TEXTURE_SLOTS);
TextureTable SkyTextures(SKY_TEXTURE_SLOTS);
TextureTable TrackInfoTextures(TRACK_INFO_TEXTURE_SLOTS);
TextureTable WorldObjectTextures(WORLD_OBJECT_TEXTURE_SLOTS);
TextureTable WaterTextures(WATER_TEXTURE_SLOTS);

// Also handed to the terrain and world-object loaders, so the progress can move inside a long
// chunk. At position 250000 of 1000000 the callback gets 0.25. A total of zero is turned away
// before the division.
void RelayWorldLoadProgress(DataStream* stream) {
    if (!WorldReader.progress || !stream || WorldReader.totalSize == 0) return;
    WorldReader.progress(static_cast<float>(stream->Tell()) / static_cast<float>(WorldReader.totalSize));
}

// "XZED": the world box. A shorter body fills only what it holds.
static void ReadWorldBounds(DataStream* stream, uint32_t size) {
    uint8_t bytes[WORLD_BOUNDS_SIZE] = {};
    const uint32_t n = size < WORLD_BOUNDS_SIZE ? size : WORLD_BOUNDS_SIZE;
    // An empty body or a failed read leaves the box as it was.
    if (n == 0 || stream->Read(bytes, n) != kStreamOk) return;
    float* fields[6] = {&WorldBounds.minX, &WorldBounds.minY, &WorldBounds.minZ,
                        &WorldBounds.maxX, &WorldBounds.maxY, &WorldBounds.maxZ};
    // Only whole floats are taken: a body of 14 bytes sets the three minimum values and leaves the
    // maximum ones unchanged.
    for (uint32_t i = 0; i < n / 4; ++i) *fields[i] = ReadF32LE(bytes + i * 4);
}

// Takes at most one record; the chunk loop's seek steps over anything longer. After a failed read
// the fog settings stay untouched.
static void ReadFogChunk(DataStream* stream, uint32_t size) {
    uint8_t bytes[FOG_RECORD_SIZE] = {};
    const uint32_t n = size < FOG_RECORD_SIZE ? size : FOG_RECORD_SIZE;
    if (n == 0 || stream->Read(bytes, n) != kStreamOk) return;
    ReadFogSettings(bytes, n);
}

// Hands one chunk to its module. A failure of the terrain leaves a world
// nobody can ride on, so it fails the load; the others are logged.
static int32_t DispatchWorldChunk(uint32_t tag, uint32_t size, DataStream* stream, RenderDeviceAdapter* adapter) {
    int32_t status = 0;
    switch (tag) {
        case WORLD_TAG_XZED:
            ReadWorldBounds(stream, size);
            break;
        case WORLD_TAG_FOG:
            ReadFogChunk(stream, size);
            break;
        case WORLD_TAG_SLND:
            // Each texture-using module loads into its own table, emptied first.
            TerrainTextures.count = 0;
            status = LoadTerrain(stream, size, adapter, &TerrainTextures, &WorldBounds, RelayWorldLoadProgress);
            // The one status that is returned to the chunk loop, which then stops and skips the
            // post-load passes.
            if (status != 0) {
                os::Log(os::LogLevel::Error, "world", "terrain chunk failed (0x%08X)", static_cast<unsigned>(status));
                return status;
            }
            break;
        case WORLD_TAG_TINF:
            status = LoadTrackInfo(stream, size, adapter, &TrackInfoTextures);
            break;
        case WORLD_TAG_SKY:
            SkyTextures.count = 0;
            status = LoadSky(stream, size, adapter, &SkyTextures, &WorldBounds);
            break;
        case WORLD_TAG_LMAP:
            status = LoadLightMaps(stream, size, &WorldBounds);
            break;
        case WORLD_TAG_FLAT:
            FlatTextures.count = 0;
            status = LoadFlatRecords(stream, size, adapter, &FlatTextures);
            break;
        case WORLD_TAG_PHYS:
            status = LoadGroundMaps(stream, size, &WorldBounds);
            break;
        case WORLD_TAG_OBJT:
            WorldObjectTextures.count = 0;
            status = LoadWorldObjects(stream, size, adapter, RelayWorldLoadProgress);
            break;
        case WORLD_TAG_CAMR:
            status = LoadCameraZones(stream, size);
            break;
        case WORLD_TAG_COLL:
            status = LoadCollisionMeshes(stream, size);
            break;
        case WORLD_TAG_AITK:
            status = LoadAiTrack(stream, size, &WorldBounds);
            break;
        case WORLD_TAG_FENC:
            FenceTextures.count = 0;
            status = LoadFences(stream, size, adapter);
            break;
        case WORLD_TAG_DYNO:
            status = LoadDynamicObjects(stream, size);
            break;
        case WORLD_TAG_WATR:
            WaterTextures.count = 0;
            status = LoadWater(stream, size, adapter);
            break;
        case WORLD_TAG_SNDM:
            status = LoadSoundEmitters(stream, size);
            break;
        default:
            // Chunks of modules this build does not have are skipped by their size.
            break;
    }
    if (status != 0) {
        // The tag's lowest byte is its first character in the file, so shifting by 8, 16 and 24
        // gives the characters back in reading order for the log.
        const char t[5] = {static_cast<char>(tag), static_cast<char>(tag >> 8), static_cast<char>(tag >> 16),
                           static_cast<char>(tag >> 24), 0};
        os::Log(os::LogLevel::Warning, "world", "chunk \"%s\" failed (0x%08X), load goes on", t, static_cast<unsigned>(status));
    }
    return 0;
}

// Runs after the last chunk because the passes combine data from several chunks, and those may
// stand in the file in another order than the passes need.
static void RunPostLoadPasses() {
    // Fences and dynamic objects are built first, then the world objects,
    // then the terrain is lit, then the AI track index is built.
    BuildFences();
    SpawnDynamicObjects();
    BuildWorldObjects();
    ApplyTerrainLightMap();
    // The world box may stand after the path in the file.
    BuildAiTrackIndex(&WorldBounds);
}

int32_t LoadWorldFromStream(DataStream* stream, RenderDeviceAdapter* adapter, WorldProgressCallback progress) {
    // Set before anything can fail, so UnloadWorld has an adapter and agrees to run even after a
    // load that broke off.
    WorldReader.progress = progress;
    WorldReader.adapter = adapter;
    WorldReader.loadedOnce = 1;
    // A world without a fog chunk must not keep the fog of the world before it.
    FogSettings.enabled = 0;
    if (!stream) return WORLD_E_CANNOT_OPEN;

    const int32_t total = stream->Size();
    // The comparison is signed, so a negative size is refused here as well.
    if (total < static_cast<int32_t>(WORLD_FILE_HEADER_SIZE)) return WORLD_E_BAD_FILE;
    WorldReader.totalSize = static_cast<uint32_t>(total);
    uint8_t header[WORLD_FILE_HEADER_SIZE];
    const int32_t read = stream->Read(header, WORLD_FILE_HEADER_SIZE);
    if (read != kStreamOk) return read;
    // The file carries its own length without the 8 header bytes: a file of 1000 bytes must say
    // 992. The leading tag is the same one that marks the world box among the chunks.
    if (ReadU32LE(header) != WORLD_TAG_XZED || ReadU32LE(header + 4) != static_cast<uint32_t>(total) - 8)
        return WORLD_E_BAD_FILE;

    uint32_t remaining = static_cast<uint32_t>(total) - WORLD_FILE_HEADER_SIZE;
    int32_t result = 0;
    while (remaining != 0) {
        RelayWorldLoadProgress(stream);
        uint8_t chunk[WORLD_CHUNK_HEADER_SIZE];
        // A tail too short for a header, a header that cannot be read, or a
        // body running past the end: the file is damaged, stop here.
        if (remaining < WORLD_CHUNK_HEADER_SIZE || stream->Read(chunk, WORLD_CHUNK_HEADER_SIZE) != kStreamOk) {
            result = WORLD_E_BAD_FILE;
            break;
        }
        const uint32_t tag = ReadU32LE(chunk);
        const uint32_t size = ReadU32LE(chunk + 4);
        // The header check above makes the subtraction safe from wrapping. Adding 8 to the size
        // instead could wrap: 0xFFFFFFFF + 8 gives 7 and would pass.
        if (size > remaining - WORLD_CHUNK_HEADER_SIZE) {
            os::Log(os::LogLevel::Error, "world", "chunk of %u bytes runs past the end of the file", size);
            result = WORLD_E_BAD_FILE;
            break;
        }
        // With 100 bytes remaining, a body of 40 leaves 52. The check above keeps this from going
        // below zero, so the loop ends exactly at zero.
        remaining -= WORLD_CHUNK_HEADER_SIZE + size;
        const int32_t bodyStart = stream->Tell();
        const int32_t status = DispatchWorldChunk(tag, size, stream, adapter);
        if (status != 0) {
            result = status;
            break;
        }
        // Seeks to the body's end however much the module read, so a module that stops early,
        // fails or ignores its chunk does not shift the next header.
        if (stream->Seek(bodyStart + static_cast<int32_t>(size), SEEK_SET) != kStreamOk) {
            result = WORLD_E_BAD_FILE;
            break;
        }
    }
    // Chunks loaded before the failure are not freed here; they stay with their modules until
    // UnloadWorld.
    if (result != 0) return result;
    RunPostLoadPasses();
    return 0;
}

int32_t LoadWorld(const char* name, RenderDeviceAdapter* adapter, WorldProgressCallback progress) {
    // Set here too, since the returns below can leave before LoadWorldFromStream sets them.
    WorldReader.progress = progress;
    WorldReader.adapter = adapter;
    WorldReader.loadedOnce = 1;
    FogSettings.enabled = 0;
    const WorldListEntry* entry = FindWorldByFileName(name);
    if (!entry) return WORLD_E_NOT_LISTED;

    DataStream stream;
    int32_t status;
    // Offset 0 marks a loose file. The archive begins with its entry count, so a member cannot
    // start there.
    if (entry->archiveOffset == 0) {
        status = stream.Open(entry->fileName.c_str(), "rb", 1, 0, -1);
    } else {
        // Opens just the member's range within the archive, so the loader sees it as a file of its
        // own.
        status = stream.Open(WorldList.archivePath.c_str(), "rb", 1, entry->archiveOffset,
                             static_cast<int32_t>(entry->size));
    }
    if (status != kStreamOk) return WORLD_E_CANNOT_OPEN;
    const int32_t result = LoadWorldFromStream(&stream, adapter, progress);
    stream.Close();
    return result;
}

// Returns -1 when no load was ever tried. The loadedOnce mark is not cleared, so a second call
// goes through the same frees again, and they must accept empty modules. The adapter of the last
// load must still exist.
int32_t UnloadWorld() {
    if (!WorldReader.loadedOnce) return -1;
    RenderDeviceAdapter* adapter = WorldReader.adapter;
    // Dynamic objects, camera zones, collision meshes, light maps and sound
    // emitters go first; then each texture-using module with its own table.
    FreeDynamicObjects();
    FreeCameraZones();
    FreeCollisionMeshes();
    FreeLightMaps();
    FreeSoundEmitters();
    FreeTrackInfo(adapter);
    FreeFences(adapter);
    FreeWater(adapter);
    FreeSky(adapter);
    FreeTerrain();
    FreeWorldObjects(adapter);
    // Flat records, ground maps and the AI track follow.
    FreeFlatRecords(adapter);
    FreeGroundMaps();
    FreeAiTrack();
    return 0;
}

int32_t RenderWorld(RenderContext* context) {
    RenderDeviceAdapter* adapter = context ? context->adapter : nullptr;
    // The emitters need no screen: a headless frame still hears them.
    if (!adapter) {
        // The context may be null here and is passed on as it is.
        UpdateSoundEmitters(context);
        return 0;
    }
    ApplyWorldFog(adapter);

    RenderTerrain(context);

    // The sky is drawn without fog, which would otherwise tint it by its distance; fog returns for
    // what follows.
    adapter->SetRenderState(RS_FOGENABLE, 0);
    RenderSky(context, adapter);
    adapter->SetRenderState(RS_FOGENABLE, 1);

    adapter->SetRenderState(RS_ALPHABLENDENABLE, 1);
    AlphaDepthBias = 2.0f;
    // Water's triangles sort a little behind whatever stands in it.
    RenderWater(context, adapter);
    // The bias is shared state, so it goes back to zero before anything else is drawn.
    AlphaDepthBias = 0.0f;
    adapter->SetRenderState(RS_ALPHABLENDENABLE, 0);

    RenderWorldObjects(context);

    // Colour keying is on for the fences alone.
    adapter->SetRenderState(RS_COLORKEYENABLE, 1);
    RenderFences(context, adapter);
    adapter->SetRenderState(RS_COLORKEYENABLE, 0);

    UpdateSoundEmitters(context);
    return 0;
}

int32_t AnimateWorld(int32_t ms) {
    // Water advances first, the sound-emitter clock after the sky.
    AnimateWater(ms);
    AnimateSky(ms);
    SetSoundEmitterTime(ms);
    return 0;
}

// The two flag bits work separately: 2 leaves just the fences, 8 just the world objects, and 10
// tests neither. An object without contact data is passed over. The result is 0 in every case, so
// it does not tell whether something was hit.
int32_t CollideObjectWithWorld(SceneObject* object, uint32_t flags) {
    if (!object || !object->body.contact) return 0;
    if (!(flags & WORLD_COLLIDE_SKIP_OBJECTS)) {
        CollideWithWorldObjects(&object->body);
    }
    if (!(flags & WORLD_COLLIDE_SKIP_FENCES)) CollideWithFences(&object->body);
    return 0;
}

TextureTable* GetWorldObjectTextureTable() { return &WorldObjectTextures; }
