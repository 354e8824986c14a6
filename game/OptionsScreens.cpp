/*
 * Runs three settings screens over static item tables, where each update handler reads clicks and
 * sliders by item index, changes the settings and refreshes the labels. Video edits collect in
 * VideoWorkingConfig, which entering the screen copies from Config and accepting copies back.
 * Brightness and contrast bypass that copy and go straight into Config, so cancel has to restore
 * them. Sound settings also change Config directly and have no cancel. InstallOptionsScreens must
 * run before GotoScreen can open these screens with their items and handlers.
 */
#include "game/OptionsScreens.h"

#include <cstdio>

#include "game/FrontEndCalls.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/SettingsCalls.h"
#include "render/DisplayLists.h"

// Refilled from Config on each entry to the video screen, so edits dropped by a cancel do not come
// back.
ConfigRecord VideoWorkingConfig;

namespace {

constexpr int32_t kPauseScreen = 8;

// Fields not passed in keep the defaults of MenuItem.
MenuItem Item(int32_t type, int32_t x, int32_t y, int32_t text, int32_t flags = 0) {
    MenuItem m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.labelTextId = text;
    m.flags = flags;
    return m;
}

// Items 1 to 4 open other screens through the routes in OptionsMenuUpdate, and 5 goes back. The
// empty item at the end stops the walk in GotoScreen.
MenuItem OptionsItems[7] = {
    Item(1, 185, 24, 10), Item(6, 222, 119, 12), Item(6, 222, 175, 15), Item(6, 222, 233, 13),
    Item(6, 222, 294, 14), Item(5, 374, 413, 11), MenuItem{},
};

// The handlers use fixed positions, so inserting an item shifts their meaning. 1 cancels and 2
// accepts; 3 is the display mode slider, 4 to 6 are brightness, contrast and scene detail. Labels
// and their button pairs are: 8 with 10/11 particle detail, 9 with 12/13 mip mapping, 7 with 17/18
// terrain, 14 with 15/16 bilinear filtering, 19 with 20/21 texture detail, 22 with 23/24 vsync. 25
// runs the performance test.
MenuItem VideoItems[27] = {
    Item(2, 62, 21, 28),    Item(5, 374, 413, 27),  Item(5, 507, 413, 11),  Item(14, 73, 133, 29),
    Item(7, 50, 225, 30),   Item(7, 50, 284, 31),   Item(7, 351, 133, 32),  Item(4, 385, 197, 155),
    Item(4, 385, 295, 37),  Item(4, 385, 345, 174), Item(8, 351, 295, 0),   Item(9, 559, 298, 0),
    Item(8, 351, 345, 0),   Item(9, 559, 348, 0),   Item(4, 83, 350, 150),  Item(8, 49, 350, 0),
    Item(9, 257, 353, 0),   Item(8, 351, 197, 0),   Item(9, 559, 197, 0),   Item(4, 385, 245, 158),
    Item(8, 351, 245, 0),   Item(9, 559, 245, 0),   Item(4, 83, 400, 194),  Item(8, 49, 400, 0),
    Item(9, 257, 403, 0),   Item(6, 385, 65, 195),  MenuItem{},
};

// Also used by position: 2 goes back, 3 and 4 are the effects and music sliders, 5 with buttons
// 6/7 is 3D sound, and 8 with 9/10 is reverse stereo.
MenuItem SoundItems[12] = {
    Item(1, 72, 37, 14),   Item(5, 381, 423, 27, ITEM_HIDDEN), Item(5, 514, 423, 11), Item(7, 58, 118, 58),
    Item(7, 58, 238, 59),  Item(4, 385, 160, 117), Item(8, 351, 160, 0), Item(9, 559, 163, 0),
    Item(4, 385, 280, 119), Item(8, 351, 280, 0),  Item(9, 559, 283, 0), MenuItem{},
};

// What cannot change during a race.
constexpr int32_t kRaceHidden[] = {3, 7, 9, 12, 13, 17, 18, 19, 20, 21};

struct VideoScreenState {
    // The picture values as the screen found them: a performance test
    // rewrites the working copy, cancel still puts these back.
    int32_t entryBrightness = 0, entryContrast = 0;
    char modeText[40] = {};
    char pictureText[3][16] = {};
} Video;

char SoundTexts[2][16];

int32_t BackScreen() { return RaceRunning ? kPauseScreen : OPTIONS_SCREEN; }

// Head of the selected device's linked list of modes. Null stands for no device as well as an
// empty list, and callers treat both as nothing to choose.
const DisplayModeRecord* Modes() {
    DisplayDeviceRecord* device = nullptr;
    if (GetSelectedDisplayDevice(nullptr, &device) != 0 || !device) return nullptr;
    return device->modes;
}

// Converts the slider's value and then clamps it, so a slider whose range runs slightly past hi
// still yields hi at most.
int32_t Whole(const MenuItem& item, int32_t lo, int32_t hi) {
    const int32_t v = FloatToInt32(item.value);
    return v < lo ? lo : v > hi ? hi : v;
}

int32_t Toggle(int32_t v) { return v ? 0 : 1; }

void Invalidate() {
    if (SettingsCalls.invalidateTextures) SettingsCalls.invalidateTextures();
}

// The callback reports success with 0. A missing callback counts as a failed switch.
bool SwitchMode(int32_t w, int32_t h, int32_t bits) {
    return SettingsCalls.setDisplayMode && SettingsCalls.setDisplayMode(w, h, bits) == 0;
}

bool SameMode(const ConfigRecord& a, const ConfigRecord& b) {
    return a.screenWidth == b.screenWidth && a.screenHeight == b.screenHeight && a.colourDepth == b.colourDepth;
}

void Leave(int32_t screen) {
    MenuInputMode = 1;
    GotoScreen(screen);
}

// Channel 0 is music and 1 is effects. The stored 0-100 becomes 0-1, so 75 is passed as 0.75.
void SetMixer() {
    if (!SettingsCalls.setMixerVolume) return;
    SettingsCalls.setMixerVolume(0, static_cast<float>(Config.musicVolume) / 100.0f);
    SettingsCalls.setMixerVolume(1, static_cast<float>(Config.effectsVolume) / 100.0f);
}

}  // namespace

