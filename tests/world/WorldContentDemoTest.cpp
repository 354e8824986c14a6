// The demo track's fences, moving objects, pickups and water as the world
// loader gives them, and pictures of them on the GL device (kept in the
// screenshot folder for a look).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/DisplayScope.h"
#include "tests/world/TerrainTestSupport.h"
#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "tools/gendemo/DemoWorldContent.h"
#include "world/Camera.h"
#include "world/DynamicObjects.h"
#include "world/Fences.h"
#include "world/Fog.h"
#include "world/ObjectManager.h"
#include "world/Water.h"
#include "world/WorldList.h"
#include "world/WorldObjects.h"

namespace {

// Built on the first call and kept for the rest of the run, so each Scene writes the same bytes
// without generating the track again.
const std::vector<uint8_t>& DemoWorld() {
    static const std::vector<uint8_t> bytes = tools::BuildDemoTrackWorld();
    return bytes;
}

// The object manager, a camera and the demo track loaded through the world list.
struct Scene {
    // Each step returns early on failure and leaves loaded false, so a test has to check loaded
    // before it reads any world data. The objects flag and the camera pointer record how far setup
    // got, and the destructor goes by them.
    Scene() {
        BuildMathTables();
        if (InitObjectManager(0, 8, 8, 2, -2500, -2500, -500, 2700, 2700, 1500) != 0) return;
        objects = true;
        SetViewportSize(640, 480);
        if (CreateCamera(&camera, "Main Camera", nullptr) != 0) return;
        SetActiveCamera(camera);
        // mkdtemp writes the folder's final name over the X's, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/democontentXXXXXX";
        folder = mkdtemp(name) ? name : "/tmp";
        const std::string path = folder + "/" + tools::kDemoTrackFileName;
        if (!tools::WriteFileBytes(path, DemoWorld())) return;
        FreeWorldList();
        WorldListEntry entry;
        entry.fileName = path;
        entry.trackId = tools::kDemoTrackId;
        AddWorldListEntry(entry);
        loaded = LoadWorld(path.c_str(), &gRenderDeviceAdapter, nullptr) == 0;
    }
    // Takes things down in reverse: the world and its list first, then the camera, and the object
    // manager last. The folder is deleted only if it is the scene's own; when mkdtemp failed,
    // folder is the shared /tmp, which must stay.
    ~Scene() {
        UnloadWorld();
        FreeWorldList();
        if (camera) DestroyCamera(camera);
        if (objects) ShutdownObjectManager();
        if (!folder.empty() && folder != "/tmp") std::filesystem::remove_all(folder);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    bool objects = false, loaded = false;
    CameraObject* camera = nullptr;
    std::string folder;
};

// Gives a point beside the riding line. The direction comes from a second sample slightly further
// round the loop, and turning it a quarter left gives the sideways unit vector: heading along +x,
// (1, 0) becomes (0, 1), so side 12 adds 12 to y and a negative side lies to the right. The height
// is read at the shifted point, so up counts from the ground there and the terrain must already be
// loaded.
Vec3 LinePoint(float distance, float side = 0.0f, float up = 0.0f) {
    const float s = tools::DemoLineAt(distance);
    float x, y, ax, ay;
    tools::DemoTrackCentre(s, &x, &y);
    tools::DemoTrackCentre(s + 0.0005f, &ax, &ay);
    const float len = std::hypot(ax - x, ay - y);
    const float nx = -(ay - y) / len, ny = (ax - x) / len;
    const float px = x + nx * side, py = y + ny * side;
    return {px, py, GetTerrainHeight(px, py) + up};
}

// Shoelace sum: positive for corners listed counter-clockwise in x and y, negative for clockwise.
// The square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2 and gives 1. The modulo joins the
// last corner to the first.
double SignedArea(const WaterPolygon& p) {
    double a = 0.0;
    for (size_t k = 0; k < p.vertices.size(); ++k) {
        const Vec3& u = p.vertices[k];
        const Vec3& v = p.vertices[(k + 1) % p.vertices.size()];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return a / 2.0;
}

class WorldContentDemoTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(Start(), 0);
    }
};

TEST_F(WorldContentDemoTest, TheTrackHasItsFencesMoversPickupsAndWater) {
    Scene scene;
    ASSERT_TRUE(scene.loaded);
    // Fences: two tapes round the loop, the start tape, two rails, the mesh.
    ASSERT_EQ(Fences.fences.size(), 6u);
    // Fatal, because entries 0 to 3 are indexed just below.
    ASSERT_EQ(Fences.materials.size(), 5u);
    EXPECT_EQ(Fences.textures.size(), 5u);
    EXPECT_EQ(Fences.materials[0].strength, 8.0f);
    EXPECT_EQ(Fences.materials[1].strength, 30.0f);
    EXPECT_EQ(Fences.materials[2].sound, "TapeSnap.wav");
    EXPECT_EQ(Fences.materials[3].sound, "None");
    for (int k : {0, 1}) {
        // One material entry per segment: at 8 units each, 701 to 999 entries put the tape's
        // length between about 5600 and 8000 units.
        const size_t m = Fences.fences[static_cast<size_t>(k)].materials.size();
        EXPECT_GT(m, 700u) << "8-unit segments round the loop";
        EXPECT_LT(m, 1000u);
        EXPECT_FLOAT_EQ(Fences.fences[static_cast<size_t>(k)].height, 1.2f);
    }
    // The start tape runs across the line 60 past the start.
    const Fence& startTape = Fences.fences[2];
    Vec3 a{}, b{};
    // Parameters 0 and 1 are the two ends of the curve. Their midpoint has to lie on the line, and
    // the distance between them shows that the tape spans its full width.
    SampleSpline(startTape.curve, 0.0f, &a);
    SampleSpline(startTape.curve, 1.0f, &b);
    const Vec3 at = LinePoint(tools::kDemoStartTapeDistance);
    EXPECT_NEAR((a.x + b.x) / 2, at.x, 1.0f);
    EXPECT_NEAR((a.y + b.y) / 2, at.y, 1.0f);
    EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 60.0f, 1.0f);
    // Three movers, two marshals, six stars; the lift stays a world object.
    EXPECT_EQ(DynamicObjects.states.size(), 11u);
    SceneObject* o = nullptr;
    EXPECT_EQ(FindSceneObject("obj1389", &o), 0) << "the plane";
    // The plane is found as a scene object, so the world object lookup must answer -1 for it,
    // while the lift still has an index there.
    EXPECT_EQ(FindWorldObject(tools::kDemoPlaneId), -1);
    EXPECT_GE(FindWorldObject(tools::kDemoLiftId), 0);
    int pickups = 0;
    for (const DynamicObjectState* s : DynamicObjects.states) {
        if (s->record->kind == DYNAMIC_PICKUP) {
            ++pickups;
            EXPECT_EQ(s->spheres.size(), 1u) << "a star without a sphere can never be taken";
        }
    }
    EXPECT_EQ(pickups, 6);
    // Water: the pond at its level over the basin, the ford listed clockwise.
    ASSERT_EQ(Water.areas.size(), 2u);
    EXPECT_EQ(Water.textures.size(), 4u);
    EXPECT_EQ(Water.polygons[0].vertices.size(), 12u);
    EXPECT_GT(SignedArea(Water.polygons[0]), 0.0);
    EXPECT_LT(SignedArea(Water.polygons[1]), 0.0);
    // The clockwise outline must still be cut into triangles.
    EXPECT_EQ(Water.areas[1].triangles.size(), 6u);
    float cx, cy, h = 0;
    tools::DemoPondCentre(&cx, &cy);
    // The lookup returns 1 over water and fills in the height; 200 units to the side it must
    // return 0.
    ASSERT_EQ(GetWaterHeight(cx, cy, &h), 1);
    EXPECT_FLOAT_EQ(h, tools::DemoPondLevel());
    EXPECT_LT(GetTerrainHeight(cx, cy), h - 2.0f) << "the basin lies under the water";
    EXPECT_EQ(GetWaterHeight(cx + 200.0f, cy, &h), 0);
}

