/*
 * Builds the starting inputs for the fuzz targets and writes them to disk. A builder makes one
 * FuzzSeedSet, named after its target: it describes small files, turns them into bytes with the
 * tool writers and often puts the target's own head bytes in front; some inputs are then damaged,
 * cut or reordered. BuildFuzzSeeds gathers the sets, and WriteFuzzSeeds gives a set its folder and
 * a seed its file. Two builders ride a simulated bike, so they load a world into shared state and
 * unload it before they return.
 */
#include "tools/FuzzSeeds.h"

#include "tools/DirMessageSamples.h"
#include "tools/ServiceInfoSeeds.h"

#include <cstdio>
#include <filesystem>
#include <limits>

#include "base/ConfigRecord.h"
#include "tools/AiTrackWriter.h"
#include "tools/BmpWriter.h"
#include "tools/CameraZoneWriter.h"
#include "tools/SessionFrameWriter.h"
#include "tools/GameMessageWriter.h"
#include "tools/CollisionWriter.h"
#include "tools/CbedWriter.h"
#include "tools/MeshWriter.h"
#include "tools/MountTableWriter.h"
#include "tools/PackWriter.h"
#include "tools/PhysWriter.h"
#include "tools/ProfileWriter.h"
#include "net/NetSession.h"
#include "net/NetSession.h"
#include "base/ByteOrder.h"
#include "sim/BikeBody.h"
#include "sim/PlayerInput.h"
#include "sim/RiderEntity.h"
#include "sim/RiderState.h"
#include "tools/BikeRide.h"
#include "tools/FlatWorld.h"
#include "world/ObjectManager.h"
#include "world/World.h"
#include "tools/TerrainWriter.h"
#include "tools/SkyWriter.h"
#include "tools/TextureChunk.h"
#include "tools/WavWriter.h"
#include "tools/WorldWriter.h"
#include "tools/AviWriter.h"
#include "tools/WorldObjectWriter.h"
#include "tools/WorldContentSeeds.h"
#include "tools/MeshShapes.h"
#include "tools/gendemo/DemoArenas.h"
#include "tools/gendemo/DemoObjects.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMedia.h"
#include "tools/gendemo/DemoMenuWorld.h"
#include "tools/gendemo/DemoMeshes.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/RiderGroupWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "tools/SoundEmitterSeeds.h"
#include "tools/DemoWriter.h"

