/*
 * Checks the camera code against live scene objects: projection, choice of the active camera,
 * field of view, contacts, frustum planes, ground rectangle and near-plane corners. The fixture
 * starts an object manager for each test, resets the shared Cameras state and hands out cameras
 * through Make, which records them for teardown. Tests of the view place the camera's scene
 * object, call UpdateViewMatrix to fill a RenderContext, then read that context or send points
 * through the matrices with Apply. View space has x to the right, y forward and z up, so depth
 * lands in y.
 */
#include "world/Camera.h"

#include "tests/support/ModuleScope.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "render/RenderContext.h"
#include "world/SceneNode.h"

namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildMathTables();
        objects.emplace();
        ASSERT_TRUE(objects->Started());
        // Cameras is global and outlives a test, so what the last test left is put back by hand.
        // The expected numbers below rest on 640 by 480; the field of view test ends at 800 by 600
        // and would otherwise upset the next one.
        SetActiveCamera(nullptr);
        Cameras.lastCreated = nullptr;
        SetViewportSize(640, 480);
    }
    void TearDown() override {
        // The cameras go before the manager because each one has a scene object in it. The plain
        // DestroyCamera is called here, since Destroy would erase from the list being walked.
        for (CameraObject* c : made) DestroyCamera(c);
        made.clear();
        objects.reset();
    }
    // Optional so that the manager can start after the math tables are built and end after the
    // cameras are destroyed.
    std::optional<testsupport::ObjectManagerScope> objects;
    // The fixture keeps ownership of the returned camera. A failed creation is reported but does
    // not stop the test.
    CameraObject* Make(const char* name) {
        CameraObject* c = nullptr;
        EXPECT_EQ(CreateCamera(&c, name, nullptr), 0);
        made.push_back(c);
        return c;
    }
    // Takes the camera off the list too, or TearDown would destroy it a second time.
    void Destroy(CameraObject* c) {
        DestroyCamera(c);
        std::erase(made, c);
    }
    std::vector<CameraObject*> made;
};

// Leaves w undivided, so callers that want screen coordinates divide by it themselves.
Vec4 Apply(const Matrix4& m, Vec4 v) {
    Vec4 out;
    TransformVec4(&m, &v, &out);
    return out;
}

TEST_F(CameraTest, ProjectionAt640x480) {
    CameraObject* cam = Make("Menu Camera");
    // SetUp left no active camera, so the first one made takes the place by itself.
    EXPECT_EQ(Cameras.active, cam);
    EXPECT_EQ(cam->active, 1);
    // With a 90 degree field the x factor is 1 / tan(45) = 1, and z gets the same factor times 640
    // / 480. Near 1 and far 2000 give the depth terms 2000 / 1999 and its negative. The 1 in m[7]
    // copies the forward distance into w, which makes the later division the perspective one.
    EXPECT_FLOAT_EQ(Cameras.projection.m[0], 1.0f);
    EXPECT_FLOAT_EQ(Cameras.projection.m[10], 4.0f / 3.0f);
    EXPECT_EQ(Cameras.projection.m[7], 1.0f);
    EXPECT_FLOAT_EQ(Cameras.projection.m[5], 2000.0f / 1999.0f);
    EXPECT_FLOAT_EQ(Cameras.projection.m[13], -2000.0f / 1999.0f);

    const Vec4 s = Apply(Cameras.projectionViewport, {0, 10, 0, 1});
    EXPECT_FLOAT_EQ(s.x / s.w, 320.0f);
    EXPECT_FLOAT_EQ(s.z / s.w, 240.0f);
    EXPECT_FLOAT_EQ(s.y / s.w, (10.0f - 1.0f) * 2000.0f / (1999.0f * 10.0f));
    // Near and far planes map to depth 0 and 1; x and z share one scale.
    const Vec4 nearP = Apply(Cameras.projectionViewport, {0, 1, 0, 1});
    const Vec4 farP = Apply(Cameras.projectionViewport, {0, 2000, 0, 1});
    EXPECT_NEAR(nearP.y / nearP.w, 0.0f, 1e-6f);
    EXPECT_NEAR(farP.y / farP.w, 1.0f, 1e-6f);
    // At distance 10 the view reaches 10 to the side and 7.5 up, so this is its top right corner.
    // Screen z grows downwards, hence 640 and 0.
    const Vec4 corner = Apply(Cameras.projectionViewport, {10, 10, 7.5f, 1});
    EXPECT_FLOAT_EQ(corner.x / corner.w, 640.0f);
    EXPECT_FLOAT_EQ(corner.z / corner.w, 0.0f);
}

