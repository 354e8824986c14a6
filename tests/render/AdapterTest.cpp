/*
 * Tests the render device adapter and what is built around it on a recording render device:
 * texture tables, the vertex transform with fog, the states set by BeginRender, the screenshots
 * written by EndRender, and the display start and stop. The adapter, the texture records and the
 * settings are globals, so the tests lean on the fixture's SetUp and TearDown and put back by hand
 * what they change beyond it. Transform tests first set viewProjection, then the fog, and then
 * read the output vertices.
 */
#include "tests/render/RenderBackendFixture.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "os/Process.h"
#include "render/RenderContext.h"
#include "render/Screenshot.h"
#include "base/AppState.h"

namespace {

class AdapterTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The base set-up has to run before Start. If Start fails, the fatal check keeps the test
        // body from running without a device.
        ASSERT_EQ(Start(), 0);
    }
    RenderDeviceAdapter& A() { return gRenderDeviceAdapter; }
    // Returns the number the texture got in the adapter's own table, or -1 if the call never wrote
    // one.
    int32_t Load(const char* name) {
        int32_t n = -1;
        EXPECT_EQ(A().LoadTexture(name, Solid(4, 4, 1, 2, 3), &n, 1), 0);
        return n;
    }
};

TEST_F(AdapterTest, InitialFields) {
    EXPECT_FLOAT_EQ(A().fogStart, 2.0f);
    // The scale turns a distance past the fog start into steps of 255. Here it matches a range
    // from 2 to 2000, which is 1998 long.
    EXPECT_FLOAT_EQ(A().fogScale, 255.0f / 1998.0f);
    EXPECT_EQ(A().diffuseColour, 0xFFFFFFFFu);
    EXPECT_EQ(A().TableOrOwn(nullptr), &A().ownTable);
    EXPECT_EQ(A().ownTable.Capacity(), 1023);
}

TEST_F(AdapterTest, TextureNumbersReuseTheSmallestFreeSlot) {
    EXPECT_EQ(Load("one"), 1);
    EXPECT_EQ(Load("two"), 2);
    EXPECT_EQ(Load("three"), 3);
    EXPECT_EQ(A().ReleaseTexture(2), 0);
    EXPECT_EQ(Load("four"), 2);
    EXPECT_EQ(A().ReleaseTexture(1), 0);
    EXPECT_EQ(A().ReleaseTexture(2), 0);
    // One texture is left, but it sits in the third slot. The count therefore says nothing about
    // the highest number in use, and a lookup must not be limited by it.
    EXPECT_EQ(A().ownTable.count, 1);
    // Number 3 is still alive and is still selected.
    device_.ClearLog();
    A().SetTexture(3);
    // Number n lives in slot n - 1.
    EXPECT_EQ(device_.boundTexture, GetTextureHandleRecord(A().ownTable.slots[2])->surface);
    EXPECT_EQ(Load("five"), 1);
    EXPECT_EQ(Load("six"), 2);
    // Numbers 1 and 2 have been filled again and 3 was never released, so the next free one is 4.
    EXPECT_EQ(Load("seven"), 4);
}

TEST_F(AdapterTest, SetTextureOfAnEmptyOrUnknownNumberSelectsNone) {
    Load("one");
    A().SetTexture(1);
    EXPECT_NE(device_.boundTexture, 0u);
    A().SetTexture(2);
    EXPECT_EQ(device_.boundTexture, 0u);
    // A real texture is selected again first, so that the next call visibly has to clear it.
    A().SetTexture(1);
    A().SetTexture(5000);
    EXPECT_EQ(device_.boundTexture, 0u);
    A().SetTexture(-3);
    EXPECT_EQ(gTextureState.current, 0);
}