namespace tools {

namespace {

// The data-stream target's head flags (see fuzz/FuzzStreamScript.h).
constexpr uint8_t kUseBaseOffsetSeed = 1;
constexpr uint8_t kUseSizeLimitSeed = 2;

// Bytes that pack well and badly: text, runs, a ramp and noise.
std::vector<uint8_t> Sample(size_t size, uint32_t kind) {
    std::vector<uint8_t> out(size);
    // The start value depends on kind, so noise of kind 3 differs from that of kind 7, yet the
    // same call gives the same bytes in every run.
    uint32_t x = 12345 + kind;
    static const char kText[] = "The rider leans into the berm and the back wheel drifts wide. ";
    for (size_t i = 0; i < size; ++i) {
        // Picture passes its bit depth as kind: depths 4, 8, 16, 24 and 32 fall on the text, 1 and
        // 5 on the runs and 15 on the noise.
        switch (kind % 4) {
            case 0: out[i] = static_cast<uint8_t>(kText[i % (sizeof kText - 1)]); break;
            case 1: out[i] = static_cast<uint8_t>((i / 97) & 0xFF); break;
            case 2: out[i] = static_cast<uint8_t>(i); break;
            default:
                x = x * 214013u + 2531011u;
                out[i] = static_cast<uint8_t>(x >> 16);
                break;
        }
    }
    return out;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

void Put32(std::vector<uint8_t>& to, uint32_t v) {
    // Low byte first: 70000 is 0x00011170 and goes out as 70 11 01 00.
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

BmpPicture Picture(uint32_t w, uint32_t h, uint16_t bits) {
    BmpPicture p;
    p.width = w;
    p.height = h;
    p.bitCount = bits;
    // Rows are sized by the depth BmpStoredPixelBits gives and rounded up to whole bytes: 13
    // pixels at 1 stored bit take 2 bytes, at 24 they take 39. No padding to four bytes is added
    // here.
    const size_t row = (static_cast<size_t>(w) * BmpStoredPixelBits(bits) + 7) / 8;
    p.pixels = Sample(row * h, bits);
    // Indexed depths need 1 << bits colours, so depth 5 gets 32. The cast wraps the last channel:
    // i = 37 gives 259, stored as 3.
    if (bits <= 8) {
        for (uint32_t i = 0; i < (1u << bits); ++i)
            p.colours.push_back(BmpColour(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)));
    }
    return p;
}

// The data-stream target's head: flags, base offset, size limit, then ops.
std::vector<uint8_t> StreamScript(uint8_t flags, uint32_t base, int32_t limit,
                                  const std::vector<std::pair<uint8_t, uint32_t>>& ops,
                                  const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out;
    out.push_back(flags);
    Put32(out, base);
    Put32(out, static_cast<uint32_t>(limit));
    // The count is one byte, so a script can hold at most 255 operations. The head is 10 bytes and
    // an operation 5, which puts the file of a nine-operation script at byte 55.
    out.push_back(static_cast<uint8_t>(ops.size()));
    for (const auto& op : ops) {
        out.push_back(op.first);
        Put32(out, op.second);
    }
    Append(out, file);
    return out;
}

FuzzSeedSet ChunkSeeds() {
    FuzzSeedSet set{"fuzz_chunk_decoder", {}};
    const size_t sizes[] = {1, 40, 1000, 65536};
    for (uint32_t kind = 0; kind < 4; ++kind) {
        for (size_t s : sizes) {
            const std::vector<uint8_t> data = Sample(s, kind);
            for (bool literals : {false, true}) {
                std::vector<uint8_t> chunk = PackChunk(data.data(), static_cast<uint32_t>(s), literals);
                // PackChunk can return nothing for an input; such a case is left out instead of
                // being stored as an empty seed.
                if (chunk.empty()) continue;
                set.seeds.push_back({"chunk-" + std::to_string(kind) + "-" + std::to_string(s) + (literals ? "-lit" : ""),
                                     std::move(chunk)});
            }
        }
    }
    return set;
}

FuzzSeedSet UnpackSeeds() {
    FuzzSeedSet set{"fuzz_unpack_image", {}};
    const size_t sizes[] = {0, 100, 70000, 140000};
    for (uint32_t kind = 0; kind < 4; ++kind) {
        for (size_t s : sizes) {
            CbedOptions options;
            // Text and ramp (kinds 0 and 2) are written with recorded offsets, runs and noise
            // without, so both forms appear at each size, the empty file included.
            options.recordOffsets = (kind & 1) == 0;
            set.seeds.push_back({"cbed-" + std::to_string(kind) + "-" + std::to_string(s), WriteCbed(Sample(s, kind), options)});
        }
    }
    return set;
}

FuzzSeedSet RoundTripSeeds() {
    FuzzSeedSet set{"fuzz_cbed_roundtrip", {}};
    for (uint8_t mode : {0, 1, 2, 8, 9, 0x38}) {
        for (uint32_t kind = 0; kind < 4; ++kind) {
            // Braces make one byte that holds mode; round brackets would make as many zero bytes
            // as mode says. This byte has to stand ahead of the plain data.
            std::vector<uint8_t> seed{mode};
            Append(seed, Sample(kind == 1 ? 3000 : 700, kind));
            set.seeds.push_back({"plain-" + std::to_string(mode) + "-" + std::to_string(kind), std::move(seed)});
        }
    }
    return set;
}

FuzzSeedSet StreamSeeds() {
    FuzzSeedSet set{"fuzz_data_stream", {}};
    const std::vector<uint8_t> text = Sample(150000, 0);
    const std::vector<uint8_t> packed = WriteCbed(text);
    CbedOptions unrecorded;
    unrecorded.recordOffsets = false;
    const std::vector<uint8_t> packedNoTable = WriteCbed(Sample(70000, 1), unrecorded);
    const std::vector<uint8_t> small = Sample(3000, 2);
    set.seeds.push_back({"raw-readall", StreamScript(0, 0, -1, {}, small)});
    set.seeds.push_back({"cbed-readall", StreamScript(0, 0, -1, {}, packed)});
    // The large operands are negative when taken as signed 32-bit numbers: 0xFFFFFF00 is -256 and
    // 0xFFFFFFF0 is -16.
    set.seeds.push_back({"cbed-seeks", StreamScript(0, 0, -1,
                                                    {{1, 70000}, {0, 100}, {2, 0xFFFFFF00u}, {5, 0}, {3, 0xFFFFFFF0u},
                                                     {0, 16}, {1, 3}, {0, 65536}, {6, 0}},
                                                    packed)});
    set.seeds.push_back({"cbed-notable", StreamScript(0, 0, -1, {{1, 66000}, {0, 10}, {1, 5}, {0, 70000}}, packedNoTable)});
    // A compressed member inside a container, at an offset and with a size.
    std::vector<uint8_t> container = Sample(64, 3);
    // The member starts at byte 64, right behind the noise, and the script below gives that base
    // and the packed size. If the noise changes length, the base has to change with it, or the
    // stream would start in the wrong place.
    Append(container, packed);
    set.seeds.push_back({"cbed-offset", StreamScript(kUseBaseOffsetSeed | kUseSizeLimitSeed, 64,
                                                     static_cast<int32_t>(packed.size()), {{1, 1000}, {0, 200}, {5, 0}},
                                                     container)});
    // Base 100 and limit 1000 select bytes 100 to 1099 of the 3000; 0xFFFFFFF6 is -10 as a signed
    // number.
    set.seeds.push_back({"raw-offset", StreamScript(kUseBaseOffsetSeed | kUseSizeLimitSeed, 100, 1000,
                                                    {{3, 0}, {2, 0xFFFFFFF6u}, {0, 10}, {0, 1}}, small)});
    return set;
}

FuzzSeedSet PackSeeds() {
    FuzzSeedSet set{"fuzz_pack_directory", {}};
    const std::vector<uint8_t> bmp = WriteBmp(Picture(8, 4, 8));
    std::vector<PackMember> members = {
        {"LOCALIZE\\ENGLISH.TXT", Sample(500, 0), false},
        {"Menus\\Back.bmp", bmp, true},
        {"ColSounds\\hit.wav", BuildWav(WavLayout{}, ToneSamples(200, 22050, 440.0f, 16, 1)), false},
        {"big.bin", Sample(70000, 1), true},
        {"empty.bin", {}, false},
    };
    set.seeds.push_back({"archive-mixed", WritePackArchive(members)});
    set.seeds.push_back({"archive-one", WritePackArchive({{"a.txt", Sample(10, 0), false}})});
    set.seeds.push_back({"archive-none", WritePackArchive({})});
    return set;
}

// Records of the archive round trip: name length, name, packed flag, 16-bit size, bytes.
FuzzSeedSet PackRoundTripSeeds() {
    FuzzSeedSet set{"fuzz_pack_roundtrip", {}};
    std::vector<uint8_t> seed;
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> members = {
        {"LOCALIZE\\ENGLISH.TXT", Sample(300, 0)}, {"Menus\\Back.bmp", WriteBmp(Picture(4, 4, 8))},
        {"a", {}}, {"ColSounds\\hit.wav", Sample(900, 3)}};
    uint8_t flag = 0;
    for (const auto& m : members) {
        // The length is stored minus one, so one byte covers names of 1 to 256 characters; an
        // empty name would wrap to 255 and must not be used here. The third member comes out as
        // 00, the letter a, 01, 00 00.
        seed.push_back(static_cast<uint8_t>(m.first.size() - 1));
        seed.insert(seed.end(), m.first.begin(), m.first.end());
        seed.push_back(flag ^= 1);
        // Only 16 bits of the size are kept, low byte first: 300 is 2C 01. Contents must stay
        // below 65536 bytes, or the records after them would be read from the wrong place.
        seed.push_back(static_cast<uint8_t>(m.second.size()));
        seed.push_back(static_cast<uint8_t>(m.second.size() >> 8));
        Append(seed, m.second);
    }
    set.seeds.push_back({"members", seed});
    return set;
}

FuzzSeedSet TextSeeds() {
    FuzzSeedSet set{"fuzz_language_text", {}};
    for (int language = 0; language < 4; ++language) {
        for (uint8_t packed : {0, 4}) {
            // The language fills the low two bits and the packed choice is bit 2, so language 3
            // packed starts with 7. The text itself is appended plain in both cases.
            std::vector<uint8_t> seed{static_cast<uint8_t>(language | packed)};
            Append(seed, DemoLanguageFile(language));
            set.seeds.push_back({"text-" + std::to_string(language) + (packed ? "-packed" : ""), std::move(seed)});
        }
    }
    std::vector<uint8_t> odd{0};
    // Line ends in odd orders: a leading newline, a doubled return, a return with no newline after
    // it, then bytes above 0x7F and no closing line end.
    Append(odd, {'\n', 'a', '\r', '\r', '\n', 'b', '\r', 0x80, 0xE9, 0xFF});
    set.seeds.push_back({"text-odd", odd});
    return set;
}

FuzzSeedSet BmpSeeds() {
    FuzzSeedSet set{"fuzz_bmp", {}};
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        // Widths 13 and 5 leave rows that BMP has to pad to four bytes at each depth but 32: 13
        // pixels of 24 bits are 39 bytes, stored as 40.
        set.seeds.push_back({"bmp-" + std::to_string(bits), WriteBmp(Picture(13, 7, bits))});
        BmpOptions top;
        top.topDown = true;
        set.seeds.push_back({"bmp-" + std::to_string(bits) + "-topdown", WriteBmp(Picture(5, 3, bits), top)});
    }
    BmpOptions rle;
    rle.rle8 = true;
    set.seeds.push_back({"bmp-8-rle", WriteBmp(Picture(33, 9, 8), rle)});
    BmpOptions noCount;
    // With no colour count given, the BMP format takes the full table for the depth, 256 entries
    // at 8 bits, which is what Picture supplies.
    noCount.writeColoursUsed = false;
    set.seeds.push_back({"bmp-8-fulltable", WriteBmp(Picture(4, 4, 8), noCount)});
    return set;
}

FuzzSeedSet StreamBitmapSeeds() {
    FuzzSeedSet set{"fuzz_stream_bitmap", {}};
    // Odd depths too, as other programs write them.
    for (uint16_t bits : {5, 8, 15, 16, 24, 32}) {
        // Round brackets give four zero bytes; braces would give the two bytes 4 and 0.
        std::vector<uint8_t> seed(4, 0);
        Append(seed, WriteStreamBitmap(Picture(16, 16, bits)));
        Append(seed, WriteStreamBitmap(Picture(3, 5, bits)));
        set.seeds.push_back({"stream-" + std::to_string(bits), std::move(seed)});
    }
    return set;
}

FuzzSeedSet TextureSeeds() {
    FuzzSeedSet set{"fuzz_texture", {}};
    const BmpPicture colour = Picture(16, 16, 24);
    const BmpPicture indexed = Picture(8, 8, 8);
    const BmpPicture alpha = GreyAlphaPicture(16, 16, Sample(256, 2));
    std::vector<uint8_t> chunks;
    Append(chunks, WriteTextureChunk("Dirt", colour));
    Append(chunks, WriteTextureChunk("Flag", indexed));
    Append(chunks, WriteTextureChunk("Fence", colour, &alpha));
    Append(chunks, WriteTextureChunk("dirt", colour));
    for (uint8_t mode : {0, 1, 2, 3, 4, 7}) {
        std::vector<uint8_t> seed{mode};
        Append(seed, chunks);
        set.seeds.push_back({"chunks-mode" + std::to_string(mode), std::move(seed)});
    }
    const std::vector<uint8_t> block = WriteTextureBlock(
        {WriteTextureChunk("Grass", colour), WriteTextureChunk("Rock", indexed), WriteTextureChunk("Tree", colour, &alpha)});
    for (uint8_t mode : {8, 9, 10}) {
        std::vector<uint8_t> seed{mode};
        Append(seed, block);
        set.seeds.push_back({"block-mode" + std::to_string(mode), std::move(seed)});
    }
    return set;
}

FuzzSeedSet ConfigSeeds() {
    FuzzSeedSet set{"fuzz_config", {}};
    std::vector<uint8_t> stored(CONFIG_RECORD_SIZE);
    EncodeConfigRecord(DefaultConfigRecord(), stored.data());
    set.seeds.push_back({"config-default", stored});
    return set;
}

FuzzSeedSet WavSeeds() {
    FuzzSeedSet set{"fuzz_wav", {}};
    for (uint16_t bits : {8, 16}) {
        for (uint16_t channels : {1, 2}) {
            WavLayout layout;
            layout.bits = bits;
            layout.channels = channels;
            // 301 frames of 8-bit mono make an odd number of data bytes, while the other three
            // forms come out even; RIFF asks for a pad byte after an odd chunk.
            set.seeds.push_back({"wav-" + std::to_string(bits) + "-" + std::to_string(channels),
                                 BuildWav(layout, ToneSamples(301, layout.rate, 440.0f, bits, channels))});
        }
    }
    WavLayout adpcm;
    // Tag 1 is PCM; tag 2 with extra format bytes takes the reader down its path for other
    // formats.
    adpcm.formatTag = 2;
    adpcm.extra = {0xF4, 0x01, 0x07, 0x00};
    set.seeds.push_back({"wav-nonpcm", BuildWav(adpcm, Sample(512, 3))});
    set.seeds.push_back({"wav-list", BuildWav(WavLayout{}, ToneSamples(100, 22050, 300.0f, 16, 1),
                                              BuildRiffChunk("LIST", Sample(33, 0)))});
    return set;
}

FuzzSeedSet WavBlockSeeds() {
    FuzzSeedSet set{"fuzz_wav_block", {}};
    // The range names a member of the temporary set, which keeps the whole set alive for the loop.
    // Going through a function that returns a reference would not.
    for (const FuzzSeed& seed : WavSeeds().seeds) set.seeds.push_back(seed);
    return set;
}

FuzzSeedSet WorldSoundSeeds() {
    FuzzSeedSet set{"fuzz_world_sound", {}};
    WavLayout mono;
    WavLayout stereo8;
    stereo8.channels = 2;
    stereo8.bits = 8;
    std::vector<uint8_t> two = BuildWorldSoundRecord("water", mono, ToneSamples(400, 22050, 200.0f, 16, 1));
    Append(two, BuildWorldSoundRecord("crowd", stereo8, ToneSamples(300, 22050, 500.0f, 8, 2)));
    set.seeds.push_back({"records-two", two});
    set.seeds.push_back({"record-short-format", BuildWorldSoundRecord("wind", mono, ToneSamples(50, 22050, 90.0f, 16, 1), 0)});
    return set;
}

// World objects: a textured crate on its collision mesh, a flag-1 floor, a
// camera-facing one, a short and a long record and one sound list.
std::vector<uint8_t> SeedObjectsBody() {
    WorldObjectsDesc d;
    d.textureChunks = {WriteTextureChunk("Crate", Picture(8, 8, 24))};
    MeshBuilder crate;
    crate.AddBox({0, 0, 1}, {1, 1, 1}, crate.AddMaterial("crate", 0));
    MeshBuilder floor;
    floor.AddBox({0, 0, -0.1f}, {4, 4, 0.1f}, floor.AddMaterial("floor", MESH_MATERIAL_NO_CULL));
    d.meshes.push_back({"HayBale", crate.Build(), {1}, "bangmain.wav", "bangpost.wav"});
    d.meshes.push_back({"Floor", floor.Build(), {1}, "None", "None"});
    WorldObjectPlacement a;
    a.id = 1;
    WorldObjectPlacement b;
    b.mesh = 1;
    b.x = 20;
    b.flags = 1;
    b.id = 7;
    b.directionX = 1;
    b.directionZ = 0;
    WorldObjectPlacement c;
    c.x = -30;
    c.y = 12;
    c.flags = 0x28;
    c.length = 52;
    // Copied after a.id was set, so e repeats id 1: the body holds two placements with the same id
    // at different x.
    WorldObjectPlacement e = a;
    e.x = 300;
    e.length = 64;
    d.instances = {a, b, c, e};
    d.soundLists = 1;
    return WorldObjectsBody(d);
}

// Collision meshes of every shape, a sounding one and the degenerate ones.
std::vector<uint8_t> SeedCollisionBody() {
    CollisionMeshDesc bale{"HayBale", {{0, 0, 1, 1.5f, 1}, {2, 0, 1, 1.5f, 1}}, {{0, 0, 0, 1, 4, 1.57f, 0, 1}},
                           {{-2, -1, 0, 4, 2, 2, 0, 0, 0.3f}}};
    CollisionMeshDesc bell{"Bell", {{0, 0, 3, 1, 0}}, {}, {}};
    CollisionMeshDesc odd{"Odd", {{0, 0, 0, 0, 1}}, {{0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 0}},
                          {{0, 0, 0, 0, 3, 3}, {1, 1, 1, 2, 3, 4, 0.5f, 1.0f, 1.5f}}};
    return CollisionBody({bale, bell, odd, {"Empty", {}, {}, {}}});
}

// A ring path with alternatives, a type-2 node and an area map.
AiTrackDesc SeedAiTrack(bool currentLayout) {
    AiTrackDesc d;
    d.currentLayout = currentLayout;
    d.startNode = 1;
    const int32_t n = 8;
    for (int32_t i = 0; i < n; ++i) {
        AiNodeDesc node;
        // Nodes stand 80 apart along x, from -300 to 260, with gate points 28 to either side of
        // the line y = 0.
        const float x = -300.0f + 80.0f * static_cast<float>(i);
        node.target[0] = x;
        node.target[1] = 0;
        node.gateA[0] = x;
        node.gateA[1] = -28;
        node.gateB[0] = x;
        node.gateB[1] = 28;
        // Nodes 3 and 4 share sequence 3 and the later ones move down by one, so the sequence runs
        // 0, 1, 2, 3, 3, 4, 5, 6.
        node.sequence = static_cast<uint8_t>(i < 4 ? i : i - 1);
        node.kind = i == 5 ? 2 : 0;
        node.hint1 = static_cast<uint8_t>(i);
        // The remainder closes the ring: node 7 links to node 0. Node 2 gets a second link below,
        // to node 4, which gives a way round node 3.
        node.links = {(i + 1) % n};
        if (i == 2) node.links.push_back(4);
        if (i == 6) node.recordLength = 44;
        d.nodes.push_back(node);
    }
    if (currentLayout) {
        d.hasArea = true;
        d.areaWidth = 20;
        d.areaHeight = 6;
        // Twenty cells at one bit each need (20 + 7) / 8 = 3 bytes a row, times 6 rows; the size
        // has to follow areaWidth and areaHeight.
        d.areaMap.assign(3 * 6, 0x5A);
    }
    return d;
}

// Over the box of WorldSeeds, -400 to 400 both ways, this runs from 8 to 32 and so stays within
// the box's heights of -50 to 300.
float SeedHill(float x, float y) { return 20.0f + 0.01f * x - 0.02f * y; }


// A sky of both layers and flat records of two keys, each with one texture.
std::vector<uint8_t> SeedSkyBody() {
    SkyDesc sky;
    sky.settings012[0] = 0, sky.settings012[1] = 0;
    sky.textureChunks = {WriteTextureChunk("Sky", Picture(8, 8, 24))};
    return SkyBody(sky);
}

std::vector<uint8_t> SeedFlatBody() {
    FlatDesc flat;
    flat.textureChunks = {WriteTextureChunk("Flat", Picture(8, 8, 24))};
    flat.records.resize(2);
    flat.records[0].key = -3, flat.records[1].key = 9;
    return FlatBody(flat);
}

// Overlapping zones, one on another's edge, and fields of view the reader
// has to replace.
CameraZonesDesc SeedCameraZones() {
    CameraZonesDesc d;
    CameraZoneDesc a;
    a.cameraX = 5;
    a.cameraY = 5;
    a.minX = 0;
    a.minY = 0;
    a.maxX = 37;
    a.maxY = 25;
    a.fixedDistance = 40;
    a.fixedDistanceFlag = 1;
    CameraZoneDesc b = a;
    b.minX = 0.5f;
    b.lookIn = 0.95f;
    b.minDistance = 25;
    b.minDistanceFlag = 1;
    b.maxDistance = 80;
    b.maxDistanceFlag = 1;
    b.fov = 200;
    // Starts from a again, so b's distance limits do not carry over. Its right edge x = 0 is a's
    // left edge, while b, from 0.5 on, lies inside a.
    CameraZoneDesc c = a;
    c.minX = -100;
    c.maxX = 0;
    // Not a number fails each ordered comparison, so a check that only rejects values below a
    // minimum or above a maximum would let it pass; b's 200 is the plain out-of-range case.
    c.fov = std::numeric_limits<float>::quiet_NaN();
    d.zones = {a, b, c};
    return d;
}

FuzzSeedSet WorldSeeds() {
    FuzzSeedSet set{"fuzz_world", {}};
    WorldBox box;
    box.minX = -400.0f;
    box.minY = -400.0f;
    box.minZ = -50.0f;
    box.maxX = 400.0f;
    box.maxY = 400.0f;
    box.maxZ = 300.0f;
    const std::vector<uint8_t> bounds = WorldBoundsBody(box);
    const std::vector<uint8_t> fog = FogBody(true, 10, 20, 30, 300, 2500);
    TrackInfoDesc info;
    info.trackId = 7;
    info.name = "Fuzz Valley";
    info.description = "Two lines\r\nof text\r\n";
    info.textureChunks = {WriteTextureChunk("Sun", Picture(8, 8, 24))};
    const BmpPicture preview = Picture(16, 12, 24);
    // Only the address is stored, so preview has to live until TrackInfoBody(info) has run below.
    info.preview = &preview;
    const std::vector<uint8_t> terrain = TerrainBody(MakeTerrainDesc(box, 2, 2, 4, 4, SeedHill, 8));
    std::vector<uint8_t> grey(16 * 16);
    // 256 pixels hold each grey level once; the same bitmap serves as the LMAP and as the PHYS
    // body of the full world.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> groundMap = WriteGroundMapBitmap(16, 16, 8, grey);

    set.seeds.push_back({"world-header-only", WriteWorldFile({})});
    // The demo data set's track, as the game gets it.
    const std::vector<uint8_t> demo = BuildDemoTrackWorld();
    set.seeds.push_back({"world-demo-track", demo});
    set.seeds.push_back({"world-demo-track-packed", WriteCbed(demo)});
    // The menu world: terrain, surfaces and a path, no track info.
    set.seeds.push_back({"world-menu", BuildMenuWorld()});
    const std::vector<WorldChunk> full = {{"XZED", bounds}, {"FOG ", fog},         {"TINF", TrackInfoBody(info)},
                                          {"SLND", terrain}, {"LMAP", groundMap}, {"PHYS", groundMap},
                                          {"COLL", SeedCollisionBody()}, {"AITK", AiTrackBody(SeedAiTrack(true))},
                                          {"SKY.", SeedSkyBody()}, {"FLAT", SeedFlatBody()},
                                          {"OBJT", SeedObjectsBody()},
                                          {"CAMR", CameraZonesBody(SeedCameraZones())}, {"SNDM", SeedSoundEmittersBody()},
                                          {"FENC", SeedFenceBody(1002)}, {"DYNO", SeedDynamicBody(3)}, {"WATR", SeedWaterBody()},
                                          {"ABCD", Sample(100, 3)}};
    set.seeds.push_back({"world-full", WriteWorldFile(full)});
    set.seeds.push_back({"world-full-packed", WriteCbed(WriteWorldFile(full))});
    // One module's chunk at a time, so each reader is reached on its own.
    for (const WorldChunk& c : full) {
        // The bounds are put in front of each chunk below, so a world made for XZED itself would
        // hold them twice.
        if (c.tag == "XZED") continue;
        // Tags are four characters, filled up with a space or a dot. The loop strips those for the
        // file name, so the fog and sky seeds become world-only-FOG and world-only-SKY.
        std::string name = "world-only-" + c.tag;
        while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
        set.seeds.push_back({name, WriteWorldFile({{"XZED", bounds}, c})});
    }
    // The other tags with a texture block body, until their writers exist.
    for (const char* tag : {"DYNO", "FENC", "WATR", "SNDM"}) {
        std::string name = std::string("world-guess-") + tag;
        if (name.back() == '.') name.pop_back();
        // For FENC this is the opening of a real body that stops before the version word, since
        // FenceBody starts with the same texture block.
        set.seeds.push_back({name, WriteWorldFile({{"XZED", bounds},
                                                   {tag, WriteTextureBlock({WriteTextureChunk("Dirt", Picture(8, 8, 24))})}})});
    }
    // The path before the world box, in the older layout too.
    set.seeds.push_back({"world-path-before-box", WriteWorldFile({{"AITK", AiTrackBody(SeedAiTrack(true))}, {"XZED", bounds}})});
    set.seeds.push_back({"world-path-old-layout", WriteWorldFile({{"XZED", bounds}, {"AITK", AiTrackBody(SeedAiTrack(false))}})});
    return set;
}

// The chunk target's input: the reader's place in its table, then the body.
FuzzSeedSet WorldChunkSeeds() {
    FuzzSeedSet set{"fuzz_world_chunk", {}};
    // Puts the reader number in front of a body. The numbers follow the target's table, so a
    // change of order there would send these bodies to the wrong readers.
    auto with = [](uint8_t reader, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> out{reader};
        Append(out, body);
        return out;
    };
    set.seeds.push_back({"coll-shapes", with(0, SeedCollisionBody())});
    set.seeds.push_back({"coll-none", with(0, CollisionBody({}))});
    set.seeds.push_back({"aitk-current", with(1, AiTrackBody(SeedAiTrack(true)))});
    set.seeds.push_back({"aitk-old", with(1, AiTrackBody(SeedAiTrack(false)))});
    AiTrackDesc empty;
    set.seeds.push_back({"aitk-empty", with(1, AiTrackBody(empty))});

    // Readers 2, 3 and 4: the sky, the light maps and the flat records.
    const std::vector<uint8_t> texture = WriteTextureChunk("Sky", Picture(8, 8, 24));
    SkyDesc sky;
    sky.settings012[0] = 1, sky.settings012[1] = 0;
    sky.settings[0] = -2.0f;   // a band turning backwards
    sky.textureChunks = {texture, texture};
    set.seeds.push_back({"sky-100", with(2, SkyBody(sky))});
    sky.oldForm = true;
    set.seeds.push_back({"sky-old", with(2, SkyBody(sky))});
    LightMapDesc lmap;
    lmap.firstWidth = 5, lmap.firstHeight = 3, lmap.first.assign(15, 150);
    lmap.hasSecond = true;
    lmap.secondWidth = lmap.secondHeight = 4, lmap.second.assign(16, 200);
    set.seeds.push_back({"lmap-both", with(3, LightMapBody(lmap))});
    lmap.oldForm = true;
    set.seeds.push_back({"lmap-old", with(3, LightMapBody(lmap))});
    FlatDesc flat;
    flat.textureChunks = {texture};
    // Unsorted keys with a negative one, a zero and 10 twice, so a reader can rely on neither
    // order nor uniqueness.
    for (int32_t key : {30, 10, 20, -5, 0, 10}) {
        FlatRecordDesc r;
        r.key = key;
        flat.records.push_back(r);
    }
    set.seeds.push_back({"flat-six", with(4, FlatBody(flat))});
    set.seeds.push_back({"objt-shapes", with(5, SeedObjectsBody())});
    set.seeds.push_back({"objt-demo", with(5, WorldObjectsBody(DemoWorldObjects()))});
    set.seeds.push_back({"camr-zones", with(6, CameraZonesBody(SeedCameraZones()))});
    CameraZonesDesc old = SeedCameraZones();
    old.version = 1;
    set.seeds.push_back({"camr-version1", with(6, CameraZonesBody(old))});
    CameraZonesDesc over = SeedCameraZones();
    over.countOverride = 3;
    set.seeds.push_back({"camr-count-past-body", with(6, CameraZonesBody(over))});
    // Readers 7, 8 and 9: fences, dynamic objects and water.
    set.seeds.push_back({"fenc-1002", with(7, SeedFenceBody(1002))});
    set.seeds.push_back({"fenc-1000", with(7, SeedFenceBody(1000))});
    // Versions 1, 2 and 3 stand for the three record layouts of DynamicObjectsBody: 292 bytes, 312
    // bytes, and 316 bytes with a bank behind each record.
    for (uint32_t v : {1u, 2u, 3u}) set.seeds.push_back({"dyno-v" + std::to_string(v), with(8, SeedDynamicBody(v))});
    set.seeds.push_back({"watr-three", with(9, SeedWaterBody())});
    return set;
}

FuzzSeedSet PhysSeeds() {
    FuzzSeedSet set{"fuzz_phys", {}};
    PhysDesc both;
    both.wrap = 1;
    both.surfaceWidth = both.surfaceHeight = 16;
    // A 16 x 16 map with each byte value once, so the reader meets every possible surface id.
    for (uint32_t i = 0; i < 256; ++i) both.surface.push_back(static_cast<uint8_t>(i));
    both.hasColour = true;
    both.colourWidth = 7;
    both.colourHeight = 5;
    // The largest entry is 34 x 0x010203 = 0x224466, so the three channels do not carry into one
    // another.
    for (uint32_t i = 0; i < 35; ++i) both.colour.push_back(i * 0x010203u);
    set.seeds.push_back({"phys-both-wrap", PhysBody(both)});
    both.colourBits = 32;
    both.wrap = 0;
    set.seeds.push_back({"phys-both-32", PhysBody(both)});
    PhysDesc odd;
    odd.surfaceWidth = 5;
    odd.surfaceHeight = 3;
    odd.surface.assign(15, 49);
    set.seeds.push_back({"phys-odd-width", PhysBody(odd)});
    odd.oldForm = true;
    set.seeds.push_back({"phys-old-form", PhysBody(odd)});
    PhysDesc colourOnly;
    colourOnly.hasSurface = false;
    colourOnly.hasColour = true;
    colourOnly.colourWidth = colourOnly.colourHeight = 4;
    colourOnly.colour.assign(16, 0x302010u);
    set.seeds.push_back({"phys-colour-only", PhysBody(colourOnly)});
    return set;
}

}  // namespace

// Head byte: bit 0 picks the embedded form, the rest the frame times and draw flags.
FuzzSeedSet MeshSeeds() {
    FuzzSeedSet set{"fuzz_mesh", {}};
    const struct {
        const char* name;
        MeshSource (*build)();
    } meshes[] = {{"haybale", DemoHayBale}, {"tyres", DemoTyreStack}, {"banner", DemoBanner}, {"tree", DemoTree}};
    uint8_t flags = 0;
    for (const auto& m : meshes) {
        const MeshSource source = m.build();
        // flags goes 0, 3, 6, 9 over the four meshes and sits above bit 0, so the plain files
        // start with 0, 6, 12, 18 and the embedded ones with 1, 7, 13, 19.
        std::vector<uint8_t> file = {static_cast<uint8_t>(flags << 1)};
        const std::vector<uint8_t> jm5 = WriteJm5(source);
        file.insert(file.end(), jm5.begin(), jm5.end());
        set.seeds.push_back({m.name + std::string(".jm5"), std::move(file)});
        std::vector<uint8_t> embedded = {static_cast<uint8_t>(1 | (flags << 1))};
        const std::vector<uint8_t> body = WriteEmbeddedMesh(source, m.name, {1, 2});
        embedded.insert(embedded.end(), body.begin(), body.end());
        set.seeds.push_back({m.name + std::string(".embedded"), std::move(embedded)});
        flags = static_cast<uint8_t>(flags + 3);
    }
    return set;
}

FuzzSeedSet MountSeeds() {
    FuzzSeedSet set{"fuzz_mounts", {}};
    // Two disc drives among ordinary mounts. Their mount points hold a space and tabs, which a
    // Linux mount table stores as the escapes \040 and \011, so the reader has to turn them back.
    const std::vector<MountLine> machine = {
        {"sysfs", "/sys", "sysfs", "rw,nosuid,nodev,noexec,relatime"},
        {"/dev/sda2", "/", "ext4", "rw,relatime"},
        {"/dev/sr0", "/media/player/TRELK 2000", "iso9660", "ro,nosuid,nodev,uid=1000"},
        {"/dev/sr1", "/run/media/player/DVD\tab\there", "udf", "ro"},
        {"tmpfs", "/tmp", "tmpfs", "rw"},
    };
    set.seeds.push_back({"machine", Bytes(WriteMountTable(machine))});
    set.seeds.push_back({"one-disc", Bytes(WriteMountTable({{"/dev/sr0", "/mnt/cdrom", "iso9660", "ro"}}))});
    set.seeds.push_back({"none", Bytes(WriteMountTable({{"/dev/sda1", "/", "ext4", "rw"}}))});
    std::vector<MountLine> many;
    for (int i = 0; i < 64; i++)
        many.push_back({"/dev/sr" + std::to_string(i), "/media/disc " + std::to_string(i), i % 2 ? "udf" : "iso9660"});
    set.seeds.push_back({"many", Bytes(WriteMountTable(many))});
    return set;
}

FuzzSeedSet ProfileSeeds() {
    FuzzSeedSet set{"fuzz_profile", {}};
    const ProfileFields plain = DefaultProfileFields("Rider", 0x1234, 0x5678);
    set.seeds.push_back({"default", WriteProfileBytes(plain)});
    ProfileFields odd = DefaultProfileFields("Mr.X-19-characters", 7, 8);
    odd.bindings[3] = 300;
    odd.controls[0] = 9;
    odd.values[0] = -1.0f;
    odd.values[24] = 1.0e30f;
    odd.values[33] = 350.0f;
    set.seeds.push_back({"bad-values", WriteProfileBytes(odd)});
    set.seeds.push_back({"empty-name", WriteProfileBytes(DefaultProfileFields("", 0, 0))});
    // The three damaged files start from the same fields as the default seed, so each differs from
    // it by its damage alone.
    set.seeds.push_back({"checksum", WriteProfileBytes(plain, ProfileDamage::Checksum)});
    set.seeds.push_back({"unended", WriteProfileBytes(plain, ProfileDamage::NameUnended)});
    set.seeds.push_back({"truncated", WriteProfileBytes(plain, ProfileDamage::Truncated, 600)});
    return set;
}

// A ride of the local player on the flat world, as the states it sent: each
// record is a sender byte, a clock offset (30 ms behind) and the state.
FuzzSeedSet RemoteRacerSeeds() {
    FuzzSeedSet set{"fuzz_remote_racer", {}};
    std::vector<std::vector<uint8_t>> states;
    // Zero means the world loaded. If it or the rider fails, states stays empty; the seeds below
    // are still pushed but hold no bytes, and the later checks keep back() off an empty vector.
    if (LoadRideWorld(BuildFlatWorld({})) == 0) {
        const WorldBoundsRecord& b = WorldBounds;
        // Shut down before it is started again, so that it runs with the settings and bounds given
        // here; the second shutdown, after the ride, ends this one.
        ShutdownObjectManager();
        InitObjectManager(0, 4, 4, 1, b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ);
        StartFakeNetSession(2, 100, 3);
        PlayerInputRecord input{};
        RiderEntityDesc d{};
        d.kind = RIDER_KIND_PLAYER;
        d.facing = {0.0f, 1.0f, 0.0f};
        // The loop changes input after the entity is made, which works only through this pointer;
        // input must live until DestroyRiderEntity.
        d.input = &input;
        uint8_t words[HANDLING_BYTES];
        WriteHandlingSettings(DefaultHandling(), words);
        // The twelve handling words are taken as raw bits, low byte first, so words needs at least
        // 48 bytes; the cast changes the type and not the bits.
        for (int i = 0; i < 12; ++i) d.handling[i] = static_cast<int32_t>(ReadU32LE(words + 4 * i));
        if (RiderEntity* e = CreateRiderEntity(&d)) {
            e->body->beforeStart = 0;
            // The floating-point mode entered here has to be left again after the steps, so no
            // return may come in between.
            EnterFastFpu();
            // 300 steps of 10 move the net clock by 3000: throttle throughout, right from step 151
            // to the end. The clock moves first, so whatever a step sends is sent at the new time.
            for (int i = 0; i < 300; ++i) {
                input.actions[ACTION_THROTTLE] = 1;
                input.actions[ACTION_RIGHT] = i > 150;
                AdvanceNetClock(10);
                e->object->behaviour(e->object, 10, e);
            }
            LeaveFastFpu();
            // Messages of 152 bytes are taken as states. Their first 8 bytes are cut off, which
            // leaves 144 for a state and, with sender and offset, 149 for a record.
            for (const auto& m : FakeNetOutbox())
                if (m.bytes.size() == 152) states.emplace_back(m.bytes.begin() + 8, m.bytes.end());
            // The teardown runs against the order of the setup: rider, session, object manager,
            // world.
            DestroyRiderEntity(e);
        }
        StopFakeNetSession();
        ShutdownObjectManager();
        UnloadWorld();
    }
    auto record = [](std::vector<uint8_t>* out, const std::vector<uint8_t>& state, int32_t offset) {
        out->push_back(3);
        // An offset of -30 goes out as E2 FF FF FF; the cast to unsigned comes first so that the
        // shift brings in zeros.
        for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(static_cast<uint32_t>(offset) >> (8 * k)));
        out->insert(out->end(), state.begin(), state.end());
    };
    std::vector<uint8_t> ride, reordered, one;
    for (size_t i = 0; i < states.size(); ++i) record(&ride, states[i], -30);
    // Each pair is swapped, so the later state arrives first and the earlier one comes 250 behind.
    // With five states the order is 1, 0, 3, 2 and the fifth is dropped.
    for (size_t i = 0; i + 1 < states.size(); i += 2) {
        record(&reordered, states[i + 1], -20);
        record(&reordered, states[i], -250);
    }
    if (!states.empty()) record(&one, states.back(), 40);
    // The ride's last state, then the rider thrown off: no riding flag, and the
    // pelvis point falling away from the bike.
    std::vector<uint8_t> crash;
    if (!states.empty()) {
        record(&crash, states.back(), -30);
        for (int k = 0; k < 40; ++k) {
            // A fresh copy each time, so the shifts count from the last ridden state and do not
            // add up.
            std::vector<uint8_t> s = states.back();
            s[0x7C] = static_cast<uint8_t>(s[0x7C] & ~NET_FLAG_RIDING);
            const float x = ReadF32LE(s.data()), y = ReadF32LE(s.data() + 4), z = ReadF32LE(s.data() + 8);
            WriteF32LE(s.data() + NET_STATE_RAGDOLL, x + 0.2f * static_cast<float>(k));
            WriteF32LE(s.data() + NET_STATE_RAGDOLL + 4, y + 0.5f * static_cast<float>(k));
            // Starts 3 above the state's own position and loses 0.07 a record: the last, k = 39,
            // is at z + 0.27, x + 7.8 and y + 19.5. The 24 bytes from NET_STATE_RAGDOLL have to
            // lie inside the state's 144.
            WriteF32LE(s.data() + NET_STATE_RAGDOLL + 8, z + 3.0f - 0.07f * static_cast<float>(k));
            WriteF32LE(s.data() + NET_STATE_RAGDOLL + 12, 2.0f);
            WriteF32LE(s.data() + NET_STATE_RAGDOLL + 16, 5.0f);
            WriteF32LE(s.data() + NET_STATE_RAGDOLL + 20, -7.0f);
            record(&crash, s, -30);
        }
    }
    set.seeds.push_back({"remote-ride", ride});
    set.seeds.push_back({"remote-crash", crash});
    set.seeds.push_back({"remote-reordered", reordered});
    set.seeds.push_back({"remote-one-ahead", one});
    return set;
}

