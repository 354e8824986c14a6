/*
 * Builds small fence, dynamic-object and water chunk bodies from fixed numbers. Each seed function
 * fills a description and hands it to the matching body writer, and Tex supplies the textures for
 * the fence and water seeds. The version goes into the description as given; in the object seed it
 * also decides whether bank angles are filled in.
 */
#include "tools/WorldContentSeeds.h"

#include "tools/BmpWriter.h"
#include "tools/DynamicObjectWriter.h"
#include "tools/FenceWriter.h"
#include "tools/TextureChunk.h"
#include "tools/WaterWriter.h"
#include "tools/WavWriter.h"

namespace tools {

namespace {

// An 8 by 8 single-level picture with one alpha level, 160, throughout; since alpha is passed, the
// chunk is a TXTA one.
std::vector<uint8_t> Tex(const char* name, uint8_t level) {
    std::vector<uint8_t> rgb(8 * 8 * 3, level);
    const BmpPicture alpha = GreyAlphaPicture(8, 8, std::vector<uint8_t>(64, 160));
    return WriteTextureChunk(name, BmpFromRgb24(8, 8, rgb), &alpha);
}

}  // namespace

std::vector<uint8_t> SeedFenceBody(uint32_t version) {
    FenceChunkDesc d;
    d.version = version;
    d.textureChunks = {Tex("tape", 220), Tex("torn", 120), Tex("rail", 60)};
    FenceDesc tape;
    tape.points = {{-10, 0, 0}, {0, 0, 0}, {20, 5, 0}, {40, 0, 0}, {50, 0, 0}};
    tape.height = 1.2f;
    tape.materials = {1, 1, 1, 1, 1, 1};
    FenceDesc rail;
    rail.points = {{0, -20, 0}, {0, 10, 0}, {30, 40, 0}, {60, 10, 0}, {60, -20, 0}, {30, -50, 0}};
    rail.height = 0.8f;
    rail.materials = {3, 3, 3, 3, 3, 3, 3, 3};
    d.fences = {tape, rail};
    d.materials = {{1, 8.0f, 1, "tape", "None"}, {0, 0.0f, 1, "torn", "TapeSnap.wav"}, {0, 0.0f, 2, "rail", "None"}};
    d.soundRecords = {BuildWorldSoundRecord("TapeSnap", WavLayout{}, ToneSamples(200, 22050, 600.0f, 16, 1))};
    return FenceBody(d);
}

std::vector<uint8_t> SeedDynamicBody(uint32_t version) {
    DynamicChunkDesc d;
    d.version = version;
    AnimTrackDesc loop;
    loop.points = {0, 0, 0, 30, 0, 5, 30, 30, 10, 0, 30, 5};
    loop.looped = 1;
    AnimTrackDesc open;
    open.points = {0, 0, 0, 0, 0, 0, 20, 0, 0, 40, 10, 0, 60, 10, 0, 60, 10, 0};
    // One time for each of the six points; the first and last points and their times are doubled.
    open.times = {0, 0, 0.3f, 0.7f, 1, 1};
    for (int32_t kind = 0; kind <= 5; ++kind) {
        DynamicObjectDesc o;
        o.id = static_cast<uint32_t>(kind);
        o.kind = kind;
        o.params[0] = kind == 1 ? 0.0f : 15.0f;
        o.params[1] = kind == 1 ? 8.0f : (kind == 3 ? 4.0f : 0.0f);
        o.params[2] = kind == 1 ? 3.0f : (kind == 3 ? 1.0f : 0.0f);
        o.params[3] = kind == 3 ? 2.0f : 0.0f;
        o.word44 = kind == 4 ? 6 : 1;
        o.amount = 25;
        o.weight[0] = 3;
        o.weight[2] = 1;
        o.lastFrame[0] = 2;
        o.firstFrame[2] = 1;
        o.lastFrame[2] = 3;
        o.hasSound = kind == 3 ? 1 : 0;
        o.followGround = kind == 3 ? 1 : 0;
        o.level = kind == 3 ? 1 : 0;
        // Kinds 1 and 2 still receive points below, but with the path flag off.
        o.hasPath = kind != 1 && kind != 2;
        o.path = kind == 3 ? open : loop;
        if (o.hasPath && version != 1 && version != 2) {
            // One angle a point: 4 for the loop with its 12 floats, 6 for the open path with its
            // 18.
            o.bank.assign(o.path.points.size() / 3, 0.2f);
        }
        d.objects.push_back(o);
    }
    return DynamicObjectsBody(d);
}

std::vector<uint8_t> SeedWaterBody() {
    WaterChunkDesc d;
    d.textureChunks = {Tex("ripple1", 90), Tex("ripple2", 110)};
    WaterPolygonDesc comb;
    // The outline is notched between x 10 and 20 down to y 3, which makes it concave.
    comb.points = {0, 0, 1, 30, 0, 1, 30, 10, 1, 20, 10, 1, 20, 3, 1, 10, 3, 1, 10, 10, 1, 0, 10, 1};
    comb.firstTexture = 2;
    WaterPolygonDesc clockwise;
    clockwise.points = {40, 10, 2, 50, 10, 2, 50, 0, 2, 40, 0, 2};
    WaterPolygonDesc over;
    // This triangle at z 3 reaches over both outlines beneath it, at z 1 and 2.
    over.points = {5, 5, 3, 45, 5, 3, 45, 8, 3};
    d.polygons = {comb, clockwise, over};
    return WaterBody(d);
}

}  // namespace tools
