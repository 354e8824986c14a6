/*
 * Loads the sky's settings and textures from a stream, scrolls the background with time and draws
 * the two screen-space layers. The loaders fill the globals SkySettings and Sky, AnimateSky
 * advances Sky.phase, and RenderSky turns the view direction into a heading and a horizon line,
 * builds a mesh for each layer and submits it. The heading sets the horizontal texture position,
 * the elevation picks the background's rows. Without loaded textures nothing is drawn.
 */
#include "world/Sky.h"

#include <cmath>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "base/Maths.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"

SkySettingsRecord SkySettings;
SkyState Sky;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
// The texture v of the row that closes band b stands at index b + 1, so b may run from -1 to 4.
constexpr float kRowV[6] = {0.5f, 0.25f, 0.01f, 0.25f, 0.5f, 1.0f};
// Smallest size a texture chunk can have: tag and name.
constexpr uint32_t kMinTextureChunk = 132;
// Pixel coordinates are kept within this, so a degenerate view cannot make
// the vertices infinite.
constexpr float kMaxCoordinate = 1.0e6f;

float ClampCoordinate(float v) {
    // Only NaN differs from itself; the comparisons below would let it through.
    if (!(v == v)) return 0.0f;
    return v < -kMaxCoordinate ? -kMaxCoordinate : (v > kMaxCoordinate ? kMaxCoordinate : v);
}

// Little-endian reads with a lasting error: once a read fails or would pass the chunk's end, ok
// stays false and later reads give 0, so a caller may test ok once after several reads. Only U32
// lowers `remaining`; texture data taken straight from the stream does not.
struct Reader {
    DataStream* stream;
    uint32_t remaining;
    bool ok = true;
    uint32_t U32() {
        uint8_t b[4] = {};
        if (!ok || remaining < 4 || stream->Read(b, 4) != kStreamOk) {
            ok = false;
            return 0;
        }
        remaining -= 4;
        return ReadU32LE(b);
    }
    float F32() {
        const uint32_t bits = U32();
        float f;
        static_assert(sizeof f == sizeof bits);
        __builtin_memcpy(&f, &bits, sizeof f);
        return f;
    }
};

// A value from the file replaces the setting only when finite.
void TakeFinite(float* setting, float value, float fallback) { *setting = std::isfinite(value) ? value : fallback; }

// Releases through Sky.table, so it has to run before a load stores a new table there. With a null
// adapter the numbers are only forgotten.
void ReleaseSkyTextures(RenderDeviceAdapter* adapter) {
    for (int32_t i = 0; i < Sky.textureCount; ++i) {
        if (Sky.numbers[i] != 0 && adapter) adapter->ReleaseTableTexture(Sky.table, Sky.numbers[i]);
        Sky.numbers[i] = 0;
    }
    Sky.textureCount = 0;
}

// The texture block: two unused words, the count, the texture chunks.
int32_t ReadSkyTextures(Reader* r, RenderDeviceAdapter* adapter) {
    r->U32();
    r->U32();
    const uint32_t count = r->U32();
    if (!r->ok) return 0;   // a chunk without textures: no sky is drawn
    // Dividing the remaining bytes avoids a product that could wrap: 300 bytes left allow at most
    // 2 textures.
    if (count > static_cast<uint32_t>(SKY_TEXTURE_SLOTS) || count > r->remaining / kMinTextureChunk) return -1;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t number = 0;
        const int32_t status = adapter ? adapter->CreateTableTextureFromStream(Sky.table, r->stream, &number, 0, 0) : -1;
        if (status < 0) return status;
        // The count grows with each texture made, so after a failure halfway the next
        // ReleaseSkyTextures still finds the earlier ones.
        Sky.numbers[Sky.textureCount++] = number;
    }
    return 0;
}

// Turns a settings index into a texture number, or 0 for nothing to draw. The stored number is
// checked as well as the index: with 3 textures, index -1 or 3 gives 0, and so does a number above
// 3.
int32_t SkyTexture(int32_t index) {
    if (index < 0 || index >= Sky.textureCount) return 0;
    const int32_t n = Sky.numbers[index];
    return n >= 1 && n <= Sky.textureCount ? n : 0;
}