void OptionsMenuUpdate(int32_t) {
    // Pairs of item index and screen to open. The first activated item wins, and the handler
    // returns before looking at the back keys.
    constexpr int32_t kRoutes[4][2] = {{1, 5}, {2, 4}, {3, VIDEO_SCREEN}, {4, SOUND_SCREEN}};
    for (const auto& r : kRoutes) {
        if (!Activated(OptionsItems[r[0]])) continue;
        GotoScreen(r[1]);
        return;
    }
    if (Activated(OptionsItems[5]) || MenuKeyFlags[MENU_KEY_ESC] || MenuKeyFlags[MENU_KEY_RETURN]) {
        // GotoScreen does not clear key flags; left set, the same press would also act on the next
        // screen.
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        MenuKeyFlags[MENU_KEY_RETURN] = 0;
        SaveSettings();
        GotoScreen(0);
    }
}

void VideoOptionsEnter() {
    VideoWorkingConfig = Config;
    Video.entryBrightness = Config.brightness;
    Video.entryContrast = Config.contrast;
    int32_t count = 0, index = 0;
    // Counts the modes and notes the position of the one in use. When none matches, index stays 0
    // and the slider starts at the first mode.
    for (const DisplayModeRecord* m = Modes(); m; m = m->next, ++count) {
        const os::DisplayModeDesc& d = m->desc;
        if (static_cast<int32_t>(d.height) == Config.screenHeight && static_cast<int32_t>(d.width) == Config.screenWidth &&
            static_cast<int32_t>(d.bitsPerPixel) == Config.colourDepth)
            index = count;
    }
    MenuItem& mode = VideoItems[3];
    if (count > 0) {
        // Five modes give a range of 4.9, just short of 5, the first index past the end of the
        // list.
        mode.range = static_cast<float>(count) - 0.1f;
        mode.value = static_cast<float>(index);
        // Undoes the lock that an earlier visit with an empty mode list may have set.
        mode.flags &= ~ITEM_VALUE_FIXED;
    } else {
        // Nothing to choose from: the slider stays put and the mode is kept.
        mode.range = 0.0f;
        mode.value = 0.0f;
        mode.flags |= ITEM_VALUE_FIXED;
        Video.modeText[0] = 0;
        mode.text = Video.modeText;
    }
    // The ends reach a little past 100; Whole brings the result back to 100.
    VideoItems[4].range = VideoItems[5].range = VideoItems[6].range = 100.9f;
    VideoItems[4].value = static_cast<float>(Config.brightness);
    VideoItems[5].value = static_cast<float>(Config.contrast);
    VideoItems[6].value = static_cast<float>(Config.sceneDetail);
    // Hides the display mode, terrain, mip mapping and texture detail items during a race.
    // ShowItem also brings them back on the next visit outside a race.
    for (int32_t i : kRaceHidden) ShowItem(VideoItems[i], !RaceRunning);
}