TEST_F(AdapterTest, ReleaseOfAnUnknownNumberChangesNothing) {
    Load("one");
    EXPECT_EQ(A().ReleaseTexture(2), E_INVALIDARG_CODE);
    EXPECT_EQ(A().ReleaseTexture(0), E_INVALIDARG_CODE);
    EXPECT_EQ(A().ReleaseTexture(99999), E_INVALIDARG_CODE);
    EXPECT_EQ(A().ownTable.count, 1);
    A().ownTable.count = 50;  // even a count gone wrong does not keep it looping
    // With a count of 50 and a single texture, the release has to stop at the end of the slots and
    // not wait for the count to run down. It also sets the count back to 0.
    A().ReleaseAllTextures();
    EXPECT_EQ(A().ownTable.count, 0);
    EXPECT_EQ(gTextureRecords, nullptr);
}

TEST_F(AdapterTest, SharedNamesInOneTableKeepTheirOwnNumbers) {
    EXPECT_EQ(Load("same"), 1);
    EXPECT_EQ(Load("SAME"), 2);
    // Names match without regard to case, so both numbers point at one shared record. It lives
    // until the last number that uses it is released.
    EXPECT_EQ(A().ownTable.slots[0], A().ownTable.slots[1]);
    A().ReleaseTexture(1);
    EXPECT_NE(FindTextureRecord("same"), nullptr);
    A().ReleaseTexture(2);
    EXPECT_EQ(FindTextureRecord("same"), nullptr);
}

