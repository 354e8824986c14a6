/*
 * Keeps named textures as records in one linked list and shares them through a table of counted
 * handles. Creating a texture finds or links its record, takes a handle and builds the device
 * surface; the source pictures stay with the record, so a dropped surface can be rebuilt at the
 * next bind. Selecting and binding are tracked apart: current is what the caller asked for, bound
 * is what stage 0 holds, and a mismatch leads to a bind. RecreateTextureSurface and the invalidate
 * calls keep bound in step when a surface is replaced or dropped.
 */
#include "render/Texture.h"

#include <cstring>
#include <new>

#include "base/ByteOrder.h"
#include "base/TextCase.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "render/TextureSurface.h"

TextureState gTextureState;

void ClearFreeTextureCounts() {
    for (int32_t i = 0; i < MAX_TEXTURE_HANDLES; ++i) {
        if (!gTextureState.handles[i]) gTextureState.refCounts[i] = 0;
    }
}

TextureRecord* gTextureRecords = nullptr;

// Receives the name of the last texture chunk read.
static char sChunkName[TEXTURE_NAME_SIZE];

// Cuts the name at 127 characters so the terminator fits; a null name becomes an empty one.
static void CopyName(char* out, const char* name) {
    size_t n = 0;
    if (name) {
        while (n < TEXTURE_NAME_SIZE - 1 && name[n] != '\0') {
            out[n] = name[n];
            ++n;
        }
    }
    out[n] = '\0';
}

// Newest first matters to FindTextureRecord, which returns the first match and so finds the record
// just linked.
static void LinkAtHead(TextureRecord* record) {
    record->prev = nullptr;
    record->next = gTextureRecords;
    if (gTextureRecords) gTextureRecords->prev = record;
    gTextureRecords = record;
}

// Without a previous record the head moves only if it really is this record, so a record that was
// never linked leaves the list as it is. The links are cleared so that a second call changes
// nothing.
static void Unlink(TextureRecord* record) {
    if (record->prev) record->prev->next = record->next;
    else if (gTextureRecords == record) gTextureRecords = record->next;
    if (record->next) record->next->prev = record->prev;
    record->prev = record->next = nullptr;
}

static TextureHandle HandleOfRecord(const TextureRecord* record) {
    // A null record would otherwise match the first empty table entry and come back as a free
    // handle number.
    if (!record) return 0;
    for (int32_t i = 0; i < MAX_TEXTURE_HANDLES; ++i) {
        if (gTextureState.handles[i] == record) return i + 1;
    }
    return 0;
}

// The range is tested before the table is indexed. Handle 0 fails here, which lets it stand for no
// texture everywhere else.
static bool ValidHandle(TextureHandle h) {
    return h >= 1 && h <= MAX_TEXTURE_HANDLES && gTextureState.handles[h - 1] != nullptr;
}

// Keeps the first picture when the second does not match it in size, so the
// two are never read at different strides.
static bool AlphaFits(const ImageBuffer* image, const ImageBuffer* alpha) {
    return image && alpha && image->width == alpha->width && image->height == alpha->height;
}

// Replaces a picture by its half-size level when it can be halved.
static ImageBuffer* KeepHalfLevel(ImageBuffer* image) {
    // A picture that already has further levels is returned unchanged, as is one that cannot be
    // halved, so callers must not count on the size having changed.
    if (!image || image->next) return image;
    if (BuildMipChain(image, 2) != 0 || !image->next) return image;
    ImageBuffer* half = image->next;
    // The half-size level is detached first so that it outlives the full-size picture destroyed
    // next.
    image->next = nullptr;
    DestroyImage(image);
    return half;
}

// Takes the lowest free entry and starts its count at 1 for the caller. Numbers are reused: after
// handle 3 is released, the next texture may get 3 again. Returns 0 when the table is full.
static int32_t TakeFreeHandle(TextureRecord* record) {
    for (int32_t i = 0; i < MAX_TEXTURE_HANDLES; ++i) {
        if (!gTextureState.handles[i]) {
            gTextureState.handles[i] = record;
            gTextureState.refCounts[i] = 1;
            // Stage 0 may still hold what an earlier owner of this number bound.
            if (gTextureState.bound == i + 1) gTextureState.bound = BOUND_UNKNOWN;
            return i + 1;
        }
    }
    return 0;
}

TextureRecord* GetTextureHandleRecord(TextureHandle handle) {
    return ValidHandle(handle) ? gTextureState.handles[handle - 1] : nullptr;
}

int32_t GetTextureRefCount(TextureHandle handle) {
    return ValidHandle(handle) ? gTextureState.refCounts[handle - 1] : 0;
}