TEST_F(CameraTest, ActiveCameraRules) {
    CameraObject* first = Make("first");
    CameraObject* second = Make("second");
    // A new camera does not push out one that is already active; it only becomes lastCreated.
    EXPECT_EQ(Cameras.active, first);
    EXPECT_EQ(second->active, 0);
    EXPECT_EQ(Cameras.lastCreated, second);
    // The call returns the camera it replaces and keeps both active flags in step, also when null
    // switches the view off.
    EXPECT_EQ(SetActiveCamera(second), first);
    EXPECT_EQ(first->active, 0);
    EXPECT_EQ(second->active, 1);
    EXPECT_EQ(SetActiveCamera(nullptr), second);
    EXPECT_EQ(second->active, 0);
    EXPECT_EQ(Cameras.active, nullptr);
    EXPECT_EQ(SetActiveCamera(nullptr), nullptr);

    SetActiveCamera(first);
    // Destroying the active camera leaves none active, even though second still exists.
    Destroy(first);
    EXPECT_EQ(Cameras.active, nullptr);
    RenderContext ctx;
    // A pattern other than zero makes any write by the refused update show in the comparison.
    std::memset(&ctx, 0x5A, sizeof ctx);
    RenderContext before = ctx;
    EXPECT_EQ(UpdateViewMatrix(&ctx), CAMERA_NO_ACTIVE);
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0);
    Vec3 corners[4];
    EXPECT_EQ(ComputeNearPlaneCorners(&Cameras.camera, corners), CAMERA_NO_ACTIVE);

    Destroy(second);
    EXPECT_EQ(Cameras.lastCreated, nullptr);
    EXPECT_EQ(ObjectManager.count, 0u);
}

TEST_F(CameraTest, CameraObjectAndNames) {
    CameraObject* cam = Make("Main Camera");
    SceneObject* found = nullptr;
    EXPECT_EQ(FindSceneObject("main camera", &found), 0);
    EXPECT_EQ(found, cam->object);
    EXPECT_EQ(cam->object->body.sphereCount, 1u);
    EXPECT_EQ(cam->sphere.radius, 1.0f);
    EXPECT_EQ(cam->nearDistance, 1.0f);
    EXPECT_EQ(cam->farDistance, 2000.0f);
    // The angle is stored in radians, while SetCameraFov takes degrees.
    EXPECT_FLOAT_EQ(cam->fov, static_cast<float>(M_PI / 2));

    const std::string longName(40, 'c');
    CameraObject* other = Make(longName.c_str());
    EXPECT_EQ(std::string(other->object->name), std::string(31, 'c'));
}

TEST_F(CameraTest, FieldOfViewChanges) {
    CameraObject* cam = Make("cam");
    CameraObject* idle = Make("idle");
    Cameras.projection.m[0] = 99.0f; // marks whether the projection was rebuilt
    // 90 degrees is the angle the camera already has, so the call succeeds without a rebuild and
    // the mark of 99 stays. At 60 degrees the factor becomes 1 / tan(30) = 1.7320508.
    EXPECT_EQ(SetCameraFov(cam, 90.0f), 0);
    EXPECT_EQ(Cameras.projection.m[0], 99.0f);
    EXPECT_EQ(SetCameraFov(cam, 60.0f), 0);
    EXPECT_NEAR(Cameras.projection.m[0], 1.7320508f, 1e-5f);
    Cameras.projection.m[0] = 99.0f;
    EXPECT_EQ(SetCameraFov(idle, 30.0f), 0); // not active: nothing rebuilt
    EXPECT_EQ(Cameras.projection.m[0], 99.0f);
    EXPECT_EQ(SetCameraFov(nullptr, 30.0f), CAMERA_INVALID_ARGUMENT);

    EXPECT_EQ(SetViewportSize(800, 600), 0);
    // The viewport matrix holds half sizes: 800 / 2 and 600 / 2. A refused size leaves the earlier
    // one in place.
    EXPECT_EQ(Cameras.viewport.m[0], 400.0f);
    EXPECT_EQ(Cameras.viewport.m[14], 300.0f);
    EXPECT_EQ(SetViewportSize(0, 600), CAMERA_INVALID_ARGUMENT);
    EXPECT_EQ(Cameras.viewportWidth, 800);
}