TLVertex SkyVertex(float x, float y, float z, float rhw, float u, float v) {
    TLVertex t{};
    t.x = ClampCoordinate(x);
    t.y = ClampCoordinate(y);
    t.z = z;
    t.rhw = rhw;
    t.diffuse = 0xFFFFFFFFu;
    t.specular = 0xFF000000u;
    t.u = u;
    t.v = v;
    return t;
}

// fmod keeps the sign of the value, so a negative remainder is moved up: -100 by 256 gives -100,
// then 156.
float FloorMod(float value, float m) {
    const float r = std::fmod(value, m);
    return r < 0.0f ? r + m : r;
}

}  // namespace

// The first word tells the layouts apart. If it is not SKY_VERSION it is already the old format's
// band texture index, so it is handed on rather than read again. Returns -1 for a short header or
// too large a texture count, and passes on a negative status from making a texture.
int32_t LoadSky(DataStream* stream, uint32_t size, RenderDeviceAdapter* adapter, TextureTable* table,
                const WorldBoundsRecord* bounds) {
    if (!stream) return -1;
    Reader r{stream, size};
    const uint32_t first = r.U32();
    if (!r.ok) return -1;
    if (first != SKY_VERSION) {
        // The subtraction cannot wrap: the first read succeeds only when size is at least 4.
        return LoadSkyOldFormat(stream, size - 4, adapter, table, bounds, first);
    }
    // From here on a failure leaves the former textures released and the settings possibly half
    // replaced.
    ReleaseSkyTextures(adapter);
    Sky.table = table;
    SkySettings.bandTexture = static_cast<int32_t>(r.U32());
    SkySettings.backgroundTexture = static_cast<int32_t>(r.U32());
    SkySettings.unused2 = static_cast<int32_t>(r.U32());
    r.U32();
    const SkySettingsRecord d;
    // The order is that of the floats in the stream, and the defaults are paired with the fields
    // by index, so both lists must change together.
    float* fields[7] = {&SkySettings.bandRepeats, &SkySettings.backgroundRepeats, &SkySettings.bandWidth,
                        &SkySettings.unused6, &SkySettings.backgroundWidth, &SkySettings.horizonOffset,
                        &SkySettings.scrollSpeed};
    const float defaults[7] = {d.bandRepeats, d.backgroundRepeats, d.bandWidth, d.unused6,
                               d.backgroundWidth, d.horizonOffset, d.scrollSpeed};
    for (int i = 0; i < 7; ++i) {
        const float v = r.F32();
        // A value that is not finite gives the default, not the setting's former value. After a
        // short read the setting is left alone.
        if (r.ok) TakeFinite(fields[i], v, defaults[i]);
    }
    if (!r.ok) return -1;
    return ReadSkyTextures(&r, adapter);
}

// The stream stands after the first word; `size` counts what follows it.
int32_t LoadSkyOldFormat(DataStream* stream, uint32_t size, RenderDeviceAdapter* adapter, TextureTable* table,
                         const WorldBoundsRecord*, uint32_t firstWord) {
    if (!stream) return -1;
    ReleaseSkyTextures(adapter);
    Sky.table = table;
    Reader r{stream, size};
    // This layout carries no floats: the seven float settings keep the values they have, which are
    // the defaults if FreeSky has run since they were last changed.
    SkySettings.bandTexture = static_cast<int32_t>(firstWord);
    SkySettings.backgroundTexture = static_cast<int32_t>(r.U32());
    SkySettings.unused2 = static_cast<int32_t>(r.U32());
    r.U32();
    if (!r.ok) return -1;
    return ReadSkyTextures(&r, adapter);
}

// Puts the floats and the phase back to their defaults, so that an old-format sky loaded next does
// not inherit them. The texture indices stay, but with no textures counted SkyTexture turns them
// into 0.
void FreeSky(RenderDeviceAdapter* adapter) {
    ReleaseSkyTextures(adapter);
    const SkySettingsRecord d;
    SkySettings.bandRepeats = d.bandRepeats;
    SkySettings.backgroundRepeats = d.backgroundRepeats;
    SkySettings.bandWidth = d.bandWidth;
    SkySettings.unused6 = d.unused6;
    SkySettings.backgroundWidth = d.backgroundWidth;
    SkySettings.horizonOffset = d.horizonOffset;
    SkySettings.scrollSpeed = d.scrollSpeed;
    Sky.phase = 0.0f;
}

