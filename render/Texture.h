// Named textures: records that keep their source pictures in the image heap
// and, while the device allows it, a device texture made from them; shared
// through reference-counted handles 1..512. Names compare without case.
#pragma once

#include <cstdint>

#include "render/RenderBackend.h"

struct ImageBuffer;
class DataStream;

constexpr int32_t TEXTURE_NAME_SIZE = 128;

// Texture status codes.
constexpr int32_t TEXTURE_E_ALPHA = static_cast<int32_t>(0x81233001);
constexpr int32_t TEXTURE_E_RECORD = static_cast<int32_t>(0x81233004);

// Tags of texture chunks as they read from a stream (little-endian words).
constexpr uint32_t TEXTURE_TAG_TXTR = 0x52545854;  // "TXTR"
constexpr uint32_t TEXTURE_TAG_TXTA = 0x41545854;  // "TXTA"

struct TextureRecord {
    ImageBuffer* image = nullptr;       // colour picture with its mip chain (owned)
    ImageBuffer* alphaImage = nullptr;  // grey alpha picture with its chain, or none (owned)
    uint32_t surface = 0;               // the device texture, 0 while dropped
    int32_t textureStage = 0;
    char name[TEXTURE_NAME_SIZE] = {};
    int32_t smoothAlpha = 0;
    int32_t noMips = 0;
    // What the surface was built as (for tests and the capture of the format).
    int32_t surfaceWidth = 0, surfaceHeight = 0, surfaceLevels = 0;
    int32_t surfaceFormat = 0;
    TextureRecord* prev = nullptr;
    TextureRecord* next = nullptr;
};

// Head of the record list (newest first).
extern TextureRecord* gTextureRecords;

// The handle table and what stage 0 holds: the texture module's own state,
// which the rest of the renderer reaches only through the calls below.
struct TextureState {
    // What the caller selected for stage 0, and what stage 0 really holds.
    TextureHandle current = 0;
    TextureHandle bound = BOUND_UNKNOWN;
    // Entry h - 1 holds the record of handle h.
    TextureRecord* handles[MAX_TEXTURE_HANDLES] = {};
    int32_t refCounts[MAX_TEXTURE_HANDLES] = {};
};
extern TextureState gTextureState;

// True when stage 0 must be (re)bound before an immediate draw.
inline bool TextureDirty() { return gTextureState.current != gTextureState.bound; }
// Counts of free entries start at 0 with a new device; a texture still held
// keeps its count, or its holders would lose it at the first release.
void ClearFreeTextureCounts();

// ---- By handle ---------------------------------------------------------------
int32_t CreateNamedTexture(const char* name, ImageBuffer* image, TextureHandle* handle, int32_t noMips);
int32_t CreateTextureHandleFromStream(DataStream* stream, TextureHandle* handle, int32_t noMips,
                                      int32_t halfSize);
int32_t SetTextureAlpha(TextureHandle handle, ImageBuffer* alphaImage, int32_t smoothAlpha);
int32_t ReleaseTextureHandle(TextureHandle handle);
// Every handle, however often taken, and every record: as after start-up.
void ReleaseAllTextureHandles();
int32_t InvalidateTextureHandle(TextureHandle handle);
int32_t InvalidateAllTextureHandles();
int32_t SetCurrentTexture(TextureHandle handle);
// The record behind a live handle, or none.
TextureRecord* GetTextureHandleRecord(TextureHandle handle);
int32_t GetTextureRefCount(TextureHandle handle);

// ---- By name or record ---------------------------------------------------------
TextureRecord* FindTextureRecord(const char* name);
int32_t CreateTextureRecord(const char* name, ImageBuffer* image, int32_t noMips);
// 0; 1 when the stream holds no texture chunk; -1 when the colour picture
// cannot be read; E_OUTOFMEMORY. *name points at a buffer that stays valid
// until the next chunk is read.
int32_t CreateTextureFromStream(DataStream* stream, const char** name, int32_t noMips, int32_t halfSize);
int32_t RecreateTextureSurface(const char* name, os::RenderDevice* device);
int32_t SetTextureAlphaImage(const char* name, ImageBuffer* alphaImage, os::RenderDevice* device,
                             int32_t smoothAlpha);
int32_t InvalidateTexture(const char* name);
int32_t InvalidateAllTextures();
int32_t DeleteTextureRecord(const char* name);
void DestroyTextureRecord(TextureRecord* record);

// Binds a record's surface (rebuilding it when dropped or lost) on stage 0.
void BindTextureRecord(TextureHandle handle);