TEST_F(CameraTest, CameraContactSetsTheFlag) {
    CameraObject* cam = Make("cam");
    CollisionSphere s = {{0, 0, 0}, {0, 0, 0}, 1.0f, 0};
    SceneObjectDesc desc{};
    desc.x = 1.5f;
    SceneObject* rock = nullptr;
    ASSERT_EQ(CreateSceneObject(&rock, &desc), 0);
    // The rock borrows this local sphere, so it has to be deleted before the test returns. Both
    // radii are 1 and the rock stands at x 1.5, closer than the 2 at which such spheres part.
    rock->body.spheres = &s;
    rock->body.sphereCount = 1;
    EXPECT_EQ(cam->contactFlag, 0);
    UpdateSceneObjects(10);
    EXPECT_EQ(cam->contactFlag, 1);
    DeleteSceneObject(rock);
}

// A camera at p turned by a heading: view-space points mapped to the world
// through its matrix must fall inside or outside each plane as expected.
TEST_F(CameraTest, FrustumPlanesInWorldSpace) {
    CameraObject* cam = Make("cam");
    Matrix4 turn;
    SetRotationMatrixZ(&turn, 0.6f);
    SetSceneObjectMatrix(cam->object, turn.m);
    // Set after the matrix, so the place does not depend on what the matrix call does with its
    // translation row.
    SetSceneObjectPosition(cam->object, 100, 50, 20);
    RenderContext ctx{};
    ASSERT_EQ(UpdateViewMatrix(&ctx), 0);
    // The context points into Cameras instead of holding copies, so a later update changes what
    // these pointers show.
    EXPECT_EQ(ctx.cameraMatrix, &Cameras.camera);
    EXPECT_EQ(ctx.screenMatrix, &Cameras.screen);
    EXPECT_FLOAT_EQ(ctx.position.x, 100.0f);
    // Elements 4 to 6 of the object's matrix are its forward row. The w of 0 marks a direction,
    // which translation must not move.
    EXPECT_FLOAT_EQ(ctx.viewDirection.x, turn.m[4]);
    EXPECT_EQ(ctx.viewDirection.w, 0.0f);
    EXPECT_EQ(ctx.viewportWidth, 640);
    EXPECT_EQ(ctx.farDistance, 2000.0f);
    EXPECT_NEAR(ctx.fovHorizontalHalfTan, 1.0f, 2e-3f);
    EXPECT_NEAR(ctx.fovVerticalHalfTan, 0.75f, 2e-3f);
    EXPECT_NEAR(ctx.fovVertical, 2.0f * std::atan(0.75f), 3e-3f);

    // Bit i stands for ctx.planes[i], so these constants must follow the order of the plane array.
    enum { L = 1, R = 2, T = 4, B = 8, N = 16, F = 32 };
    // At distance 10 the half width is 10 and the half height 7.5, so 9 and 6 are inside while 11
    // and 8 are out. A point behind the camera fails the four side planes and the near one, but
    // not the far one.
    const struct { Vec3 viewPoint; int outside; } cases[] = {
        {{0, 10, 0}, 0},
        {{-9, 10, 6}, 0},
        {{-11, 10, 0}, L},
        {{11, 10, 0}, R},
        {{0, 10, 8}, T},
        {{0, 10, -8}, B},
        {{0, 0.5f, 0}, N},
        {{0, 1999, 0}, 0},
        {{0, 2001, 0}, F},
        {{0, -10, 0}, L | R | T | B | N},
        {{-30, 10, 30}, L | T},
    };
    for (const auto& c : cases) {
        const Vec4 w = Apply(Cameras.camera, {c.viewPoint.x, c.viewPoint.y, c.viewPoint.z, 1});
        const Vec3 p = {w.x, w.y, w.z};
        int outside = 0;
        for (int i = 0; i < FRUSTUM_PLANE_COUNT; ++i)
            if (DotVec3(&ctx.planes[i].normal, &p) + ctx.planes[i].d < 0) outside |= 1 << i;
        EXPECT_EQ(outside, c.outside) << c.viewPoint.x << "," << c.viewPoint.y << "," << c.viewPoint.z;
    }

    // The screen matrix takes the same view-space point to the centre.
    const Vec4 ahead = Apply(Cameras.camera, {0, 10, 0, 1});
    const Vec4 s = Apply(*ctx.screenMatrix, ahead);
    EXPECT_NEAR(s.x / s.w, 320.0f, 1e-3f);
    EXPECT_NEAR(s.z / s.w, 240.0f, 1e-3f);
    const Vec4 v = Apply(*ctx.viewMatrix, ahead);
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_NEAR(v.y, 10.0f, 1e-4f);
}