void AnimateSky(int32_t ms) {
    // With the default speed and width, 16 ms give 16 * 100 * 0.512 / 640 = 1.28 units; a negative
    // speed scrolls the other way.
    const float step = static_cast<float>(ms) * SkySettings.scrollSpeed * 0.512f / SkySettings.backgroundWidth;
    // A zero width or a huge speed gives no usable step: the sky holds still.
    if (!std::isfinite(step)) return;
    const float phase = Sky.phase + step;
    if (!std::isfinite(phase)) return;
    // A remainder rather than repeated subtraction: a huge phase would never
    // change by 512.
    Sky.phase = (phase > 512.0f || phase < -512.0f) ? std::fmod(phase, 512.0f) : phase;
}

// Each band includes its lower limit and excludes its upper one. An angle of pi / 8 lies in band 0
// with t = 0.75, and 3 pi / 4 in band 5 with t = 1.5. NaN fails every comparison and ends in band
// 5.
int32_t GetSkyBand(float angle, float* t) {
    int32_t band;
    if (angle < 0.0f) band = -1;
    else if (angle < kPi / 4.0f) band = 0;
    else if (angle < 3.0f * kPi / 8.0f) band = 1;
    else if (angle < kPi / 2.0f) band = 2;
    else if (angle < 5.0f * kPi / 8.0f) band = 3;
    else if (angle < 3.0f * kPi / 4.0f) band = 4;
    else band = 5;
    if (t) *t = band <= 2 ? 1.0f - 2.0f * angle / kPi : 2.0f * angle / kPi;
    return band;
}

// Converts the view's elevation to pixels at h / fov per radian. Looking up moves the horizon down
// the screen: with h = 480, fov = 1 and 0.25 radians upward, y is 240 + 120 = 360.
// SkySettings.horizonOffset is not included; callers add it.
float GetSkyHorizonY(const RenderContext* context) {
    const float h = static_cast<float>(context->viewportHeight);
    const float fov = context->fovVertical;
    const Vec4& d = context->viewDirection;
    const float ground = std::sqrt(d.x * d.x + d.y * d.y);
    // The negated comparison catches a NaN angle too, as similar tests below do.
    if (!(fov > 0.0f) || !std::isfinite(fov)) return h / 2.0f;
    const float e = std::atan2(std::fabs(d.z), ground);
    if (!std::isfinite(e)) return h / 2.0f;
    return d.z >= 0.0f ? h / 2.0f + e * h / fov : h / 2.0f - e * h / fov;
}

float GetSkyHeading(const RenderContext* context) {
    const Vec4& d = context->viewDirection;
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // Straight up or down the heading is undefined: take north.
    if (!(len > 1.0e-12f) || !std::isfinite(len)) return 0.0f;
    float c = d.y / len;
    // Rounding may push the quotient just past 1, where acos would give NaN.
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    const float a = std::acos(c);
    // acos covers only half a turn, so the sign of x picks the side: a view along -x has a = pi /
    // 2 and gives 3 pi / 2.
    return d.x / len >= 0.0f ? a : kTwoPi - a;
}

