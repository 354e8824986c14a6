/*
 * Forwards drawing, frame and surface image calls to the back-end's free functions, and adds two
 * things of its own: numbered texture tables and a vertex transform on the CPU with fog. Texture
 * calls that name no table pass null to their table versions, which then work on ownTable. The
 * transform reads viewProjection, the fog fields and diffuseColour, so these must be set before
 * vertices go through it. It fills the TLVertex array with the divided position, 1/w, colour and a
 * fog byte, and the caller then draws that array.
 */
#include "render/RenderDeviceAdapter.h"

#include <cmath>
#include <cstring>

#include "platform/ImageBuffer.h"
#include "render/SurfaceImage.h"
#include "render/Texture.h"

RenderDeviceAdapter gRenderDeviceAdapter;
LightVerticesFunction AdapterLightVertices = nullptr;

// Used wherever the object matrix or viewProjection is null, so the transform needs no separate
// path for a missing matrix.
static const Matrix4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// The default fog runs from distance 2 to 2000: the scale is 255 / (2000 - 2), so w = 1001 gives
// 255 - 999 * 255 / 1998 = 127.5, half fog.
RenderDeviceAdapter::RenderDeviceAdapter()
    : fogStart(2.0f),
      fogScale(255.0f / 1998.0f),
      fogEnabled(0),
      viewProjection(nullptr),
      diffuseColour(0xFFFFFFFFu),
      ownTable(ADAPTER_TABLE_SLOTS) {}

void InitRenderDeviceAdapter() {
    RenderDeviceAdapter& a = gRenderDeviceAdapter;
    a.fogStart = 2.0f;
    a.fogScale = 255.0f / 1998.0f;
    a.fogEnabled = 0;
    a.viewProjection = nullptr;
    a.diffuseColour = 0xFFFFFFFFu;
    // A fresh table forgets the old handles without releasing them, so textures still held in
    // ownTable must be released before this runs.
    a.ownTable = TextureTable(ADAPTER_TABLE_SLOTS);
}

// ---- Drawing and states -----------------------------------------------------------

int32_t RenderDeviceAdapter::DrawIndexedTriangles(int32_t primitiveType, int32_t vertexCount,
                                                  const TLVertex* vertices, int32_t indexCount,
                                                  const uint16_t* indices, uint32_t flags) {
    // The leading :: picks the free back-end function; without it the method would call itself
    // without end. The other forwarding methods below that share a name with their target depend
    // on it too.
    return ::DrawIndexedTriangles(primitiveType, vertexCount, vertices, indexCount, indices, flags);
}

int32_t RenderDeviceAdapter::SetRenderState(int32_t state, int32_t value) {
    return SetRenderStateCached(state, value);
}

// The alpha byte is forced to 255, so 0x00336699 is stored as 0xFF336699. Vertices already
// transformed keep their colour; later transforms pick up the new one.
void RenderDeviceAdapter::SetDiffuseColour(uint32_t argb) { diffuseColour = argb | 0xFF000000u; }

// These slots do no work and report 0. Removing one would move the virtual methods declared after
// it to other slot numbers.
int32_t RenderDeviceAdapter::DoNothing() { return 0; }
int32_t RenderDeviceAdapter::DoNothing7(int32_t) { return 0; }
int32_t RenderDeviceAdapter::DoNothing8(int32_t) { return 0; }
int32_t RenderDeviceAdapter::DoNothing31(int32_t) { return 0; }
int32_t RenderDeviceAdapter::DoNothing32(int32_t, int32_t) { return 0; }
int32_t RenderDeviceAdapter::DoNothing33(int32_t) { return 0; }
int32_t RenderDeviceAdapter::DoNothing34(int32_t) { return 0; }
int32_t RenderDeviceAdapter::DoNothing35(int32_t) { return 0; }

// ---- Texture numbers ----------------------------------------------------------------

static bool FilledNumber(const TextureTable* table, int32_t number) {
    // Numbers start at 1, so 0 is never a texture. The range tests run first and keep the read
    // inside the vector: with 1023 slots, 0 and 1024 fail before a slot is touched.
    return number >= 1 && number <= table->Capacity() && table->slots[number - 1] != 0;
}