TEST_F(CameraTest, GroundRectangleIsBoundedAndClamped) {
    CameraObject* cam = Make("cam");
    SetSceneObjectPosition(cam->object, 100, 200, 50);
    RenderContext ctx{};
    ASSERT_EQ(UpdateViewMatrix(&ctx), 0);
    // Looking along +y: x spans +-2000 around the camera, y from it to the far plane.
    EXPECT_NEAR(ctx.groundMinX, 100 - 2000, 5.0f);
    EXPECT_NEAR(ctx.groundMaxX, 100 + 2000, 5.0f);
    // The lower bound is the camera's own y, not the near plane at 201, so the eye counts as part
    // of the rectangle.
    EXPECT_FLOAT_EQ(ctx.groundMinY, 200.0f);
    EXPECT_NEAR(ctx.groundMaxY, 2200.0f, 0.01f);

    // Straight down (forward = -z, up = +y), far out: clamped to the limits.
    const float down[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    SetSceneObjectMatrix(cam->object, down);
    // Written straight to the field; the next update picks it up. The view then reaches 20000 to
    // each side in x and 15000 in y, enough to meet the limits.
    cam->farDistance = 20000.0f;
    ASSERT_EQ(UpdateViewMatrix(&ctx), 0);
    EXPECT_EQ(ctx.groundMinX, -10000.0f);
    EXPECT_EQ(ctx.groundMaxX, 15000.0f);
    EXPECT_EQ(ctx.groundMinY, -10000.0f);
    EXPECT_EQ(ctx.groundMaxY, 15000.0f);
}

TEST_F(CameraTest, NearPlaneCorners) {
    CameraObject* cam = Make("cam");
    SetSceneObjectPosition(cam->object, 10, 20, 30);
    RenderContext ctx{};
    ASSERT_EQ(UpdateViewMatrix(&ctx), 0);
    Vec3 c[4];
    ASSERT_EQ(ComputeNearPlaneCorners(&Cameras.camera, c), 0);
    const float a = 1.0f, b = 0.75f;
    // One unit ahead of y 20, with half width 1 and half height 0.75. The order is top left, top
    // right, bottom left, bottom right, which is not a walk around the edge.
    const Vec3 expected[4] = {{10 - a, 21, 30 + b}, {10 + a, 21, 30 + b}, {10 - a, 21, 30 - b}, {10 + a, 21, 30 - b}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c[i].x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(c[i].y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(c[i].z, expected[i].z, 1e-5f) << i;
    }
}

TEST_F(CameraTest, ObjectManagerGoneBeforeTheCamera) {
    CameraObject* cam = Make("cam");
    // The camera is still on the fixture's list here, and both the update and the destruction must
    // cope without a manager.
    ShutdownObjectManager();
    RenderContext ctx{};
    EXPECT_EQ(UpdateViewMatrix(&ctx), CAMERA_NO_ACTIVE);
    Destroy(cam);
    // Starts a manager again so that the scope reset in TearDown has one to end.
    ASSERT_EQ(InitObjectManager(0, 1, 1, 1, -4100, -4100, -2000, 8100, 8100, 7000), 0);
}

} // namespace

namespace {

TEST_F(CameraTest, PointCameraAtBuildsRightForwardUpRows) {
    struct Case {
        Vec3 position, target;
        float want[12];  // right, forward, up rows
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 10, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
        // Looking along +x with z up puts the right hand on -y.
        {{5, 5, 2}, {15, 5, 2}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
    };
    CameraObject* cam = Make("look");
    for (const Case& c : cases) {
        // One camera serves both cases, so the second call must replace the whole turn left by the
        // first.
        PointCameraAt(cam, c.position, c.target);
        const float* m = cam->object->node->localMatrix.m;
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[i], c.want[i], 1e-5f) << i;
        Vec3 at;
        ASSERT_EQ(GetSceneObjectPosition(cam->object, &at), 0);
        EXPECT_FLOAT_EQ(at.x, c.position.x);
        EXPECT_FLOAT_EQ(at.y, c.position.y);
        EXPECT_FLOAT_EQ(at.z, c.position.z);
    }
    PointCameraAt(nullptr, {0, 0, 0}, {1, 0, 0});  // refused quietly
}

}  // namespace