FuzzSeedSet DirMessageSeedSet() {
    FuzzSeedSet set{"fuzz_dir_messages", {}};
    int i = 0;
    for (auto& bytes : DirMessageSeeds()) set.seeds.push_back({"message" + std::to_string(i++), std::move(bytes)});
    return set;
}

// Movies of 30 frames, with one sound track and with four.
FuzzSeedSet MovieSeeds() {
    FuzzSeedSet set{"fuzz_movie_slice", {}};
    for (int tracks : {0, 1, 4}) {
        AviMovie m;
        m.width = 64;
        m.height = 48;
        m.fps = 15;
        m.frames = 30;
        // The drawing size is repeated as plain numbers, as the lambda captures nothing; it has to
        // match width and height above, or the bars would not fit the frame.
        m.draw = [](uint32_t f, uint32_t* p) { DrawNumberedBars(f, 64, 48, p); };
        // 44100 samples at 22050 a second last 2 seconds, the same as 30 frames at 15 a second.
        // The tracks differ in pitch, 440, 550, 660 and 770, so a mix-up between them can be
        // heard.
        for (int t = 0; t < tracks; ++t) m.sounds.push_back({22050, 1, ToneSamples16(44100, 22050, 1, 440.0 + 110 * t)});
        set.seeds.push_back({"movie-" + std::to_string(tracks) + "-tracks.avi", WriteAvi(m)});
    }
    set.seeds.push_back({"found-huge-table.avi", AviClaimingAHugeTable()});
    return set;
}