TEST_F(AdapterTest, ModuleTablesNumberOnTheirOwnAndRefusePastCapacity) {
    TextureTable table(2);
    EXPECT_EQ(Load("own"), 1);
    int32_t n = -1;
    EXPECT_EQ(A().LoadTableTexture(&table, "m1", Solid(2, 2, 0, 0, 0), &n, 1), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(A().LoadTableTexture(&table, "m2", Solid(2, 2, 0, 0, 0), &n, 1), 0);
    EXPECT_EQ(n, 2);
    n = -1;
    EXPECT_EQ(A().LoadTableTexture(&table, "m3", Solid(2, 2, 0, 0, 0), &n, 1), TEXTURE_E_RECORD);
    // On failure the number is written as 0, which selects no texture, and the name leaves no
    // record behind.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(FindTextureRecord("m3"), nullptr);
    // Numbers of one table never reach another.
    A().SetTableTexture(&table, 2);
    EXPECT_EQ(device_.boundTexture, GetTextureHandleRecord(table.slots[1])->surface);
    // Emptying the module's table leaves the adapter's own table and its texture alone.
    A().ReleaseAllTableTextures(&table);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(A().ownTable.count, 1);
    EXPECT_NE(FindTextureRecord("own"), nullptr);
    A().ReleaseAllTextures();
    EXPECT_EQ(gTextureRecords, nullptr);
}

TEST_F(AdapterTest, DiffuseColourAlwaysOpaque) {
    A().SetDiffuseColour(0x00123456u);
    // The top byte is replaced by FF whatever alpha the caller passes.
    EXPECT_EQ(A().diffuseColour, 0xFF123456u);
}

// A screen matrix that maps (x, y, z) to column 0 = x, column 1 = z, column 2 = y, w = y.
Matrix4 SwizzleMatrix() {
    Matrix4 m{};
    m.m[0 * 4 + 0] = 1.0f;  // x -> c0
    m.m[1 * 4 + 2] = 1.0f;  // y -> c2
    m.m[2 * 4 + 1] = 1.0f;  // z -> c1
    m.m[1 * 4 + 3] = 1.0f;  // y -> w
    return m;
}

TEST_F(AdapterTest, TransformDividesByWAndSwapsScreenRowAndDepth) {
    const Matrix4 m = SwizzleMatrix();
    // The adapter keeps a pointer to the matrix, not a copy, so the matrix has to outlive the
    // transforms.
    A().viewProjection = &m;
    TLVertex in[1] = {{2.0f, 4.0f, 1.0f, 0, 0x11223344u, 0, 0.25f, 0.75f}};
    TLVertex out[1] = {};
    EnterFastFpu();
    A().TransformVertices(nullptr, out, 1, in, 0);
    LeaveFastFpu();
    // The vertex (2, 4, 1) gives columns 2, 1, 4 and w = 4. Screen x is 2 / 4, the screen row is
    // column 2 over w, 4 / 4, and the depth is column 1 over w, 1 / 4.
    EXPECT_FLOAT_EQ(out[0].x, 0.5f);
    EXPECT_FLOAT_EQ(out[0].y, 1.0f);
    EXPECT_FLOAT_EQ(out[0].z, 0.25f);
    EXPECT_FLOAT_EQ(out[0].rhw, 0.25f);
    // The colour comes from the adapter's diffuse colour. The one stored in the input vertex is
    // ignored.
    EXPECT_EQ(out[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(out[0].specular, 0xFF000000u);
    EXPECT_FLOAT_EQ(out[0].u, 0.25f);
    EXPECT_FLOAT_EQ(out[0].v, 0.75f);

    // With the keep flag, the colour already in the output vertex stays, so the caller has to fill
    // it in beforehand.
    out[0].diffuse = 0x80402010u;
    A().TransformVertices(nullptr, out, 1, in, TRANSFORM_KEEP_DIFFUSE);
    EXPECT_EQ(out[0].diffuse, 0x80402010u);

    // With an object matrix the object moves first.
    Matrix4 move;
    SetTranslationMatrix4(&move, 0.0f, 4.0f, 0.0f);
    A().TransformVertices(&move, out, 1, in, 0);
    // The move adds 4 to y, so w is 8 and rhw is 1 / 8.
    EXPECT_FLOAT_EQ(out[0].rhw, 0.125f);
}

TEST_F(AdapterTest, WNearZeroNeverDividesByZero) {
    const Matrix4 m = SwizzleMatrix();
    A().viewProjection = &m;
    TLVertex in[1] = {{1.0f, 0.0f, 1.0f, 0, 0, 0, 0, 0}};
    TLVertex out[1] = {};
    for (int fog = 0; fog < 2; ++fog) {
        A().EnableFog(fog);
        A().TransformVertices(nullptr, out, 1, in, 0);
        EXPECT_TRUE(std::isfinite(out[0].x));
        EXPECT_FLOAT_EQ(out[0].rhw, -1.0f);
    }
}

struct FogCase {
    float w;
    uint32_t specular;
};

class AdapterFogTest : public AdapterTest, public ::testing::WithParamInterface<FogCase> {};

TEST_P(AdapterFogTest, FogFactorInTheSpecularAlpha) {
    const Matrix4 m = SwizzleMatrix();
    A().viewProjection = &m;
    // The range is 255 long, so one unit of distance is exactly one step of fog, and the expected
    // values can be worked out by hand.
    A().SetFogRange(10.0f, 265.0f);
    EXPECT_FLOAT_EQ(A().fogScale, 1.0f);
    A().EnableFog(1);
    TLVertex in[1] = {{0.0f, GetParam().w, 0.0f, 0, 0, 0, 0, 0}};
    TLVertex out[1] = {};
    EnterFastFpu();
    A().TransformVertices(nullptr, out, 1, in, 0);
    LeaveFastFpu();
    EXPECT_EQ(out[0].specular, GetParam().specular) << GetParam().w;
}

// The alpha is 255 less the distance past the start, held between 0 and 255: 11 gives 254, and 5
// stays at 255. 137.5 gives 127.5, which is cut to 127. 1.0e30 checks that a huge distance is
// limited to full fog.
INSTANTIATE_TEST_SUITE_P(Fog, AdapterFogTest,
                         ::testing::Values(FogCase{10.0f, 0xFF000000u}, FogCase{5.0f, 0xFF000000u},
                                           FogCase{137.5f, 127u << 24}, FogCase{265.0f, 0u},
                                           FogCase{1.0e30f, 0u}, FogCase{11.0f, 254u << 24}));

TEST_F(AdapterTest, EmptyFogRangeIsAWallNotADivisionByZero) {
    const Matrix4 m = SwizzleMatrix();
    A().viewProjection = &m;
    // Start and end are equal, so the plain formula would divide by zero. The scale has to stay
    // finite yet steep enough that one unit short of 50 is clear and one unit past it is fully
    // fogged.
    A().SetFogRange(50.0f, 50.0f);
    EXPECT_TRUE(std::isfinite(A().fogScale));
    A().EnableFog(1);
    TLVertex in[2] = {{0.0f, 49.0f, 0.0f, 0, 0, 0, 0, 0}, {0.0f, 51.0f, 0.0f, 0, 0, 0, 0, 0}};
    TLVertex out[2] = {};
    A().TransformVertices(nullptr, out, 2, in, 0);
    EXPECT_EQ(out[0].specular, 0xFF000000u);
    EXPECT_EQ(out[1].specular, 0u);
}

TEST_F(AdapterTest, CoincidentVerticesShareTheFirstOnesResult) {
    const Matrix4 m = SwizzleMatrix();
    A().viewProjection = &m;
    TLVertex in[4] = {{2.0f, 4.0f, 1.0f, 0, 0, 0, 0.1f, 0.2f},
                      {9.0f, 9.0f, 9.0f, 0, 0, 0, 0.3f, 0.4f},
                      {5.0f, 5.0f, 5.0f, 0, 0, 0, 0.5f, 0.6f},
                      {7.0f, 7.0f, 7.0f, 0, 0, 0, 0.7f, 0.8f}};
    TLVertex out[4] = {};
    // A marker value that shows whether the transform wrote to a vertex the list does not name.
    out[3].x = 123.0f;
    // One group: vertex 0 with vertices 1 and 2 at its place; a bad offset is skipped.
    const int32_t list[] = {1, 0, 3, 32, 64, 33};
    // The list holds the number of groups, then for each group the byte offset of its first
    // vertex, the number of followers and their offsets. A vertex has 32 bytes, so 32 and 64 are
    // vertices 1 and 2, while 33 falls inside a vertex. Followers take over the position and rhw
    // but keep their own u and v.
    A().TransformVertexList(nullptr, out, 4, in, 0, list);
    EXPECT_FLOAT_EQ(out[1].x, 0.5f);
    EXPECT_FLOAT_EQ(out[2].rhw, 0.25f);
    EXPECT_FLOAT_EQ(out[1].u, 0.3f);
    EXPECT_FLOAT_EQ(out[2].v, 0.6f);
    EXPECT_FLOAT_EQ(out[3].x, 123.0f);  // not in the list: left alone
    EXPECT_EQ(out[3].diffuse, 0xFFFFFFFFu);  // but coloured with the rest
}

TEST_F(AdapterTest, BeginRenderSetsTheFixedStates) {
    // Fog is switched on first, so that the check below proves BeginRender turns it off both on
    // the device and in the adapter.
    A().EnableFog(1);
    device_.ClearLog();
    ASSERT_EQ(BeginRender(), 0);
    EXPECT_TRUE(Sent(RS_SHADEMODE, 2));
    EXPECT_TRUE(Sent(RS_DITHERENABLE, 1));
    EXPECT_TRUE(Sent(RS_FILLMODE, 3));
    EXPECT_TRUE(Sent(RS_TEXTUREMAPBLEND, 2));
    EXPECT_TRUE(Sent(RS_TEXTUREMAG, 2));
    EXPECT_TRUE(Sent(RS_TEXTUREMIN, 6));
    EXPECT_TRUE(Sent(RS_TEXTUREADDRESS, 1));
    EXPECT_TRUE(Sent(RS_TEXTUREPERSPECTIVE, 1));
    EXPECT_TRUE(Sent(RS_ZENABLE, 1));
    EXPECT_TRUE(Sent(RS_ZWRITEENABLE, 1));
    EXPECT_TRUE(Sent(RS_ZFUNC, CMP_LESS));
    EXPECT_TRUE(Sent(RS_FOGENABLE, 0));
    EXPECT_EQ(A().fogEnabled, 0);
    EXPECT_EQ(device_.Count("Clear"), 1);
    EndRender();
}

struct FilterCase {
    int32_t bilinear, trilinear, mips;
    int64_t mag, min;
};

class AdapterFilterTest : public AdapterTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(AdapterFilterTest, FiltersFollowTheSettings) {
    Config.bilinearFiltering = GetParam().bilinear;
    Config.trilinearFiltering = GetParam().trilinear;
    Config.mipMapping = GetParam().mips;
    device_.ClearLog();
    ASSERT_EQ(BeginRender(), 0);
    EXPECT_TRUE(Sent(RS_TEXTUREMAG, GetParam().mag));
    EXPECT_TRUE(Sent(RS_TEXTUREMIN, GetParam().min));
}

// Magnifying depends on bilinear alone: 2 with it, 1 without. For minifying, trilinear makes a
// difference only when mip maps are on: 6 against 4 with them, but plain 2 without.
INSTANTIATE_TEST_SUITE_P(Filters, AdapterFilterTest,
                         ::testing::Values(FilterCase{1, 1, 1, 2, 6}, FilterCase{1, 0, 1, 2, 4},
                                           FilterCase{1, 1, 0, 2, 2}, FilterCase{0, 1, 1, 1, 3},
                                           FilterCase{0, 0, 0, 1, 1}));

TEST_F(AdapterTest, BeginRenderFailsOnALostDisplay) {
    device_.SetLostSwitch(true);
    EXPECT_EQ(BeginRender(), -1);
    // The switch is turned back so that the tear-down meets a working display.
    device_.SetLostSwitch(false);
}

TEST_F(AdapterTest, SetRenderCameraWithoutACameraStillGivesAScreenMatrix) {
    // The context is zeroed, so it has no camera, and SetRenderCamera has to supply a matrix by
    // itself.
    RenderContext context{};
    SetRenderCamera(&context);
    ASSERT_NE(context.screenMatrix, nullptr);
    EXPECT_EQ(A().viewProjection, context.screenMatrix);
    // A point ten ahead lands in the middle of the 640 x 480 view.
    TLVertex in[1] = {{0.0f, 10.0f, 0.0f, 0, 0, 0, 0, 0}};
    TLVertex out[1] = {};
    A().TransformVertices(nullptr, out, 1, in, 0);
    EXPECT_NEAR(out[0].x, 320.0f, 1e-3);
    EXPECT_NEAR(out[0].y, 240.0f, 1e-3);
    // The depth fits a near plane at 1 and a far plane at 2000: far * (y - near) / ((far - near) *
    // y) with y = 10, about 0.9005.
    EXPECT_NEAR(out[0].z, 9.0f * 2000.0f / (1999.0f * 10.0f), 1e-5);
}

// ---- Screenshots -------------------------------------------------------------------

class ScreenshotFolder : public AdapterTest {
protected:
    // The process id and the test name keep the folders of parallel runs apart. A leftover folder
    // is removed first because create_directory returns false when the folder already exists.
    void SetUp() override {
        AdapterTest::SetUp();
        folder_ = (std::filesystem::temp_directory_path() /
                   ("trelk_grabs_" + std::to_string(os::ProcessId()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                      .string();
        std::filesystem::remove_all(folder_);
        ASSERT_TRUE(std::filesystem::create_directory(folder_));
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        AdapterTest::TearDown();
    }
    // The stream is a temporary, so the file is closed and on disk when the call returns.
    void Touch(const std::string& name) { std::ofstream(folder_ + "/" + name) << "x"; }
    std::string folder_;
};

TEST(Screenshot, NamesAndHeader) {
    EXPECT_EQ(ScreenshotFileName(0), "PIC0000.BMP");
    EXPECT_EQ(ScreenshotFileName(42), "PIC0042.BMP");
    EXPECT_EQ(ScreenshotFileName(9999), "PIC9999.BMP");
    std::vector<uint32_t> pixels(640 * 480, 0xFF0A0B0Cu);
    pixels[0] = 0xFF112233u;  // top left: the last row of the file
    const auto bmp = EncodeScreenshotBmp(pixels.data(), 640, 480);
    // 54 bytes of header and 480 rows of 640 * 3 = 1920 bytes: 54 + 921600.
    ASSERT_EQ(bmp.size(), 921654u);
    // Sizes are little-endian: 36 10 0E 00 is 921654, the whole file, and 00 10 0E 00 at the end
    // is 921600, the pixels alone. 80 02 is 640 and E0 01 is 480.
    const uint8_t header[] = {'B', 'M', 0x36, 0x10, 0x0E, 0x00, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                              0x80, 0x02, 0, 0, 0xE0, 0x01, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0x00, 0x10, 0x0E, 0x00};
    for (size_t i = 0; i < sizeof header; ++i) EXPECT_EQ(bmp[i], header[i]) << i;
    for (size_t i = 38; i < 54; ++i) EXPECT_EQ(bmp[i], 0) << i;
    const size_t lastRow = 54 + 479 * 1920;
    // Rows are stored bottom up and each pixel as blue, green, red, so 0x112233 comes out as 33 22
    // 11. The alpha byte is dropped.
    EXPECT_EQ(bmp[lastRow], 0x33);
    EXPECT_EQ(bmp[lastRow + 1], 0x22);
    EXPECT_EQ(bmp[lastRow + 2], 0x11);
    EXPECT_EQ(bmp[54], 0x0C);
    // Rows pad to four bytes.
    const uint32_t three[3] = {0, 0, 0};
    // Three pixels take 9 bytes, padded to 12.
    EXPECT_EQ(EncodeScreenshotBmp(three, 3, 1).size(), 54u + 12u);
}

TEST_F(ScreenshotFolder, CountsUpToTheFirstFreeName) {
    Touch("PIC0000.BMP");
    Touch("PIC0001.BMP");
    const std::vector<uint8_t> bytes(10, 1);
    EXPECT_EQ(WriteScreenshotFile(folder_, bytes), 2);
    EXPECT_EQ(std::filesystem::file_size(folder_ + "/PIC0002.BMP"), 10u);
    EXPECT_EQ(WriteScreenshotFile(folder_, bytes), 3);
    // A missing folder is not created; the write just fails.
    EXPECT_EQ(WriteScreenshotFile(folder_ + "/missing", bytes), -1);
}

TEST_F(ScreenshotFolder, AllNamesTakenWritesNothing) {
    // Fills all 10000 names that fit four digits, so the search has to end and not go on to a
    // fifth digit.
    for (int32_t i = 0; i <= 9999; ++i) Touch(ScreenshotFileName(i));
    EXPECT_EQ(WriteScreenshotFile(folder_, std::vector<uint8_t>(4, 0)), -1);
}

TEST_F(ScreenshotFolder, EndRenderWritesTheGamesFrameWithoutMovingTheCurrentFolder) {
    std::snprintf(GrabsFolder, sizeof GrabsFolder, "%s/", folder_.c_str());
    GrabsFolderOk = 1;
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_EQ(BeginRender(), 0);
    // Takes the place of drawing: it fills the view with a colour whose bytes all differ, so a
    // wrong channel order would show in the file.
    device_.Clear(os::Rect{0, 0, 640, 480}, os::kClearTarget, 0xFF203040u, 1.0f);
    ScreenshotRequested = 1;
    EndRender();
    EXPECT_EQ(ScreenshotRequested, 0);
    EXPECT_EQ(std::filesystem::current_path(), before);
    const std::string path = folder_ + "/PIC0000.BMP";
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 921654u);
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The first pixel follows the 54-byte header: blue 0x40 at 54, green at 55, red 0x20 at 56.
    EXPECT_EQ(static_cast<uint8_t>(bytes[54]), 0x40);
    EXPECT_EQ(static_cast<uint8_t>(bytes[56]), 0x20);
    // Both globals outlive the test, and the folder they name is removed in TearDown.
    GrabsFolderOk = 0;
    GrabsFolder[0] = '\0';
}

}  // namespace

#include "render/QuadBatcher.h"

namespace {

// Built on RendererTest and not on AdapterTest, because StartDisplay does the starting itself. A
// test that only needs a running renderer calls Start on its own.
class DisplayGlueTest : public RendererTest {};

TEST_F(DisplayGlueTest, StartDisplayHandsTheAdapterToTheEngine) {
    AppState.window = &window_;
    std::memset(AppState.displayDriver, 0, 16);
    std::memcpy(AppState.displayDevice, os::kHardwareDeviceGuid.bytes.data(), 16);
    ASSERT_EQ(StartDisplay(), 0);
    EXPECT_EQ(gDisplayGlue.viewWidth, 640);
    EXPECT_EQ(QuadBatch.adapter, &gRenderDeviceAdapter);
    EXPECT_EQ(QuadBatch.screenWidth, 640);
    // A new size has to reach both the glue's view and the quad batch, which keeps its own copy of
    // the screen size.
    EXPECT_EQ(ResizeDisplay(800, 600), 0);
    EXPECT_EQ(gDisplayGlue.viewHeight, 600);
    EXPECT_EQ(QuadBatch.screenHeight, 600);
    MoveDisplay(10, 20);
    EXPECT_EQ(gRenderState.windowX, 10);
    EXPECT_EQ(StopDisplay(), 0);
    // The window belongs to the fixture, so the global must not go on pointing at it after the
    // test.
    AppState.window = nullptr;
}

TEST_F(DisplayGlueTest, StartDisplayReportsAFailedStart) {
    AppState.window = &window_;
    std::memset(AppState.displayDevice, 0x77, 16);  // no such device
    // Creating the device is made to fail as well, so the start cannot succeed by falling back to
    // another device.
    device_.failures["CreateDevice3D"] = os::kRenderFail;
    EXPECT_NE(StartDisplay(), 0);
    EXPECT_EQ(gRenderState.device, nullptr);
    AppState.window = nullptr;
}

TEST_F(DisplayGlueTest, CoincidentVerticesTakeTheFogToo) {
    ASSERT_EQ(Start(), 0);
    const Matrix4 m = SwizzleMatrix();
    gRenderDeviceAdapter.viewProjection = &m;
    gRenderDeviceAdapter.SetFogRange(10.0f, 265.0f);
    gRenderDeviceAdapter.EnableFog(1);
    TLVertex in[2] = {{0.0f, 137.5f, 0.0f, 0, 0, 0, 0, 0}, {5.0f, 5.0f, 5.0f, 0, 0, 0, 0, 0}};
    TLVertex out[2] = {};
    // One group: the vertex at offset 0 with one follower at offset 32.
    const int32_t list[] = {1, 0, 1, 32};
    EnterFastFpu();
    gRenderDeviceAdapter.TransformVertexList(nullptr, out, 2, in, 0, list);
    LeaveFastFpu();
    // At its own place the follower would have w = 5, nearer than the fog start, and so no fog.
    // The 127 can only come from the first vertex: 255 - 127.5, cut to a whole number.
    EXPECT_EQ(out[1].specular, 127u << 24);
    EXPECT_FLOAT_EQ(out[1].rhw, out[0].rhw);
}

}  // namespace