// Walks the whole list, comparing without case over at most 127 characters, the longest name
// CopyName stores.
TextureRecord* FindTextureRecord(const char* name) {
    if (!name) return nullptr;
    for (TextureRecord* r = gTextureRecords; r; r = r->next) {
        if (CompareIgnoringCase(r->name, name, TEXTURE_NAME_SIZE - 1) == 0) return r;
    }
    return nullptr;
}

// Links a record without giving it a handle or a surface; HandOutNewHandle adds both. The record
// keeps the picture, converted to 24-bit colour if needed. A null picture is accepted and gives a
// record with a name only. noMips is just stored here, and the chain is built either way.
int32_t CreateTextureRecord(const char* name, ImageBuffer* image, int32_t noMips) {
    TextureRecord* record = new (std::nothrow) TextureRecord();
    if (!record) return E_OUTOFMEMORY_CODE;
    record->noMips = noMips;
    CopyName(record->name, name);
    if (image) {
        if (image->format != IMAGE_RGB24) image = ConvertImage(image, IMAGE_RGB24);
        if (!image) {
            delete record;
            return E_OUTOFMEMORY_CODE;
        }
        BuildMipChain(image, 5);
    }
    record->image = image;
    LinkAtHead(record);
    return 0;
}

// Gives a new record its handle and its surface; a full table drops the record.
static int32_t HandOutNewHandle(const char* name, TextureRecord* record, TextureHandle* handle) {
    const TextureHandle h = TakeFreeHandle(record);
    if (!h) {
        // The record was linked just before and has no handle, so nothing else could ever release
        // it.
        DeleteTextureRecord(name);
        return TEXTURE_E_RECORD;
    }
    if (handle) *handle = h;
    // The result is not checked: without a device the handle is still good, and BindTextureRecord
    // builds the surface later.
    RecreateTextureSurface(name, RenderDeviceInUse());
    return 0;
}

int32_t CreateNamedTexture(const char* name, ImageBuffer* image, TextureHandle* handle, int32_t noMips) {
    TextureHandle existing = HandleOfRecord(FindTextureRecord(name));
    if (existing) {
        // The texture of that name is shared; the new picture is not needed.
        DestroyImage(image);
        // One more reference for this caller, to be given back with its own ReleaseTextureHandle.
        // The noMips asked for is ignored, since the existing record keeps its own.
        ++gTextureState.refCounts[existing - 1];
        if (handle) *handle = existing;
        return 0;
    }
    if (CreateTextureRecord(name, image, noMips) != 0) return TEXTURE_E_RECORD;
    return HandOutNewHandle(name, FindTextureRecord(name), handle);
}

// Reads one chunk in stream order: tag, fixed-size name, colour picture and, for TXTA, an alpha
// picture. The result is a linked record without handle or surface. A name that is already loaded
// also returns 0, so callers look the record up by the returned name.
int32_t CreateTextureFromStream(DataStream* stream, const char** name, int32_t noMips, int32_t halfSize) {
    if (name) *name = sChunkName;
    if (!stream) return 1;
    uint8_t tagBytes[4];
    if (stream->Read(tagBytes, 4) != kStreamOk) return 1;
    const uint32_t tag = ReadU32LE(tagBytes);
    // The four tag bytes have been consumed by now and are not put back.
    if (tag != TEXTURE_TAG_TXTR && tag != TEXTURE_TAG_TXTA) return 1;
    const bool withAlpha = tag == TEXTURE_TAG_TXTA;

    char nameBytes[TEXTURE_NAME_SIZE];
    if (stream->Read(nameBytes, TEXTURE_NAME_SIZE) != kStreamOk) return -1;
    // The field may come without a terminator, so its last byte is forced to zero.
    nameBytes[TEXTURE_NAME_SIZE - 1] = '\0';
    CopyName(sChunkName, nameBytes);

    ImageBuffer* image = ReadImageFromStream(stream, 0);
    if (!image) return -1;
    SetImageName(image, sChunkName);
    ImageBuffer* alpha = nullptr;
    if (withAlpha) {
        alpha = ReadImageFromStream(stream, 0);
        if (!alpha) {
            DestroyImage(image);
            return -1;
        }
        SetImageName(alpha, sChunkName);
    }

    // Tested only after the pictures are read, so the stream stands behind the chunk and the next
    // one can be read even for a duplicate.
    if (FindTextureRecord(sChunkName)) {
        // Already loaded: the first picture stays as it was prepared.
        DestroyImage(image);
        DestroyImage(alpha);
        return 0;
    }
    if (alpha && !AlphaFits(image, alpha)) {
        DestroyImage(alpha);
        alpha = nullptr;
    }

    TextureRecord* record = new (std::nothrow) TextureRecord();
    if (!record) {
        DestroyImage(image);
        DestroyImage(alpha);
        return E_OUTOFMEMORY_CODE;
    }
    record->noMips = noMips;
    CopyName(record->name, sChunkName);
    if (alpha) {
        record->alphaImage = alpha;
        record->smoothAlpha = 1;
    }

    // Halving and mip levels work on 24-bit colour, so a palette picture is converted first. With
    // noMips set and halfSize clear it stays a palette picture.
    if (!noMips || halfSize) {
        if (image->format == IMAGE_PAL8) {
            image = ConvertImage(image, IMAGE_RGB24);
            if (!image) {
                DestroyImage(record->alphaImage);
                delete record;
                return E_OUTOFMEMORY_CODE;
            }
        }
        if (halfSize && image->format == IMAGE_RGB24) image = KeepHalfLevel(image);
        if (!noMips) BuildMipChain(image, 5);
        if (record->alphaImage) {
            if (halfSize) record->alphaImage = KeepHalfLevel(record->alphaImage);
            BuildMipChain(record->alphaImage, 5);
            // Checked again because the two pictures are halved separately: one may shrink while
            // the other stays, such as 64 by 64 colour beside 128 by 128 alpha. The alpha is then
            // dropped and the texture becomes opaque.
            if (!AlphaFits(image, record->alphaImage)) {
                DestroyImage(record->alphaImage);
                record->alphaImage = nullptr;
                record->smoothAlpha = 0;
            }
        }
    }
    record->image = image;
    LinkAtHead(record);
    return 0;
}