void VideoOptionsUpdate(int32_t) {
    ConfigRecord& w = VideoWorkingConfig;
    // 1. Cancel: the picture as it was when the screen opened.
    if (Activated(VideoItems[1]) || MenuKeyFlags[MENU_KEY_ESC]) {
        RestartMenuSound(MenuSounds.back);
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        // Only these two were changed in Config by the sliders; the other edits are in the working
        // copy and vanish with it. Textures are invalidated because they must follow the restored
        // values.
        Config.brightness = Video.entryBrightness;
        Config.contrast = Video.entryContrast;
        Invalidate();
        Leave(BackScreen());
        return;
    }
    // 2. Accept.
    if (Activated(VideoItems[2])) {
        RestartMenuSound(MenuSounds.back);
        // The switch is tried before Config is replaced, so a failed one leaves the old mode on
        // record. The handler then tries to bring that mode back and returns with the screen still
        // open.
        if (!SameMode(w, Config)) {
            if (!SwitchMode(w.screenWidth, w.screenHeight, w.colourDepth)) {
                if (!SwitchMode(Config.screenWidth, Config.screenHeight, Config.colourDepth)) {
                    // Neither mode: the one every display has.
                    Config.screenWidth = 640;
                    Config.screenHeight = 480;
                    Config.colourDepth = 16;
                    // The display is resized only if this last switch succeeds.
                    if (SwitchMode(640, 480, 16) && SettingsCalls.resizeDisplay) SettingsCalls.resizeDisplay(640, 480);
                }
                return;
            }
            if (SettingsCalls.resizeDisplay) SettingsCalls.resizeDisplay(w.screenWidth, w.screenHeight);
        }
        // The working copy still has the brightness and contrast from when it was last filled.
        // Without these two lines, copying it over Config would undo what the sliders did.
        w.brightness = Config.brightness;
        w.contrast = Config.contrast;
        Config = w;
        Leave(BackScreen());
        return;
    }
    // 3. Edits, in order.
    int32_t& level = w.particleDetail;
    if (Activated(VideoItems[10])) --level;
    if (Activated(VideoItems[11])) ++level;
    // Particle detail wraps around: one step below 0 gives 2, one above 2 gives 0. Labels 37 to 39
    // follow the level.
    level = level < 0 ? 2 : level > 2 ? 0 : level;
    VideoItems[8].labelTextId = 37 + level;

    if (Activated(VideoItems[12]) || Activated(VideoItems[13])) w.mipMapping = Toggle(w.mipMapping);
    VideoItems[9].labelTextId = 174 + (w.mipMapping ? 1 : 0);

    MenuItem& modeItem = VideoItems[3];
    if (const DisplayModeRecord* first = Modes()) {
        const int32_t k = FloatToInt32(modeItem.value);
        const DisplayModeRecord* m = first;
        for (int32_t i = 0; m && i < k; ++i) m = m->next;
        // The walk ran off the list or the slider is negative: slider and choice both go back to
        // the first mode, so they keep agreeing.
        if (!m || k < 0) {
            modeItem.value = 0.0f;
            m = first;
        }
        std::snprintf(Video.modeText, sizeof Video.modeText, "%s", m->text);
        modeItem.text = Video.modeText;
        w.screenWidth = static_cast<int32_t>(m->desc.width);
        w.screenHeight = static_cast<int32_t>(m->desc.height);
        w.colourDepth = static_cast<int32_t>(m->desc.bitsPerPixel);
    }

    // The picture changes at once; textures are rebuilt at most once a step.
    bool rebuild = false;
    // Points into Config, not the working copy. Comparing with the live value means a slider at
    // rest causes no rebuild, and moving both causes just one.
    int32_t* live[2] = {&Config.brightness, &Config.contrast};
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t v = Whole(VideoItems[4 + i], 0, 100);
        if (v != *live[i]) {
            *live[i] = v;
            rebuild = true;
        }
        std::snprintf(Video.pictureText[i], sizeof Video.pictureText[i], "%3d %%", v);
        VideoItems[4 + i].text = Video.pictureText[i];
    }
    if (rebuild) Invalidate();

    w.sceneDetail = Whole(VideoItems[6], 0, 100);
    std::snprintf(Video.pictureText[2], sizeof Video.pictureText[2], "%3d %%", w.sceneDetail);
    VideoItems[6].text = Video.pictureText[2];

    // Terrain detail stops at its ends instead of wrapping. The clamp after it also catches a
    // value outside 0-2 that came in with the settings record.
    if (Activated(VideoItems[17]) && w.terrainDetail > 0) --w.terrainDetail;
    if (Activated(VideoItems[18]) && w.terrainDetail < 2) ++w.terrainDetail;
    w.terrainDetail = w.terrainDetail < 0 ? 0 : w.terrainDetail > 2 ? 2 : w.terrainDetail;
    VideoItems[7].labelTextId = 155 + w.terrainDetail;

    if (Activated(VideoItems[20]) && w.textureDetail > 0) --w.textureDetail;
    if (Activated(VideoItems[21]) && w.textureDetail < 1) ++w.textureDetail;
    // Two levels only, 0 and 1, with labels 158 and 159.
    w.textureDetail = w.textureDetail < 0 ? 0 : w.textureDetail > 1 ? 1 : w.textureDetail;
    VideoItems[19].labelTextId = 158 + w.textureDetail;

    if (Activated(VideoItems[15]) || Activated(VideoItems[16])) w.bilinearFiltering = Toggle(w.bilinearFiltering);
    // Here the lower number is the "on" label, the reverse of mip mapping, where 175 is on and 174
    // off. Vsync below follows the same order with 193 on and 194 off.
    VideoItems[14].labelTextId = w.bilinearFiltering ? 149 : 150;

    if (Activated(VideoItems[23]) || Activated(VideoItems[24])) w.waitForVsync = Toggle(w.waitForVsync);
    VideoItems[22].labelTextId = w.waitForVsync ? 193 : 194;

    if (Activated(VideoItems[25])) {
        if (SettingsCalls.runPerformanceTest) SettingsCalls.runPerformanceTest();
        // Takes over whatever the test left in Config and so drops edits not yet accepted. The
        // scene detail slider must follow, or the next step would write its old position back; the
        // display mode is read from its own slider again.
        w = Config;
        VideoItems[6].value = static_cast<float>(w.sceneDetail);
    }
}