// The smallest free number up to the count, else count + 1; 0 when the
// table has no room.
static int32_t NewTextureNumber(const TextureTable* table) {
    // Searching the first count slots is enough: if they are all filled, they hold all count
    // textures. With numbers 1 and 3 filled, count is 2 and the loop returns 2; with 1 and 2
    // filled it finds nothing and 3 comes next.
    for (int32_t n = 1; n <= table->count && n <= table->Capacity(); ++n) {
        if (table->slots[n - 1] == 0) return n;
    }
    const int32_t n = table->count + 1;
    // The slot is tested as well as the range, so a count that no longer matches the slots cannot
    // lead to a live handle being overwritten.
    if (n > table->Capacity() || table->slots[n - 1] != 0) return 0;
    return n;
}

// Takes over the handle. If creation succeeded but the table is full, the handle is released, as
// nothing else would hold it, and TEXTURE_E_RECORD is returned; a zero handle with status 0 gives
// the same error. A creation error is passed on unchanged. On failure *number becomes 0, and
// number itself may be null.
static int32_t StoreNewTexture(TextureTable* table, int32_t status, TextureHandle handle, int32_t* number) {
    const int32_t n = (status == 0 && handle) ? NewTextureNumber(table) : 0;
    if (n == 0) {
        if (status == 0 && handle) ReleaseTextureHandle(handle);
        if (number) *number = 0;
        return status != 0 ? status : TEXTURE_E_RECORD;
    }
    table->slots[n - 1] = handle;
    ++table->count;
    if (number) *number = n;
    return 0;
}

int32_t RenderDeviceAdapter::CreateTextureFromStream(DataStream* stream, int32_t* number, int32_t noMips,
                                                     int32_t halfSize) {
    return CreateTableTextureFromStream(nullptr, stream, number, noMips, halfSize);
}

int32_t RenderDeviceAdapter::LoadTexture(const char* name, ImageBuffer* image, int32_t* number, int32_t noMips) {
    return LoadTableTexture(nullptr, name, image, number, noMips);
}

int32_t RenderDeviceAdapter::SetTexture(int32_t number) { return SetTableTexture(nullptr, number); }

int32_t RenderDeviceAdapter::InvalidateTexture(int32_t number) { return InvalidateTableTexture(nullptr, number); }

// Goes straight to the back-end without looking at a table; the numbers in ownTable stay assigned.
int32_t RenderDeviceAdapter::InvalidateAllTextures() { return InvalidateAllTextureHandles(); }

int32_t RenderDeviceAdapter::SetTextureAlpha(int32_t number, ImageBuffer* alpha, int32_t smoothAlpha) {
    TextureTable* table = &ownTable;
    // On a bad number the alpha image is destroyed here, so the caller must not use or free it
    // after this error.
    if (!FilledNumber(table, number)) {
        DestroyImage(alpha);
        return TEXTURE_E_ALPHA;
    }
    return ::SetTextureAlpha(table->slots[number - 1], alpha, smoothAlpha);
}

int32_t RenderDeviceAdapter::ReleaseTexture(int32_t number) { return ReleaseTableTexture(nullptr, number); }

// Only ownTable is emptied; a module with a table of its own has to release that one itself.
void RenderDeviceAdapter::ReleaseAllTextures() { ReleaseAllTableTextures(nullptr); }

int32_t RenderDeviceAdapter::CreateTableTextureFromStream(TextureTable* table, DataStream* stream, int32_t* number,
                                                          int32_t noMips, int32_t halfSize) {
    // Starting at 0 lets StoreNewTexture notice a creation that reports success but sets no
    // handle.
    TextureHandle handle = 0;
    const int32_t status = CreateTextureHandleFromStream(stream, &handle, noMips, halfSize);
    return StoreNewTexture(TableOrOwn(table), status, handle, number);
}