// The reference is counted whether the chunk made a new record or named a loaded one: loading the
// same name twice gives the same handle with a count of 2.
int32_t CreateTextureHandleFromStream(DataStream* stream, TextureHandle* handle, int32_t noMips, int32_t halfSize) {
    const char* name = nullptr;
    if (CreateTextureFromStream(stream, &name, noMips, halfSize) != 0) return TEXTURE_E_RECORD;
    TextureRecord* record = FindTextureRecord(name);
    const TextureHandle existing = HandleOfRecord(record);
    if (existing) {
        ++gTextureState.refCounts[existing - 1];
        if (handle) *handle = existing;
        return 0;
    }
    return HandOutNewHandle(name, record, handle);
}

// Takes over alphaImage in every case: failures destroy it. A null picture removes the alpha the
// texture had.
int32_t SetTextureAlpha(TextureHandle handle, ImageBuffer* alphaImage, int32_t smoothAlpha) {
    TextureRecord* record = GetTextureHandleRecord(handle);
    if (!record) {
        DestroyImage(alphaImage);
        return TEXTURE_E_ALPHA;
    }
    if (alphaImage && !AlphaFits(record->image, alphaImage)) {
        DestroyImage(alphaImage);
        return TEXTURE_E_ALPHA;
    }
    if (SetTextureAlphaImage(record->name, alphaImage, RenderDeviceInUse(), smoothAlpha) != 0) {
        return TEXTURE_E_ALPHA;
    }
    // SetTextureAlphaImage has already rebuilt the surface but does not record what stage 0 now
    // holds; this call does.
    RecreateTextureSurface(record->name, RenderDeviceInUse());
    return 0;
}

int32_t SetTextureAlphaImage(const char* name, ImageBuffer* alphaImage, os::RenderDevice* device,
                             int32_t smoothAlpha) {
    TextureRecord* record = FindTextureRecord(name);
    if (!device || !record) {
        // The record takes the picture on success only; nobody else keeps it.
        DestroyImage(alphaImage);
        return device ? DDERR_NOTFOUND_CODE : E_INVALIDARG_CODE;
    }
    // The old alpha goes only after the device and record checks, so a refused call leaves the
    // texture as it was.
    DestroyImage(record->alphaImage);
    record->alphaImage = alphaImage;
    if (alphaImage) {
        record->smoothAlpha = smoothAlpha;
        BuildMipChain(alphaImage, 5);
    }
    // The surface was made from the previous alpha and has to go before the record is restored.
    ReleaseTextureSurface(record);
    return RestoreTexture(record, device);
}

int32_t RecreateTextureSurface(const char* name, os::RenderDevice* device) {
    if (!device) return E_INVALIDARG_CODE;
    TextureRecord* record = FindTextureRecord(name);
    if (!record) return DDERR_NOTFOUND_CODE;
    ReleaseTextureSurface(record);
    const int32_t status = RestoreTexture(record, device);
    // RestoreTexture leaves the new surface on stage 0.
    const TextureHandle h = HandleOfRecord(record);
    // After a failure the content of stage 0 is uncertain, so it is marked unknown and the next
    // selection binds again.
    gTextureState.bound = (status == 0) ? h : BOUND_UNKNOWN;
    return status;
}

