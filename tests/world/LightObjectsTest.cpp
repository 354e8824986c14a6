/*
 * Checks that lights are held by named scene objects, so moving the object moves the light, and
 * that the race lights take their colours from TrackInfo. The fixture starts the object manager
 * before the light pool. TearDown frees the pool while the manager scope still exists, because
 * fixture members are destroyed after TearDown has run. Brightness is measured by lighting one
 * vertex through LitAt and comparing the packed colour.
 */
#include "world/LightObjects.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "render/DynamicLights.h"
#include "render/MeshModel.h"
#include "tests/support/ModuleScope.h"
#include "world/ObjectManager.h"
#include "world/RaceLights.h"
#include "world/SceneNode.h"
#include "world/TrackInfo.h"

namespace {

class LightObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildMathTables();
        objects.emplace();
        ASSERT_TRUE(objects->Started());
        UseSceneObjectLights();
        ASSERT_EQ(CreateLightPool(LIGHT_POOL_VERTICES, LIGHT_POOL_LIGHTS), 0);
    }
    void TearDown() override {
        FreeLightPool();
        SetLightObjectCalls(nullptr);
        // TrackInfo is a global, so a record marked valid by one test would otherwise colour the
        // race lights of the next.
        TrackInfo = TrackInfoRecord{};
    }
    // Lights one vertex at the model origin with its normal along +z. The matrix holds nothing but
    // a translation, so the argument is the world point being lit.
    uint32_t LitAt(const Vec3& object) {
        Matrix4 m;
        SetIdentityMatrix4(&m);
        m.m[12] = object.x, m.m[13] = object.y, m.m[14] = object.z;
        const MeshVertex v{0, 0, 0, 0, 0, 1, 0, 0};
        os::TLVertex out{};
        LightVertices(&m, 1.0f, &v, &out, 1, 255);
        return out.diffuse;
    }
    std::optional<testsupport::ObjectManagerScope> objects;
};

TEST_F(LightObjectsTest, ALightIsANamedObjectAndMovesWithItsNode) {
    const LightDesc d{0, 0, 10, 0, 0, -1, 255, 255, 255, 1.0f, LIGHT_POINT, 30, 30, "Lamp", nullptr};
    DynamicLight* light = nullptr;
    ASSERT_EQ(AddLight(&d, &light), 0);
    SceneObject* found = nullptr;
    ASSERT_EQ(FindSceneObject("Lamp", &found), 0);
    EXPECT_EQ(found, light->object);
    EXPECT_EQ(found->behaviourData, light);
    // The node's forward row is the light's direction.
    EXPECT_FLOAT_EQ(found->node->localMatrix.m[6], -1.0f);
    EXPECT_EQ(LitAt({0, 0, 0}), 0xFFFFFFFFu);
    // Moved to the side and below the object: no longer lights its upward normal.
    SetSceneObjectPosition(found, 500, 0, -10);
    EXPECT_EQ(LitAt({0, 0, 0}), 0xFF000000u);
    // The light is now at z = -10, so a point at z = -20 is again 10 below it, as in the first
    // check.
    EXPECT_EQ(LitAt({500, 0, -20}), 0xFFFFFFFFu);
    RemoveLight(light);
    EXPECT_NE(FindSceneObject("Lamp", &found), 0);
}

TEST_F(LightObjectsTest, TheRaceLightsTakeTheTrackInfosColoursWhereItHasThem) {
    DynamicLight *ambient = nullptr, *sun = nullptr;
    ASSERT_EQ(AddRaceLights(&ambient, &sun), 0);
    EXPECT_FLOAT_EQ(ambient->intensity, 0.4f);
    EXPECT_FLOAT_EQ(sun->green, 200.0f);
    EXPECT_EQ(sun->kind, LIGHT_POINT);
    RemoveRaceLights(&ambient, &sun);
    EXPECT_EQ(GetLightCount(), 0);
    EXPECT_EQ(sun, nullptr);

    TrackInfo.valid = 1;
    TrackInfo.sunColour = 0xFF102030u;
    TrackInfo.sunIntensity = 0.5f;
    TrackInfo.ambientColour = 0xFF405060u;
    ASSERT_EQ(AddRaceLights(&ambient, &sun), 0);
    // Colour bytes become floats unscaled: red 0x10 is 16, and the ambient blue 0x60 is 96.
    EXPECT_FLOAT_EQ(sun->red, 16.0f);
    EXPECT_FLOAT_EQ(sun->intensity, 0.5f);
    EXPECT_FLOAT_EQ(ambient->blue, 96.0f);
    EXPECT_FLOAT_EQ(ambient->intensity, 0.4f);  // no intensity given: the default stays
    RemoveRaceLights(&ambient, &sun);
}

}  // namespace