// ---- Pictures on the GL device --------------------------------------------------------

std::vector<uint32_t> Picture(const Scene& scene, Vec3 eye, Vec3 target) {
    // Starts zeroed, so a frame that cannot begin comes back as an all-black picture.
    std::vector<uint32_t> pixels(640 * 480);
    // The camera is aimed before SetRenderCamera, so that the context is set up from the new view.
    PointCameraAt(scene.camera, eye, target);
    RenderContext context{};
    context.adapter = &gRenderDeviceAdapter;
    SetRenderCamera(&context);
    if (BeginRender() != 0) return pixels;
    // The background takes the fog colour, with the alpha byte forced to full.
    gRenderState.device->Clear(os::Rect{0, 0, 640, 480}, os::kClearTarget, 0xFF000000u | FogSettings.colour, 1.0f);
    RenderWorld(&context);
    // The moving objects are scene objects, so they get a draw call of their own after the world.
    DrawSceneObjects(&context);
    EndRender();
    gRenderState.device->ReadColour(os::Rect{0, 0, 640, 480}, pixels.data());
    return pixels;
}

void Save(const std::string& name, const std::vector<uint32_t>& pixels) {
    const char* dir = std::getenv("TRELK_SCREENSHOT_DIR");
    const std::string out = dir ? dir : "world-screens";
    std::filesystem::create_directories(out);
    // Drops the top byte and stores red, green, blue: 0x00112233 becomes 11, 22, 33. The size is
    // fixed at 640 by 480, so the input must hold exactly that many pixels.
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    EXPECT_TRUE(tools::WriteBmpFile(out + "/" + name + ".bmp", tools::BmpFromRgb24(640, 480, rgb)));
}