FuzzSeedSet MusicSeeds() {
    FuzzSeedSet set{"fuzz_music_file", {}};
    for (uint16_t channels : {1, 2}) {
        WavLayout layout;
        layout.channels = channels;
        layout.rate = channels == 1 ? 44100 : 22050;
        set.seeds.push_back({"music-" + std::to_string(channels) + ".wav",
                             BuildWav(layout, DemoTune(1, layout.rate, channels, channels))});
    }
    return set;
}

// Frames as a peer sends them: byte 0 picks the framing (see the target).
FuzzSeedSet MsgSocketSeeds() {
    FuzzSeedSet set{"fuzz_msg_socket", {}};
    // The length counts its own byte: 4 covers itself and abc, 1 is an empty message, 3 covers
    // itself and de.
    set.seeds.push_back({"prefix1", {0, 4, 'a', 'b', 'c', 1, 3, 'd', 'e'}});
    // Two length bytes, low first and counted too: 2 is empty, 5 carries xyz.
    set.seeds.push_back({"prefix2_empty_then_one", {1, 2, 0, 5, 0, 'x', 'y', 'z'}});
    // Four length bytes: 14 is those four plus ten of content, which makes the frame complete.
    set.seeds.push_back({"prefix4_status", {6, 14, 0, 0, 0, 1, 0, 0, 0, 15, 0, 0, 0, 0xF9, 0xFF}});
    // Claims 9 bytes where only 6 are present, so the reader is left waiting for three more.
    set.seeds.push_back({"prefix4_cut", {2, 9, 0, 0, 0, 5, 2}});
    // Here the length leaves itself out: 5 is followed by five bytes, twice with the same content,
    // and 3 by the last three.
    set.seeds.push_back({"datagram_requests", {3, 5, 14, 1, 0, 3, 'q', 5, 14, 1, 0, 3, 'q', 3, 13, 2, 0}});
    return set;
}

