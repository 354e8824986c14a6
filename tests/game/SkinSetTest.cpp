/*
 * Skin sets are filled from bitmaps written on the spot, from a demo data file, or from both, and
 * then asked for ids, indices and textures. An id follows a picture's content and so survives a
 * change of order, while an index is a place in the set and a texture number is a place in the
 * adapter's table. The later tests follow the same skins through the global bike and rider sets, a
 * player's profile and the loaded models. Each test needs the image heap from its render scope
 * before it makes a picture, and frees its sets while that scope is alive.
 */
#include "sim/SkinSet.h"

#include <gtest/gtest.h>

#include "game/FrontEndCalls.h"
#include "os/ChildProcess.h"
#include "os/PathsTempFolder.h"
#include "platform/ImageBuffer.h"
#include "render/Texture.h"
#include "tests/support/DisplayScope.h"
#include "platform/LoadCache.h"
#include "tools/BmpWriter.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoSkins.h"

namespace {

// The bytes depend only on size and seed, so the same arguments give identical pictures. Seed 1
// starts 1, 8, 15 and wraps at 256.
tools::BmpPicture Rgb(uint32_t w, uint32_t h, uint8_t seed) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + seed);
    return tools::BmpFromRgb24(w, h, rgb);
}

tools::BmpPicture Indexed(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    // The index runs 0, 1, 2, 3 and starts again, so all four palette colours are used.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i % 4);
    return tools::BmpFromIndexed(w, h, px, {tools::BmpColour(255, 0, 0), tools::BmpColour(0, 255, 0),
                                            tools::BmpColour(0, 0, 255), tools::BmpColour(9, 9, 9)});
}

// Texture numbers start at 1 and table slots at 0, so number 1 is slot 0. Callers must rule out
// number 0 first, as it has no slot. The result is -1 when the slot has no record or no image.
int32_t TextureWidth(int32_t number) {
    const TextureRecord* r = GetTextureHandleRecord(gRenderDeviceAdapter.ownTable.slots[static_cast<size_t>(number - 1)]);
    return r && r->image ? r->image->width : -1;
}

struct SkinSetTest : ::testing::Test {
    testsupport::RenderStateScope render;
    os::TempFolder tmp;
    SkinSet set;
    // Runs before the members are destroyed, so the set's images and textures are freed while the
    // render scope still exists.
    void TearDown() override { FreeSkinSet(set); }
};

TEST_F(SkinSetTest, AFolderGivesItsBitmapsInOrderAndSkipsTheRest) {
    ASSERT_TRUE(render.HeapCreated());
    // Written first but expected second: the order in the set comes from the names and not from
    // the time of writing.
    ASSERT_TRUE(tools::WriteBmpFile(tmp.Path() + "b-palette.bmp", Indexed(16, 16)));
    ASSERT_TRUE(tools::WriteBmpFile(tmp.Path() + "A-rgb.BMP", Rgb(32, 32, 1)));
    ASSERT_TRUE(tools::WriteBmpFile(tmp.Path() + "c-same.bmp", Rgb(32, 32, 1)));
    ASSERT_TRUE(tools::WriteBmpFile(tmp.Path() + "d-odd.bmp", Rgb(15, 15, 2)));
    ASSERT_TRUE(tools::WriteBmpFile(tmp.Path() + "e-wide.bmp", Rgb(16, 8, 3)));
    // One pixel over the largest side allowed, so it is skipped although the file itself is valid.
    ASSERT_TRUE(tools::WriteBmpFile(tmp.Path() + "huge.bmp", Rgb(SKIN_MAX_SIDE + 1, 1, 4)));
    ASSERT_TRUE(tmp.WriteFile("text.bmp", "not a bitmap"));
    ASSERT_TRUE(tmp.WriteFile("empty.bmp", ""));
    // The name fits but it is a pipe, and opening one for reading would normally block until a
    // writer came.
    ASSERT_TRUE(os::MakeFifo(tmp.Path() + "pipe.bmp"));
    // A valid bitmap under another ending, which shows that the name decides before the content
    // does.
    ASSERT_TRUE(tools::WriteBmpFile(tmp.Path() + "other.png", Rgb(8, 8, 5)));

    InitSkinSet(set, &gRenderDeviceAdapter, nullptr);
    // The counter is shared by all sets in the process, so the expected names are counted from its
    // present value and not from zero.
    const int32_t firstName = SkinNameCounter;
    // A missing folder is reported with -1 and adds nothing, as the count of 5 below confirms.
    EXPECT_EQ(-1, AddSkinsFromFolder(set, (tmp.Path() + "missing/").c_str()));
    ASSERT_EQ(0, AddSkinsFromFolder(set, tmp.Path().c_str()));
    ASSERT_EQ(5, GetSkinCount(set));
    EXPECT_EQ(32, set.entries[0].image->width);
    EXPECT_EQ(16, set.entries[1].image->width);
    EXPECT_STREQ(("Skin" + std::to_string(firstName)).c_str(), set.entries[0].name);
    // The fifth skin has the fifth number, so the skipped files used up none.
    EXPECT_STREQ(("Skin" + std::to_string(firstName + 4)).c_str(), set.entries[4].name);
    // Identical pictures share an id; the first is found. Unknown ids give 0.
    EXPECT_EQ(GetSkinId(set, 0), GetSkinId(set, 2));
    EXPECT_NE(GetSkinId(set, 0), GetSkinId(set, 1));
    EXPECT_EQ(0, FindSkinIndex(set, GetSkinId(set, 2)));
    EXPECT_EQ(1, FindSkinIndex(set, GetSkinId(set, 1)));
    // Index 0 is also the answer for the first skin, so the result alone does not tell whether the
    // id was found.
    EXPECT_EQ(0, FindSkinIndex(set, 0x12345678));
    // Pictures that cannot be halved have no small image.
    EXPECT_NE(nullptr, set.entries[1].smallImage);
    // Entry 3 has odd sides, 15 by 15, and entry 4 is not square, 16 by 8. The 16 by 16 picture
    // above does get a small image.
    EXPECT_EQ(nullptr, set.entries[3].smallImage);
    EXPECT_EQ(nullptr, set.entries[4].smallImage);
}