// Called by LeaveScreen after cancel and accept alike. Both put Config in its final state before
// they go to the next screen, so that is what gets saved.
void VideoOptionsLeave() { SaveSettings(); }

// Sets the sliders from Config before the first update; otherwise that update would take their old
// positions as changes.
void SoundOptionsEnter() {
    SoundItems[3].range = SoundItems[4].range = 100.0f;
    SoundItems[3].value = static_cast<float>(Config.effectsVolume);
    SoundItems[4].value = static_cast<float>(Config.musicVolume);
}

void SoundOptionsUpdate(int32_t) {
    if (Activated(SoundItems[2]) || MenuKeyFlags[MENU_KEY_ESC] || MenuKeyFlags[MENU_KEY_RETURN]) {
        RestartMenuSound(MenuSounds.back);
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        MenuKeyFlags[MENU_KEY_RETURN] = 0;
        Leave(BackScreen());
        return;
    }
    // The order matches items 3 and 4: effects first, then music.
    int32_t* volumes[2] = {&Config.effectsVolume, &Config.musicVolume};
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t v = Whole(SoundItems[3 + i], 0, 100);
        if (v != *volumes[i]) {
            *volumes[i] = v;
            // Sends both volumes, but only when a slider has changed its value.
            SetMixer();
        }
        std::snprintf(SoundTexts[i], sizeof SoundTexts[i], "%3d %%", *volumes[i]);
        SoundItems[3 + i].text = SoundTexts[i];
    }
    if (Activated(SoundItems[6]) || Activated(SoundItems[7])) {
        // The setting is flipped even without a callback, so the label and the stored choice
        // change in any case.
        Config.sound3D = Toggle(Config.sound3D);
        // Without a sound system there is nothing to rebuild.
        if (SettingsCalls.recreatePrimaryBuffer) SettingsCalls.recreatePrimaryBuffer(Config.sound3D);
    }
    SoundItems[5].labelTextId = Config.sound3D ? 118 : 117;
    // Reverse stereo: the sound system mirrors the pans of flat sounds.
    if (Activated(SoundItems[9]) || Activated(SoundItems[10])) Config.reverseStereo = Toggle(Config.reverseStereo);
    SoundItems[8].labelTextId = Config.reverseStereo ? 120 : 119;
}

// Each entry gives background, items, update, draw, enter and leave. The sound screen has no leave
// handler, so closing it saves nothing by itself; going back from the options menu does call
// SaveSettings.
void InstallOptionsScreens() {
    Screens[OPTIONS_SCREEN] = {3, OptionsItems, OptionsMenuUpdate, nullptr, nullptr, nullptr};
    Screens[VIDEO_SCREEN] = {3, VideoItems, VideoOptionsUpdate, nullptr, VideoOptionsEnter, VideoOptionsLeave};
    Screens[SOUND_SCREEN] = {3, SoundItems, SoundOptionsUpdate, nullptr, SoundOptionsEnter, nullptr};
}