// Lays rows of two vertices from the bottom of the sky upward, y in pixels and v from the band
// table, then joins neighbouring rows with triangles. At most 8 rows arise (the first, six from
// the loop, one to the top), which with the fill strip fits the mesh arrays; a longer band table
// would need larger ones.
void BuildSkyBackground(const RenderContext* context, int32_t x0, int32_t x1, SkyBackgroundMesh* mesh) {
    const float w = static_cast<float>(context->viewportWidth), h = static_cast<float>(context->viewportHeight);
    const float u0 = static_cast<float>(x0) / 512.0f, u1 = static_cast<float>(x1) / 512.0f;
    const float hy = GetSkyHorizonY(context) + SkySettings.horizonOffset;
    TLVertex* v = mesh->vertices;
    uint16_t* idx = mesh->indices;
    mesh->vertexCount = mesh->indexCount = 0;
    auto row = [&](float y, float tv) {
        v[mesh->vertexCount++] = SkyVertex(0.0f, y, SKY_BACKGROUND_Z, 1.0f, u0, tv);
        v[mesh->vertexCount++] = SkyVertex(w, y, SKY_BACKGROUND_Z, 1.0f, u1, tv);
    };
    auto triangle = [&](int32_t a, int32_t b, int32_t c) {
        idx[mesh->indexCount++] = static_cast<uint16_t>(a);
        idx[mesh->indexCount++] = static_cast<uint16_t>(b);
        idx[mesh->indexCount++] = static_cast<uint16_t>(c);
    };
    // A NaN horizon takes this branch too.
    if (!(hy >= 0.0f)) {
        // The horizon is above the screen: the bottom colour fills it.
        row(0.0f, SKY_V_BOTTOM);
        row(h, SKY_V_BOTTOM);
        triangle(0, 1, 2);
        triangle(2, 1, 3);
        return;
    }
    float dx = context->viewDirection.x, dy = context->viewDirection.y, dz = context->viewDirection.z;
    // Keeps the elevation away from zero: a level view gets dz = 0.001, and the limit of 0.999999
    // below then makes e about 0.0014.
    if (std::fabs(dz) < 0.0001f) dz = 0.001f;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (len > 0.0f && std::isfinite(len)) dx /= len, dy /= len, dz /= len;
    const float ground = std::sqrt(dx * dx + dy * dy);
    float e;
    if (!(ground > 0.0f)) {
        e = dz < 0.0f ? -kPi / 2.0f : kPi / 2.0f;
    } else {
        e = std::acos(ground < 0.999999f ? ground : 0.999999f);
        if (dz < 0.0f) e = -e;
    }
    const float fov = context->fovVertical;
    // The offset in pixels becomes an angle, taking 480 pixels as the full view: 100 pixels at a
    // fov of 0.96 give 0.2 radians.
    const float offset = fov * SkySettings.horizonOffset / 480.0f;
    float t0 = 0.0f, t1 = 0.0f;
    // The bands at the bottom and top edges of the screen, half the field of view either side of
    // the centre.
    const int32_t b0 = GetSkyBand(e + offset - fov / 2.0f, &t0);
    int32_t b1 = GetSkyBand(e + offset + fov / 2.0f, &t1);
    // The texture height between the two edges. Up to band 2 t falls as the angle grows, so the
    // difference counts; beyond that the two are added. A bottom at 0 and a top at pi / 4 give 1 -
    // 0.5 = 0.5, which on 480 pixels makes a scale of 960.
    float s = b1 <= 2 ? t0 - t1 : t0 + t1;
    // The floor keeps the division below from meeting zero, a negative span or NaN.
    if (!(s > 1.0e-6f) || !std::isfinite(s)) s = 1.0e-6f;
    const float scale = h / s;

    float y, tv;
    // When the bottom edge looks below the horizon, the first row stands on the horizon line, or
    // on the screen's bottom if the line lies lower still.
    if (b0 == -1) {
        y = hy < h ? hy : h;
        tv = SKY_V_BOTTOM;
    } else {
        y = h;
        tv = t0;
    }
    row(y, tv);
    // One row per band up to the top; while the last row is still below the
    // screen top one more follows, as far as the row table reaches (b = 4).
    for (int32_t b = b0; b <= 4 && (b < b1 || y > 0.0f); ++b) {
        const float nv = kRowV[b + 1];
        // The table's v falls to 0.01 and then rises again, but rows must keep moving up, hence
        // the absolute difference. From 0.5 to 0.25 at a scale of 960 the row climbs 240 pixels.
        y = ClampCoordinate(y - std::fabs(nv - tv) * scale);
        tv = nv;
        row(y, tv);
    }
    // Looking steeply up, the table ends before the screen top does: the
    // last colour goes on to the top rather than leave it undrawn.
    if (y > 0.0f) row(0.0f, tv);
    const int32_t rows = mesh->vertexCount / 2;
    // Row r owns vertices 2r on the left and 2r + 1 on the right.
    for (int32_t r = 0; r + 1 < rows; ++r) {
        triangle(2 * r, 2 * r + 2, 2 * r + 1);
        triangle(2 * r + 2, 2 * r + 1, 2 * r + 3);
    }
    // The strip below the first row, in the bottom colour.
    const int32_t n = mesh->vertexCount;
    v[mesh->vertexCount++] = SkyVertex(0.0f, h, SKY_BACKGROUND_Z, 1.0f, u0, SKY_V_BOTTOM);
    v[mesh->vertexCount++] = SkyVertex(w, h, SKY_BACKGROUND_Z, 1.0f, u1, SKY_V_BOTTOM);
    // The strip reuses the first row's vertices 0 and 1. If that row already lies on the screen's
    // bottom, the strip has no height.
    triangle(0, 1, n);
    triangle(1, n + 1, n);
}