TEST_F(SkinSetTest, DetailChangesRemakeTexturesFromCopies) {
    ASSERT_TRUE(render.HeapCreated());
    InitSkinSet(set, &gRenderDeviceAdapter, nullptr);
    ASSERT_TRUE(tools::WriteBmpFile(tmp.Path() + "a.bmp", Indexed(16, 16)));
    ASSERT_TRUE(tools::WriteBmpFile(tmp.Path() + "b.bmp", Rgb(15, 15, 2)));
    ASSERT_EQ(0, AddSkinImage(set, LoadSkinImageFile((tmp.Path() + "a.bmp").c_str())));
    ASSERT_EQ(0, AddSkinImage(set, LoadSkinImageFile((tmp.Path() + "b.bmp").c_str())));
    // An alpha picture of another size than the skins: the texture frees its copy only.
    set.alphaImage = CreateImage(32, 32, IMAGE_GREY8, "alpha");
    ASSERT_NE(nullptr, set.alphaImage);
    // A grey image has one byte for each pixel, so 32 * 32 bytes fill it.
    std::memset(set.alphaImage->pixels, 200, 32 * 32);

    // Going through both levels twice tests the change in each direction, and again after textures
    // have already been replaced.
    for (int32_t detail : {1, 0, 1, 0}) {
        Config.textureDetail = detail;
        for (int32_t i = 0; i < 2; ++i) {
            const int32_t number = GetSkinTexture(set, i);
            ASSERT_NE(0, number) << detail << " " << i;
            // Asking again at the same detail returns the texture already made.
            EXPECT_EQ(number, GetSkinTexture(set, i));
            const int32_t full = i == 0 ? 16 : 15;
            // At detail 0 the first skin is drawn from its small image, 16 / 2 = 8 wide. The
            // second has none and stays at 15, as both do at detail 1.
            EXPECT_EQ(detail == 0 && i == 0 ? full / 2 : full, TextureWidth(number)) << detail << " " << i;
        }
        // The set's pictures are untouched by what the textures did with theirs.
        EXPECT_EQ(IMAGE_PAL8, set.entries[0].image->format);
        EXPECT_EQ(32, set.alphaImage->width);
    }
    EXPECT_EQ(0, SelectSkinTexture(set, 1));
    // With two skins, 2 and -1 are the nearest indices outside the set. Both give texture 0, which
    // stands for none.
    EXPECT_EQ(0, GetSkinTexture(set, 2));
    EXPECT_EQ(0, GetSkinTexture(set, -1));
    EXPECT_EQ(0u, GetSkinId(set, 2));
    // SelectSkinTexture returns a status and not a texture number, so a bad index gives -1 here
    // and 0 means success.
    EXPECT_EQ(-1, SelectSkinTexture(set, 5));
}

TEST_F(SkinSetTest, AnEmptySetAndOneWithoutAdapter) {
    ASSERT_TRUE(render.HeapCreated());
    InitSkinSet(set, &gRenderDeviceAdapter, nullptr);
    EXPECT_EQ(0, GetSkinCount(set));
    // Index 0 comes back even though the set has no skin 0, so a caller has to check the count
    // before using it.
    EXPECT_EQ(0, FindSkinIndex(set, 5));
    EXPECT_EQ(0, GetSkinTexture(set, 0));
    EXPECT_EQ(0u, GetSkinId(set, 0));
    EXPECT_EQ(-1, AddSkinFromBitmap(set, "BIKES\\TEXTURES\\BIKET01.BMP"));  // no data file open
    // This set never went through InitSkinSet, so freeing it and asking it for a texture must work
    // on default values alone.
    SkinSet none;
    FreeSkinSet(none);
    EXPECT_EQ(0, GetSkinTexture(none, 0));
}

}  // namespace