int32_t RenderDeviceAdapter::LoadTableTexture(TextureTable* table, const char* name, ImageBuffer* image,
                                              int32_t* number, int32_t noMips) {
    TextureHandle handle = 0;
    const int32_t status = CreateNamedTexture(name, image, &handle, noMips);
    return StoreNewTexture(TableOrOwn(table), status, handle, number);
}

int32_t RenderDeviceAdapter::SetTableTexture(TextureTable* table, int32_t number) {
    table = TableOrOwn(table);
    // An empty or out-of-range number is not refused: the back-end gets handle 0 and its result is
    // returned. InvalidateTableTexture does the same, while ReleaseTableTexture returns an error.
    return SetCurrentTexture(FilledNumber(table, number) ? table->slots[number - 1] : 0);
}

int32_t RenderDeviceAdapter::InvalidateTableTexture(TextureTable* table, int32_t number) {
    table = TableOrOwn(table);
    return InvalidateTextureHandle(FilledNumber(table, number) ? table->slots[number - 1] : 0);
}

int32_t RenderDeviceAdapter::ReleaseTableTexture(TextureTable* table, int32_t number) {
    table = TableOrOwn(table);
    if (!FilledNumber(table, number)) return E_INVALIDARG_CODE;
    const TextureHandle h = table->slots[number - 1];
    // The slot is cleared and the count lowered before the handle goes, so the number is free
    // again whatever the release returns.
    table->slots[number - 1] = 0;
    if (table->count > 0) --table->count;
    return ReleaseTextureHandle(h);
}

void RenderDeviceAdapter::ReleaseAllTableTextures(TextureTable* table) {
    table = TableOrOwn(table);
    // Runs over the whole capacity because releases leave holes: after freeing number 1 of three,
    // count is 2 but slot 3 is still filled. The count also falls while the loop runs.
    for (int32_t n = 1; n <= table->Capacity(); ++n) {
        if (table->slots[n - 1] != 0) ReleaseTableTexture(table, n);
    }
    table->count = 0;
}

// ---- Frames, screen and surface images ----------------------------------------------

int32_t RenderDeviceAdapter::BeginFrame() { return ::BeginFrame(); }
int32_t RenderDeviceAdapter::ClearZBuffer() { return ::ClearZBuffer(); }
int32_t RenderDeviceAdapter::EndFrame() { return ::EndFrame(); }
int32_t RenderDeviceAdapter::PresentFrame() { return ::PresentFrame(); }
int32_t RenderDeviceAdapter::FlushAlphaTriangles() { return ::FlushAlphaTriangles(); }
int32_t RenderDeviceAdapter::GetScreenSize(int32_t* width, int32_t* height) { return ::GetScreenSize(width, height); }
int32_t RenderDeviceAdapter::GetBackBufferDC(BackBufferDC** dc) { return ::GetBackBufferDC(dc); }
int32_t RenderDeviceAdapter::ReleaseBackBufferDC(BackBufferDC* dc) { return ::ReleaseBackBufferDC(dc); }

SurfaceImage* RenderDeviceAdapter::CreateBlankSurfaceImage(int32_t width, int32_t height) {
    return ::CreateBlankSurfaceImage(width, height);
}
SurfaceImage* RenderDeviceAdapter::CreateSurfaceImage(ImageBuffer* image) { return ::CreateSurfaceImage(image); }
int32_t RenderDeviceAdapter::ReleaseSurfaceImage(SurfaceImage* image) { return ::ReleaseSurfaceImage(image); }
int32_t RenderDeviceAdapter::BlitSurfaceImage(SurfaceImage* source, const SurfaceRect* sourceRect,
                                              SurfaceImage* destination, const SurfaceRect* destRect) {
    return ::BlitSurfaceImage(source, sourceRect, destination, destRect);
}
int32_t RenderDeviceAdapter::BlitSurfaceImageScaled(SurfaceImage* image, const SurfaceRect* sourceRect,
                                                    const float* destFractions) {
    return ::BlitSurfaceImageScaled(image, sourceRect, destFractions);
}

// ---- Fog and the vertex transform ------------------------------------------------------