// The demo rider's group files behind its vertex count, a damaged one and
// one whose count runs past its end.
FuzzSeedSet RiderGroupSeeds() {
    FuzzSeedSet set{"fuzz_rider_groups", {}};
    const DemoRiderData rider = BuildDemoRider(1);
    const auto withCount = [&](std::vector<uint8_t> file) {
        // The count goes out in two bytes, low first, so the mesh must have fewer than 65536
        // vertices.
        const uint32_t v = rider.mesh.vertexCount;
        std::vector<uint8_t> out;
        out.reserve(2 + file.size());
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.insert(out.end(), file.begin(), file.end());
        return out;
    };
    set.seeds.push_back({"node01", withCount(WriteNodeGroups(rider.nodes))});
    set.seeds.push_back({"bone02", withCount(WriteBoneGroups(rider.bones))});
    std::vector<uint8_t> bad = WriteBoneGroups(rider.bones);
    // Only the first byte changes; the file keeps its length, so its count now asks for more than
    // there is.
    bad[0] = 0x7F;
    set.seeds.push_back({"bone02-long-count", withCount(bad)});
    std::vector<uint8_t> shortNodes = WriteNodeGroups(rider.nodes);
    shortNodes.resize(shortNodes.size() / 2);
    set.seeds.push_back({"node01-short", withCount(shortNodes)});
    return set;
}