// Cuts the range at multiples of 256 into pages, one quad each. For p0 = 100, p1 = 740 and a width
// of 640 the scale is 1: the pages span x 0 to 156, 156 to 412 and 412 to 668, at positions 100,
// 256 and 512. The last page keeps its full width and may pass the right edge. A range that is
// empty or not finite leaves no pages.
void BuildHorizonBandPositions(const RenderContext* context, float p0, float p1, float hy, SkyBandMesh* mesh) {
    mesh->pageCount = 0;
    const float w = static_cast<float>(context->viewportWidth);
    const float span = p1 - p0;
    if (!(span > 0.0f) || !std::isfinite(span) || !std::isfinite(p0)) return;
    const float scale = w / span;
    const float rhw = context->farDistance > 0.0f ? 1.0f / context->farDistance : 1.0f;
    const float top = hy - 128.0f * scale, bottom = hy;
    auto page = [&](float xLeft, float xRight, float position) {
        // A full table ends the band early instead of writing past the arrays.
        if (mesh->pageCount >= SKY_MAX_BAND_PAGES) return false;
        TLVertex* v = mesh->vertices + mesh->pageCount * 4;
        v[0] = SkyVertex(xLeft, top, SKY_BAND_Z, rhw, 0.0f, 0.0f);
        v[1] = SkyVertex(xLeft, bottom, SKY_BAND_Z, rhw, 0.0f, 0.0f);
        v[2] = SkyVertex(xRight, top, SKY_BAND_Z, rhw, 0.0f, 0.0f);
        v[3] = SkyVertex(xRight, bottom, SKY_BAND_Z, rhw, 0.0f, 0.0f);
        uint16_t* i = mesh->indices + mesh->pageCount * 6;
        const uint16_t k = static_cast<uint16_t>(mesh->pageCount * 4);
        // Both triangles turn the same way, unlike those of the background.
        i[0] = k, i[1] = static_cast<uint16_t>(k + 2), i[2] = static_cast<uint16_t>(k + 1);
        i[3] = static_cast<uint16_t>(k + 1), i[4] = static_cast<uint16_t>(k + 2), i[5] = static_cast<uint16_t>(k + 3);
        mesh->pagePosition[mesh->pageCount] = position;
        ++mesh->pageCount;
        return true;
    };
    // A negative position still starts its page at the floor multiple of 256.
    const float w0 = 256.0f - FloorMod(p0, 256.0f);
    float x = w0 * scale;
    page(0.0f, x, p0);
    float q = p0 + w0;
    while (p1 - q >= 256.0f) {
        if (!page(x, x + 256.0f * scale, q)) return;
        x += 256.0f * scale;
        q += 256.0f;
    }
    page(x, x + 256.0f * scale, q);
}