namespace {

TEST(ModelSkinSetsTest, TheDemoSkinsLoadBuiltInFirstThenTheFolders) {
    testsupport::RenderStateScope render;
    ASSERT_TRUE(render.HeapCreated());
    os::TempFolder tmp;
    tools::DemoDataFile data;
    tools::AddDemoSkins(data);
    ASSERT_TRUE(tools::WriteDemoDataFile(tmp.Path(), data));
    ASSERT_TRUE(tools::WriteDemoSkinFolders(tmp.Path()));
    ASSERT_EQ(1, MakeLoadCache((tmp.Path() + tools::kDemoDataFileName).c_str()));
    // The folder names are spelled in different cases here and in the tests below, so finding the
    // skins also shows that case does not matter in these paths.
    LoadModelSkinSets(&gRenderDeviceAdapter, (tmp.Path() + "SKINS/bike/").c_str(), (tmp.Path() + "Skins/Rider/").c_str());
    EXPECT_EQ(4, GetSkinCount(BikeSkinSet));
    EXPECT_EQ(4, GetSkinCount(RiderSkinSet));
    ASSERT_NE(nullptr, BikeSkinSet.alphaImage);
    EXPECT_NE(nullptr, BikeSkinSet.alphaSmall);
    // Only the bike set gets an alpha picture, in full and small size; the rider set has none.
    EXPECT_EQ(nullptr, RiderSkinSet.alphaImage);
    EXPECT_EQ(IMAGE_PAL8, BikeSkinSet.entries[3].image->format);  // "Demo8.bmp" sorts after "Demo24.bmp"
    for (int32_t detail : {1, 0}) {
        Config.textureDetail = detail;
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_NE(0, GetSkinTexture(BikeSkinSet, i));
            EXPECT_NE(0, GetSkinTexture(RiderSkinSet, i));
        }
    }
    // The id leads back to index 2, so neither of the two skins before it has the same picture.
    const uint32_t id = GetSkinId(RiderSkinSet, 2);
    EXPECT_EQ(2, FindSkinIndex(RiderSkinSet, id));
    FreeModelSkinSets();
    FreeLoadCache();
    EXPECT_EQ(0, GetSkinCount(BikeSkinSet));
}

}  // namespace

#include "game/PlayerEntrant.h"
#include "game/Profile.h"

namespace {

TEST(PlayerEntrantTest, TheProfileGivesSkinsSetupAndEngineClass) {
    testsupport::RenderStateScope render;
    ASSERT_TRUE(render.HeapCreated());
    os::TempFolder tmp;
    ASSERT_TRUE(tools::WriteDemoSkinFolders(tmp.Path()));
    InitSkinSet(BikeSkinSet, &gRenderDeviceAdapter, nullptr);
    InitSkinSet(RiderSkinSet, &gRenderDeviceAdapter, nullptr);
    // This path has no slash at its end, unlike those given to LoadModelSkinSets above; both forms
    // are accepted. No data file is opened, so the sets hold folder skins only.
    ASSERT_EQ(0, AddSkinsFromFolder(BikeSkinSet, (tmp.Path() + "Skins/Bike").c_str()));
    ASSERT_EQ(0, AddSkinsFromFolder(RiderSkinSet, (tmp.Path() + "Skins/Rider").c_str()));
    ProfileRecord p;
    InitProfile(p);
    SetProfileBikeSkin(p, GetSkinId(BikeSkinSet, 1));
    SetProfileRiderSkin(p, 0xFFFFFFFF);  // not installed here: skin 0
    // Option 1 feeds two results, the engine class and option1 of the setup, so both are expected
    // to be 2.
    SetProfileOption(p, 1, 2);
    SetProfileValue(p, PROFILE_VALUE_SETUP_CHOICE, 4.0f);
    SetProfileValue(p, 27, 70.0f);
    const PlayerEntrantSetup e = PreparePlayerEntrant(p);
    EXPECT_EQ(1, e.bikeSkinIndex);
    EXPECT_EQ(0, e.riderSkinIndex);
    EXPECT_EQ(2, e.engineClass);
    EXPECT_EQ(2, e.setup.option1);
    // Profile value 27 arrives as value4, multiplied by the setup scale.
    EXPECT_EQ(70.0f * BIKE_SETUP_SCALE, e.setup.value4);
    // Nothing above sets this one, so the 10 is what a freshly initialised profile leads to.
    EXPECT_EQ(10.0f * BIKE_SETUP_SCALE, e.setup.value1);
    FreeModelSkinSets();
}

}  // namespace