// The track list: byte 0 even for an archive, odd for a loose world file.
FuzzSeedSet WorldListSeeds() {
    FuzzSeedSet set{"fuzz_world_list", {}};
    auto with = [](uint8_t kind, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> out{kind};
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    };
    const std::vector<uint8_t> arena = BuildArenaWorld(), quarry = BuildQuarryWorld();
    // One member is packed and two are not, and _select.wld is a world without chunks, so it has
    // no track info to list.
    set.seeds.push_back({"list-archive", with(0, WritePackArchive({{kArenaFileName, arena, false},
                                                                    {kQuarryFileName, quarry, true},
                                                                    {"_select.wld", WriteWorldFile({}), false}}))});
    set.seeds.push_back({"list-loose", with(1, arena)});
    set.seeds.push_back({"list-loose-packed", with(1, WriteCbed(quarry))});
    TrackInfoDesc info;
    info.trackId = 9;
    info.category = 3;
    info.name = "One@Two";
    info.description = "a\r\nb";
    set.seeds.push_back({"list-two-tinf", with(1, WriteWorldFile({{"TINF", TrackInfoBody(info)}, {"TINF", TrackInfoBody(info)}}))});
    return set;
}

// The session service's frames, one seed each and one with all of them.
FuzzSeedSet SessionFrameSeeds() {
    FuzzSeedSet set{"fuzz_session_frames", {}};
    std::vector<std::vector<uint8_t>> all;
    for (auto& [name, bytes] : WriteSessionFrameSamples()) {
        set.seeds.push_back({name, JoinFramesWithLengths({bytes})});
        all.push_back(bytes);
    }
    set.seeds.push_back({"all", JoinFramesWithLengths(all)});
    return set;
}