// Needs the page positions, so it runs after BuildHorizonBandPositions. Pages alternate between
// the upper and lower half of the texture: positions 0 to 255 use the upper, 256 to 511 the lower.
// The v limits lie 1/512 inside each half, which keeps filtering away from the other one.
void BuildHorizonBandTexCoords(float p0, SkyBandMesh* mesh) {
    for (int32_t k = 0; k < mesh->pageCount; ++k) {
        const bool lower = FloorMod(mesh->pagePosition[k], 512.0f) >= 256.0f;
        const float vTop = lower ? 0.501953125f : 0.001953125f;
        const float vBottom = lower ? 0.998046875f : 0.498046875f;
        // Only the first page can begin partway: p0 = 100 starts it at u = 100 / 256 = 0.390625.
        const float uLeft = k == 0 ? FloorMod(p0, 256.0f) / 256.0f : 0.0f;
        TLVertex* v = mesh->vertices + k * 4;
        v[0].u = uLeft, v[0].v = vTop;
        v[1].u = uLeft, v[1].v = vBottom;
        v[2].u = 1.0f, v[2].v = vTop;
        v[3].u = 1.0f, v[3].v = vBottom;
    }
}

// Draws the background first so that the band can blend over it. The states changed on the way are
// set to fixed values afterwards, not to what the caller had.
void RenderSky(const RenderContext* context, RenderDeviceAdapter* adapter) {
    if (!context || !adapter || Sky.textureCount == 0) return;
    const float a = GetSkyHeading(context);
    const float hy = GetSkyHorizonY(context) + SkySettings.horizonOffset;

    const int32_t background = SkyTexture(SkySettings.backgroundTexture);
    if (background != 0) {
        // With 4 repeats a full turn covers 2048 units. A whole number of repeats lets the picture
        // meet itself where the heading wraps to 0. The phase is added here only, so the band does
        // not drift with time.
        const float start = SkySettings.backgroundRepeats * 512.0f * a / kTwoPi + Sky.phase;
        // u is a float: the ends are kept where it still has whole-unit steps
        // (and their sum cannot overflow).
        auto narrow = [](float f) {
            const int64_t v = std::isfinite(f) ? FloatToInt(f) : 0;
            return static_cast<int32_t>(v < -(1 << 24) ? -(1 << 24) : (v > (1 << 24) ? (1 << 24) : v));
        };
        const int32_t x0 = narrow(start);
        const int32_t x1 = x0 + narrow(SkySettings.backgroundWidth);
        // Static, so each call overwrites the last mesh and two threads must not draw the sky at
        // once.
        static SkyBackgroundMesh mesh;
        BuildSkyBackground(context, x0, x1, &mesh);
        adapter->SetTableTexture(Sky.table, background);
        // The band stands only a hair in front of the background; a 16-bit
        // depth buffer cannot tell the two apart, so the background leaves
        // the depth as the terrain wrote it.
        adapter->SetRenderState(RS_ZWRITEENABLE, 0);
        // The second triangle of every row pair turns the other way round:
        // with culling on, the upper right half of each row would be left
        // undrawn and show whatever the last frame held there.
        adapter->SetRenderState(RS_CULLMODE, CULL_NONE);
        adapter->DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, mesh.vertexCount, mesh.vertices, mesh.indexCount,
                                      mesh.indices, 0);
        adapter->SetRenderState(RS_CULLMODE, CULL_CCW);
        adapter->SetRenderState(RS_ZWRITEENABLE, 1);
    }

    const int32_t band = SkyTexture(SkySettings.bandTexture);
    if (band != 0 && std::isfinite(SkySettings.bandWidth)) {
        const float p0 = SkySettings.bandRepeats * 512.0f * a / kTwoPi;
        const int64_t width = FloatToInt(SkySettings.bandWidth);
        // No width: no band (the scale would divide by zero).
        if (width > 0 && std::isfinite(p0)) {
            const float p1 = p0 + static_cast<float>(width);
            static SkyBandMesh mesh;
            BuildHorizonBandPositions(context, p0, p1, hy, &mesh);
            BuildHorizonBandTexCoords(p0, &mesh);
            if (mesh.pageCount > 0) {
                adapter->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
                adapter->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
                adapter->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
                adapter->SetTableTexture(Sky.table, band);
                adapter->DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, mesh.pageCount * 4, mesh.vertices,
                                              mesh.pageCount * 6, mesh.indices, 0);
                adapter->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 0);
                adapter->SetRenderState(RS_SRCBLEND, BLEND_ONE);
                adapter->SetRenderState(RS_DESTBLEND, BLEND_ZERO);
            }
        }
    }
}