// Counts pixels whose whole word differs; b must be at least as long as a.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// Where a world point lands on the screen of the last picture's view.
void Project(Vec3 p, int* x, int* y) {
    // Uses the view left by the latest Picture call, so call it before another view is set.
    // Results are clamped to the screen, so a point outside it gives an edge pixel and not an
    // index beyond the buffer.
    const TLVertex in{p.x, p.y, p.z, 1, 0, 0, 0, 0};
    TLVertex out{};
    gRenderDeviceAdapter.TransformVertices(nullptr, &out, 1, &in, TRANSFORM_KEEP_DIFFUSE);
    *x = std::clamp(static_cast<int>(out.x), 0, 639);
    *y = std::clamp(static_cast<int>(out.y), 0, 479);
}

TEST(WorldContentDemoGl, TapesRailsAndMeshBesideTheLine) {
    // Declared before the scene, so it is destroyed after it and the world is unloaded while the
    // display still exists.
    testsupport::GlDisplay display;
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    Scene scene;
    ASSERT_TRUE(scene.loaded);
    const Vec3 eye = LinePoint(25.0f, -12.0f, 3.0f);
    const std::vector<uint32_t> start = Picture(scene, eye, LinePoint(tools::kDemoStartTapeDistance, 0.0f, 1.0f));
    Save("content-start-tape", start);
    // The tape's red stripes where the start tape crosses the line.
    int x = 0, y = 0;
    Project(LinePoint(tools::kDemoStartTapeDistance, 0.0f, 1.05f), &x, &y);
    int red = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -30; dx <= 30; ++dx) {
            // The window is 7 rows by 61 columns round the projected point; clamping repeats edge
            // pixels when it hangs over the border.
            const uint32_t c = start[static_cast<size_t>(std::clamp(y + dy, 0, 479)) * 640 + static_cast<size_t>(std::clamp(x + dx, 0, 639))];
            // Red above 150 with green below 90 counts, so 0x00C83020 (200, 48) does and a white
            // stripe does not.
            red += ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 90;
        }
    EXPECT_GT(red, 10) << "red tape at " << x << "," << y;
    // The rails along the start straight, outside the tapes.
    Save("content-rails", Picture(scene, LinePoint(-70.0f, 10.0f, 3.0f), LinePoint(-20.0f, 34.0f, 0.5f)));
    // The safety mesh round the tightest turn, seen from the line.
    const Fence& mesh = Fences.fences[5];
    Vec3 m0{}, m1{};
    SampleSpline(mesh.curve, 0.3f, &m0);
    SampleSpline(mesh.curve, 0.7f, &m1);
    // Halfway between two points on the fence, 1 above the ground; on a bent fence this lies on
    // the chord, inside the curve.
    const Vec3 mid{(m0.x + m1.x) / 2, (m0.y + m1.y) / 2, GetTerrainHeight((m0.x + m1.x) / 2, (m0.y + m1.y) / 2) + 1.0f};
    float cx = 0, cy = 0;
    float best = 1e9f;
    // Finds the nearest of 400 samples round the loop, which is where the line passes the mesh.
    for (int i = 0; i < 400; ++i) {
        float lx, ly;
        tools::DemoTrackCentre(i / 400.0f, &lx, &ly);
        const float d = std::hypot(lx - mid.x, ly - mid.y);
        if (d < best) best = d, cx = lx, cy = ly;
    }
    // The eye stands 40% of the way from the line to the mesh: with 20 units between them, 8 out
    // from the line and 12 short of the mesh. Its height is 4 above the ground at the line, not at
    // the eye.
    const Vec3 from{cx + (mid.x - cx) * 0.4f, cy + (mid.y - cy) * 0.4f, GetTerrainHeight(cx, cy) + 4.0f};
    Save("content-safety-mesh", Picture(scene, from, mid));
}