// Game messages: each sample alone into the host and into the client, and all in a row into each.
FuzzSeedSet GameMessageSeeds() {
    FuzzSeedSet set{"fuzz_game_messages", {}};
    const std::vector<GameMessageSample> samples = WriteGameMessageSamples();
    for (const GameMessageSample& m : samples) {
        set.seeds.push_back({"host-" + m.name, JoinGameMessages({m}, 0)});
        set.seeds.push_back({"client-" + m.name, JoinGameMessages({m}, 1)});
    }
    set.seeds.push_back({"host-all", JoinGameMessages(samples, 0)});
    set.seeds.push_back({"client-all", JoinGameMessages(samples, 1)});
    return set;
}

// Demo files of the fuzz target's track: samples and each damaged form.
FuzzSeedSet DemoFileSeeds() {
    FuzzSeedSet set{"fuzz_demo_file", {}};
    set.seeds.push_back({"sample-1", SampleDemo(kFuzzDemoWorldId, 1)});
    set.seeds.push_back({"sample-8", SampleDemo(kFuzzDemoWorldId, 8)});
    set.seeds.push_back({"cut-keyframe", DamagedDemo(DemoDamage::CutInKeyframe, kFuzzDemoWorldId)});
    set.seeds.push_back({"repeat-zero", DamagedDemo(DemoDamage::RepeatZero, kFuzzDemoWorldId)});
    set.seeds.push_back({"tag-3", DamagedDemo(DemoDamage::UnknownTag, kFuzzDemoWorldId)});
    // Rides on the demo track as the recorder tapes them, short enough for
    // the target's buffer: the start, and twenty seconds with their turns.
    if (LoadRideWorld(BuildDemoTrackWorld()) == 0) {
        // 400 steps are 2 seconds and 4000 are 20, so a step is 5 ms. If the world does not load,
        // both rides are left out and the five seeds above remain.
        for (const auto& [name, steps] : std::vector<std::pair<const char*, int32_t>>{{"ridden-2s", 400}, {"ridden-20s", 4000}}) {
            Rider rider;
            StartReplayRider(&rider);
            set.seeds.push_back({name, RiddenDemo(kFuzzDemoWorldId, &rider, steps)});
            // The rider goes before the world it rides on, and within the loop, so one ride has
            // ended before the next begins.
            StopRider(&rider);
        }
        UnloadWorld();
    }
    return set;
}

