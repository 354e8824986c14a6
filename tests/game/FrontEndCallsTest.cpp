/*
 * Checks shared helpers on their own: the byte layout of the settings record, float-to-integer
 * conversion, key bindings and small text functions. The settings are encoded into a byte buffer,
 * read back at fixed offsets and then decoded again. Key presses travel from a scripted source
 * through PollInput into the integers that the bindings point at. That source has to be in the
 * services before InitInput, and is taken out again after ReleaseInput.
 */
#include "game/FrontEndCalls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "os/InputScripted.h"
#include "os/Services.h"
#include "base/ByteOrder.h"
#include "platform/Input.h"
#include "base/Maths.h"

namespace {

TEST(FrontEndCallsTest, SettingsFieldsSitWhereTheStoredRecordHasThem) {
    ConfigRecord c = DefaultConfigRecord();
    c.language = 3;
    c.bilinearFiltering = 1;
    c.mipMapping = 1;
    c.runPerformanceTest = 1;
    std::strcpy(c.lastProfile, "Veteran");
    c.screenWidth = 800;
    c.screenHeight = 600;
    c.colourDepth = 32;
    c.brightness = 61;
    c.contrast = 62;
    c.sceneDetail = 63;
    c.terrainDetail = 2;
    c.textureDetail = 1;
    c.particleDetail = 2;
    c.musicVolume = 64;
    c.effectsVolume = 65;
    c.sound3D = 1;
    c.reverseStereo = 1;
    std::strcpy(c.sessionName, "Track day");
    c.computerRiders = 5;
    c.laps = 6;
    c.raceCount = 20;
    c.timeLimit = 7;
    c.eventMode = 2;
    c.waitForVsync = 1;
    c.lanPlayerLimit = 8;
    c.internetPlayerLimit = 4;
    c.sessionPasswordOn = 1;
    uint8_t b[CONFIG_RECORD_SIZE];
    EncodeConfigRecord(c, b);
    // Each pair is a byte offset and the little-endian 32-bit value expected there: language, set
    // to 3, must sit at byte 4. Moving a field would make stored settings unreadable.
    const struct {
        size_t at;
        uint32_t value;
    } words[] = {{4, 3},    {60, 1},   {68, 1},   {72, 1},   {140, 800}, {144, 600}, {148, 32}, {152, 61},
                 {156, 62}, {160, 63}, {164, 2},  {168, 1},  {176, 2},   {180, 64},  {184, 65}, {192, 1},
                 {196, 1},  {300, 5},  {304, 6},  {308, 20}, {312, 7},   {316, 2},   {320, 1},  {324, 8},
                 {328, 4},  {332, 1}};
    for (const auto& w : words) EXPECT_EQ(w.value, ReadU32LE(b + w.at)) << "offset " << w.at;
    // The names are stored as text in place, so they can be compared straight from the buffer up
    // to their terminating zero.
    EXPECT_STREQ("Veteran", reinterpret_cast<const char*>(b + 76));
    EXPECT_STREQ("Track day", reinterpret_cast<const char*>(b + 204));
    ConfigRecord back;
    ASSERT_TRUE(DecodeConfigRecord(b, sizeof b, &back));
    EXPECT_EQ(3, back.language);
    EXPECT_EQ(1, back.textureDetail);
}

TEST(FrontEndCallsTest, FloatToInt32IsDefinedForEveryFloat) {
    const float inf = std::numeric_limits<float>::infinity();
    // A plain C++ cast is undefined for NaN and for values outside the integer range. Here NaN
    // gives 0 and 3.0e9, above 2147483647, stops at INT32_MAX; ordinary values are cut towards
    // zero, so -2.9 gives -2.
    const struct {
        float in;
        int32_t out;
    } cases[] = {{0.0f, 0},         {2.9f, 2},           {-2.9f, -2},      {99.999f, 99},
                 {std::numeric_limits<float>::quiet_NaN(), 0},             {inf, INT32_MAX},
                 {-inf, INT32_MIN}, {3.0e9f, INT32_MAX}, {-3.0e9f, INT32_MIN}};
    // The second pass runs between EnterFastFpu and LeaveFastFpu, since the results must not
    // depend on that mode.
    for (int fast = 0; fast < 2; ++fast) {
        if (fast) EnterFastFpu();
        for (const auto& c : cases) EXPECT_EQ(c.out, FloatToInt32(c.in)) << c.in << " fast " << fast;
        if (fast) LeaveFastFpu();
    }
}

TEST(FrontEndCallsTest, BindingModesAndTheTypedCharacter) {
    os::ScriptedInputSource source;
    os::GetServices().input = &source;
    InitInput(nullptr, nullptr);
    SetInputActive(1);
    int32_t latched = 0, held = 0;
    KeyBinding mode3{3, KeyTarget(&latched), 0x1C};
    // Unlike mode 3, this mode follows the key: its target returns to 0 when a poll sees the
    // release.
    KeyBinding mode7{7, KeyTarget(&held), 0x39};
    ASSERT_EQ(0, BindKey(&mode3));
    ASSERT_EQ(0, BindKey(&mode7));
    source.PressKey(0x1C);
    source.PressKey(0x39);
    PollInput();
    EXPECT_EQ(1, latched);
    EXPECT_EQ(1, held);
    source.ReleaseKey(0x1C);
    source.ReleaseKey(0x39);
    PollInput();
    EXPECT_EQ(1, latched);  // mode 3 only ever sets
    EXPECT_EQ(0, held);
    UnbindKey(&mode3);
    UnbindKey(&mode7);
    ReleaseInput();
    SetInputActive(0);
    os::GetServices().input = nullptr;

    LastTypedChar = 'q';
    // Taking the character also clears it, so one keystroke is not handled twice.
    EXPECT_EQ('q', TakeTypedChar());
    EXPECT_EQ(0, TakeTypedChar());
    EXPECT_TRUE(EqualNoCase("Skin1", "sKIN1"));
    // The whole strings must match; a common beginning is not enough.
    EXPECT_FALSE(EqualNoCase("Skin1", "Skin10"));
}

}  // namespace