TEST(WorldContentDemoGl, TheTractorMovesAndThePondRipples) {
    testsupport::GlDisplay display;
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    Scene scene;
    ASSERT_TRUE(scene.loaded);
    SceneObject* tractor = nullptr;
    ASSERT_EQ(FindSceneObject("obj138A", &tractor), 0);
    // One step runs before t0 is read, so whatever it does to the position is not counted as
    // distance travelled.
    UpdateSceneObjects(10);
    const Vec3 t0 = tractor->body.position;
    // Eye and target are fixed from t0 and used for both pictures, so the tractor moves through a
    // still view.
    const Vec3 eye{t0.x + 12.0f, t0.y - 30.0f, t0.z + 9.0f};
    const Vec3 look{t0.x + 12.0f, t0.y, t0.z + 1.0f};
    const std::vector<uint32_t> first = Picture(scene, eye, look);
    // 300 steps of 10 ms make 3 s, or 18 units at 6 a second; the check asks for more than 10
    // between the end points.
    for (int i = 0; i < 300; ++i) UpdateSceneObjects(10);
    const Vec3 t1 = tractor->body.position;
    const std::vector<uint32_t> later = Picture(scene, eye, look);
    Save("content-tractor-0s", first);
    Save("content-tractor-3s", later);
    EXPECT_GT(std::hypot(t1.x - t0.x, t1.y - t0.y), 10.0f) << "6 units a second for 3 s";
    EXPECT_GT(Differing(first, later), 500);

    float cx, cy;
    tools::DemoPondCentre(&cx, &cy);
    const float level = tools::DemoPondLevel();
    const Vec3 pondEye{cx - 35.0f, cy - 35.0f, level + 20.0f};
    const Vec3 pond{cx, cy, level};
    const std::vector<uint32_t> p0 = Picture(scene, pondEye, pond);
    int px = 0, py = 0;
    Project(pond, &px, &py);
    // Only the world's animation advances here; the scene objects are not stepped, so they add
    // nothing to the difference between the two pictures.
    AnimateWorld(200);
    const std::vector<uint32_t> p1 = Picture(scene, pondEye, pond);
    Save("content-pond-a", p0);
    Save("content-pond-b", p1);
    const uint32_t c = p0[static_cast<size_t>(py) * 640 + static_cast<size_t>(px)];
    EXPECT_GT(c & 0xFF, (c >> 16) & 0xFF) << "blue water at " << px << "," << py << ": " << std::hex << c;
    EXPECT_GT(Differing(p0, p1), 200) << "the ripples moved on";
}

}  // namespace