std::vector<FuzzSeedSet> BuildFuzzSeeds() {
    // Braces evaluate their entries from left to right, so the builders run one after another in
    // this order. A new builder has to be added here, or its seeds are not in the result.
    return {MsgSocketSeeds(), DirMessageSeedSet(), ChunkSeeds(),   UnpackSeeds(), RoundTripSeeds(), StreamSeeds(), PackSeeds(), PackRoundTripSeeds(), TextSeeds(),     BmpSeeds(),
            StreamBitmapSeeds(), TextureSeeds(), ConfigSeeds(), WavSeeds(), WavBlockSeeds(), WorldSoundSeeds(), WorldSeeds(),
            WorldChunkSeeds(), MountSeeds(), PhysSeeds(), MeshSeeds(), ProfileSeeds(),
            RemoteRacerSeeds(), MovieSeeds(), MusicSeeds(), SoundEmitterSeeds(), WorldListSeeds(), RiderGroupSeeds(),
            SessionFrameSeeds(), DemoFileSeeds(), GameMessageSeeds(), ServiceInfoSeedSet()};
}

bool WriteFuzzSeeds(const std::string& folder, const std::vector<FuzzSeedSet>& sets) {
    std::error_code ec;
    for (const FuzzSeedSet& set : sets) {
        const std::filesystem::path dir = std::filesystem::path(folder) / set.target;
        // create_directories also returns false for a folder that is already there, so ec is
        // tested and not the result.
        std::filesystem::create_directories(dir, ec);
        if (ec) return false;
        for (const FuzzSeed& seed : set.seeds) {
            // The seed name is used as the file name as it stands: names must be unique within a
            // set, or the later seed replaces the earlier file, and must not hold a slash.
            std::FILE* f = std::fopen((dir / seed.name).c_str(), "wb");
            if (!f) return false;
            // An empty seed still gets its file; fwrite is skipped, as data() may be null for an
            // empty vector.
            const bool ok = seed.bytes.empty() || std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f) == seed.bytes.size();
            // fclose is tested first so that the file is closed even after a failed write, and its
            // result counts because buffered bytes may only be written out then. Files finished
            // before a failure stay on disk.
            if (std::fclose(f) != 0 || !ok) return false;
        }
    }
    return true;
}

}  // namespace tools