int32_t RenderDeviceAdapter::EnableFog(int32_t on) {
    // Changes only what the transforms write, not the RS_FOGENABLE state. BeginRender sets this
    // field back to 0, so fog has to be enabled again in each frame that wants it.
    fogEnabled = on;
    return 0;
}

int32_t RenderDeviceAdapter::SetFogRange(float start, float end) {
    fogStart = start;
    // A range of 100 to 600 gives a scale of 255 / 500 = 0.51 per unit of w. An end below the
    // start gives a negative scale, with fog thickening towards the eye. The negated comparison
    // below also catches a NaN range, which becomes 1e-6f.
    float range = end - start;
    // An empty range is a fog wall at the start distance.
    if (!(std::fabs(range) >= 1e-6f)) range = (range < 0.0f) ? -1e-6f : 1e-6f;
    fogScale = 255.0f / range;
    return 0;
}

namespace {

struct InVertex {
    float x, y, z, u, v;
};

// Input vertices lie 32 bytes apart, so vertex 3 starts at byte 96. Bytes 12 to 23 are not read
// here. Copying with memcpy keeps the reads valid when the buffer is not aligned for floats.
inline InVertex ReadInput(const uint8_t* base, int32_t i) {
    InVertex r;
    const uint8_t* p = base + static_cast<size_t>(i) * 32;
    std::memcpy(&r.x, p, 4);
    std::memcpy(&r.y, p + 4, 4);
    std::memcpy(&r.z, p + 8, 4);
    std::memcpy(&r.u, p + 24, 4);
    std::memcpy(&r.v, p + 28, 4);
    return r;
}

// Fog factor in the specular alpha byte: 255 = no fog.
inline uint32_t FogSpecular(float w, float fogStart, float fogScale) {
    const float f = 255.0f - (w - fogStart) * fogScale;
    // Written as a negated comparison so that NaN also ends here, as full fog, and never reaches
    // the integer conversion. With start 0 and scale 0.5, w = 110 gives 200, which is returned as
    // 0xC8000000.
    if (!(f > 0.0f)) return 0;
    if (f >= 255.0f) return 0xFF000000u;
    const int64_t n = FloatToInt(f);
    // The limits are tested again on the integer, so the result stays in one byte whichever way
    // FloatToInt rounds 0.3 or 254.9.
    if (n <= 0) return 0;
    if (n >= 255) return 0xFF000000u;
    return static_cast<uint32_t>(n) << 24;
}

}  // namespace

static void TransformOne(const Matrix4& m, const InVertex& p, TLVertex& o, bool fog, float fogStart,
                         float fogScale) {
    const float* e = m.m;
    // The point is a row vector with a fourth component of 1, so elements 12 to 15 hold the
    // translation.
    const float c0 = p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12];
    const float c1 = p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13];
    const float c2 = p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14];
    float w = p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15];
    // A w at the eye would divide by zero (fogged or not).
    if (w > -0.00001f && w < 0.00001f) w -= 1.0f;
    // Fog follows w, not the straight-line distance to the vertex, and uses the w already moved
    // away from zero.
    if (fog) {
        o.specular = FogSpecular(w, fogStart, fogScale);
    } else {
        o.specular = 0xFF000000u;
    }
    const float rhw = 1.0f / w;
    o.x = c0 / w;
    // The third component becomes the screen row and the second the depth, in line with a default
    // view that looks along +y. Exchanging them would put depth on the screen's vertical axis.
    o.y = c2 / w;
    o.z = c1 / w;
    o.rhw = rhw;
    o.u = p.u;
    o.v = p.v;
}

static Matrix4 CombinedMatrix(const Matrix4* objectMatrix, const Matrix4* viewProjection) {
    // With both matrices null the result is the identity: w is 1 and TransformOne only exchanges y
    // and z.
    const Matrix4* vp = viewProjection ? viewProjection : &kIdentity;
    if (!objectMatrix) return *vp;
    Matrix4 m;
    MultiplyMatrix4(vp, objectMatrix, &m);  // object first, then the screen matrix
    return m;
}