namespace {

TEST(ModelSkinSetsTest, WithoutADataFileTheSetsAreEmpty) {
    testsupport::RenderStateScope render;
    ASSERT_TRUE(render.HeapCreated());
    // Null is accepted as the bike folder, and with no load cache open there are no built-in skins
    // either.
    LoadModelSkinSets(&gRenderDeviceAdapter, nullptr, "");
    EXPECT_EQ(0, GetSkinCount(BikeSkinSet));
    EXPECT_EQ(nullptr, BikeSkinSet.alphaImage);
    EXPECT_EQ(0, GetSkinTexture(BikeSkinSet, 0));
    FreeModelSkinSets();
}

}  // namespace

#include <cstdio>

#include "base/AppState.h"
#include "sim/BikeModel.h"
#include "sim/RiderEntity.h"
#include "sim/RiderModel.h"
#include "tools/gendemo/DemoMeshes.h"
#include "tools/gendemo/DemoRider.h"

namespace {

// The models load the player's skins folders into the same sets the game
// picks skins from, so a skin from a folder is drawn as itself rather than
// wrapped onto a built-in one, and its texture is one the meshes can use.
TEST(ModelSkinSetsTest, TheModelsDrawTheFolderSkinsTheGameChoosesFrom) {
    testsupport::RenderStateScope render;
    ASSERT_TRUE(render.HeapCreated());
    os::TempFolder tmp;
    tools::DemoDataFile data;
    tools::AddDemoSkins(data);
    tools::AddDemoMeshes(data);
    tools::AddDemoRider(data);
    ASSERT_TRUE(tools::WriteDemoDataFile(tmp.Path(), data));
    ASSERT_TRUE(tools::WriteDemoSkinFolders(tmp.Path()));
    ASSERT_EQ(1, MakeLoadCache((tmp.Path() + tools::kDemoDataFileName).c_str()));
    // The models take their skin folders from these globals and not from arguments, and the two
    // flags below mark the folders as usable.
    std::snprintf(BikeSkinsFolder, sizeof BikeSkinsFolder, "%sSKINS/bike/", tmp.Path().c_str());
    std::snprintf(RiderSkinsFolder, sizeof RiderSkinsFolder, "%sSkins/Rider/", tmp.Path().c_str());
    BikeSkinsFolderOk = RiderSkinsFolderOk = 1;

    LoadBikeModel(&gRenderDeviceAdapter);
    LoadRiderModel(&gRenderDeviceAdapter);
    EXPECT_EQ(4, GetSkinCount(BikeSkinSet));
    const int32_t riders = GetSkinCount(RiderSkinSet);   // the demo rider brings one built-in skin more
    EXPECT_EQ(5, riders);
    const uint32_t folderSkin = GetSkinId(BikeSkinSet, 3);
    RiderEntity racer{};
    racer.bikeSkin = FindSkinIndex(BikeSkinSet, folderSkin);
    // Brings the racer's skin into the set's range and returns its texture number. With 4 skins, 3
    // is already in range and stays.
    const int32_t bike = ReduceBikeSkin(&racer);
    EXPECT_EQ(racer.bikeSkin, 3);
    EXPECT_EQ(bike, GetSkinTexture(BikeSkinSet, 3));
    ASSERT_GT(bike, 0);
    // A number above 0 is not enough: its slot in the adapter's table must hold a texture handle
    // too.
    EXPECT_NE(gRenderDeviceAdapter.ownTable.slots[static_cast<size_t>(bike - 1)], 0u);
    RiderModelInstance rider{};
    // With 5 skins this is 2 * 5 - 1 = 9, and 9 modulo 5 is 4, the last index.
    rider.skin = 2 * riders - 1;   // wraps onto the last folder skin
    const int32_t riderTexture = ReduceRiderSkin(&rider);
    EXPECT_EQ(rider.skin, riders - 1);
    EXPECT_EQ(riderTexture, GetSkinTexture(RiderSkinSet, riders - 1));
    EXPECT_NE(riderTexture, 0);

    // Freeing the models also empties the skin sets they filled, which the two counts below check.
    FreeRiderModel();
    FreeBikeModel();
    EXPECT_EQ(0, GetSkinCount(BikeSkinSet));
    EXPECT_EQ(0, GetSkinCount(RiderSkinSet));
    // Other tests in the process share these globals, and the folders they name are about to be
    // removed.
    BikeSkinsFolderOk = RiderSkinsFolderOk = 0;
    BikeSkinsFolder[0] = RiderSkinsFolder[0] = '\0';
    FreeLoadCache();
}

}  // namespace
