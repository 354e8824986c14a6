/*
 * Builds small meshes, writes them in the JM5 file form or the embedded stream form, loads them
 * into a MeshModel and checks the loaded fields or the calls that reach a recording adapter. Bytes
 * go through a temporary file, so the real file and stream readers run, and damaged bytes take the
 * same path as good ones. Drawing tests rely on the adapter keeping the vertex pointers it was
 * given, which tell which mesh or batch was drawn. Levels of detail, frame blending, coincident
 * vertices and scaling are each tested on meshes shaped for that one rule.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/DataStream.h"
#include "tests/render/MeshTestSupport.h"

using namespace meshtest;

namespace {

std::vector<uint8_t> Jm5(const tools::MeshSource& m) { return tools::WriteJm5(m); }

// Returns what Load returns: 1 for success and 0 for failure. The temporary file object ends with
// this call, so the mesh must have read what it needs before Load returns.
int32_t LoadBytes(MeshModel& mesh, const std::vector<uint8_t>& bytes, int32_t lods = 0) {
    TempFile file(bytes);
    return mesh.Load(file.path.c_str(), lods);
}


// Positions of every drawn triangle corner, in draw order.
std::vector<std::array<float, 3>> DrawnCorners(const RecordingAdapter& adapter) {
    std::vector<std::array<float, 3>> out;
    for (const Call& c : adapter.Of(Call::DRAW))
        for (uint16_t i : c.indices) {
            // c.a is the vertex count passed with the draw. Indices count from the batch's own
            // first vertex, so they must stay below that count and not merely below the vertex
            // count of the whole mesh.
            EXPECT_LT(i, c.a);
            out.push_back({c.vertices[i].x, c.vertices[i].z, c.vertices[i].y});  // screen rows swap y and z
        }
    return out;
}

// The source has five vertices and the loaded mesh seven: material 0 uses four of them, material 1
// uses three, and the two used by both are stored once per batch.
TEST(MeshModelFile, WriterRoundTrip) {
    RecordingAdapter adapter;
    MeshModel mesh(&adapter);
    tools::MeshSource source = SharedVertexMesh();
    ASSERT_EQ(LoadBytes(mesh, Jm5(source)), 1);
    EXPECT_EQ(mesh.triangleCount, 3);
    EXPECT_EQ(mesh.materialCount, 2);
    EXPECT_EQ(mesh.frameCount, 3);
    ASSERT_EQ(mesh.batchCount, 2);
    // Batch 0 keeps its four vertices; batch 1 has its own copies of the two it shares.
    EXPECT_EQ(mesh.batches[0].triangleCount, 2);
    EXPECT_EQ(mesh.batches[0].vertexCount, 4);
    EXPECT_EQ(mesh.batches[1].triangleCount, 1);
    EXPECT_EQ(mesh.batches[1].vertexCount, 3);
    EXPECT_EQ(mesh.vertexCount, 7);
    EXPECT_EQ(mesh.batches[0].materialValue, 7u);
    EXPECT_EQ(mesh.batches[1].materialValue, 9u);
    EXPECT_EQ(mesh.batches[1].materialFlags, MESH_MATERIAL_NO_CULL);
    EXPECT_EQ(mesh.batches[0].texture, 0u);
    // Stable order: the two material-0 triangles keep their file order.
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 1, 0, 2};
    // The last three indices count from batch 1's first vertex, which is vertex 4 of the mesh.
    // That they read 1, 0, 2 shows that local numbers are not handed out in order of first use.
    EXPECT_EQ(mesh.triangles, expected);
    EXPECT_EQ(mesh.currentFrame, mesh.Frame(0));
    EXPECT_FLOAT_EQ(mesh.bounds[0], 0.0f);
    EXPECT_FLOAT_EQ(mesh.bounds[1], 2.0f);
    // Bounds hold a minimum and a maximum for each axis in the order x, y, z, so index 5 is the
    // largest z. It equals the z that the last vertex has in frame 2, checked below.
    EXPECT_FLOAT_EQ(mesh.bounds[5], 2.5f);
    EXPECT_NEAR(mesh.radius, std::sqrt(5.25f), 1e-3f);
    EXPECT_EQ(mesh.Frame(2)[6].z, 2.5f);
    ASSERT_EQ(mesh.faceNormals.size(), 3u);
    EXPECT_NEAR(mesh.faceNormals[0].z, 1.0f, 1e-3f);
    // Batch 1's two copies lie exactly on their originals, but two are too few: the list is made
    // only from ten duplicates on.
    EXPECT_TRUE(mesh.coincident.empty());
    float b[6];
    // GetBounds fills the caller's array and returns that same pointer.
    EXPECT_EQ(mesh.GetBounds(b), b);
    EXPECT_EQ(std::memcmp(b, mesh.bounds, sizeof b), 0);
}

TEST(MeshModelFile, OneMaterialUsingEveryVertexKeepsOrderAndCount) {
    RecordingAdapter adapter;
    MeshModel mesh(&adapter);
    tools::MeshSource source = SharedVertexMesh();
    // Materials are given per triangle. With all three on material 0 there is a single batch, so
    // no vertex needs a second copy, and both vertices and indices must come back as they were
    // written.
    source.materials = {0, 0, 0};
    source.materialRecords.resize(1);
    ASSERT_EQ(LoadBytes(mesh, Jm5(source)), 1);
    ASSERT_EQ(mesh.vertexCount, 5);
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(mesh.Frame(f)[i].x, source.vertices[f * 5 + i].x);
    EXPECT_EQ(mesh.triangles, source.indices);
}

TEST(MeshModelFile, SharedVerticesDrawExactlyTheInput) {
    RecordingAdapter adapter;
    MeshModel mesh(&adapter);
    tools::MeshSource source = SharedVertexMesh();
    ASSERT_EQ(LoadBytes(mesh, Jm5(source)), 1);
    Matrix4 m;
    SetIdentityMatrix4(&m);
    mesh.Draw(nullptr, &m, 0, nullptr);
    const auto drawn = DrawnCorners(adapter);
    // Material order: triangles 0 and 2, then 1.
    std::vector<std::array<float, 3>> want;
    for (int t : {0, 2, 1})
        for (int c = 0; c < 3; ++c) {
            // The indices are below five, so they pick from the first five source vertices. Those
            // are frame 0, which is also the current frame after loading.
            const MeshVertex& v = source.vertices[source.indices[t * 3 + c]];
            want.push_back({v.x, v.y, v.z});
        }
    EXPECT_EQ(drawn, want);
}

// The name starts after the last backslash and ends before the last dot that follows it, so
// a.b\c.d.JM5 gives c.d. A dot in a directory name does not count. Without a dot the rest is kept
// after a backslash, but a bare word such as mesh gives an empty name.
TEST(MeshModelFile, NameRule) {
    struct Case {
        const char* file;
        const char* name;
    } cases[] = {
        {"OBJECTS\\HayBale.JM5", "HayBale"}, {"a.b\\c.d.JM5", "c.d"},   {"a.b\\mesh", "mesh"},
        {"mesh.JM5", "mesh"},               {"mesh", ""},              {"x\\", ""},
        {"\\.JM5", ""},                      {"dir\\sub\\Tree.jm5", "Tree"},
    };
    for (const Case& c : cases) {
        char name[MESH_NAME_SIZE];
        MeshNameFromFileName(c.file, name);
        EXPECT_STREQ(name, c.name) << c.file;
    }
    char name[MESH_NAME_SIZE];
    const std::string longName = "d\\" + std::string(300, 'x') + ".JM5";
    MeshNameFromFileName(longName.c_str(), name);
    // The 300 characters are cut to 127, which leaves room for the terminator in the buffer.
    EXPECT_EQ(std::strlen(name), 127u);
}

// Offsets in the writer's output of the shared-vertex mesh (T 3, M 2, F 3, V 5).
constexpr size_t TL_AT = 7, T_AT = 11, ML_AT = 15 + 18, M_AT = ML_AT + 4, MATS_AT = M_AT + 4;
// M_AT is 37 and MATS_AT 41. Three 16-bit material numbers take 6 bytes and two material records
// 152, so NF_AT is 199 and V_AT 211. The vertex data is 15 entries of 32 bytes, three frames of
// five, which puts END_AT at 211 + 4 + 480 = 695.
constexpr size_t NF_AT = MATS_AT + 6 + 2 * 76, F_AT = NF_AT + 4, VT_AT = F_AT + 4, V_AT = VT_AT + 4;
constexpr size_t END_AT = V_AT + 4 + 32 * 15;

TEST(MeshModelFile, DamagedFilesFailAndLeaveAnEmptyMesh) {
    const std::vector<uint8_t> good = Jm5(SharedVertexMesh());
    // Guards the offsets above: if the writer's layout or the source mesh changes size, the damage
    // would land in the wrong fields, so the test stops here.
    ASSERT_EQ(good.size(), END_AT + 5);
    // Each entry overwrites a good file from offset at, with numbers in little-endian order. The
    // limits are tried at the first bad value: material 2 of two, index 5 of five vertices. The
    // overflow case claims 0x80000000 frames, which times five vertices no longer fits in 32 bits.
    struct Damage {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    } damages[] = {
        {"magic", 0, {'X'}},
        {"triangle tag", TL_AT + 1, {'X'}},
        {"material tag", ML_AT + 1, {'X'}},
        {"frame tag", NF_AT + 1, {'X'}},
        {"vertex tag", VT_AT + 1, {'X'}},
        {"end tag", END_AT + 1, {'X'}},
        {"no materials", M_AT, {0, 0, 0, 0}},
        {"material past the count", MATS_AT + 2, {2, 0}},
        {"index past the vertices", T_AT + 4 + 2, {5, 0}},
        {"no frames", F_AT, {0, 0, 0, 0}},
        {"frames x vertices overflow", F_AT, {0, 0, 0, 0x80}},
        {"huge vertex count", V_AT, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"huge triangle count", T_AT, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge material count", M_AT, {0xFF, 0xFF, 0xFF, 0x0F}},
    };
    RecordingAdapter adapter;
    for (const Damage& d : damages) {
        // Starting from a fresh copy keeps the damages from adding up, so each failure belongs to
        // its one entry.
        std::vector<uint8_t> bytes = good;
        std::copy(d.bytes.begin(), d.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(d.at));
        MeshModel mesh(&adapter);
        EXPECT_EQ(LoadBytes(mesh, bytes), 0) << d.what;
        EXPECT_TRUE(mesh.Empty()) << d.what;
        // A mesh left empty by a failed load must still accept Draw, even with null arguments, and
        // send nothing; the check after the loop covers all these draws together.
        mesh.Draw(nullptr, nullptr, 0, nullptr);
    }
    EXPECT_TRUE(adapter.calls.empty());
    // Tries each shorter length from zero up to one byte less than the whole file. Even the last
    // cut must fail, so a loader may not accept a file before it has read its end.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        MeshModel mesh(&adapter);
        EXPECT_EQ(LoadBytes(mesh, std::vector<uint8_t>(good.begin(), good.begin() + cut)), 0) << cut;
        EXPECT_TRUE(mesh.Empty());
    }
    MeshModel mesh(&adapter);
    EXPECT_EQ(mesh.Load("/no/such/file.JM5", 0), 0);
}

TEST(MeshModelFile, ZeroTrianglesGiveAnEmptyMesh) {
    tools::MeshSource source = SharedVertexMesh();
    source.indices.clear();
    source.materials.clear();
    RecordingAdapter adapter;
    MeshModel mesh(&adapter);
    ASSERT_EQ(LoadBytes(mesh, Jm5(source), 1), 1);
    EXPECT_EQ(mesh.triangleCount, 0);
    // The two material records are still in the file, yet there are no batches. This differs from
    // a mesh where only some materials lack triangles, which keeps an empty batch for each of
    // those.
    EXPECT_EQ(mesh.batchCount, 0);
    EXPECT_EQ(mesh.hasLod, 0);
    mesh.BlendFrames(1.5f);
    mesh.Draw(nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(adapter.Of(Call::DRAW).empty());
}

TEST(MeshModelFile, BatchOverTheSixteenBitLimitIsRejected) {
    tools::MeshBuilder builder;
    const uint16_t m = builder.AddMaterial("m", 0);
    for (int i = 0; i < 3; ++i) builder.AddVertex({float(i), 0, 0}, {0, 0, 1}, 0, 0);
    // 65536 is one more than a 16-bit count can hold and would wrap to 0. The triangles share
    // three vertices, so it is the triangle count alone that goes over the limit.
    for (int i = 0; i < 65536; ++i) builder.AddTriangle(0, 1, 2, m);
    RecordingAdapter adapter;
    MeshModel mesh(&adapter);
    EXPECT_EQ(LoadBytes(mesh, Jm5(builder.Build())), 0);
}

// The embedded form, through a data stream on a file.
int32_t LoadEmbedded(MeshModel& mesh, const std::vector<uint8_t>& bytes, int32_t lods = 0) {
    // The result differs from that of Load: 0 means success and -1 failure. The stream is declared
    // after the file, so it is destroyed first and no longer uses the file when the file object
    // goes.
    TempFile file(bytes, ".bin");
    DataStream stream;
    EXPECT_EQ(stream.Open(file.path.c_str(), "rb", 0), kStreamOk);
    return mesh.LoadFromStream(&stream, lods);
}

TEST(MeshModelEmbedded, RoundTripNegatesNormalsBack) {
    tools::MeshSource source = SharedVertexMesh();
    source.vertices[0].ny = 0.5f;
    const std::vector<uint8_t> bytes = tools::WriteEmbeddedMesh(source, "Flag", {3, 4});
    RecordingAdapter adapter;
    MeshModel mesh(&adapter);
    ASSERT_EQ(LoadEmbedded(mesh, bytes), 0);
    EXPECT_STREQ(mesh.name, "Flag");
    EXPECT_EQ(mesh.vertexCount, 7);
    EXPECT_EQ(mesh.batchCount, 2);
    EXPECT_EQ(mesh.batches[0].texture, 3u);
    EXPECT_EQ(mesh.batches[1].texture, 4u);
    EXPECT_EQ(mesh.batches[1].materialFlags, MESH_MATERIAL_NO_CULL);
    // The embedded form comes back with normals of the opposite sign to the source: the 0.5 set
    // above is read as -0.5.
    EXPECT_EQ(mesh.Frame(0)[0].ny, -0.5f);
    EXPECT_EQ(mesh.Frame(0)[0].nz, -1.0f);
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 1, 0, 2};
    EXPECT_EQ(mesh.triangles, expected);
}

// A mesh without vertices claiming two billion frames (found by the fuzzer:
// every per-frame pass walked them all) loads as one empty frame.
TEST(MeshModelEmbedded, NoVerticesMeansOneFrameWhateverTheCount) {
    tools::MeshSource source = SharedVertexMesh();
    source.indices.clear();
    source.materials.clear();
    std::vector<uint8_t> bytes = tools::WriteEmbeddedMesh(source, "Empty", {1, 2});
    constexpr size_t V_AT_E = 148, F_AT_E = 152;
    ASSERT_GE(bytes.size(), F_AT_E + 4);
    for (size_t i = 0; i < 4; ++i) bytes[V_AT_E + i] = 0;
    // Little-endian 0x7FFFFFFE, that is 2147483646 frames. With no vertices the frame data takes
    // no bytes whatever the count, so a check against the stream's length alone would not catch
    // it.
    const uint8_t frames[4] = {0xFE, 0xFF, 0xFF, 0x7F};
    for (size_t i = 0; i < 4; ++i) bytes[F_AT_E + i] = frames[i];
    RecordingAdapter adapter;
    MeshModel mesh(&adapter);
    ASSERT_EQ(LoadEmbedded(mesh, bytes, 1), 0);
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.frameCount, 1);
    // With a single frame, 1.5 lies past the end and is clamped to frame 0.
    mesh.BlendFrames(1.5f);
}

TEST(MeshModelEmbedded, InconsistentOrShortFormsFail) {
    const std::vector<uint8_t> good = tools::WriteEmbeddedMesh(SharedVertexMesh(), "Flag", {1, 2});
    // This form stores the seven vertices already split by batch, so the vertex data takes 32 * 3
    // * 7 = 672 bytes and TRIS_AT is 828. Indices and a 16-bit value per triangle follow, 18 + 6
    // bytes, and put BATCH_AT at 852.
    constexpr size_t T_AT_E = 136, F_AT_E = 152, VERTS_AT = 156, TRIS_AT = VERTS_AT + 32 * 3 * 7;
    constexpr size_t BATCH_AT = TRIS_AT + 6 * 3 + 2 * 3;
    // Index 4 is within the mesh's seven vertices but outside batch 0, which has four. The sum
    // cases raise batch 0 from 2 to 3 triangles, making 4 instead of 3, and from 4 to 5 vertices,
    // making 8 instead of 7.
    struct Damage {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    } damages[] = {
        {"no frames", F_AT_E, {0, 0, 0, 0}},
        {"index past its batch", TRIS_AT + 2, {4, 0}},
        {"triangle sum", BATCH_AT, {3, 0}},
        {"vertex sum", BATCH_AT + 2, {5, 0}},
        {"huge triangle count", T_AT_E, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge frame count", F_AT_E, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    RecordingAdapter adapter;
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = good;
        std::copy(d.bytes.begin(), d.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(d.at));
        MeshModel mesh(&adapter);
        EXPECT_EQ(LoadEmbedded(mesh, bytes), -1) << d.what;
        EXPECT_TRUE(mesh.Empty()) << d.what;
    }
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        MeshModel mesh(&adapter);
        EXPECT_EQ(LoadEmbedded(mesh, std::vector<uint8_t>(good.begin(), good.begin() + cut)), -1) << cut;
        EXPECT_TRUE(mesh.Empty());
    }
}

// A mesh loaded from a builder.
std::unique_ptr<MeshModel> Loaded(RenderDeviceAdapter* adapter, const tools::MeshSource& source, int32_t lods = 0) {
    auto mesh = std::make_unique<MeshModel>(adapter);
    EXPECT_EQ(LoadBytes(*mesh, Jm5(source), lods), 1);
    return mesh;
}

// One material per entry of flags; trianglesPerMaterial must be at least as long, and a 0 leaves
// that material unused. Triangles share no vertices, so a batch has three vertices for each
// triangle.
tools::MeshSource FlagsMesh(std::vector<uint16_t> flags, std::vector<int> trianglesPerMaterial) {
    tools::MeshBuilder b;
    for (size_t k = 0; k < flags.size(); ++k) b.AddMaterial("m", flags[k]);
    for (size_t k = 0; k < flags.size(); ++k)
        for (int t = 0; t < trianglesPerMaterial[k]; ++t) {
            const float x = static_cast<float>(k * 10 + t);
            const uint16_t p = b.AddVertex({x, 0, 0}, {0, 0, 1}, 0, 0);
            const uint16_t q = b.AddVertex({x + 1, 0, 0}, {0, 0, 1}, 1, 0);
            const uint16_t r = b.AddVertex({x, 1, 0}, {0, 0, 1}, 0, 1);
            b.AddTriangle(p, q, r, static_cast<uint16_t>(k));
        }
    return b.Build();
}

TEST(MeshModelDraw, PerBatchStatesTexturesAndCalls) {
    RecordingAdapter adapter;
    // Material 2 has no triangles: no states, no call.
    auto mesh = Loaded(&adapter, FlagsMesh({MESH_MATERIAL_NO_CULL, MESH_MATERIAL_COLOUR_KEY, 0, 8, 0}, {1, 2, 0, 1, 1}));
    ASSERT_EQ(mesh->batchCount, 5);
    // Batch 0 has texture 0 and sets none. Batch 1 sets 5, which batches 3 and 4 then reuse
    // without another call. The 9 belongs to the batch without triangles and must never appear.
    const uint32_t textures[5] = {0, 5, 9, 5, 5};
    for (int m = 0; m < 5; ++m) mesh->SetMaterialTexture(m, textures[m]);
    Matrix4 identity;
    SetIdentityMatrix4(&identity);
    mesh->Draw(nullptr, &identity, MESH_DRAW_TRIANGLE_FLAGS | 8, nullptr);
    std::vector<std::vector<int32_t>> seen;  // kind, a, b
    for (const Call& c : adapter.calls) {
        if (c.kind == Call::TRANSFORM) {
            EXPECT_EQ(c.flags, 0u);
            continue;
        }
        // For a draw, a is the vertex count and b the index count, so the two triangles of batch 1
        // show as 6 and 6.
        seen.push_back({c.kind, c.a, c.b});
    }
    const int32_t S = Call::STATE, T = Call::TEXTURE, D = Call::DRAW;
    const std::vector<std::vector<int32_t>> want = {
        {S, RS_COLORKEYENABLE, 0}, {S, RS_CULLMODE, CULL_NONE}, {S, RS_ALPHABLENDENABLE, 0}, {D, 3, 3},
        // Colour key: culling stays off from the batch before.
        {S, RS_COLORKEYENABLE, 1}, {S, RS_ALPHABLENDENABLE, 0}, {T, 5, 0}, {D, 6, 6},
        {S, RS_COLORKEYENABLE, 0}, {S, RS_CULLMODE, CULL_CCW}, {S, RS_ALPHABLENDENABLE, 1}, {D, 3, 3},
        {S, RS_COLORKEYENABLE, 0}, {S, RS_CULLMODE, CULL_CCW}, {S, RS_ALPHABLENDENABLE, 0}, {D, 3, 3},
    };
    EXPECT_EQ(seen, want);
    // Flags are split on their way to the adapter: the transform above gets 0, while the draws get
    // exactly the triangle flags.
    for (const Call& c : adapter.Of(Call::DRAW)) EXPECT_EQ(c.flags, MESH_DRAW_TRIANGLE_FLAGS);
    // Each batch draws from its own first vertex.
    const auto draws = adapter.Of(Call::DRAW);
    EXPECT_EQ(draws[0].vertices, mesh->transformed.data());
    EXPECT_EQ(draws[1].vertices, mesh->transformed.data() + 3);
    // The third draw is batch 3. It starts at 3 + 6 + 0 = 9, since the skipped batch 2 has no
    // vertices.
    EXPECT_EQ(draws[2].vertices, mesh->transformed.data() + 9);
}

TEST(MeshModelDraw, CallerColoursAndTransformFlags) {
    RecordingAdapter adapter;
    auto mesh = Loaded(&adapter, FlagsMesh({0}, {2}));
    std::vector<uint32_t> colours(6);
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = 0xFF000000u + static_cast<uint32_t>(i);
    mesh->Draw(nullptr, nullptr, MESH_DRAW_COLOURS | MESH_DRAW_LIGHT | MESH_DRAW_TRIANGLE_FLAGS, colours.data());
    ASSERT_EQ(adapter.Of(Call::TRANSFORM).size(), 1u);
    // Only the colour and light bits reach the transform; the triangle flags are held back for the
    // draws.
    EXPECT_EQ(adapter.Of(Call::TRANSFORM)[0].flags, 3u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh->transformed[i].diffuse, colours[i]);
}

// A mesh with two hand-made children and thresholds 10, 20, 30.
struct LodFixture {
    // Declared before the mesh so that it is destroyed after it: the meshes keep using the adapter
    // they were built with.
    RecordingAdapter adapter;
    std::unique_ptr<MeshModel> mesh;
    LodFixture() {
        mesh = Loaded(&adapter, FlagsMesh({0}, {3}));
        mesh->lodChildren[0] = Loaded(&adapter, FlagsMesh({0}, {2}));
        mesh->lodChildren[1] = Loaded(&adapter, FlagsMesh({0}, {1}));
        // Two children need three thresholds: child i is drawn from threshold i up to threshold i
        // + 1, and the last one is the distance where drawing ends.
        mesh->lodCount = 2;
        mesh->hasLod = 1;
        mesh->lodThresholds[0] = 10;
        mesh->lodThresholds[1] = 20;
        mesh->lodThresholds[2] = 30;
    }
    // What draws with the camera this far beyond the bounding radius.
    const TLVertex* DrawAt(float distance, uint32_t flags = 0, const uint32_t* colours = nullptr) {
        adapter.calls.clear();
        RenderContext context{};
        // The mesh stands at (100, 50, 0) and the camera is moved along x only, so the distance
        // between them less the radius is exactly the wanted value, apart from rounding.
        context.position = {100.0f + distance + mesh->radius, 50.0f, 0.0f};
        Matrix4 m;
        SetTranslationMatrix4(&m, 100.0f, 50.0f, 0.0f);
        mesh->Draw(&context, &m, flags, colours);
        const auto draws = adapter.Of(Call::DRAW);
        // The pointer leads into the transformed vertices of whichever mesh was drawn, which
        // identifies it; null means that nothing was drawn.
        return draws.empty() ? nullptr : draws[0].vertices;
    }
};

TEST(MeshModelDraw, LevelOfDetailByDistance) {
    LodFixture f;
    // The lower end of each range is included: 9.9 still draws the full mesh and 10 the first
    // child. From 30 on nothing is drawn.
    struct Case {
        float distance;
        const MeshModel* drawn;
    } cases[] = {
        {0.0f, f.mesh.get()},  {9.9f, f.mesh.get()},  {10.0f, f.mesh->lodChildren[0].get()},
        {19.9f, f.mesh->lodChildren[0].get()}, {20.0f, f.mesh->lodChildren[1].get()},
        {29.9f, f.mesh->lodChildren[1].get()}, {30.0f, nullptr}, {5000.0f, nullptr},
    };
    for (const Case& c : cases) {
        const TLVertex* drawn = f.DrawAt(c.distance);
        EXPECT_EQ(drawn, c.drawn ? c.drawn->transformed.data() : nullptr) << c.distance;
    }
}

TEST(MeshModelDraw, ChildColoursFollowThoseOfTheMeshesBefore) {
    LodFixture f;
    // One array serves the full mesh and its children in turn, with 9, 6 and 3 vertices. At
    // distance 25 the second child is drawn, so its colours start at 9 + 6 = 15.
    std::vector<uint32_t> colours(9 + 6 + 3);
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = 0xFF000000u | static_cast<uint32_t>(i);
    f.DrawAt(25.0f, MESH_DRAW_COLOURS, colours.data());
    const MeshModel& child = *f.mesh->lodChildren[1];
    for (int i = 0; i < child.vertexCount; ++i) EXPECT_EQ(child.transformed[i].diffuse, colours[15 + i]);
}

TEST(MeshModelFrames, BlendAndClamp) {
    RecordingAdapter adapter;
    tools::MeshSource source = SharedVertexMesh();
    // Four frames: z = frame number, u marks the frame.
    source.vertices.resize(20);
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < 5; ++i) {
            source.vertices[f * 5 + i] = V(float(i), float(i % 2), float(f), float(f), 0.0f);
            source.vertices[f * 5 + i].nx = float(f);
        }
    auto mesh = Loaded(&adapter, source);
    mesh->BlendFrames(2.0f);
    // A whole frame number needs no blending, so the stored frame itself becomes current.
    EXPECT_EQ(mesh->currentFrame, mesh->Frame(2));
    mesh->BlendFrames(2.25f);
    // The blend is written to the slot after the four stored frames, so the frame storage needs
    // room for one frame more than frameCount.
    ASSERT_EQ(mesh->currentFrame, mesh->Frame(4));
    for (int i = 0; i < mesh->vertexCount; ++i) {
        // Time 2.25 weighs frame 2 by 0.75 and frame 3 by 0.25, giving 2.25. Positions and normals
        // are mixed, while texture coordinates stay those of the earlier frame.
        EXPECT_FLOAT_EQ(mesh->currentFrame[i].z, 0.75f * 2 + 0.25f * 3);
        EXPECT_FLOAT_EQ(mesh->currentFrame[i].nx, 2.25f);
        EXPECT_FLOAT_EQ(mesh->currentFrame[i].u, 2.0f);  // from frame 2
    }
    struct Case {
        float t;
        int frame;
    } clamps[] = {{-1.0f, 0}, {-0.0f, 0}, {3.0f, 3}, {3.5f, 3}, {1e30f, 3}, {std::nanf(""), 0},
                  {INFINITY, 3}, {-INFINITY, 0}};
    // Times outside the range select a stored frame and not the blend slot. NaN goes to frame 0.
    // Infinity and 1e30 are too large for an int, so they must be clamped before they become a
    // frame number.
    for (const Case& c : clamps) {
        mesh->BlendFrames(c.t);
        EXPECT_EQ(mesh->currentFrame, mesh->Frame(c.frame)) << c.t;
    }
}

// n + 1 vertices at one point (n duplicates), the rest apart.
tools::MeshSource Duplicates(int duplicates, int frames = 1, bool splitLastInFrame1 = false) {
    tools::MeshBuilder b;
    const uint16_t m = b.AddMaterial("m", 0);
    std::vector<uint16_t> at;
    // The differing u values keep these apart as vertices although they share a position. They are
    // added first, so copy i has index i, which the frame callback below depends on.
    for (int i = 0; i <= duplicates; ++i) at.push_back(b.AddVertex({0, 0, 0}, {0, 0, 1}, float(i), 0));
    for (int i = 0; i <= duplicates; ++i) {
        const uint16_t p = b.AddVertex({float(i + 1), 0, 0}, {0, 0, 1}, 0, 0);
        const uint16_t q = b.AddVertex({float(i + 1), 1, 0}, {0, 0, 1}, 0, 0);
        b.AddTriangle(at[i], p, q, m);
    }
    const int last = duplicates;
    return b.Build(static_cast<uint32_t>(frames), [&](const MeshVertex& v, uint32_t i, uint32_t f) {
        MeshVertex out = v;
        // The shift is the same for the whole frame, so vertices at one point stay together unless
        // the line below parts the last copy.
        out.z += float(f);
        if (splitLastInFrame1 && f == 1 && static_cast<int>(i) == last) out.x += 0.5f;
        return out;
    });
}

TEST(MeshModelCoincident, TenDuplicatesMakeAListNineDoNot) {
    RecordingAdapter adapter;
    EXPECT_TRUE(Loaded(&adapter, Duplicates(9))->coincident.empty());
    auto mesh = Loaded(&adapter, Duplicates(10));
    ASSERT_FALSE(mesh->coincident.empty());
    // The first entry is the number of distinct positions. Eleven vertices at the origin and 22
    // others make 33, ten of them copies, so it is 23 here.
    const int32_t g = mesh->coincident[0];
    EXPECT_EQ(mesh->vertexCount - g, 10);
    // The first group: vertex 0 and its ten copies.
    EXPECT_EQ(mesh->coincident[1], 0);
    EXPECT_EQ(mesh->coincident[2], 10);
    mesh->Draw(nullptr, nullptr, 0, nullptr);
    // With a list the mesh is transformed by a single list call that replaces the plain transform.
    EXPECT_EQ(adapter.Of(Call::TRANSFORM_LIST).size(), 1u);
    EXPECT_TRUE(adapter.Of(Call::TRANSFORM).empty());
}

TEST(MeshModelCoincident, VerticesThatPartInAnyFrameStayApart) {
    RecordingAdapter adapter;
    EXPECT_FALSE(Loaded(&adapter, Duplicates(10, 2))->coincident.empty());
    // One of the eleven moves away in frame 1: nine copies are left.
    EXPECT_TRUE(Loaded(&adapter, Duplicates(10, 2, true))->coincident.empty());
}

// Random meshes with many repeated positions.
tools::MeshSource RandomMesh(std::mt19937& rng, int triangles, int positions, int materials, int frames) {
    std::uniform_int_distribution<int> pick(0, positions - 1), mat(0, materials - 1);
    std::uniform_real_distribution<float> coord(-5.0f, 5.0f);
    std::vector<Vec3> points(static_cast<size_t>(positions));
    for (Vec3& p : points) p = {coord(rng), coord(rng), coord(rng)};
    tools::MeshBuilder b;
    for (int k = 0; k < materials; ++k) b.AddMaterial("m", static_cast<uint16_t>(k & 3));
    for (int t = 0; t < triangles; ++t) {
        uint16_t c[3];
        // Positions come from a small pool while u and v are drawn anew each time, so many
        // vertices share a point but differ in texture coordinates.
        for (uint16_t& i : c) i = b.AddVertex(points[pick(rng)], {0, 0, 1}, coord(rng), coord(rng));
        b.AddTriangle(c[0], c[1], c[2], static_cast<uint16_t>(mat(rng)));
    }
    return b.Build(static_cast<uint32_t>(frames), [](const MeshVertex& v, uint32_t, uint32_t f) {
        MeshVertex out = v;
        out.x = v.x * (1.0f + 0.1f * float(f));
        return out;
    });
}

TEST(MeshModelCoincident, ListTransformEqualsPlainTransform) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        RecordingAdapter adapter;
        Matrix4 projection;
        SetIdentityMatrix4(&projection);
        // Coordinates stay within about 5, so this term changes w by less than 1 and the 2 below
        // keeps w positive.
        projection.m[11] = 0.1f;  // w depends on the point
        projection.m[15] = 2.0f;
        adapter.viewProjection = &projection;
        auto mesh = Loaded(&adapter, RandomMesh(rng, 40, 15, 3, 2));
        // 120 corners on 15 positions leave at least 105 duplicates, far above the ten needed, so
        // a list is certain.
        ASSERT_FALSE(mesh->coincident.empty());
        mesh->BlendFrames(0.5f);
        Matrix4 object;
        SetRotationMatrixZ(&object, 0.3f);
        mesh->Draw(nullptr, &object, 0, nullptr);
        // This must be a copy, because the second draw writes over the same array.
        const std::vector<TLVertex> listed = mesh->transformed;
        // Without the list Draw falls back to the plain transform. The results are compared
        // exactly, since a duplicate takes over a computed position, while u must remain the
        // vertex's own.
        mesh->coincident.clear();
        mesh->Draw(nullptr, &object, 0, nullptr);
        for (int i = 0; i < mesh->vertexCount; ++i) {
            EXPECT_EQ(listed[i].x, mesh->transformed[i].x);
            EXPECT_EQ(listed[i].y, mesh->transformed[i].y);
            EXPECT_EQ(listed[i].z, mesh->transformed[i].z);
            EXPECT_EQ(listed[i].rhw, mesh->transformed[i].rhw);
            EXPECT_EQ(listed[i].u, mesh->transformed[i].u);
        }
    }
}

TEST(MeshModelScale, RadiusNormalsAndChildrenFollow) {
    RecordingAdapter adapter;
    tools::MeshBuilder b;
    const uint16_t m = b.AddMaterial("m", 0);
    b.AddTorus({0, 0, 0}, 1.0f, 0.3f, 24, 8, m);
    auto mesh = Loaded(&adapter, b.Build(), 1);
    ASSERT_TRUE(mesh->hasLod);
    const float radius = mesh->radius, first = mesh->lodThresholds[0];
    mesh->Scale(2.0f, 2.0f, -2.0f);
    EXPECT_NEAR(mesh->radius, radius * 2.0f, 1e-3f);
    // The tube's radius of 0.3 gives z from -0.3 to 0.3. The factor -2 swaps the two ends, so the
    // bounds must be put back in order with the minimum first.
    EXPECT_FLOAT_EQ(mesh->bounds[4], -0.6f);
    EXPECT_FLOAT_EQ(mesh->bounds[5], 0.6f);
    ASSERT_TRUE(mesh->hasLod);
    // Thresholds grow with edge length, so doubling the mesh should double them; the tolerance is
    // a tenth of the doubled value.
    EXPECT_NEAR(mesh->lodThresholds[0], first * 2.0f, first * 0.2f);
    const float scaledVertex = mesh->lodChildren[0]->Frame(0)[0].x;
    EXPECT_GT(std::fabs(scaledVertex), 1.2f);
    // Mirrored in z: the face normals turn round.
    EXPECT_LT(mesh->faceNormals[0].x * mesh->Frame(0)[mesh->triangles[0]].x, 0.0f);
}

}  // namespace