// Lighting wins when it is asked for and a light function is set. With TRANSFORM_LIGHT but no
// function, vertices fall back to diffuseColour unless TRANSFORM_KEEP_DIFFUSE is set too. The
// light function gets the object matrix alone, without viewProjection.
static void ColourVertices(const RenderDeviceAdapter& a, const Matrix4* objectMatrix, TLVertex* out, int32_t count,
                           const void* in, uint32_t flags) {
    if ((flags & TRANSFORM_LIGHT) && AdapterLightVertices) {
        AdapterLightVertices(objectMatrix ? objectMatrix : &kIdentity, 100.0f, in, out, count, 255);
    } else if (!(flags & TRANSFORM_KEEP_DIFFUSE)) {
        for (int32_t i = 0; i < count; ++i) out[i].diffuse = a.diffuseColour;
    }
}

int32_t RenderDeviceAdapter::TransformVertices(const Matrix4* objectMatrix, TLVertex* out, int32_t count,
                                               const void* in, uint32_t flags) {
    if (!out || !in || count <= 0) return 0;
    const Matrix4 m = CombinedMatrix(objectMatrix, viewProjection);
    ColourVertices(*this, objectMatrix, out, count, in, flags);
    const uint8_t* base = static_cast<const uint8_t*>(in);
    const bool fog = fogEnabled != 0;
    // TransformOne leaves diffuse untouched, so the colours set above survive.
    for (int32_t i = 0; i < count; ++i) TransformOne(m, ReadInput(base, i), out[i], fog, fogStart, fogScale);
    return 0;
}

int32_t RenderDeviceAdapter::TransformVertexList(const Matrix4* objectMatrix, TLVertex* out, int32_t count,
                                                 const void* in, uint32_t flags, const int32_t* list) {
    if (!out || !in || count <= 0 || !list) return 0;
    const Matrix4 m = CombinedMatrix(objectMatrix, viewProjection);
    // Must come before the groups: with fog on, the duplicates copy the diffuse of their group's
    // first vertex. It colours all count vertices, while those in no group get no position here.
    ColourVertices(*this, objectMatrix, out, count, in, flags);
    const uint8_t* base = static_cast<const uint8_t*>(in);
    const bool fog = fogEnabled != 0;
    auto indexOf = [count](int32_t offset) -> int32_t {
        // An offset must hit the start of a vertex: with count 4, 96 gives vertex 3, while -32, 40
        // and 128 give -1 and are skipped.
        if (offset < 0 || offset % 32 != 0 || offset / 32 >= count) return -1;
        return offset / 32;
    };
    // The list 1, 0, 2, 64, 96 is one group: vertex 0 is transformed, and vertices 2 and 3 take
    // over its position.
    const int32_t groups = list[0];
    const int32_t* p = list + 1;
    for (int32_t g = 0; g < groups && g < count; ++g) {
        const int32_t first = indexOf(p[0]);
        const int32_t k = p[1];
        if (k < 0 || k > count) break;  // a damaged list ends here
        const int32_t* others = p + 2;
        // Moves past the group before its first offset is judged, so skipping a bad group still
        // leaves p at the start of the next.
        p += 2 + k;
        if (first < 0) continue;
        TLVertex& f = out[first];
        TransformOne(m, ReadInput(base, first), f, fog, fogStart, fogScale);
        for (int32_t j = 0; j < k; ++j) {
            const int32_t o = indexOf(others[j]);
            if (o < 0) continue;
            TLVertex& v = out[o];
            v.x = f.x;
            v.y = f.y;
            v.z = f.z;
            v.rhw = f.rhw;
            // Without fog a duplicate keeps its own diffuse, and its specular stays as the output
            // array already held it.
            if (fog) {
                v.diffuse = f.diffuse;
                v.specular = f.specular;
            }
            // Vertices at one position can still differ in texture coordinates, so these come from
            // each vertex's own input.
            const InVertex src = ReadInput(base, o);
            v.u = src.u;
            v.v = src.v;
        }
    }
    return 0;
}