static void ForgetBinding(TextureHandle h) {
    if (h && gTextureState.bound == h) gTextureState.bound = BOUND_UNKNOWN;
}

// Drops only the device surface. The record, its pictures and its handle stay, which is all a
// later bind needs to rebuild it.
int32_t InvalidateTexture(const char* name) {
    TextureRecord* record = FindTextureRecord(name);
    if (!record) return DDERR_NOTFOUND_CODE;
    ReleaseTextureSurface(record);
    ForgetBinding(HandleOfRecord(record));
    return 0;
}

int32_t InvalidateAllTextures() {
    for (TextureRecord* r = gTextureRecords; r; r = r->next) ReleaseTextureSurface(r);
    gTextureState.bound = BOUND_UNKNOWN;
    return 0;
}

// Unlinks and empties the record but does not free it; the caller deletes it afterwards. The
// handle table is not touched.
void DestroyTextureRecord(TextureRecord* record) {
    if (!record) return;
    Unlink(record);
    ReleaseTextureSurface(record);
    DestroyImage(record->alphaImage);
    DestroyImage(record->image);
    record->alphaImage = record->image = nullptr;
}

// For records without a handle, since the table entry is not cleared here. Handles go through
// ReleaseTextureHandle.
int32_t DeleteTextureRecord(const char* name) {
    TextureRecord* record = FindTextureRecord(name);
    if (!record) return DDERR_NOTFOUND_CODE;
    DestroyTextureRecord(record);
    delete record;
    return 0;
}

// Gives back one reference; the last one destroys the texture. A count of 2 drops to 1 and
// returns, and the next call reaches 0 and goes on. An invalid handle is ignored.
int32_t ReleaseTextureHandle(TextureHandle handle) {
    if (!ValidHandle(handle)) return 0;
    int32_t& count = gTextureState.refCounts[handle - 1];
    if (count > 0) --count;
    if (count > 0) return 0;
    TextureRecord* record = gTextureState.handles[handle - 1];
    // Emptied before the record is destroyed, so the table never points at a deleted record.
    gTextureState.handles[handle - 1] = nullptr;
    DestroyTextureRecord(record);
    delete record;
    // Nothing may go on referring to the number once its texture is gone.
    if (gTextureState.current == handle) gTextureState.current = 0;
    ForgetBinding(handle);
    ForgetDeferredTexture(handle);
    return 0;
}

// Releases each handle until its entry is empty, then deletes the records that never had one. Each
// of those is found by name at the head of the list, so every pass removes one and the loop ends.
void ReleaseAllTextureHandles() {
    for (TextureHandle h = 1; h <= MAX_TEXTURE_HANDLES; ++h) {
        while (GetTextureHandleRecord(h)) ReleaseTextureHandle(h);
    }
    while (gTextureRecords) DeleteTextureRecord(gTextureRecords->name);
}

int32_t InvalidateTextureHandle(TextureHandle handle) {
    TextureRecord* record = GetTextureHandleRecord(handle);
    if (record) {
        ReleaseTextureSurface(record);
        ForgetBinding(handle);
    }
    return 0;
}

int32_t InvalidateAllTextureHandles() { return InvalidateAllTextures(); }

// Puts a texture on stage 0 and records it in bound. Without a device nothing changes. An invalid
// handle clears the stage.
void BindTextureRecord(TextureHandle handle) {
    os::RenderDevice* device = RenderDeviceInUse();
    if (!device) return;
    TextureRecord* record = GetTextureHandleRecord(handle);
    if (!record) {
        BindTextureSurface(device, 0);
        gTextureState.bound = 0;
        return;
    }
    if (record->surface && BindTextureSurface(device, record->surface) == 0) {
        gTextureState.bound = handle;
        return;
    }
    // Dropped or lost: rebuilt from the kept pictures; each later use tries again.
    if (RecreateTextureSurface(record->name, device) != 0) {
        BindTextureSurface(device, 0);
        // RecreateTextureSurface has set bound to unknown. Stage 0 is now empty but counts as
        // holding this handle, so TextureDirty reports no mismatch for it.
        gTextureState.bound = handle;
    }
}

int32_t SetCurrentTexture(TextureHandle handle) {
    // A stale or out-of-range handle selects no texture instead of failing.
    if (!ValidHandle(handle)) handle = 0;
    if (handle == gTextureState.current && !TextureDirty()) return 0;
    gTextureState.current = handle;
    // While deferring, the selection travels with each triangle; stage 0 is
    // brought up to date at the next immediate draw.
    if (AlphaTrianglesDeferred()) return 0;
    BindTextureRecord(handle);
    return 0;
}
